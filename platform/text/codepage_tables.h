// The fixed data of the text layer, generated into codepage_tables.cpp by
// platform/text/tablegen/make_text_tables.py. Internal to codepage.cpp,
// text_case.cpp and collation.cpp; other code uses their headers.
//
// All tables are constant and sorted where a search needs it, so any thread
// may read them at any time.
#ifndef MIROL_PLATFORM_CODEPAGE_TABLES_H
#define MIROL_PLATFORM_CODEPAGE_TABLES_H

#include <cstddef>
#include <cstdint>

// One single-byte code page: the UTF-16 unit of every byte. The mapping is
// one-to-one: bytes the page leaves undefined map to U+0080..U+009F (bytes
// 0x80..0x9F) or to the private-use unit U+F700 + byte.
struct TSingleByteCodePage {
  int code_page;                 // Windows code page number
  const char16_t* to_unicode;    // 256 entries
};

// A pair of UTF-16 units: a character and what it maps to.
struct TCharPair {
  char16_t from;
  char16_t to;
};

// Collation weights of the units first .. last - 1: primary in bits 16-31
// (never 0), secondary (the marks) in bits 8-15, tertiary (1 = upper case,
// 2 = compatibility form) in bits 0-7.
struct TWeightRange {
  char16_t first;
  char16_t last;
  const std::uint32_t* weights;
};

extern const TSingleByteCodePage kSingleByteCodePages[];  // ascending code page
extern const std::size_t kSingleByteCodePageCount;
// Index of a page in kSingleByteCodePages, or -1 (defined in codepage.cpp).
int SingleBytePageIndex(int code_page);

// Best fit: a unit a page lacks is written as `to` when the page has `to`.
// Sorted by `from`.
extern const TCharPair kBestFitPairs[];
extern const std::size_t kBestFitPairsCount;

// Simple case mappings within the Basic Multilingual Plane, sorted by `from`.
extern const TCharPair kUpperCasePairs[];
extern const std::size_t kUpperCasePairsCount;
extern const TCharPair kLowerCasePairs[];
extern const std::size_t kLowerCasePairsCount;

// Weights of the listed ranges (ascending, disjoint). Every other unit gets
// a primary of its own from kFirstUnlistedPrimary on, in code order.
extern const TWeightRange kWeightRanges[];
extern const std::size_t kWeightRangeCount;
extern const std::uint16_t kFirstUnlistedPrimary;

#endif  // MIROL_PLATFORM_CODEPAGE_TABLES_H
