// Names compared as the engine compares column and table names: ANSI case
// ignored (AnsiSameText). TTesselNameSet numbers the names it is given in
// the order each was first added, for checking or making unique the names
// of many columns at once (a wide join's result has thousands): it keeps
// views of the names, which must stay unchanged while the set is used, and
// allocates as it grows, never per name.
//
// AnsiUpperHash is the hash the set uses: equal for two names AnsiSameText
// calls the same.
//
// Thread safety: a set belongs to one user at a time.
#ifndef MIROL_SQLENGINE_STORAGE_BASE_NAME_SET_H
#define MIROL_SQLENGINE_STORAGE_BASE_NAME_SET_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

std::uint64_t AnsiUpperHash(std::string_view text);
// The same through `table`, the ANSI code page's upper-case byte table
// (CodePageUpperTable; null for a page that has none), fetched once by a
// caller that hashes many names.
std::uint64_t AnsiUpperHash(std::string_view text, const std::uint8_t* table);

class TTesselNameSet {
 public:
  explicit TTesselNameSet(std::size_t expected = 0);

  // The name's number and whether it was added now (false: a name equal to
  // it was added before, under that number).
  std::pair<std::size_t, bool> Insert(std::string_view name);
  bool Contains(std::string_view name) const;
  std::size_t Count() const { return count_; }

 private:
  static constexpr std::uint32_t kFree = 0xFFFFFFFF;  // the size of a free slot
  struct TSlot {
    const char* data = nullptr;
    std::uint32_t size = kFree;
    std::uint32_t number = 0;
    std::uint64_t hash = 0;
  };
  // The slot holding a name equal to `name`, or the free slot where it goes.
  std::size_t SlotOf(std::string_view name, std::uint64_t hash) const;
  void Grow();

  // The ANSI page's upper-case table as the set was made: the page is set
  // once at start, and a set lives for one operation.
  const std::uint8_t* upper_;
  std::size_t first_size_;    // slots made at the first name
  std::vector<TSlot> slots_;  // open addressing, power-of-two size, at most half full
  std::size_t count_ = 0;
};

#endif  // MIROL_SQLENGINE_STORAGE_BASE_NAME_SET_H
