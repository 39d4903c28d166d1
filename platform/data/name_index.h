// TNameIndex: where each name first stands in a list of named items (field
// definitions, fields), found by a hash of the name folded to upper case,
// so that a data set of thousands of columns finds each in constant time
// instead of comparing it with every name before it. Names compare as
// SameName does (same_name.h); of several items of one name the first
// is found, as a walk of the list finds it.
//
// The index is kept beside the list it indexes and is built on the first
// look-up of a list long enough to gain from it; its owner tells it of each
// item appended (Added) and of every other change (Forget: items removed,
// moved or renamed), after which it is built again when next asked.
//
// Thread safety: as the list it indexes (look-ups may build it, so
// concurrent readers need the list's owner to hold them apart).
#ifndef MIROL_PLATFORM_NAME_INDEX_H
#define MIROL_PLATFORM_NAME_INDEX_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

class TNameIndex {
 public:
  TNameIndex() = default;
  TNameIndex(const TNameIndex&) = delete;
  TNameIndex& operator=(const TNameIndex&) = delete;

  // The first of `count` positions whose name (name_at(position)) is
  // `name`, or -1.
  template <typename TNameAt>
  int Find(std::string_view name, int count, const TNameAt& name_at) const {
    if (count < kIndexFrom) return Walk(name, count, name_at);
    if (built_count_ != count) Build(count, name_at);
    const auto found = first_.find(name);
    return found == first_.end() ? -1 : found->second;
  }
  // The item at `position`, the last of the list, was appended.
  void Added(std::string_view name, int position);
  // The list changed otherwise.
  void Forget();

 private:
  // Below this many names a walk is as quick as a hash and builds nothing.
  static constexpr int kIndexFrom = 16;

  struct TFoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const;
  };
  struct TSameName {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };

  template <typename TNameAt>
  static int Walk(std::string_view name, int count, const TNameAt& name_at) {
    for (int position = 0; position < count; ++position) {
      if (TSameName()(name_at(position), name)) return position;
    }
    return -1;
  }
  template <typename TNameAt>
  void Build(int count, const TNameAt& name_at) const {
    first_.clear();
    first_.reserve(static_cast<std::size_t>(count));
    for (int position = 0; position < count; ++position) first_.emplace(std::string(name_at(position)), position);
    built_count_ = count;
  }

  // Built lazily by Find, so changed by const look-ups.
  mutable std::unordered_map<std::string, int, TFoldedHash, TSameName> first_;  // name -> first position
  mutable int built_count_ = -1;  // the list's length when first_ was built; -1: not built
};

#endif  // MIROL_PLATFORM_NAME_INDEX_H
