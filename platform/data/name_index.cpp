#include "platform/data/name_index.h"

#include "platform/data/same_name.h"

std::size_t TNameIndex::TFoldedHash::operator()(std::string_view name) const {
  // FNV-1a over the upper-case bytes: names equal under SameName hash alike.
  std::size_t hash = 14695981039346656037ULL;
  for (const char ch : name) {
    hash ^= AnsiUpperChar(static_cast<unsigned char>(ch));
    hash *= 1099511628211ULL;
  }
  return hash;
}

bool TNameIndex::TSameName::operator()(std::string_view a, std::string_view b) const { return SameName(a, b); }

void TNameIndex::Added(std::string_view name, int position) {
  // An index built up to the item before stays whole with it; any other
  // is built afresh when next asked.
  if (built_count_ != position) {
    Forget();
    return;
  }
  first_.emplace(std::string(name), position);
  built_count_ = position + 1;
}

void TNameIndex::Forget() {
  first_.clear();
  built_count_ = -1;
}
