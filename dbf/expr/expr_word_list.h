// TExpressList: the word table of an expression parser, a list of owned
// words kept sorted by name, compared without regard to ASCII case.
//
// With duplicates on, several words share a name (the overloads of an
// operator). Search finds the first of them; a new word of an existing name
// goes in front of the words already there, so the word added last is found
// first and the overloads are tried in the reverse order of their adding.
// Without duplicates a word whose name is present is not added.
#ifndef MIROL_DBF_EXPR_WORD_LIST_H
#define MIROL_DBF_EXPR_WORD_LIST_H

#include <memory>
#include <string_view>
#include <vector>

#include "dbf/expr/expr_defs.h"

class TExpressList {
 public:
  explicit TExpressList(int capacity) { items_.reserve(static_cast<size_t>(capacity)); }

  bool Duplicates() const { return duplicates_; }
  void SetDuplicates(bool on) { duplicates_ = on; }
  int Count() const { return static_cast<int>(items_.size()); }
  //! REQUIRES: 0 <= index < Count().
  TExprWord* Items(int index) const { return items_[static_cast<size_t>(index)].get(); }

  //! Binary search for a name; true when found, with index the first word
  //! of that name, else the insertion point.
  bool Search(std::string_view name, int& index) const;
  //! Inserts at the place Search gives; without duplicates an existing
  //! name keeps its word and the new one is dropped. Returns the word kept
  //! in the list, or nullptr when it was dropped.
  TExprWord* Insert(std::unique_ptr<TExprWord> word);
  //! Position of that very word, -1 when absent.
  int IndexOf(const TExprWord* word) const;
  //! Removes `word` from the list and frees it; nothing when absent.
  void Remove(TExprWord* word);
  //! Frees every word.
  void Clear() { items_.clear(); }

  static int Compare(std::string_view a, std::string_view b);

 private:
  std::vector<std::unique_ptr<TExprWord>> items_;
  bool duplicates_ = false;
};

#endif  // MIROL_DBF_EXPR_WORD_LIST_H
