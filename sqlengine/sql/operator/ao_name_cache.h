// What column resolution keeps per operator (TTesselAO::TNameCache, see
// ao.h): shared by the resolution (ao_names.cpp) and the operator base,
// which owns and frees it.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_AO_NAME_CACHE_H
#define MIROL_SQLENGINE_SQL_OPERATOR_AO_NAME_CACHE_H

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sqlengine/sql/operator/ao.h"

// Own links by the hash of one of their names upper-cased, ascending by hash
// and then by link number; a hash is only a hint, the name decides. Made
// when first needed.
struct TTesselAO::TNameIndex {
  bool built = false;
  std::vector<std::pair<std::uint64_t, std::int32_t>> entries;
};

// What column resolution keeps per operator (see TNameCache in ao.h).
struct TTesselAO::TNameCache {
  // One answer of FindNamed, replayed into any caller's list.
  struct TAnswer {
    std::int32_t input_count = 0;        // the inputs' counts
    // Own links reading what the inputs reported, in that order: `mapped`
    // entries of `mapped_links` from `mapped_at`.
    std::uint32_t mapped_at = 0;
    std::uint32_t mapped = 0;
    std::int32_t own_link = -1;          // the own link of that name (or title); -1 none
    bool own_by_title = false;
    bool inputs_shown = false;           // the inputs were asked to make their links visible
  };
  std::unordered_map<std::string, TAnswer> answers;  // by upper-cased name, '\0', upper-cased qualifier
  std::vector<std::int32_t> mapped_links;             // of every answer, one after the other
  TNameIndex by_name;      // Name
  TNameIndex by_original;  // OriginalName
  TNameIndex by_title;     // DisplayName
  // Per input (left, right) and input link: the first own link reading it,
  // -1 none; per own link, the next one reading the same input link.
  bool readers_built = false;
  std::vector<std::int32_t> first_reader[2];
  std::vector<std::int32_t> next_reader;
  std::vector<std::string> source_names;  // per link, once asked
  // A bit per name hash of every name and title of the links here and
  // below: a name whose bit is clear names no column of this tree.
  static constexpr std::size_t kMaskWords = 16;
  bool mask_built = false;
  std::array<std::uint64_t, kMaskWords> name_mask{};
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_AO_NAME_CACHE_H
