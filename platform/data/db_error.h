// The errors of the data-set framework: EDatabaseError, the root of every
// misuse of a data set, a field, a parameter or a data source, and EAbort,
// the silent exception.
//
// EAbort ends an operation without a message: a handler of BeforePost,
// BeforeDelete, OnNewRecord, ... calls Abort() to refuse quietly, and the
// application's action boundary swallows it. Every framework operation leaves
// the data set in a consistent state when either exception passes through it.
//
// Messages are the class library's English texts (the kMsg* constants below);
// an error raised "for a component" is prefixed with the component's name and
// ": " when it has one. The errors a person can cause by what they type or
// select also carry their kind and the texts that filled the message, so
// that whoever tells the person reads those, never the English message.
#ifndef MIROL_PLATFORM_DB_ERROR_H
#define MIROL_PLATFORM_DB_ERROR_H

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/error_family.h"

// What a framework error is about; the arguments each kind carries, in the
// order of its message, follow its name.
enum class TDatabaseErrorKind : std::uint8_t {
  kOther,                // a misuse no person can mend; no arguments
  kInvalidIntegerValue,  // the text, the field's display name
  kInvalidFloatValue,    // the text, the field's display name
  kInvalidBoolValue,     // the text, the field's display name
  kFieldRangeError,      // the value, the field's display name, the lowest, the highest
  kCurrencyRange,        // the value, the field's name
  kFieldRequired,        // the field's display name
  kFieldReadOnly,        // the field's display name
  kNotEditing,           // none
  kDataSetReadOnly,      // none
  kDataSetEmpty,         // none
  kDataSetClosed,        // none
};
inline constexpr int kDatabaseErrorKindCount = static_cast<int>(TDatabaseErrorKind::kDataSetClosed) + 1;

class EDatabaseError : public std::runtime_error, public EFamilyError {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
  EDatabaseError(TDatabaseErrorKind kind, std::vector<std::string> args, const std::string& message)
      : std::runtime_error(message), kind_(kind), args_(std::move(args)) {}

  TErrorFamily Family() const noexcept override { return TErrorFamily::kDataSet; }
  TDatabaseErrorKind Kind() const noexcept { return kind_; }
  const std::vector<std::string>& Args() const noexcept { return args_; }

 private:
  TDatabaseErrorKind kind_ = TDatabaseErrorKind::kOther;
  std::vector<std::string> args_;  // the texts that filled the message, in its order
};

//! The silent exception: callers that show errors to a person ignore it.
class EAbort : public std::exception, public EFamilyError {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
  TErrorFamily Family() const noexcept override { return TErrorFamily::kAbort; }
};

//! Raises EAbort.
[[noreturn]] void Abort();

//! Raises EDatabaseError with message, prefixed by "<component_name>: " when
//! component_name is not empty.
[[noreturn]] void DatabaseError(std::string_view message, std::string_view component_name = {});

//! Raises EDatabaseError of the kind: its message is the kind's class-library
//! text filled with args, prefixed as above.
[[noreturn]] void DatabaseError(TDatabaseErrorKind kind, std::initializer_list<std::string_view> args,
                                std::string_view component_name = {});

//! The class-library text of a kind, "%s" standing for each argument.
std::string_view DatabaseErrorPattern(TDatabaseErrorKind kind);

//! Replaces each "%s" of pattern, in order, by the next argument ("%%" is a
//! percent sign). Missing arguments leave the "%s" in place.
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

// The class library's texts.
inline constexpr std::string_view kMsgFieldNotFound = "Field '%s' not found";
inline constexpr std::string_view kMsgDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view kMsgDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view kMsgNotEditing = "Dataset not in edit or insert mode";
inline constexpr std::string_view kMsgDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr std::string_view kMsgDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr std::string_view kMsgFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr std::string_view kMsgFieldRequired = "Field '%s' must have a value";
inline constexpr std::string_view kMsgRecordNotFound = "Record not found";
inline constexpr std::string_view kMsgParameterNotFound = "Parameter '%s' not found";
inline constexpr std::string_view kMsgIndexNotFound = "Index '%s' not found";
inline constexpr std::string_view kMsgNoIndexForFields = "No index for fields '%s'";
inline constexpr std::string_view kMsgDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr std::string_view kMsgDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr std::string_view kMsgFieldTypeMismatch =
    "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr std::string_view kMsgFieldSizeMismatch =
    "Size mismatch for field '%s', expecting: %s actual: %s";
inline constexpr std::string_view kMsgUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr std::string_view kMsgFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr std::string_view kMsgFieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr std::string_view kMsgInvalidIntegerValue =
    "'%s' is not a valid integer value for field '%s'";
inline constexpr std::string_view kMsgInvalidFloatValue =
    "'%s' is not a valid floating point value for field '%s'";
inline constexpr std::string_view kMsgInvalidBoolValue =
    "'%s' is not a valid boolean value for field '%s'";
inline constexpr std::string_view kMsgInvalidCalcType = "Field '%s' cannot be a calculated or lookup field";
inline constexpr std::string_view kMsgLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr std::string_view kMsgFieldIndexError = "Field index out of range";
inline constexpr std::string_view kMsgFieldNameMissing = "Field name missing";
inline constexpr std::string_view kMsgInvalidFieldSize = "Invalid field size";
inline constexpr std::string_view kMsgCircularDataLink = "Circular datalinks are not allowed";
inline constexpr std::string_view kMsgIntegerOverflow = "Integer overflow";
inline constexpr std::string_view kMsgCurrencyRange = "Value %s of field '%s' is out of the currency range";
inline constexpr std::string_view kMsgFilterNotSupported = "Filter expressions are not supported by this dataset";
inline constexpr std::string_view kMsgBlobNotSupported = "Field '%s' is not a BLOB field of this dataset";

#endif  // MIROL_PLATFORM_DB_ERROR_H
