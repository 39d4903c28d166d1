// An index page: the byte layout of a B-tree page and the view through
// which the page controllers read and change one page.
//
// Page layout. Every index page is one page buffer of 4096 bytes; all
// numbers little-endian:
//
//   OFFSET  SIZE         FIELD
//   0       1            is root: 1 on the index's root page
//   1       1            is leaf: 1 when entries point to rows, 0 to pages
//   2       4            previous page on the same level, -1 when none
//   6       4            next page on the same level, -1 when none
//   10      1            leaf-root mark: 1 when made an empty leaf root
//   11      1            entry suffix: entries end with 6 more bytes (0)
//   12      2            key size of every entry
//   14      2            entry count
//   16      2            extra header size (0)
//   18      extra        extra header, unused
//   18+x    count x size entries; entry i at 18 + extra + i x entry size
//
//   entry size = key size + data size (+ 6 with the suffix flag)
//   leaf entry = key, then the row's RecordID (6 bytes)
//   node entry = key, then the child page number (32-bit signed)
// Bytes after the last entry are not part of the content. The 18-byte
// header is laid over the page's initial image (page.h).
//
// Capacity: a leaf holds floor(4078 / (key size + 6)) entries, a node
// floor(4078 / (key size + 4)). A page may hold one entry too many between
// an insert and its split; its buffer then grows by one entry.
//
// Tree invariants (kept by the controllers, btree_page_controller.h):
//   1. Each level is one doubly linked chain in key order, -1 at both ends;
//      the root is alone on its level and never changes its number.
//   2. Leaf entries are in non-decreasing key order; equal keys may stand in
//      any RecordID order and continue onto the next leaf.
//   3. In a node, the key of entry i (i >= 1) bounds its children: keys of
//      child i-1 are not greater, keys of child i not smaller. Entry 0's key
//      is never compared (zeros when made by a root split).
//   4. All leaves lie at the same depth. No page but the root is empty,
//      except a page alone on its level: the tree never becomes lower, so
//      an index emptied under a root node keeps its single chain of pages.
//
// Ownership: a view holds its page from the index's GetPage or NewPage
// until Release (or its destruction, which releases without raising); it
// never owns the page buffer. Views are not copied or moved, so each one
// names exactly one hold.
//
// Errors (ETesselException): 20020 / 20024 node operations on a leaf,
// 20025 removing from an empty page; a page count above 65535 is the run
// time's range error.
#ifndef MIROL_SQLENGINE_STORAGE_BTREE_PAGE_H
#define MIROL_SQLENGINE_STORAGE_BTREE_PAGE_H

#include <cstdint>
#include <cstring>

#include "sqlengine/storage/btree/btree_key_path.h"
#include "sqlengine/storage/btree/btree_key_ref.h"
#include "sqlengine/storage/btree/btree_page_controller.h"
#include "sqlengine/storage/base/record_id.h"
#include "sqlengine/storage/page/page.h"

class TTesselBTreeIndex;

inline constexpr std::int32_t kTesselBTreeHeaderSize = 18;
inline constexpr std::int32_t kTesselBTreeNodeDataSize = 4;

// Seek operators: the operator byte of a scan condition.
enum class TTesselSeekOperator : std::uint8_t {
  kNone = 0,
  kEqual = 1,
  kLess = 2,
  kGreater = 3,
  kLessOrEqual = 4,
  kGreaterOrEqual = 5,
};

class TTesselBTreePage : public TTesselPageController {
 public:
  // Holds `page`, which the index got or allocated for this view.
  TTesselBTreePage(TTesselBTreeIndex& index, TTesselPage* page);
  TTesselBTreePage(const TTesselBTreePage&) = delete;
  TTesselBTreePage& operator=(const TTesselBTreePage&) = delete;
  ~TTesselBTreePage();

  // Gives the page back to the manager; afterwards the view holds nothing.
  void Release();
  bool Held() const { return page_ != nullptr; }
  TTesselBTreeIndex& Index() const { return *index_; }
  const TTesselBTreeKeyRef& KeyRef() const { return *key_ref_; }

  // Header fields.
  bool IsRoot() const { return Byte(0) != 0; }
  void SetIsRoot(bool value) { SetByte(0, value ? 1 : 0); }
  bool IsLeaf() const { return Byte(1) != 0; }
  void SetIsLeaf(bool value) { SetByte(1, value ? 1 : 0); }
  std::int32_t GetPrevPage() const { return Int32(2); }
  void SetPrevPage(std::int32_t page_no) { SetInt32(2, page_no); }
  std::int32_t GetNextPage() const { return Int32(6); }
  void SetNextPage(std::int32_t page_no) { SetInt32(6, page_no); }
  std::uint8_t GetLeafRootMark() const { return Byte(10); }
  void SetLeafRootMark(std::uint8_t value) { SetByte(10, value); }
  std::uint8_t GetEntrySuffix() const { return Byte(11); }
  void SetEntrySuffix(std::uint8_t value) { SetByte(11, value); }
  std::int32_t GetKeySize() const { return UInt16(12); }
  void SetKeySize(std::int32_t key_size);
  std::int32_t GetCount() const { return UInt16(14); }
  void SetCount(std::int32_t count);
  std::int32_t GetExtraHeaderSize() const { return UInt16(16); }
  void SetExtraHeaderSize(std::int32_t size) { SetUInt16(16, static_cast<std::uint16_t>(size)); }

  std::int32_t GetDataSize() const {
    return IsLeaf() ? key_ref_->DataSize() : kTesselBTreeNodeDataSize;
  }
  std::int32_t GetEntrySize() const {
    return GetKeySize() + GetDataSize() + (GetEntrySuffix() != 0 ? 6 : 0);
  }
  std::int32_t GetEntriesOffset() const { return kTesselBTreeHeaderSize + GetExtraHeaderSize(); }

  // True when the header fits the index: flags 0 or 1, no suffix or extra
  // header, the index's key size, and the entries inside the page.
  bool HeaderIsSound() const {
    return BTreeHeaderIsSound(GetBuffer(), GetPageSize(), key_ref_->KeySize(), key_ref_->DataSize());
  }
  static bool BTreeHeaderIsSound(const std::uint8_t* buffer, std::uint32_t page_size,
                                 std::int32_t key_size, std::int32_t leaf_data_size);

  void InitEmpty();
  void InitLeafRoot();
  // This page takes the source's header and n of its entries from `first`.
  void CopyFrom(const TTesselBTreePage& source, std::int32_t first, std::int32_t n);
  void AppendFrom(const TTesselBTreePage& source, std::int32_t first, std::int32_t n);
  void PrependFrom(const TTesselBTreePage& source, std::int32_t first, std::int32_t n);

  std::uint8_t* GetEntry(std::int32_t i) const {
    return GetBuffer() + GetEntriesOffset() + i * GetEntrySize();
  }
  std::uint8_t* GetEntryData(std::int32_t i) const { return GetEntry(i) + GetKeySize(); }
  void SetEntryKey(std::int32_t i, const std::uint8_t* key) {
    std::memcpy(GetEntry(i), key, static_cast<std::size_t>(GetKeySize()));
  }
  TTesselRecordID GetEntryRecordID(std::int32_t i) const { return ReadRecordID(GetEntryData(i)); }
  std::int32_t GetChildPageNo(std::int32_t i) const;

  // Entry moves: insert at a position (growing the buffer by one entry when
  // the page has no room; a null key gives a zero key), remove at one.
  void InsertAt(const std::uint8_t* key, const void* data, std::int32_t position);
  void RemoveAt(std::int32_t position);

  // Page measures; the page size is the nominal one, not the buffer's.
  bool HasRoom() const;
  bool Overflows() const;
  bool UnderFilled() const;
  bool CanMergeWith(const TTesselBTreePage& neighbour) const;

  // Operations of the leaf or node controller, whichever fits the page.
  void Insert(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
              const TTesselRecordID& data);
  bool Delete(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
              const TTesselRecordID& id);
  void FreeAll(std::int32_t session, std::int32_t depth = 0);
  bool FindEntry(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
                 const TTesselRecordID& id);
  bool First(std::int32_t session, TTesselKeyPath& path);
  bool Last(std::int32_t session, TTesselKeyPath& path);
  // False at once on a page without entries. Compares over `key_count`
  // leading columns.
  bool Seek(std::int32_t session, bool forward, TTesselKeyPath& path, TTesselSeekOperator op,
            const std::uint8_t* key, std::int32_t key_count);
  // False when the subtree has no entry.
  bool GetFirstKey(std::int32_t session, std::uint8_t* key, std::int32_t depth = 0);
  bool GetLastKey(std::int32_t session, std::uint8_t* key, std::int32_t depth = 0);

  // Node-only operations (20020 / 20024 on a leaf).
  void NodeInsertEntry(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
                       std::int32_t child_page_no);
  // `merged_first_key` is the first key of the page that merged into its
  // next neighbour (null after a merge into the previous page or when the
  // merged page was empty).
  void NodeDeleteEntry(std::int32_t session, TTesselKeyPath& path, bool left_merge,
                       const std::uint8_t* merged_first_key);

 private:
  TTesselBTreePageController& Controller() {
    return IsLeaf() ? static_cast<TTesselBTreePageController&>(leaf_controller_)
                    : static_cast<TTesselBTreePageController&>(node_controller_);
  }
  std::uint8_t Byte(std::int32_t offset) const { return GetBuffer()[offset]; }
  void SetByte(std::int32_t offset, std::uint8_t value) { GetBuffer()[offset] = value; }
  std::uint16_t UInt16(std::int32_t offset) const {
    std::uint16_t value;
    std::memcpy(&value, GetBuffer() + offset, sizeof value);
    return value;
  }
  void SetUInt16(std::int32_t offset, std::uint16_t value) {
    std::memcpy(GetBuffer() + offset, &value, sizeof value);
  }
  std::int32_t Int32(std::int32_t offset) const {
    std::int32_t value;
    std::memcpy(&value, GetBuffer() + offset, sizeof value);
    return value;
  }
  void SetInt32(std::int32_t offset, std::int32_t value) {
    std::memcpy(GetBuffer() + offset, &value, sizeof value);
  }

  TTesselBTreeLeafController leaf_controller_;
  TTesselBTreeNodeController node_controller_;
  const TTesselBTreeKeyRef* key_ref_;  // the index's; not owned
  TTesselBTreeIndex* index_;           // not owned
};

#endif  // MIROL_SQLENGINE_STORAGE_BTREE_PAGE_H
