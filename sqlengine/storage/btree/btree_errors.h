// The B-tree index's own refusals, beside the engine's codes in
// errors.h: index definitions it cannot hold, and pages that break
// the tree's invariants (a damaged saved table), each with the code of its
// raising place.
#ifndef MIROL_SQLENGINE_STORAGE_BTREE_ERRORS_H
#define MIROL_SQLENGINE_STORAGE_BTREE_ERRORS_H

#include <cstdint>

inline constexpr char kMsgIndexKeyTooLong[] =
    "Cannot create index '%s' - key size %d exceeds the limit of %d bytes";
inline constexpr std::int32_t kIndexKeyTooLong20041 = 20041;

inline constexpr char kMsgIndexColumnType[] =
    "Cannot create index '%s' - column '%s' of type %s cannot be indexed";
inline constexpr std::int32_t kIndexColumnType20042 = 20042;

// A page whose header does not fit the index: flags, key size, entry
// layout or entry count.
inline constexpr char kMsgIndexPageHeader[] = "Index integrity violated. Invalid page header, pageNo = %d";
inline constexpr std::int32_t kIndexPageHeader20028 = 20028;

// A walk along a level met more pages than the index can hold.
inline constexpr char kMsgIndexCircularLinks[] = "Index integrity violated. Circular links, pageNo = %d";
inline constexpr std::int32_t kIndexCircularLinks20029 = 20029;
inline constexpr std::int32_t kIndexCircularLinks20033 = 20033;

// A neighbour reached through a page link holds no entries.
inline constexpr char kMsgIndexInvalidLeafLink[] = "Index integrity violated. Invalid leaf link, pageNo = %d";
inline constexpr std::int32_t kIndexInvalidLeafLink20030 = 20030;

// A node page without entries on the way down.
inline constexpr char kMsgIndexEmptyNode[] = "Index integrity violated. Empty node, pageNo = %d";
inline constexpr std::int32_t kIndexEmptyNode20031 = 20031;

// A key path whose entry lies outside its page.
inline constexpr char kMsgIndexPathEntry[] = "Index integrity violated. Invalid path entry, pageNo = %d";
inline constexpr std::int32_t kIndexPathEntry20032 = 20032;

#endif  // MIROL_SQLENGINE_STORAGE_BTREE_ERRORS_H
