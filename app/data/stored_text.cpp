// Stored text to and from UTF-8; see stored_text.h.
#include "app/data/stored_text.h"

#include "platform/data/field.h"
#include "platform/data/params.h"
#include "platform/firebird/fb_value.h"
#include "platform/text/codepage.h"

// Every function here is one conversion between UTF-8 and the database's code page plus one
// accessor call on a field, statement value or parameter, and nothing is kept between calls.
std::string FieldText(const TField& field) { return AnsiToUtf8(field.AsString()); }

std::optional<std::string> OptionalFieldText(const TField& field) {
  // Null is tested before any conversion, so a null field gives no value while an empty stored
  // text still gives a present, empty string.
  if (field.IsNull()) return std::nullopt;
  return FieldText(field);
}

void SetFieldText(TField& field, std::string_view utf8) { field.SetAsString(Utf8ToAnsi(utf8)); }

void EditFieldText(TField& field, std::string_view utf8) { field.SetText(Utf8ToAnsi(utf8)); }

void SetFieldLabel(TField& field, std::string_view utf8) { field.SetDisplayLabel(Utf8ToAnsi(utf8)); }

std::string FieldText(const TFbValue& value) { return AnsiToUtf8(value.AsString()); }

// The argument's type picks the overload: a TFbValue is set through SetString, a TParam through
// SetAsString.
void SetParamText(TFbValue& param, std::string_view utf8) { param.SetString(Utf8ToAnsi(utf8)); }

void SetParamText(TParam& param, std::string_view utf8) { param.SetAsString(Utf8ToAnsi(utf8)); }

std::string StoredToUtf8(std::string_view stored) { return AnsiToUtf8(stored); }

std::string Utf8ToStored(std::string_view utf8) { return Utf8ToAnsi(utf8); }
