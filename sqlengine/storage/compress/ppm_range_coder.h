// The carry-less range coder of the PPM compressor (Subbotin's coder, as
// PPMd variant G uses it).
//
// low and range are 32-bit and wrap. A byte is shifted out while the top 8
// bits of low and low + range agree; when they differ but range has fallen
// below 2^15, range is cut to (-low) mod 2^15, which gives up a little
// precision instead of ever propagating a carry. The encoder's last 4 bytes
// are low, most significant byte first. The decoder follows the same
// registers; past the end of its input it sets the code register to all ones
// (what a byte of -1 shifted in would give), and it counts such reads so a
// caller can tell a stream that ended too early.
//
// Both classes keep a reference to their buffer, which must outlive them.
#ifndef MIROL_SQLENGINE_STORAGE_PPM_RANGE_CODER_H
#define MIROL_SQLENGINE_STORAGE_PPM_RANGE_CODER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A coding interval: [low_count, high_count) out of scale.
struct TPpmSubRange {
  std::uint32_t low_count = 0;
  std::uint32_t high_count = 0;
  std::uint32_t scale = 0;
};

inline constexpr std::uint32_t kPpmRangeTop = std::uint32_t{1} << 24;
inline constexpr std::uint32_t kPpmRangeBottom = std::uint32_t{1} << 15;

class TPpmRangeEncoder {
 public:
  // Appends the coded bytes to `output`.
  explicit TPpmRangeEncoder(std::vector<std::uint8_t>& output) : output_(output) {}
  TPpmRangeEncoder(const TPpmRangeEncoder&) = delete;
  TPpmRangeEncoder& operator=(const TPpmRangeEncoder&) = delete;

  void Encode(const TPpmSubRange& sub) {
    range_ /= sub.scale;
    if (range_ == 0) Break();
    low_ += sub.low_count * range_;
    range_ *= sub.high_count - sub.low_count;
  }
  // The same with a scale of 2^shift.
  void EncodeShift(const TPpmSubRange& sub, unsigned shift) {
    range_ >>= shift;
    low_ += sub.low_count * range_;
    range_ *= sub.high_count - sub.low_count;
  }
  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kPpmRangeTop) {
        if (range_ >= kPpmRangeBottom) return;
        range_ = (0u - low_) & (kPpmRangeBottom - 1);
      }
      output_.push_back(static_cast<std::uint8_t>(low_ >> 24));
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  // True when a scale ever exceeded the range, which the model's bounds on
  // its frequency sums rule out; the output is then unusable.
  bool Broken() const { return broken_; }

  void Flush() {
    for (int k = 0; k < 4; ++k) {
      output_.push_back(static_cast<std::uint8_t>(low_ >> 24));
      low_ <<= 8;
    }
  }

 private:
  void Break() {
    broken_ = true;
    range_ = 1;
  }

  std::vector<std::uint8_t>& output_;
  std::uint32_t low_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
  bool broken_ = false;  // see Broken()
};

class TPpmRangeDecoder {
 public:
  // Reads the 4 bytes of the code register from the start of `input`.
  explicit TPpmRangeDecoder(std::span<const std::uint8_t> input) : input_(input) {
    for (int k = 0; k < 4; ++k) ShiftIn();
  }
  TPpmRangeDecoder(const TPpmRangeDecoder&) = delete;
  TPpmRangeDecoder& operator=(const TPpmRangeDecoder&) = delete;

  // The count of the next symbol out of `scale`; may reach or pass `scale`
  // in a damaged stream.
  std::uint32_t CurrentCount(std::uint32_t scale) {
    range_ /= scale;
    if (range_ == 0) Break();
    return (code_ - low_) / range_;
  }
  std::uint32_t CurrentShiftCount(unsigned shift) {
    range_ >>= shift;
    return (code_ - low_) / range_;
  }
  // Takes away the decoded interval; CurrentCount or CurrentShiftCount has
  // already divided the range by its scale.
  void RemoveSubrange(const TPpmSubRange& sub) {
    low_ += range_ * sub.low_count;
    range_ *= sub.high_count - sub.low_count;
  }
  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kPpmRangeTop) {
        if (range_ >= kPpmRangeBottom) return;
        range_ = (0u - low_) & (kPpmRangeBottom - 1);
      }
      ShiftIn();
      range_ <<= 8;
      low_ <<= 8;
    }
  }

  std::size_t BytesRead() const { return position_; }
  std::size_t BytesMissing() const { return missing_; }
  // True when a scale exceeded the range: the stream is damaged.
  bool Broken() const { return broken_; }

 private:
  void Break() {
    broken_ = true;
    range_ = 1;
  }

  void ShiftIn() {
    if (position_ < input_.size()) {
      code_ = (code_ << 8) | input_[position_++];
    } else {
      code_ = 0xFFFFFFFFu;
      ++missing_;
    }
  }

  std::span<const std::uint8_t> input_;
  std::size_t position_ = 0;  // bytes of input_ read so far
  std::size_t missing_ = 0;   // reads past the end of input_
  std::uint32_t code_ = 0;
  std::uint32_t low_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
  bool broken_ = false;  // see Broken()
};

#endif  // MIROL_SQLENGINE_STORAGE_PPM_RANGE_CODER_H
