// Small text routines the storage and SQL halves share: LIKE patterns, the
// hash under which a database finds its tables, and bytes to and from
// hexadecimal and MIME base 64 text.
//
// LIKE: "%" stands for any run of characters, also an empty one; "_" for
// exactly one; there is no escape character. Two characters match when they
// are the same, or, with ignore_case, when their upper cases are (the rule of
// the platform collation, under which such characters compare as equal). A
// text that ends while the pattern still holds more than a lone "%" does not
// match, so "%%" does not match the empty text while "%" does.
//
// Thread safety: pure functions.
#ifndef MIROL_SQLENGINE_STORAGE_TEXT_UTILS_H
#define MIROL_SQLENGINE_STORAGE_TEXT_UTILS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/base/memory.h"

// ANSI text against an ANSI pattern.
bool MatchLikePattern(std::string_view text, std::string_view pattern, bool ignore_case);
// UTF-16 text against a UTF-16 pattern, unit by unit.
bool MatchLikePatternWide(std::u16string_view text, std::u16string_view pattern, bool ignore_case);

// CRC-32 (seed 0, no final inversion) of the name upper-cased by the ANSI
// case rules; 0 for an empty name. "abc" and "ABC" give 0x5CC2DA5A.
std::uint32_t TableNameHash(std::string_view name);

// Names joined into the ";"-separated list that a cursor's projection,
// order, distinct and index definitions take; an empty name adds nothing.
std::string JoinFieldNames(const std::vector<std::string>& names);

// The bytes of hexadecimal text (two digits per byte) or MIME base 64 text in
// a new block of the engine memory manager, whose size is the byte count; no
// block when the text decodes to no bytes. An empty text, or one the
// encoding cannot decode, raises EStringFormat "Input is not an valid <name>
// Format.".
TTesselMemoryPtr HexToBinary(std::string_view text);
TTesselMemoryPtr Mime64ToBinary(std::string_view text);
// MIME base 64 text of `length` bytes (negative: up to the first zero byte);
// no buffer or length 0 gives an empty text.
std::string BinaryToMime64(const void* buffer, std::int64_t length);

#endif  // MIROL_SQLENGINE_STORAGE_TEXT_UTILS_H
