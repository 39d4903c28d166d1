// Streams and folders that the engine stream tests share: a stream over a
// byte string that can refuse writes past a limit or claim more bytes than
// it holds, and a private engine temporary folder.
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TEST_STREAMS_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TEST_STREAMS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/stream.h"
#include "platform/io/temp_files.h"
#include "sqlengine/storage/base/const.h"

// A stream over a byte string. Writes stop at `write_limit` bytes of data
// (a short write); Size() reports `extra_size` bytes more than it holds, so
// a copy that trusts the size runs into a short read.
class TStringStream : public TStream {
 public:
  explicit TStringStream(std::string data = "") : data_(std::move(data)) {}

  int64_t Read(void* buffer, int64_t count) override {
    if (count <= 0 || position_ >= static_cast<int64_t>(data_.size())) return 0;
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(data_.size()) - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, write_limit_ - position_));
    if (n == 0) return 0;
    if (position_ + n > static_cast<int64_t>(data_.size())) {
      data_.resize(static_cast<std::size_t>(position_ + n), '\0');
    }
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(n));
    position_ += n;
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    position_ = SeekTarget(offset, origin, position_, static_cast<int64_t>(data_.size()));
    return position_;
  }
  void SetSize(int64_t size) override {
    data_.resize(static_cast<std::size_t>(size), '\0');
    position_ = std::min(position_, size);
  }
  int64_t Size() override { return static_cast<int64_t>(data_.size()) + extra_size_; }

  const std::string& Data() const { return data_; }
  void SetWriteLimit(int64_t limit) { write_limit_ = limit; }
  void SetExtraSize(int64_t extra) { extra_size_ = extra; }

 private:
  std::string data_;
  int64_t position_ = 0;
  int64_t write_limit_ = INT64_MAX;
  int64_t extra_size_ = 0;
};

// Points the engine's temporary folder at a fresh folder for the life of the
// object and puts the previous folder back afterwards.
class TScopedEngineTempFolder {
 public:
  TScopedEngineTempFolder()
      : previous_(TesselTemporaryFolder()),
        folder_(std::make_unique<TTempFolder>(PrivateTempFolder())) {
    SetTesselTemporaryFolder(folder_->Path());
  }
  ~TScopedEngineTempFolder() { SetTesselTemporaryFolder(previous_); }

  const std::string& Path() const { return folder_->Path(); }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_->Path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::string previous_;
  std::unique_ptr<TTempFolder> folder_;
};

// Bytes 0, 1, 2, ... (mod 251, so that block boundaries do not line up with
// the pattern).
inline std::string PatternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TEST_STREAMS_H
