/*
 * Holds the values a query runs with and finds where its SQL text uses them. A typed setter stores
 * value, field type and bound flag in one step, and a getter converts the stored variant on each
 * read. ParseSqlParameters scans the text once, left to right, swapping parameters for "?", and
 * ParseSQL uses its list of distinct names to add the parameters still missing. Lookups go through
 * SameName, so :Id and :ID reach one parameter. AssignValues fills only parameters already in the
 * list, so parsing has to come before it.
 */
#include "platform/data/params.h"

#include "platform/data/db_error.h"
#include "platform/data/field.h"
#include "platform/data/field_defs.h"

namespace {

bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// The field type a variant's value is kept as when the parameter has none.
TFieldType FieldTypeOf(const TVariant& value) {
  // The field type must hold the variant's whole range: varByte (0 to 255) fits a smallint, while
  // varLongWord needs ftLargeint because 4294967295 is beyond a signed 32-bit integer. Types not
  // listed, null among them, give ftUnknown.
  switch (value.VarType()) {
    case TVarType::varSmallint:
    case TVarType::varShortInt:
    case TVarType::varByte:
      return TFieldType::ftSmallint;
    case TVarType::varWord: return TFieldType::ftWord;
    case TVarType::varInteger: return TFieldType::ftInteger;
    case TVarType::varLongWord:
    case TVarType::varInt64:
      return TFieldType::ftLargeint;
    case TVarType::varSingle:
    case TVarType::varDouble:
      return TFieldType::ftFloat;
    case TVarType::varCurrency: return TFieldType::ftCurrency;
    case TVarType::varDate: return TFieldType::ftDateTime;
    case TVarType::varBoolean: return TFieldType::ftBoolean;
    case TVarType::varString: return TFieldType::ftString;
    default: return TFieldType::ftUnknown;
  }
}

}  // namespace

// ---- TParam ---------------------------------------------------------------

void TParam::Set(TVariant value, TFieldType type) {
  value_ = std::move(value);
  data_type_ = type;
  bound_ = true;
}

// Leaves the bound flag as it was, so a parameter that had a value stays bound, now to null.
void TParam::Clear() { value_ = TVariant::Null(); }

void TParam::SetValue(const TVariant& value) {
  value_ = value;
  // A type already set wins: an ftDate parameter given a varDate value stays ftDate, not
  // ftDateTime. A null value leaves an unknown type unknown, for a later value to settle.
  if (data_type_ == TFieldType::ftUnknown) data_type_ = FieldTypeOf(value);
  bound_ = true;
}

std::string TParam::AsString() const { return VarToStr(value_); }
void TParam::SetAsString(std::string_view value) { Set(TVariant(value), TFieldType::ftString); }
// The null test comes first so that the variant is not asked to convert a missing value; the
// numeric, date and boolean getters below do the same.
int32_t TParam::AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
void TParam::SetAsInteger(int32_t value) { Set(TVariant(value), TFieldType::ftInteger); }
void TParam::SetAsSmallInt(int16_t value) { Set(TVariant(value), TFieldType::ftSmallint); }
int64_t TParam::AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
void TParam::SetAsLargeInt(int64_t value) { Set(TVariant(value), TFieldType::ftLargeint); }
double TParam::AsFloat() const { return IsNull() ? 0 : value_.AsDouble(); }
void TParam::SetAsFloat(double value) { Set(TVariant(value), TFieldType::ftFloat); }
TCurrency TParam::AsCurrency() const { return IsNull() ? TCurrency() : value_.AsCurrency(); }
void TParam::SetAsCurrency(TCurrency value) { Set(TVariant(value), TFieldType::ftCurrency); }
TDateTime TParam::AsDateTime() const { return IsNull() ? 0 : value_.AsDateTime(); }
void TParam::SetAsDateTime(TDateTime value) { Set(TVariant::FromDateTime(value), TFieldType::ftDateTime); }
// The value is passed on whole, as in SetAsDateTime; only the field type tells a date from a time.
void TParam::SetAsDate(TDateTime value) { Set(TVariant::FromDateTime(value), TFieldType::ftDate); }
void TParam::SetAsTime(TDateTime value) { Set(TVariant::FromDateTime(value), TFieldType::ftTime); }
bool TParam::AsBoolean() const { return !IsNull() && value_.AsBoolean(); }
void TParam::SetAsBoolean(bool value) { Set(TVariant(value), TFieldType::ftBoolean); }
void TParam::SetAsMemo(std::string_view value) { Set(TVariant(value), TFieldType::ftMemo); }
void TParam::SetAsBlob(std::string_view value) { Set(TVariant(value), TFieldType::ftBlob); }

// Replaces the type even when one was set, unlike SetValue, and leaves name and direction alone. A
// null field also makes the parameter bound.
void TParam::AssignField(const TField& field) {
  data_type_ = field.DataType();
  value_ = field.Value();
  bound_ = true;
}

void TParam::Assign(const TParam& source) {
  if (&source == this) return;
  name_ = source.name_;
  AssignValue(source);
}

// The bound flag comes along too, so an unbound source makes this parameter unbound again.
void TParam::AssignValue(const TParam& source) {
  if (&source == this) return;
  data_type_ = source.data_type_;
  param_type_ = source.param_type_;
  value_ = source.value_;
  bound_ = source.bound_;
}

// ---- TParams --------------------------------------------------------------

TParam& TParams::CreateParam(TFieldType data_type, std::string name, TParamType param_type) {
  // Each parameter has its own heap object, so growth of the vector moves pointers and not
  // parameters. Names are not checked for duplicates here.
  items_.push_back(std::make_unique<TParam>(std::move(name), data_type, param_type));
  return *items_.back();
}

void TParams::Clear() { items_.clear(); }

// A linear search in list order; of two parameters with the same name, the first is found. The
// const overload below must keep the same rule.
TParam* TParams::FindParam(std::string_view name) {
  for (const auto& param : items_) {
    if (SameName(param->Name(), name)) return param.get();
  }
  return nullptr;
}

const TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& param : items_) {
    if (SameName(param->Name(), name)) return param.get();
  }
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) {
  TParam* param = FindParam(name);
  // DatabaseError raises, so the dereference below is reached only with a parameter found.
  if (param == nullptr) DatabaseError(FormatMessage(kMsgParameterNotFound, {name}));
  return *param;
}

void TParams::Assign(const TParams& source) {
  // Without this test, clearing the list would also empty the source.
  if (&source == this) return;
  items_.clear();
  for (const auto& param : source.items_) {
    // TParam cannot be copied, so an empty one is added and then filled.
    items_.push_back(std::make_unique<TParam>());
    items_.back()->Assign(*param);
  }
}

void TParams::AssignValues(const TParams& source) {
  // If the source holds a name twice, both copies go to the same target and the later one stays.
  for (const auto& param : source.items_) {
    TParam* target = FindParam(param->Name());
    if (target != nullptr) target->AssignValue(*param);
  }
}

std::string TParams::ParseSQL(std::string_view sql, bool do_create) {
  TSqlParameters parsed = ParseSqlParameters(sql);
  if (do_create) {
    for (const std::string& name : parsed.names) {
      // A parameter already in the list keeps its type, direction and value, so parsing a changed
      // text again does not lose them. Names no longer used in the text stay as well.
      if (FindParam(name) == nullptr) CreateParam(TFieldType::ftUnknown, name, TParamType::ptInput);
    }
  }
  // A member of a local is not moved implicitly on return; without std::move the text would be
  // copied.
  return std::move(parsed.sql);
}

// ---- SQL text -------------------------------------------------------------

TSqlParameters ParseSqlParameters(std::string_view sql) {
  TSqlParameters result;
  result.sql.reserve(sql.size());
  // Records one parameter: "a = :x or b = :X" gives "a = ? or b = ?", occurrences x, X and names
  // x. The i-th occurrence must belong to the i-th "?" added here, so both are appended together.
  auto add_name = [&](std::string name) {
    bool known = false;
    for (const std::string& existing : result.names) known = known || SameName(existing, name);
    if (!known) result.names.push_back(name);
    result.occurrences.push_back(std::move(name));
    result.sql += '?';
  };
  size_t pos = 0;
  while (pos < sql.size()) {
    char c = sql[pos];
    if (c == '\'' || c == '"') {  // literal or quoted identifier; doubled quotes stay inside
      size_t end = sql.find(c, pos + 1);
      // For 'a''b' the first find stops at offset 2; offset 3 is a quote too, so the search
      // resumes at 4 and ends at 5. An unclosed literal runs to the end of the text.
      while (end != std::string_view::npos && end + 1 < sql.size() && sql[end + 1] == c) {
        end = sql.find(c, end + 2);
      }
      end = end == std::string_view::npos ? sql.size() : end + 1;
      result.sql.append(sql.substr(pos, end - pos));
      pos = end;
    } else if (c == '-' && pos + 1 < sql.size() && sql[pos + 1] == '-') {
      // The line break is not part of the comment; the next pass copies it as an ordinary
      // character.
      size_t end = sql.find('\n', pos);
      end = end == std::string_view::npos ? sql.size() : end;
      result.sql.append(sql.substr(pos, end - pos));
      pos = end;
    } else if (c == '/' && pos + 1 < sql.size() && sql[pos + 1] == '*') {
      size_t end = sql.find("*/", pos + 2);
      end = end == std::string_view::npos ? sql.size() : end + 2;
      result.sql.append(sql.substr(pos, end - pos));
      pos = end;
    } else if (c == ':' && pos + 1 < sql.size() && sql[pos + 1] == ':') {
      // Both colons are passed over at once; otherwise the second one in "a::b" would start a
      // parameter named b.
      result.sql += ':';
      pos += 2;
    } else if (c == ':' && pos + 1 < sql.size() && sql[pos + 1] == '"') {
      size_t end = sql.find('"', pos + 2);
      // With no closing quote there is no name, and the rest of the text is copied unchanged.
      if (end == std::string_view::npos) {
        result.sql.append(sql.substr(pos));
        pos = sql.size();
      } else {
        add_name(std::string(sql.substr(pos + 2, end - pos - 2)));
        pos = end + 1;
      }
    } else if (c == ':' && pos + 1 < sql.size() &&
               IsNameStart(static_cast<unsigned char>(sql[pos + 1]))) {
      // The first character has passed IsNameStart and so also passes IsNameChar, which means the
      // name has at least one character. In "12:30" the digit fails that test and the colon is
      // copied as text.
      size_t end = pos + 1;
      while (end < sql.size() && IsNameChar(static_cast<unsigned char>(sql[end]))) ++end;
      add_name(std::string(sql.substr(pos + 1, end - pos - 1)));
      pos = end;
    } else {
      result.sql += c;
      ++pos;
    }
  }
  return result;
}
