// The edge where text crosses between the database and the program: the
// database keeps Windows-1251 (WIN1251), the flows and windows work in
// UTF-8. Every read or write of stored text by a flow goes through here, so
// no flow converts on its own.
//
// Readers of files that are themselves Windows-1251 (DBF tables, old
// description and settings files, the report file) convert at their reader
// instead: that text never passed through the database.
#ifndef MIROL_APP_STORED_TEXT_H
#define MIROL_APP_STORED_TEXT_H

#include <optional>
#include <string>
#include <string_view>

class TField;
class TFbValue;
class TParam;

// A field's text as UTF-8 (its AsString, converted).
std::string FieldText(const TField& field);
// The same, or none when the field is null.
std::optional<std::string> OptionalFieldText(const TField& field);
// Stores UTF-8 text into a field (SetAsString).
void SetFieldText(TField& field, std::string_view utf8);
// Stores UTF-8 text as if typed into the field (SetText, through its
// OnSetText when it has one).
void EditFieldText(TField& field, std::string_view utf8);
// Gives a field the caption its grids and reports show.
void SetFieldLabel(TField& field, std::string_view utf8);

// A statement's column as UTF-8.
std::string FieldText(const TFbValue& value);
// Sets a statement's, procedure's or data set's text parameter from UTF-8.
void SetParamText(TFbValue& param, std::string_view utf8);
void SetParamText(TParam& param, std::string_view utf8);

// A text taken from the database as it is stored (a code kept for lookups
// and comparisons) into UTF-8, and UTF-8 into its stored form.
std::string StoredToUtf8(std::string_view stored);
std::string Utf8ToStored(std::string_view utf8);

#endif  // MIROL_APP_STORED_TEXT_H
