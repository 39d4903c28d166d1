// The engine's one table of native errors (error_list.inc). Each code row
// is a constant of its own, TTesselError: the code, the text it is raised
// with and the kind of failure, so a raise names the row and its arguments
// only (see exception.h), and an application tells the failure by its kind,
// never by its number or its English text.
//
// The rows are visible to every file that includes this header, under the
// names of the table. The texts stay in the namespace tessel_error, apart
// from the data-set framework's texts (platform/data/db_error.h), several of
// which share a name; a file names a text only where it builds a message of
// its own or raises a text that is not a code's (the class library's
// database errors).
#ifndef MIROL_SQLENGINE_STORAGE_BASE_ERROR_TABLE_H
#define MIROL_SQLENGINE_STORAGE_BASE_ERROR_TABLE_H

#include <cstdint>
#include <string_view>

// What kind of failure a row is: what an application needs to tell a person
// about it in its own words. The text of the row (TTesselErrorText) says, in
// the same words for every code that raises it, what the failure is about
// and which arguments it carries.
enum class TTesselErrorKind : std::uint8_t {
  kInternal,       // a state the engine should never reach: nil pointers,
                   // bad positions, damaged structures in memory
  kNotFound,       // a named thing (field, table, index, ...) is not there
  kAlreadyExists,  // a name is taken
  kTypeMismatch,   // a value of the wrong type, or one that does not convert
  kConstraint,     // a row breaks a constraint or is refused
  kRange,          // a value outside its range: overflow, dates, sizes
  kSyntax,         // the SQL text is not a valid statement, or asks what
                   // cannot be answered (a column number past the list, a
                   // sub-query of many rows where one value is needed)
  kIO,             // a file or stream failed or holds damaged data
  kMemory,         // memory ran out or was misused
  kLocked,         // the object is locked or in use elsewhere
  kState,          // the object is not in a state that allows the operation
  kNotSupported,   // the engine does not do this
};

namespace tessel_error {

// The text of a code whose raising place builds its own message.
inline constexpr char kMsgComposed[] = "";

#define TESSEL_ERROR_TEXT(name, text) inline constexpr char kMsg##name[] = text;
#define TESSEL_ERROR_CODE(name, code, text, kind)
#include "sqlengine/storage/base/error_list.inc"
#undef TESSEL_ERROR_CODE
#undef TESSEL_ERROR_TEXT

}  // namespace tessel_error

// Each text of the table by its name, for a caller that tells the texts
// apart without comparing them.
enum class TTesselErrorText : std::uint16_t {
  kComposed,
#define TESSEL_ERROR_TEXT(name, text) k##name,
#define TESSEL_ERROR_CODE(name, code, text, kind)
#include "sqlengine/storage/base/error_list.inc"
#undef TESSEL_ERROR_CODE
#undef TESSEL_ERROR_TEXT
};

// One row of the table.
struct TTesselError {
  std::int32_t code;
  std::string_view text;  // empty where the raising place builds the message
  TTesselErrorText text_id;
  TTesselErrorKind kind;

  // A row reads as its code where a code is compared or shown.
  constexpr operator std::int32_t() const noexcept { return code; }
};

#define TESSEL_ERROR_TEXT(name, text)
#define TESSEL_ERROR_CODE(name, code, text, kind)                                                  \
  inline constexpr TTesselError k##name{code, tessel_error::kMsg##text, TTesselErrorText::k##text, \
                                        TTesselErrorKind::k##kind};
#include "sqlengine/storage/base/error_list.inc"
#undef TESSEL_ERROR_CODE
#undef TESSEL_ERROR_TEXT

namespace tessel_error {

struct TErrorText {
  std::string_view name;  // the constant's name, "kMsg..."
  std::string_view text;
};

struct TErrorCode {
  std::string_view name;  // the row's name, "k..." ending in the code
  const TTesselError& row;
};

#define TESSEL_ERROR_TEXT(name, text) TErrorText{"kMsg" #name, kMsg##name},
#define TESSEL_ERROR_CODE(name, code, text, kind)
inline constexpr TErrorText kTexts[] = {
#include "sqlengine/storage/base/error_list.inc"
};
#undef TESSEL_ERROR_CODE
#undef TESSEL_ERROR_TEXT

#define TESSEL_ERROR_TEXT(name, text)
#define TESSEL_ERROR_CODE(name, code, text, kind) TErrorCode{"k" #name, ::k##name},
inline constexpr TErrorCode kCodes[] = {
#include "sqlengine/storage/base/error_list.inc"
};
#undef TESSEL_ERROR_CODE
#undef TESSEL_ERROR_TEXT

}  // namespace tessel_error

#endif  // MIROL_SQLENGINE_STORAGE_BASE_ERROR_TABLE_H
