// Index page views; the layout is drawn in the header.
#include "sqlengine/storage/btree/btree_page.h"

#include <bit>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/btree/btree_index.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

// Edits one index page in place: whole entries are shifted within its buffer or copied between two
// pages, the stored count is kept in step, and fullness is measured against the nominal page size.
// Tree operations pass through to the leaf or node controller, picked by the leaf flag at each
// call, and the controllers in turn use the entry moves here. Entry addresses are computed from
// header fields, so the leaf flag and key size must be right before an entry is touched. Nothing
// here marks a page dirty; that is left to the caller. Numbers are copied as raw bytes, hence this
// check.
static_assert(std::endian::native == std::endian::little,
              "index pages are read and written in the machine's byte order");

// The key layout is borrowed from the index by address, so the index must outlive the view.
TTesselBTreePage::TTesselBTreePage(TTesselBTreeIndex& index, TTesselPage* page)
    : TTesselPageController(page),
      leaf_controller_(*this),
      node_controller_(*this),
      key_ref_(&index.KeyRef()),
      index_(&index) {}

// An exception leaving a destructor would end the program, so a failed release is swallowed here,
// while Release lets it through.
TTesselBTreePage::~TTesselBTreePage() {
  if (page_ == nullptr) return;
  try {
    index_->ReleasePageObject(page_);
  } catch (...) {
    // Reached only while another failure unwinds; that one is reported.
  }
}

// The pointer is cleared before the call: if the index throws, the destructor finds nothing held
// and does not give the same page back twice.
void TTesselBTreePage::Release() {
  TTesselPage* page = page_;
  page_ = nullptr;
  index_->ReleasePageObject(page);
}

void TTesselBTreePage::SetKeySize(std::int32_t key_size) {
  // The field has 16 bits; without the check 65536 would be stored as 0.
  if (key_size < 0 || key_size > 0xFFFF) throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  SetUInt16(12, static_cast<std::uint16_t>(key_size));
}

void TTesselBTreePage::SetCount(std::int32_t count) {
  if (count < 0 || count > 0xFFFF) throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  SetUInt16(14, static_cast<std::uint16_t>(count));
}

// Works on raw bytes, so a buffer can be checked without building a view over it.
bool TTesselBTreePage::BTreeHeaderIsSound(const std::uint8_t* buffer, std::uint32_t page_size,
                                          std::int32_t key_size, std::int32_t leaf_data_size) {
  std::uint16_t stored_key_size;
  std::uint16_t count;
  std::uint16_t extra;
  std::memcpy(&stored_key_size, buffer + 12, 2);
  std::memcpy(&count, buffer + 14, 2);
  std::memcpy(&extra, buffer + 16, 2);
  if (buffer[0] > 1 || buffer[1] > 1 || buffer[11] != 0 || extra != 0) return false;
  if (stored_key_size != key_size) return false;
  // The 64-bit type keeps count times entry size from overflowing on a bad count. With 9-byte keys
  // a leaf entry takes 15 bytes: 271 entries end at 4083 and pass, 272 end at 4098 and fail.
  const std::int64_t entry_size = key_size + (buffer[1] != 0 ? leaf_data_size : kTesselBTreeNodeDataSize);
  return count * entry_size + kTesselBTreeHeaderSize <= page_size;
}

// Entries follow each other without padding, so the number may be unaligned and is copied out
// bytewise.
std::int32_t TTesselBTreePage::GetChildPageNo(std::int32_t i) const {
  std::int32_t page_no;
  std::memcpy(&page_no, GetEntryData(i), sizeof page_no);
  return page_no;
}

// The key size stays 0 until InitLeafRoot or CopyFrom sets it; entries cannot be addressed before
// that.
void TTesselBTreePage::InitEmpty() {
  SetIsRoot(false);
  SetIsLeaf(false);
  SetPrevPage(-1);
  SetNextPage(-1);
  SetLeafRootMark(0);
  SetEntrySuffix(0);
  SetKeySize(0);
  SetCount(0);
  SetExtraHeaderSize(0);
}

void TTesselBTreePage::InitLeafRoot() {
  InitEmpty();
  SetIsRoot(true);
  SetIsLeaf(true);
  SetLeafRootMark(1);
  SetKeySize(key_ref_->KeySize());
}

// The whole header comes along, root flag and sibling links included, so a split must correct
// those afterwards.
void TTesselBTreePage::CopyFrom(const TTesselBTreePage& source, std::int32_t first,
                                std::int32_t n) {
  // The header goes first because GetEntry(0) on this page depends on the sizes in it.
  std::memcpy(GetBuffer(), source.GetBuffer(),
              static_cast<std::size_t>(source.GetEntriesOffset()));
  const std::int32_t entry_size = source.GetEntrySize();
  std::memmove(GetEntry(0), source.GetEntry(first), static_cast<std::size_t>(n * entry_size));
  SetCount(n);
}

// Does not grow the buffer: the caller must have checked the room, and both pages must have the
// same entry size.
void TTesselBTreePage::AppendFrom(const TTesselBTreePage& source, std::int32_t first,
                                  std::int32_t n) {
  std::memcpy(GetEntry(GetCount()), source.GetEntry(first),
              static_cast<std::size_t>(n * GetEntrySize()));
  SetCount(GetCount() + n);
}

void TTesselBTreePage::PrependFrom(const TTesselBTreePage& source, std::int32_t first,
                                   std::int32_t n) {
  const std::int32_t entry_size = GetEntrySize();
  // The present entries move up first, or the copy would overwrite them. Prepending 2 to a page of
  // 3 moves entries 0 to 2 to places 2 to 4.
  std::memmove(GetEntry(n), GetEntry(0), static_cast<std::size_t>(GetCount() * entry_size));
  std::memcpy(GetEntry(0), source.GetEntry(first), static_cast<std::size_t>(n * entry_size));
  SetCount(GetCount() + n);
}

// The key must not point into this page, whose entries shift before it is copied.
void TTesselBTreePage::InsertAt(const std::uint8_t* key, const void* data,
                                std::int32_t position) {
  const std::int32_t entry_size = GetEntrySize();
  if (!HasRoom()) {
    const auto needed = static_cast<std::uint32_t>(GetEntriesOffset() + (GetCount() + 1) * entry_size);
    // The buffer may still be large from an earlier overflow, so it grows only when really too
    // short. The page is then over its nominal size and the caller must split it.
    if (page_->BufferSize() < needed) Resize(GetPageSize() + static_cast<std::uint32_t>(entry_size));
  }
  // Taken after a possible Resize, which may replace the buffer.
  std::uint8_t* entry = GetEntry(position);
  std::memmove(entry + entry_size, entry,
               static_cast<std::size_t>((GetCount() - position) * entry_size));
  if (key != nullptr) {
    std::memcpy(entry, key, static_cast<std::size_t>(GetKeySize()));
  } else {
    std::memset(entry, 0, static_cast<std::size_t>(GetKeySize()));
  }
  std::memcpy(entry + GetKeySize(), data, static_cast<std::size_t>(GetDataSize()));
  SetCount(GetCount() + 1);
}

// The position must lie in 0 to count - 1; only the empty page is checked for.
void TTesselBTreePage::RemoveAt(std::int32_t position) {
  const std::int32_t count = GetCount();
  if (count == 0) throw ETesselException(kIndexPageEmpty20025);
  const std::int32_t entry_size = GetEntrySize();
  std::uint8_t* entry = GetEntry(position);
  std::memmove(entry, entry + entry_size,
               static_cast<std::size_t>((count - position - 1) * entry_size));
  SetCount(count - 1);
}

bool TTesselBTreePage::HasRoom() const {
  return (GetCount() + 1) * GetEntrySize() + GetEntriesOffset() <=
         static_cast<std::int32_t>(GetPageSize());
}

bool TTesselBTreePage::Overflows() const {
  return GetCount() * GetEntrySize() + GetEntriesOffset() > static_cast<std::int32_t>(GetPageSize());
}

// The root may hold any number of entries. For 15-byte entries half of the 4078 bytes is 2039: 135
// entries (2025 bytes) are too few, 136 (2040) are enough.
bool TTesselBTreePage::UnderFilled() const {
  return !IsRoot() && GetCount() * GetEntrySize() <
                          (static_cast<std::int32_t>(GetPageSize()) - GetEntriesOffset()) / 2;
}

bool TTesselBTreePage::CanMergeWith(const TTesselBTreePage& neighbour) const {
  // An empty page moves nothing, so it always fits; keeping it would leave
  // a page that descents and walks cannot read an entry from.
  if (GetCount() == 0) return true;
  // The comparison is strict, so a merge that would fill the page to its last byte is refused.
  return (GetCount() + neighbour.GetCount()) * GetEntrySize() + GetEntriesOffset() <
         static_cast<std::int32_t>(neighbour.GetPageSize());
}

void TTesselBTreePage::Insert(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
                              const TTesselRecordID& data) {
  Controller().Insert(session, key, path, data);
}

bool TTesselBTreePage::Delete(std::int32_t session, const std::uint8_t* key, TTesselKeyPath& path,
                              const TTesselRecordID& id) {
  return Controller().Delete(session, key, path, id);
}

void TTesselBTreePage::FreeAll(std::int32_t session, std::int32_t depth) {
  Controller().FreeAll(session, depth);
}

bool TTesselBTreePage::FindEntry(std::int32_t session, const std::uint8_t* key,
                                 TTesselKeyPath& path, const TTesselRecordID& id) {
  return Controller().FindEntry(session, key, path, id);
}

bool TTesselBTreePage::First(std::int32_t session, TTesselKeyPath& path) {
  return Controller().First(session, path);
}

bool TTesselBTreePage::Last(std::int32_t session, TTesselKeyPath& path) {
  return Controller().Last(session, path);
}

bool TTesselBTreePage::Seek(std::int32_t session, bool forward, TTesselKeyPath& path,
                            TTesselSeekOperator op, const std::uint8_t* key,
                            std::int32_t key_count) {
  // The controllers' Seek reads the first and last entries without testing the count, so this
  // check must come before them.
  if (GetCount() == 0) return false;
  return Controller().Seek(session, forward, path, op, key, key_count);
}

bool TTesselBTreePage::GetFirstKey(std::int32_t session, std::uint8_t* key, std::int32_t depth) {
  return Controller().GetFirstKey(session, key, depth);
}

bool TTesselBTreePage::GetLastKey(std::int32_t session, std::uint8_t* key, std::int32_t depth) {
  return Controller().GetLastKey(session, key, depth);
}

// Goes to the node controller directly, so SplitRoot has to clear the leaf flag before it adds the
// new children.
void TTesselBTreePage::NodeInsertEntry(std::int32_t session, const std::uint8_t* key,
                                       TTesselKeyPath& path, std::int32_t child_page_no) {
  if (IsLeaf()) throw ETesselException(kInternalIndexError20020);
  node_controller_.InsertEntry(session, key, path, child_page_no);
}

void TTesselBTreePage::NodeDeleteEntry(std::int32_t session, TTesselKeyPath& path,
                                       bool left_merge, const std::uint8_t* merged_first_key) {
  if (IsLeaf()) throw ETesselException(kInternalIndexError20024);
  node_controller_.DeleteEntry(session, path, left_merge, merged_first_key);
}
