/*
 * Lays out named fields one after another in a flat record buffer and reads and writes their
 * values as raw host bytes. AddField fixes each field's offset and size and grows the record, so a
 * buffer is made with NewRecord or InitRecord only after the last field is added. The setters look
 * a field up by name and copy bytes to its offset, and ReadFieldValue copies them back.
 */
#include "tests/dbf/support/fake_field_source.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    // Only ASCII letters change ('a', 97, becomes 'A', 65), whatever the locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return result;
}

}  // namespace

void TFakeFieldSource::AddField(std::string name, TExpressionType type, int size) {
  TExprFieldInfo info;
  info.index = static_cast<int>(fields_.size());
  info.name = std::move(name);
  info.type = type;
  // The record size so far is the next free offset: a first etInteger gets offset 1 and the field
  // after it offset 5.
  info.offset = record_size_;
  switch (type) {
    case TExpressionType::etFloat:
    case TExpressionType::etDateTime:
    case TExpressionType::etLargeInt: info.size = 8; break;
    case TExpressionType::etInteger: info.size = 4; break;
    case TExpressionType::etBoolean: info.size = 1; break;
    default: info.size = size; break;
  }
  record_size_ += info.size;
  fields_.push_back(info);
}

bool TFakeFieldSource::FindField(std::string_view name, TExprFieldInfo& info) const {
  for (const TExprFieldInfo& field : fields_) {
    if (Upper(field.name) == Upper(name)) {
      info = field;
      return true;
    }
  }
  return false;
}

bool TFakeFieldSource::ReadFieldValue(const TExprFieldInfo& field, const uint8_t* record,
                                      void* value) const {
  const uint8_t* bytes = record + field.offset;
  // On a blank field value is left untouched. A field of size 0 also counts as blank, since all_of
  // is true for an empty range.
  if (std::all_of(bytes, bytes + field.size, [](uint8_t b) { return b == ' '; })) return false;
  std::memcpy(value, bytes, static_cast<size_t>(field.size));
  return true;
}

// The deletion flag at offset 0 is blanked too, so the buffer must hold record_size_ bytes.
void TFakeFieldSource::InitRecord(uint8_t* record) const {
  std::memset(record, ' ', static_cast<size_t>(record_size_));
}

std::vector<uint8_t> TFakeFieldSource::NewRecord() const {
  std::vector<uint8_t> record(static_cast<size_t>(record_size_));
  InitRecord(record.data());
  return record;
}

// The reference points into fields_, so a later AddField can invalidate it.
const TExprFieldInfo& TFakeFieldSource::Field(std::string_view name) const {
  for (const TExprFieldInfo& field : fields_) {
    if (Upper(field.name) == Upper(name)) return field;
  }
  throw std::logic_error("no such test field");
}

void TFakeFieldSource::SetText(std::vector<uint8_t>& record, std::string_view name,
                               std::string_view text) const {
  const TExprFieldInfo& field = Field(name);
  // Blanking first removes the tail of a longer old text; a text longer than the field is cut to
  // its size.
  std::memset(record.data() + field.offset, ' ', static_cast<size_t>(field.size));
  std::memcpy(record.data() + field.offset, text.data(),
              std::min(text.size(), static_cast<size_t>(field.size)));
}

void TFakeFieldSource::SetFloat(std::vector<uint8_t>& record, std::string_view name, double value) const {
  std::memcpy(record.data() + Field(name).offset, &value, sizeof value);
}

void TFakeFieldSource::SetInteger(std::vector<uint8_t>& record, std::string_view name,
                                  int32_t value) const {
  std::memcpy(record.data() + Field(name).offset, &value, sizeof value);
}

void TFakeFieldSource::SetLargeInt(std::vector<uint8_t>& record, std::string_view name,
                                   int64_t value) const {
  std::memcpy(record.data() + Field(name).offset, &value, sizeof value);
}

void TFakeFieldSource::SetBoolean(std::vector<uint8_t>& record, std::string_view name, bool value) const {
  record[static_cast<size_t>(Field(name).offset)] = value ? 1 : 0;
}
