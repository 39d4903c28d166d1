/*
 * Moves field values between strings or streams and the data set. The byte fields stage a value in
 * the buffer from ValueBuffer, which GetData fills and SetData hands on, so a setter must fill it
 * completely before SetData. The BLOB field opens a new stream from its data set for each access
 * and releases it before returning. Variant access goes through the string form in both families.
 */
#include "platform/data/binary_fields.h"

#include <cstring>

#include "platform/data/dataset.h"
#include "platform/io/stream.h"

// ---- TBytesField / TVarBytesField -----------------------------------------

TBytesField::TBytesField(TFieldType type, int size) : TField(type, size) {
  // During construction this call reaches TBytesField's own IsValidSize, even when a
  // TVarBytesField is being built.
  if (!IsValidSize(size)) DatabaseError(kMsgInvalidFieldSize);
}

// The upper bound lets each permitted length fit the 2-byte prefix of TVarBytesField.
bool TBytesField::IsValidSize(int size) const { return size >= 1 && size <= UINT16_MAX; }

std::string TBytesField::GetAsString() const {
  std::byte* buffer = ValueBuffer();
  if (!GetData(buffer)) return {};
  // The padding comes back too: with Size 4, storing "ab" reads back as four bytes, the last two
  // zero.
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(Size()));
}

void TBytesField::SetAsStringValue(std::string_view value) {
  std::byte* buffer = ValueBuffer();
  size_t length = std::min(value.size(), static_cast<size_t>(Size()));
  std::memcpy(buffer, value.data(), length);
  // Clears the tail so that no bytes of an earlier value are stored with a shorter one.
  std::memset(buffer + length, 0, static_cast<size_t>(Size()) - length);
  SetData(buffer);
}

TVariant TBytesField::GetAsVariant() const { return TVariant(GetAsString()); }

void TBytesField::SetVarValue(const TVariant& value) { SetAsString(value.AsString()); }

std::string TVarBytesField::GetAsString() const {
  std::byte* buffer = ValueBuffer();
  if (!GetData(buffer)) return {};
  uint16_t length = 0;
  std::memcpy(&length, buffer, sizeof length);
  // The stored prefix is bounded by Size, so a larger one cannot make the copy run past the data
  // area.
  length = std::min<uint16_t>(length, static_cast<uint16_t>(Size()));
  return std::string(reinterpret_cast<const char*>(buffer + 2), length);
}

void TVarBytesField::SetAsStringValue(std::string_view value) {
  std::byte* buffer = ValueBuffer();
  auto length = static_cast<uint16_t>(std::min(value.size(), static_cast<size_t>(Size())));
  // The prefix is in the machine's own byte order, as GetAsString reads it: with Size 4, "abcdef"
  // stores length 4, then "abcd".
  std::memcpy(buffer, &length, sizeof length);
  std::memcpy(buffer + 2, value.data(), length);
  std::memset(buffer + 2 + length, 0, static_cast<size_t>(Size()) - length);
  SetData(buffer);
}

// ---- TBlobField -----------------------------------------------------------

TBlobField::TBlobField(TFieldType type) : TField(type, 0) {}

bool TBlobField::IsValidSize(int size) const { return size >= 0; }

std::string TBlobField::GetAsString() const {
  // Null and an empty value both give an empty string; only IsNull tells them apart.
  if (DataSet() == nullptr || IsNull()) return {};
  std::unique_ptr<TStream> stream =
      DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), TBlobStreamMode::bmRead);
  int64_t size = stream->Size();
  std::string value(static_cast<size_t>(size), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(value.data(), size);
  return value;
}

void TBlobField::SetAsStringValue(std::string_view value) {
  if (DataSet() == nullptr) DatabaseError(TDatabaseErrorKind::kNotEditing, {});
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
  stream->WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
}

void TBlobField::LoadFromStream(TStream& stream) {
  if (DataSet() == nullptr) DatabaseError(TDatabaseErrorKind::kNotEditing, {});
  std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
  blob->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream& stream) const {
  if (DataSet() == nullptr || IsNull()) return;
  std::unique_ptr<TStream> blob =
      DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), TBlobStreamMode::bmRead);
  stream.CopyFrom(*blob, 0);
}

int64_t TBlobField::BlobSize() const {
  if (DataSet() == nullptr || IsNull()) return 0;
  return DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), TBlobStreamMode::bmRead)->Size();
}

TVariant TBlobField::GetAsVariant() const { return TVariant(GetAsString()); }

void TBlobField::SetVarValue(const TVariant& value) { SetAsString(value.AsString()); }

std::string TBlobField::GetText(bool display_text) const {
  if (!display_text) return GetAsString();
  std::string text;
  switch (DataType()) {
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
      text = "MEMO";
      break;
    case TFieldType::ftGraphic:
      text = "GRAPHIC";
      break;
    default:
      text = "BLOB";
      break;
  }
  if (IsNull()) {
    // Works only on capital letters, 'B' (66) becoming 'b' (98), so the parentheses are added
    // afterwards: '(' would turn into 'H'.
    for (char& c : text) c = static_cast<char>(c - 'A' + 'a');
  }
  return "(" + text + ")";
}
