// Reads and writes the component stream laid out in component_stream.h.
#include "app/util/component_stream.h"

#include <cassert>
#include <limits>

#include "app/util/persistent.h"
#include "app/util/util_error.h"

namespace {

// The length prefix is a single byte, so this is the longest name it can describe.
constexpr size_t kMaxPropNameLength = 255;

// Folds only a-z, independent of locale; bytes outside that range, such as those of UTF-8 Cyrillic
// text, must match exactly.
bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
    if (ca != cb) return false;
  }
  return true;
}

// Both bounds are inclusive: -128 and 127 still fit int8_t, while 128 needs the next wider form.
template <typename T>
bool Fits(int64_t value) {
  return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

}  // namespace

// ---------------------------------------------------------------- writer

TComponentWriter::TComponentWriter(std::vector<uint8_t>* out) : out_(out) {}

// The callback must append exactly one value after the name, because the stream stores no value
// length by which a reader could find the next property.
void TComponentWriter::DefineProperty(std::string_view name, const TReaderProc& read_data,
                                      const TWriterProc& write_data, bool has_data) {
  // Tested before the name goes out, so an omitted property leaves no bytes behind.
  if (!has_data || !write_data) return;
  WritePropName(name);
  write_data(*this);
}

// The end marker is the same zero byte as the length of an empty name, so a property declared with
// an empty name would read back as the end.
void TComponentWriter::WriteProperties(TPersistent& instance) {
  instance.DefineProperties(*this);
  WriteListEnd();
}

void TComponentWriter::WriteListBegin() { WriteValueType(TValueType::vaList); }

void TComponentWriter::WriteListEnd() { WriteValueType(TValueType::vaNull); }

// For example, 200 exceeds the int8_t maximum of 127, so it is stored as vaInt16 with the bytes 03
// C8 00.
void TComponentWriter::WriteInteger(int64_t value) {
  const auto bits = static_cast<uint64_t>(value);
  if (Fits<int8_t>(value)) {
    WriteValueType(TValueType::vaInt8);
    WriteLittleEndian(bits, 1);
  } else if (Fits<int16_t>(value)) {
    WriteValueType(TValueType::vaInt16);
    WriteLittleEndian(bits, 2);
  } else if (Fits<int32_t>(value)) {
    WriteValueType(TValueType::vaInt32);
    WriteLittleEndian(bits, 4);
  } else {
    WriteValueType(TValueType::vaInt64);
    WriteLittleEndian(bits, 8);
  }
}

void TComponentWriter::WritePropName(std::string_view name) {
  assert(name.size() <= kMaxPropNameLength);
  out_->push_back(static_cast<uint8_t>(name.size()));
  out_->insert(out_->end(), name.begin(), name.end());
}

void TComponentWriter::WriteValueType(TValueType type) { out_->push_back(static_cast<uint8_t>(type)); }

void TComponentWriter::WriteLittleEndian(uint64_t bits, size_t size) {
  for (size_t i = 0; i < size; ++i) out_->push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// ---------------------------------------------------------------- reader

TComponentReader::TComponentReader(std::span<const uint8_t> data) : data_(data) {}

// Runs for every declaration the object makes, but only the one matching the name just read
// consumes bytes.
void TComponentReader::DefineProperty(std::string_view name, const TReaderProc& read_data,
                                      const TWriterProc& write_data, bool has_data) {
  if (property_handled_ || !read_data || !SameAsciiText(name, property_name_)) return;
  // Set before the call, so a declaration made again from inside the
  // callback cannot read the value twice.
  property_handled_ = true;
  read_data(*this);
}

// Runs the object's whole DefineProperties once per stored property, so the stored order need not
// follow the declaration order.
void TComponentReader::ReadProperties(TPersistent& instance) {
  while (!EndOfList()) {
    property_name_ = ReadPropName();
    // Without this reset, the second property's declaration would be ignored and the loop would
    // raise the unknown property error.
    property_handled_ = false;
    instance.DefineProperties(*this);
    if (!property_handled_)
      throw EFilerError(TUtilErrorKind::kUnknownProperty, {property_name_},
                        "Property " + property_name_ + " does not exist");
  }
  ReadListEnd();
}

void TComponentReader::ReadListBegin() {
  if (ReadValueType() != TValueType::vaList) PropValueError();
}

void TComponentReader::ReadListEnd() {
  if (ReadValueType() != TValueType::vaNull) PropValueError();
}

// Data that stops without a marker raises the stream error here instead of counting as an end.
bool TComponentReader::EndOfList() { return PeekValueType() == TValueType::vaNull; }

int64_t TComponentReader::ReadInt64() {
  switch (ReadValueType()) {
    case TValueType::vaInt8:
      // The cast to the signed type of the stored width extends the sign: byte FE becomes -2, not
      // 254.
      return static_cast<int8_t>(ReadLittleEndian(1));
    case TValueType::vaInt16:
      return static_cast<int16_t>(ReadLittleEndian(2));
    case TValueType::vaInt32:
      return static_cast<int32_t>(ReadLittleEndian(4));
    case TValueType::vaInt64:
      return static_cast<int64_t>(ReadLittleEndian(8));
    default:
      PropValueError();
  }
}

std::string TComponentReader::ReadPropName() {
  const size_t length = static_cast<size_t>(ReadLittleEndian(1));
  CheckAvailable(length);
  std::string name(reinterpret_cast<const char*>(data_.data() + position_), length);
  position_ += length;
  return name;
}

TValueType TComponentReader::ReadValueType() {
  const TValueType type = PeekValueType();
  ++position_;
  return type;
}

TValueType TComponentReader::PeekValueType() {
  CheckAvailable(1);
  // Any byte passes through unchecked; callers reject markers they don't expect.
  return static_cast<TValueType>(data_[position_]);
}

uint64_t TComponentReader::ReadLittleEndian(size_t size) {
  CheckAvailable(size);
  uint64_t bits = 0;
  // Widened before the shift, since a promoted int could not be shifted by 32 bits or more.
  for (size_t i = 0; i < size; ++i) bits |= static_cast<uint64_t>(data_[position_ + i]) << (8 * i);
  position_ += size;
  return bits;
}

void TComponentReader::CheckAvailable(size_t size) const {
  // position_ never passes the end, so the subtraction cannot wrap, whereas position_ + size
  // could.
  if (data_.size() - position_ < size) throw EFilerError(TUtilErrorKind::kStreamEnded, {}, "Stream read error");
}

void TComponentReader::PropValueError() {
  throw EFilerError(TUtilErrorKind::kPropertyValue, {}, "Invalid property value");
}
