// The engine's fixed vocabulary and the sizes several units share.
//
// The reserved words of the SQL dialect are a table whose positions are the
// reserved-word ids of the SQL lexer: id = position, 0 to 287. The order is
// part of the contract and is not alphabetical throughout (HEX stands before
// HAVING, CHAR_LENGTH before CHARACTER_LENGTH, and the words from PASSWORD
// on follow no order); never sort or insert into it.
//
// Thread safety: everything here is constant, except the temporary folder,
// which is guarded.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_CONST_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_CONST_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kReservedWordCount = 288;
inline constexpr int kPageTypeCount = 16;

// Initial length of a page manager's page list.
inline constexpr std::int32_t kTesselPageListInitialCapacity = 30;
// Page size of the memory database's page manager.
inline constexpr std::int32_t kTesselMemoryPageSize = 4096;
// Page size of the temporary database's page manager.
inline constexpr std::int32_t kTesselTemporaryPageSize = 4096;
// Default allocation step of memory tables (rows per growth).
inline constexpr std::int32_t kTesselMemoryTableAllocBy = 1000;
// The stored empty date: the smallest 32-bit value, read as date-time 0.
inline constexpr std::int32_t kTesselEmptyDate = -2147483647 - 1;

inline constexpr std::string_view kTesselLineFeed = "\n";
inline constexpr std::string_view kTesselCarriageReturn = "\r";
inline constexpr std::string_view kTesselCrLf = "\r\n";
inline constexpr std::string_view kTesselTab = "\t";

// The reserved words in id order, upper case.
extern const std::array<std::string_view, kReservedWordCount> kReservedWords;
// Page type names by page type number.
extern const std::array<std::string_view, kPageTypeCount> kPageTypeNames;

// The text of a reserved-word id; an id outside 0..287 raises
// std::out_of_range.
std::string_view ReservedWordText(int id);
// The id of a token: the token upper-cased (ASCII letters; the words are
// ASCII) and compared with the table from id 0 on. -1 when it is not a
// reserved word.
int FindReservedWord(std::string_view token);
// The name of a page type number; outside 0..15 raises std::out_of_range.
std::string_view PageTypeName(int page_type);

// The folder for temporary files, with its trailing '/'; empty until set.
std::string TesselTemporaryFolder();
void SetTesselTemporaryFolder(std::string folder);

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_CONST_H
