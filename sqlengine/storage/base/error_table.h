// The engine's one table of native error codes and texts (error_list.inc),
// as constants in the namespace tessel_error and as arrays a test or a tool
// can walk.
//
// Each layer names the entries it raises through its own view header
// (errors.h for the storage, sql_errors.h, operator_errors.h, ...), which
// brings the names into the global namespace with using-declarations. The
// namespace keeps the engine's names apart from the data-set framework's
// texts (platform/data/db_error.h), several of which share a name.
#ifndef MIROL_SQLENGINE_STORAGE_BASE_ERROR_TABLE_H
#define MIROL_SQLENGINE_STORAGE_BASE_ERROR_TABLE_H

#include <cstdint>
#include <string_view>

namespace tessel_error {

// The text of a code whose raising place builds its own message.
inline constexpr char kMsgComposed[] = "";

#define TESSEL_ERROR_TEXT(name, text) inline constexpr char kMsg##name[] = text;
#define TESSEL_ERROR_CODE(name, code, text)
#include "sqlengine/storage/base/error_list.inc"
#undef TESSEL_ERROR_CODE
#undef TESSEL_ERROR_TEXT

#define TESSEL_ERROR_TEXT(name, text)
#define TESSEL_ERROR_CODE(name, code, text) inline constexpr std::int32_t k##name = code;
#include "sqlengine/storage/base/error_list.inc"
#undef TESSEL_ERROR_CODE
#undef TESSEL_ERROR_TEXT

struct TErrorText {
  std::string_view name;  // the constant's name, "kMsg..."
  std::string_view text;
};

struct TErrorCode {
  std::int32_t code;
  std::string_view name;  // the constant's name, "k..." ending in the code
  std::string_view text;  // empty where the raising place builds the message
};

#define TESSEL_ERROR_TEXT(name, text) TErrorText{"kMsg" #name, kMsg##name},
#define TESSEL_ERROR_CODE(name, code, text)
inline constexpr TErrorText kTexts[] = {
#include "sqlengine/storage/base/error_list.inc"
};
#undef TESSEL_ERROR_CODE
#undef TESSEL_ERROR_TEXT

#define TESSEL_ERROR_TEXT(name, text)
#define TESSEL_ERROR_CODE(name, code, text) TErrorCode{code, "k" #name, kMsg##text},
inline constexpr TErrorCode kCodes[] = {
#include "sqlengine/storage/base/error_list.inc"
};
#undef TESSEL_ERROR_CODE
#undef TESSEL_ERROR_TEXT

}  // namespace tessel_error

#endif  // MIROL_SQLENGINE_STORAGE_BASE_ERROR_TABLE_H
