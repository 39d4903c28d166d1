// The exchange of engine values with the platform's variant
// (platform/data/variant.h), by the variant's type numbers.
//
// Storing goes through the typed setters, so a value that has a type
// converts the variant's value into it. Two kinds differ from the variant
// type of the class library: the platform variant holds no OLE strings, so
// wide text is handed out as ANSI text (through the ANSI code page); and it
// has no arrays of bytes, so an array whose elements are all bytes stands
// for one.
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/data/variant.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/variant.h"

namespace {

using D = TTesselDataType;

// The string kind and the platform's custom kinds.
constexpr int kFirstStringKind = 256;
constexpr int kLastStringKind = 287;

bool IsByteArray(const TVariant& value) {
  if (!value.IsArray()) return false;
  for (int i = 0; i < value.ArrayCount(); ++i) {
    if (value.Element(i).VarType() != TVarType::varByte) return false;
  }
  return true;
}

}  // namespace

void TTesselVariant::SetAsVariant(const TVariant& value) {
  const auto kind = static_cast<int>(value.VarType());
  switch (value.VarType()) {
    case TVarType::varNull: SetNull(); return;
    case TVarType::varSmallint: SetAsSmallInt(static_cast<std::int16_t>(value.AsInteger())); return;
    case TVarType::varInteger: SetAsInteger(value.AsInteger()); return;
    case TVarType::varSingle: SetAsSingle(static_cast<float>(value.AsDouble())); return;
    case TVarType::varDouble: SetAsDouble(value.AsDouble()); return;
    case TVarType::varCurrency: SetAsCurrency(value.AsCurrency().ToDouble()); return;
    case TVarType::varDate: SetAsDateTime(value.AsDateTime()); return;
    case TVarType::varBoolean: SetAsBoolean(value.AsBoolean()); return;
    case TVarType::varShortInt: SetAsShortInt(static_cast<std::int8_t>(value.AsInteger())); return;
    case TVarType::varByte: SetAsByte(static_cast<std::uint8_t>(value.AsInteger())); return;
    case TVarType::varWord: SetAsWord(static_cast<std::uint16_t>(value.AsInteger())); return;
    case TVarType::varLongWord: SetAsCardinal(static_cast<std::uint32_t>(value.AsInt64())); return;
    case TVarType::varInt64: SetAsLargeInt(value.AsInt64()); return;
    default: break;
  }
  if (kind >= kFirstStringKind && kind <= kLastStringKind) {
    SetAsString(value.AsString());
    return;
  }
  if (IsByteArray(value) && value.ArrayCount() > 0) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < value.ArrayCount(); ++i) {
      bytes.push_back(static_cast<std::uint8_t>(value.Element(i).AsInteger()));
    }
    SetBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()), true, D::bdtBytes);
    return;
  }
  throw ETesselException(kUnsupportedVariantIn30113, {std::to_string(kind)});
}

TVariant TTesselVariant::GetAsVariant() const {
  switch (data_type_) {
    case D::bdtChar: case D::bdtVarchar: case D::bdtBlob: return TVariant(GetAsString());
    case D::bdtWideChar: case D::bdtWideVarchar: return TVariant(Utf16ToAnsi(GetAsWideString()));
    case D::bdtShortInt: return TVariant(GetAsShortInt());
    case D::bdtSmallInt: return TVariant(GetAsSmallInt());
    case D::bdtInteger: return TVariant(GetAsInteger());
    case D::bdtByte: return TVariant(GetAsByte());
    case D::bdtWord: return TVariant(GetAsWord());
    case D::bdtCardinal: return TVariant(GetAsCardinal());
    case D::bdtLargeInt: return TVariant(GetAsLargeInt());
    case D::bdtSingle: case D::bdtDouble: case D::bdtExtended: case D::bdtCurrency:
      return TVariant(GetAsDouble());
    case D::bdtDate: return TVariant(GetAsDate());
    case D::bdtTime: return TVariant(GetAsTime());
    case D::bdtTimeStamp: return TVariant::FromDateTime(GetAsDateTime());
    case D::bdtBoolean: return TVariant(GetAsBoolean());
    case D::bdtBytes: {
      if (IsNull()) return TVariant();
      std::vector<TVariant> bytes;
      bytes.reserve(static_cast<std::size_t>(data_size_));
      for (std::int32_t i = 0; i < data_size_; ++i) bytes.emplace_back(data_[i]);
      return TVariant::Array(std::move(bytes));
    }
    default:
      if (IsNull()) return TVariant::Null();
      throw ETesselException(kUnsupportedVariantOut30114, {DataTypeToSQLName(data_type_)});
  }
}
