/*
 * Keeps a parser's words sorted by name so that a lookup takes a binary search. Insert and IndexOf
 * both rely on Search for the position, and Search relies on the order that Insert keeps, so a
 * word's name must not change while it is listed.
 */
#include "dbf/expr/expr_word_list.h"

#include <algorithm>

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int TExpressList::Compare(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(UpperAscii(a[i]));
    const auto cb = static_cast<unsigned char>(UpperAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// With duplicates on, a match does not end the loop: high moves below it and the search goes on to
// the left. For A, B, B, C and name B, middle is 1, then 0, and low ends at 1, the first B.
bool TExpressList::Search(std::string_view name, int& index) const {
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int c = Compare(items_[static_cast<size_t>(middle)]->Name(), name);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        // Lifts low above high, which ends the loop with index at the match.
        if (!duplicates_) low = middle;
      }
    }
  }
  index = low;
  return found;
}

TExprWord* TExpressList::Insert(std::unique_ptr<TExprWord> word) {
  int index = 0;
  // Search comes first in the condition because it must set index even when duplicates are
  // allowed.
  if (Search(word->Name(), index) && !duplicates_) return nullptr;
  TExprWord* kept = word.get();
  items_.insert(items_.begin() + index, std::move(word));
  return kept;
}

int TExpressList::IndexOf(const TExprWord* word) const {
  int index = 0;
  if (!Search(word->Name(), index)) return -1;
  if (duplicates_) {
    // Overloads share a name, so the run of equal names is walked until the pointer itself
    // matches.
    while (index < Count() && items_[static_cast<size_t>(index)].get() != word) {
      if (Compare(items_[static_cast<size_t>(index)]->Name(), word->Name()) != 0) return -1;
      ++index;
    }
    if (index >= Count()) return -1;
  }
  return items_[static_cast<size_t>(index)].get() == word ? index : -1;
}

void TExpressList::Remove(TExprWord* word) {
  // The very word is removed, not merely the first of its name: freeing a
  // word that stays listed would leave the table pointing at freed memory.
  const int index = IndexOf(word);
  if (index >= 0) items_.erase(items_.begin() + index);
}
