// The reserved-word and page-type tables; see the header for why the order
// of the reserved words must stay as it is.
#include "sqlengine/storage/base/const.h"

#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace {

// The words sit in a constexpr array because the slot table and the checks below read them at
// compile time, which the header's extern declaration cannot offer. The bound is fixed by
// kReservedWordCount: a word too many does not compile, but a word too few leaves an empty text at
// the end without an error.
constexpr std::array<std::string_view, kReservedWordCount> kWordList = {
    /*   0 */ "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER",
    /*   6 */ "AND", "ANY", "ARE", "AS", "ASC", "ASSERTION",
    /*  12 */ "AT", "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT",
    /*  18 */ "BIT_LENGTH", "BOTH", "BY", "CASCADE", "CASCADED", "CASE",
    /*  24 */ "CAST", "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH", "CHARACTER_LENGTH",
    /*  30 */ "CHECK", "CLOSE", "COALESCE", "COLLATE", "COLLATION", "COLUMN",
    /*  36 */ "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTINUE",
    /*  42 */ "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT",
    /*  48 */ "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE",
    /*  54 */ "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT",
    /*  60 */ "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR",
    /*  66 */ "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DOMAIN", "DOUBLE", "DROP",
    /*  72 */ "ELSE", "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION",
    /*  78 */ "EXEC", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE",
    /*  84 */ "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND",
    /*  90 */ "FROM", "FULL", "GET", "GLOBAL", "GO", "GOTO",
    /*  96 */ "GRANT", "GROUP", "HEX", "HAVING", "HOUR", "IDENTITY",
    /* 102 */ "IF", "IMMEDIATE", "IN", "INDICATOR", "INITIALLY", "INNER",
    /* 108 */ "INPUT", "INSENSITIVE", "INSERT", "INT", "INTEGER", "INTERSECT",
    /* 114 */ "INTERVAL", "INTO", "IS", "ISNULL", "ISOLATION", "JOIN",
    /* 120 */ "KEY", "LANGUAGE", "LAST", "LEADING", "LEFT", "LEVEL",
    /* 126 */ "LIKE", "LOCAL", "LOWER", "MATCH", "MAX", "MEMORY",
    /* 132 */ "MIME64", "MIN", "MINUS", "MINUTE", "MODULE", "MONTH",
    /* 138 */ "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEXT", "NO",
    /* 144 */ "NOFLUSH", "NOT", "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH",
    /* 150 */ "OF", "ON", "ONLY", "OPEN", "OPTION", "OR",
    /* 156 */ "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PAD", "PARTIAL",
    /* 162 */ "POSITION", "PRECISION", "PREPARE", "PRESERVE", "PRIMARY", "PRIOR",
    /* 168 */ "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ", "REAL", "REFERENCES",
    /* 174 */ "RELATIVE", "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROWS",
    /* 180 */ "SCHEMA", "SCROLL", "SECOND", "SECTION", "SELECT", "SESSION",
    /* 186 */ "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SPACE",
    /* 192 */ "SQL", "SQLCODE", "SQLERROR", "SQLSTATE", "START", "SUBSTRING",
    /* 198 */ "SUM", "SYSTEM_USER", "TABLE", "TEMPORARY", "THEN", "TIME",
    /* 204 */ "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TOP", "TRAILING",
    /* 210 */ "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIM", "TRUE", "UNION",
    /* 216 */ "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE", "USER",
    /* 222 */ "USING", "VALUE", "VALUES", "VARCHAR", "VARYING", "VIEW",
    /* 228 */ "WHEN", "WHENEVER", "WHERE", "WITH", "WORK", "WRITE",
    /* 234 */ "YEAR", "ZONE", "PASSWORD", "BLOBBLOCKSIZE", "BLOBCOMPRESSIONMODE",
    /* 239 */ "BLOBCOMPRESSIONALGORITHM",
    /* 240 */ "LASTAUTOINC", "MODIFY", "NEW", "INDEX", "NOCASE", "LTRIM",
    /* 246 */ "RTRIM", "POS", "LENGTH", "SYSDATE", "NOW", "TOBLOB",
    /* 252 */ "TODATE", "TOSTRING", "AUTOINDEXES", "NOAUTOINDEXES", "INCREMENT", "LASTVALUE",
    /* 258 */ "MAXVALUE", "MINVALUE", "CYCLED", "NOMAXVALUE", "NOMINVALUE", "NOCYCLED",
    /* 264 */ "INITIALVALUE", "RENAME", "QUARTER", "WEEKDAY", "DAYOFWEEK", "DAYNAME",
    /* 270 */ "MONTHNAME", "MSECOND", "ABS", "CEILING", "CEIL", "FLOOR",
    /* 276 */ "MOD", "POWER", "POW", "RANDOM", "RAND", "ROUND",
    /* 282 */ "SIGN", "TRUNCATE", "TRUNC", "SHL", "SHR", "XOR",
};

}  // namespace

// The public copy is built from a constant expression, so it is filled before any dynamic
// initialiser runs.
const std::array<std::string_view, kReservedWordCount> kReservedWords = kWordList;

// The position is the page type number, so 2 reads as PageTypeIDGAM; reordering the rows would
// rename the types.
const std::array<std::string_view, kPageTypeCount> kPageTypeNames = {
    "PageTypeIDUnknown",
    "PageTypeIDEmpty",
    "PageTypeIDGAM",
    "PageTypeIDSGAM",
    "PageTypeIDPFS",
    "PageTypeIDFileSystemDirectory",
    "PageTypeIDActiveSessionList",
    "PageTypeIDTableList",
    "PageTypeIDTablePFSMap",
    "PageTypeIDTableLocks",
    "PageTypeIDTableDataSmall",
    "PageTypeIDTableDataLarge",
    "PageTypeIDTableRows",
    "PageTypeIDTablePFS",
    "TesselPageTypeIDTableMetadata",
    "TesselPageTypeIDTableMostUpdated",
};

namespace {

// The lexer asks for every identifier it reads, so the words sit in an
// open-addressed table built at compile time: a look-up hashes the
// upper-cased token while it upper-cases it and compares one or two words,
// where a hash map's look-up cost a few hundred instructions a token.
constexpr std::size_t kWordSlots = 1024;  // a power of two, over three times the words: short probe runs
// This also sizes the stack buffer of FindReservedWord. The longest word now,
// BLOBCOMPRESSIONALGORITHM, has 24 characters.
constexpr std::size_t kLongestWord = 32;  // no word is longer; a longer token is no word

constexpr std::uint32_t kHashSeed = 2166136261u;   // FNV-1a offset basis
constexpr std::uint32_t kHashPrime = 16777619u;    // FNV-1a prime

// The table build and the look-up both hash through this one step, so they cannot drift apart. The
// cast to an unsigned byte keeps a char of 0x80 or above from being sign-extended where char is
// signed; the product wraps modulo 2^32.
constexpr std::uint32_t AddToHash(std::uint32_t hash, char c) {
  return (hash ^ static_cast<std::uint8_t>(c)) * kHashPrime;
}

// The text must already be upper case. The mask keeps the low 10 bits, a slot from 0 to 1023,
// which works as a remainder only because kWordSlots is a power of two.
constexpr std::size_t WordSlot(std::string_view upper) {
  std::uint32_t hash = kHashSeed;
  for (const char c : upper) hash = AddToHash(hash, c);
  return hash & (kWordSlots - 1);
}

// The id of each occupied slot, -1 for an empty one; the first entry of a
// word wins, as a walk from id 0 would find it.
constexpr std::array<std::int16_t, kWordSlots> kWordSlotIds = [] {
  std::array<std::int16_t, kWordSlots> slots{};
  // Zero is a real id (ABSOLUTE), so the empty slots need an explicit -1.
  for (std::int16_t& slot : slots) slot = -1;
  for (std::size_t id = 0; id < kWordList.size(); ++id) {
    std::size_t slot = WordSlot(kWordList[id]);
    // Probing goes on past slots held by other words and stops at an empty one or at the same
    // word; after slot 1023 the mask wraps to 0.
    while (slots[slot] >= 0 && kWordList[static_cast<std::size_t>(slots[slot])] != kWordList[id]) {
      slot = (slot + 1) & (kWordSlots - 1);
    }
    // A slot still occupied here holds an equal word with a lower id, which stays.
    if (slots[slot] < 0) slots[slot] = static_cast<std::int16_t>(id);
  }
  return slots;
}();

// With 288 words this is 864 < 1024. It also guarantees empty slots, without which the probe loops
// might never end.
static_assert(kWordList.size() * 3 < kWordSlots, "the word table must stay sparse");
// A longer word would get a slot, yet FindReservedWord turns away tokens of that length before it
// hashes them.
static_assert([] {
  for (const std::string_view word : kWordList) {
    if (word.size() > kLongestWord) return false;
  }
  return true;
}(), "a word longer than a look-up reads");

// A function-local static is built on first use, under the language's own thread-safe
// initialisation, so initialisers in other units may call in early.
std::mutex& TemporaryFolderMutex() {
  static std::mutex mutex;
  return mutex;
}

// The reference is to the shared string itself, so callers hold TemporaryFolderMutex for as long
// as they use it.
std::string& TemporaryFolderValue() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string_view ReservedWordText(int id) {
  // The check precedes the cast, since a negative id would become a huge index and operator[]
  // promises no check.
  if (id < 0 || id >= kReservedWordCount) throw std::out_of_range("Range check error");
  return kReservedWords[static_cast<std::size_t>(id)];
}

// Upper-cases and hashes the token in one pass, then follows the probe path that built
// kWordSlotIds. For example, "select" becomes "SELECT" and returns 184.
int FindReservedWord(std::string_view token) {
  // The length limit keeps the loop below inside the buffer.
  if (token.empty() || token.size() > kLongestWord) return -1;
  char upper[kLongestWord];
  std::uint32_t hash = kHashSeed;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char c = token[i];
    // Only a to z change, whatever the locale; other bytes pass through as they are.
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    // Hashing the upper-cased byte gives the same value WordSlot computed for the table's word.
    hash = AddToHash(hash, upper[i]);
  }
  const std::string_view word(upper, token.size());
  // An empty slot proves the word absent, because the build would have placed it there or earlier.
  for (std::size_t slot = hash & (kWordSlots - 1); kWordSlotIds[slot] >= 0; slot = (slot + 1) & (kWordSlots - 1)) {
    const int id = kWordSlotIds[slot];
    // Different words can share a slot or a probe run, so the text decides, not the hash.
    if (kWordList[static_cast<std::size_t>(id)] == word) return id;
  }
  return -1;
}

std::string_view PageTypeName(int page_type) {
  if (page_type < 0 || page_type >= kPageTypeCount) throw std::out_of_range("Range check error");
  return kPageTypeNames[static_cast<std::size_t>(page_type)];
}

// Returns a copy made while the lock is held, so a later set cannot change what the caller has.
std::string TesselTemporaryFolder() {
  std::lock_guard<std::mutex> guard(TemporaryFolderMutex());
  return TemporaryFolderValue();
}

// The folder is stored exactly as given, so the trailing '/' must come from the caller.
void SetTesselTemporaryFolder(std::string folder) {
  std::lock_guard<std::mutex> guard(TemporaryFolderMutex());
  TemporaryFolderValue() = std::move(folder);
}
