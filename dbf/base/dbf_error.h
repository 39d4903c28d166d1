// EDbfError, the one exception type of the DBF reader, and the reader's own
// message texts.
//
// EDbfError derives from the framework's EDatabaseError, so code that shows
// database errors shows these too. Every refusal of a damaged or unsupported
// file is an EDbfError whose message names what is wrong; the reader never
// asserts on file contents. Platform failures below it (EOSError from a
// failed read or write, EFOpenError from an open another program refuses)
// pass through unchanged.
#ifndef MIROL_DBF_DBF_ERROR_H
#define MIROL_DBF_DBF_ERROR_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/db_error.h"

// What a reader's error says about the file, for whoever tells a person why
// a table cannot be read.
enum class TDbfErrorKind : std::uint8_t {
  kOther,              // a misuse of the table, a locked record, an index or key fault
  kDamaged,            // args: file, header size, record size, file length (sizes empty when
                       // the file is shorter than a header's base part)
  kNoFields,           // args: file
  kFieldSize,          // args: file, field name, field type, field width
  kShorterThanHeader,  // args: file, declared records, record size, bytes needed, bytes there
  kUnsupportedField,   // args: field type, field name
  kMemoDamaged,        // args: block, memo file
  kFileNotFound,       // args: file
  kNotANumber,         // args: file, record number, field, the stored text
  kNotADate,           // args: file, record number, field, the stored text
  kNotALogical,        // args: file, record number, field, the stored text
  kIndexDamaged,       // args: index file, tag (.ndx: the file's name), what is wrong
  // A key, filter or link expression that does not compile; each names the
  // expression first (as the table's code page has it).
  kExprUnknownWord,       // args: expression, the word
  kExprUnknownField,      // args: expression, the field name
  kExprUnknownOperator,   // args: expression, the operator
  kExprFieldType,         // args: expression, a field whose type no expression reads
  kExprBrackets,          // args: expression; a bracket without its pair
  kExprEmptyBrackets,     // args: expression
  kExprMissingOperator,   // args: expression, the word before, the word after
  kExprOperandMissing,    // args: expression
  kExprTooFewArguments,   // args: expression, the function or operator
  kExprTooManyArguments,  // args: expression, the function or operator
  kExprTypeMismatch,      // args: expression, the function or operator
  kExprNoCondition,       // args: expression; a filter whose value is no yes or no
  kExprResultTooLong,     // args: expression, the key's length
};
inline constexpr int kDbfErrorKindCount = static_cast<int>(TDbfErrorKind::kExprResultTooLong) + 1;

class EDbfError : public EDatabaseError {
 public:
  explicit EDbfError(const std::string& message) : EDatabaseError(message) {}
  EDbfError(TDbfErrorKind kind, std::vector<std::string> args, const std::string& message)
      : EDatabaseError(TDatabaseErrorKind::kOther, std::move(args), message), dbf_kind_(kind) {}

  TErrorFamily Family() const noexcept override { return TErrorFamily::kDbf; }
  TDbfErrorKind DbfKind() const noexcept { return dbf_kind_; }

 private:
  TDbfErrorKind dbf_kind_ = TDbfErrorKind::kOther;
};

//! Raises EDbfError with pattern, each "%s" replaced by the next argument.
[[noreturn]] void DbfError(std::string_view pattern, std::initializer_list<std::string_view> args = {});

// The reader's texts. Patterns take their arguments as "%s".
inline constexpr std::string_view kMsgInvalidDbfFile = "Invalid DBF file.";
inline constexpr std::string_view kMsgInvalidFieldCount =
    "Invalid field count: %s (must be between 1 and 4095).";
inline constexpr std::string_view kMsgInvalidFieldType = "Invalid field type '%s' for field '%s'.";
inline constexpr std::string_view kMsgRecordLocked = "Record locked.";
inline constexpr std::string_view kMsgExclusiveRequired =
    "Exclusive access is required for this operation.";
inline constexpr std::string_view kMsgFileNotFound = "Open: file not found: \"%s\".";

// Damaged headers, refused before anything is read through them.
inline constexpr std::string_view kMsgInvalidHeaderSize =
    "Invalid DBF file: header size %s is below %s bytes.";
inline constexpr std::string_view kMsgHeaderPastEnd =
    "Invalid DBF file: the field descriptors run past the end of the file.";
inline constexpr std::string_view kMsgHeaderCutsDescriptors =
    "Invalid DBF file \"%s\": its header size %s ends inside the field descriptors (after %s of them, "
    "without their terminator 0x0D).";
inline constexpr std::string_view kMsgRecordSizeDisagrees =
    "Invalid DBF file \"%s\": its record size %s disagrees with its fields, which need %s bytes "
    "with the deletion flag.";
inline constexpr std::string_view kMsgRecordsStartElsewhere =
    "Invalid DBF file \"%s\": its first record does not start at its header size %s (the byte there is %s, "
    "not a deletion flag).";
inline constexpr std::string_view kMsgRecordsStartEarlier =
    "Invalid DBF file \"%s\": its header size %s claims bytes of the first record (its %s records fit the "
    "file from offset %s).";
inline constexpr std::string_view kMsgInvalidDbfFieldSize =
    "Invalid DBF file \"%s\": field '%s' of type '%s' has size %s.";
inline constexpr std::string_view kMsgInvalidFieldProperties =
    "Invalid DBF file: the field properties lie outside the header.";
inline constexpr std::string_view kMsgRecordCountTooLarge =
    "Invalid DBF file: more than 2147483647 records.";
inline constexpr std::string_view kMsgFileShorterThanHeader =
    "File \"%s\" is shorter than its header declares: %s records of %s bytes need %s bytes, the file has %s.";

// What this reader does not read, refused instead of read as garbage.
inline constexpr std::string_view kMsgUnsupportedFoxField =
    "Unsupported field type '%s' for field '%s' in a FoxPro table.";

// An index name that names no open index: no tag of the production index,
// no index file declared in the index definitions before opening.
inline constexpr std::string_view kMsgIndexNotOpen =
    "Index \"%s\" is not open on table \"%s\": it is no tag of its production index, nor an index file "
    "declared before opening.";

// Memo files.
inline constexpr std::string_view kMsgInvalidMemoBlock =
    "Invalid memo block %s in memo file \"%s\".";
inline constexpr std::string_view kMsgMemoPastEnd =
    "Memo at block %s runs past the end of memo file \"%s\".";

// A number field whose text is no number.
inline constexpr std::string_view kMsgNotANumber =
    "File \"%s\", record %s, field %s: \"%s\" is not a number.";

// A date or time-stamp field that holds no date, a logical field that
// holds no logical letter.
inline constexpr std::string_view kMsgNotADate =
    "File \"%s\", record %s, field %s: \"%s\" is not a date.";
inline constexpr std::string_view kMsgNotALogical =
    "File \"%s\", record %s, field %s: \"%s\" is not a logical value.";

// Values that do not fit their field.
inline constexpr std::string_view kMsgValueTooWide =
    "Value %s does not fit in field '%s' of width %s.";

#endif  // MIROL_DBF_DBF_ERROR_H
