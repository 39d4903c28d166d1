/*
 * Moves B-tree nodes between the file and the page objects, and reads and sets the count and
 * pointers inside a node for the two page layouts. A page object fetches its bytes through the
 * shared store, checks the key count, and keeps changes in its buffer until it is flushed or takes
 * another page. The store's key rules decide where each entry lies, so they must be those of the
 * tag whose pages are in use. Page number 0 means that nothing is loaded.
 */
#include "dbf/index/index_page.h"

#include <algorithm>
#include <cstring>

#include "dbf/base/dbf_common.h"
#include "dbf/base/dbf_error.h"
#include "dbf/base/paged_file.h"

namespace {

constexpr int kMdxPageHeader = 8;
constexpr int kNdxPageHeader = 4;

}  // namespace

// The entry length and key maximum keep their defaults until SetKeyRules; the page size must be
// right at once, since each page object sizes its buffer from it.
TIndexPageStore::TIndexPageStore(TPagedFile& file, int page_bytes, int64_t first_page_no, int pages_per_node)
    : file_(file), first_page_no_(first_page_no), pages_per_node_(pages_per_node) {
  rules_.page_bytes = page_bytes;
}

// Page objects look the rules up at each access, so a change here also alters how pages already
// loaded are read.
void TIndexPageStore::SetKeyRules(int entry_length, int max_keys) {
  rules_.entry_length = entry_length;
  rules_.max_keys = max_keys;
}

void TIndexPageStore::ReadPageBytes(int64_t page_no, uint8_t* buffer) {
  const int64_t count = file_.PageCount();
  // The whole node must lie inside the file: an .mdx node at page 10 takes pages 10 and 11, so the
  // count must be at least 12.
  if (page_no < first_page_no_ || page_no + pages_per_node_ > count) {
    Damaged("page " + std::to_string(page_no) + " lies outside the file");
  }
  const int got = file_.ReadPage(page_no, buffer);
  // A short read leaves a zero tail instead of bytes of the page held before; a negative result
  // counts as nothing read.
  std::fill(buffer + std::max(got, 0), buffer + rules_.page_bytes, 0);
}

void TIndexPageStore::WritePageBytes(int64_t page_no, const uint8_t* buffer) {
  if (!file_.IsWritable()) return;
  file_.WritePage(page_no, buffer);
}

bool TIndexPageStore::Shared() const { return file_.IsSharedAccess(); }

int64_t TIndexPageStore::NodeCount() const {
  return std::max<int64_t>(file_.PageCount() / std::max(pages_per_node_, 1), 1);
}

void TIndexPageStore::Damaged(const std::string& reason) const {
  const std::string& file = file_.FileName();
  // Without a tag name the message leaves the tag out, but the error's argument list still has its
  // empty place.
  if (tag_name_.empty()) {
    throw EDbfError(TDbfErrorKind::kIndexDamaged, {file, tag_name_, reason}, FormatMessage(kMsgIndexDamaged, {file, reason}));
  }
  throw EDbfError(TDbfErrorKind::kIndexDamaged, {file, tag_name_, reason},
                  FormatMessage(kMsgIndexTagDamaged, {file, tag_name_, reason}));
}

void TIndexPageStore::KeyCountDamaged(int64_t page_no, int key_count, int max_keys) const {
  Damaged("page " + std::to_string(page_no) + " holds " + std::to_string(key_count) +
          " keys, more than " + std::to_string(max_keys));
}

TIndexPage::TIndexPage(TIndexPageStore& store, TIndexPage* upper)
    : store_(store),
      buffer_(static_cast<size_t>(store.Rules().page_bytes + TIndexPageStore::kPageSlack)),
      upper_(upper) {}

TIndexPage::~TIndexPage() = default;

TIndexPage& TIndexPage::LowerPage() {
  if (!lower_) lower_ = MakeLower();
  return *lower_;
}

void TIndexPage::SetLower(std::unique_ptr<TIndexPage> lower) {
  lower_ = std::move(lower);
  // The back pointer has to follow the ownership, or the moved chain would still point to its
  // former upper page.
  if (lower_) lower_->SetUpper(this);
}

void TIndexPage::UpdateBounds() {
  // A bound applies only while this level holds the very page it was set on; on other pages the
  // whole page is open.
  low_index_ = (low_page_ >= 0 && low_page_ == page_no_) ? low_entry_ : 0;
  high_index_ = (high_page_ >= 0 && high_page_ == page_no_) ? high_entry_ : LastEntry();
}

void TIndexPage::LoadPage(int64_t page_no) {
  // Keeps the entry position and the bounds as they are when the page is already loaded.
  if (page_no == page_no_ && page_no_ != 0) return;
  // The buffer is about to be overwritten, so a pending change must reach the file first.
  if (modified_) WritePage();
  store_.ReadPageBytes(page_no, buffer_.data());
  std::fill(buffer_.begin() + store_.Rules().page_bytes, buffer_.end(), 0);
  page_no_ = page_no;
  modified_ = false;
  const int n = NumEntries();
  const int max_keys = store_.Rules().max_keys;
  // The count is stored unsigned, so a huge one turns negative here. This check must come before
  // IsInnerNode, which in an .mdx page uses the count to address an entry.
  if (n < 0 || n > max_keys) store_.KeyCountDamaged(page_no, n, max_keys);
  // An inner page keeps room for the pointer after its last key.
  if (n == max_keys && IsInnerNode()) store_.KeyCountDamaged(page_no, n, max_keys - 1);
  entry_no_ = 0;
  UpdateBounds();
}

void TIndexPage::Reload() {
  // A change of our own not yet written is newer than the file: while a
  // tree changes, no other program writes it.
  if (page_no_ == 0 || modified_) return;
  const int64_t page_no = page_no_;
  // Forgetting the number gets past LoadPage's early return. The position goes back to entry 0, so
  // a caller that needs its old entry must set it again.
  page_no_ = 0;
  modified_ = false;
  LoadPage(page_no);
}

void TIndexPage::NewPage(int64_t page_no) {
  if (modified_) WritePage();
  std::fill(buffer_.begin(), buffer_.end(), 0);
  page_no_ = page_no;
  entry_no_ = 0;
  // Marked at once, so that the page is written even if nothing is put into it. Zero-filled, it is
  // a leaf without keys, and its high index becomes -1.
  modified_ = true;
  UpdateBounds();
}

void TIndexPage::WritePage() {
  if (page_no_ != 0) store_.WritePageBytes(page_no_, buffer_.data());
  // Cleared even when the store skips the write on a read-only file; the change then lives only in
  // this buffer.
  modified_ = false;
}

void TIndexPage::Flush() {
  if (modified_) WritePage();
  if (lower_) lower_->Flush();
}

// ---- .mdx ---------------------------------------------------------------------

uint8_t* TMdxPage::EntryAddress(int i) {
  return buffer_.data() + kMdxPageHeader + static_cast<ptrdiff_t>(i) * store_.Rules().entry_length;
}

int TMdxPage::NumEntries() const { return static_cast<int>(ReadU32Le(buffer_.data())); }

void TMdxPage::SetNumEntries(int n) {
  WriteU32Le(buffer_.data(), static_cast<uint32_t>(n));
  MarkModified();
}

bool TMdxPage::IsInnerNode() {
  const int n = NumEntries();
  // A leaf must keep the pointer after its last key at 0: a record number left there when the
  // count drops would make the page look like an inner one.
  return n < store_.Rules().max_keys && ReadU32Le(EntryAddress(n)) != 0;
}

// The same word as LowerPageNoAt reads; only IsInnerNode tells which meaning holds.
int64_t TMdxPage::RecordNoAt(int i) { return ReadU32Le(EntryAddress(i)); }

int64_t TMdxPage::LowerPageNoAt(int i) { return ReadU32Le(EntryAddress(i)); }

void TMdxPage::SetEntryPointersAt(int i, int64_t record_no, int64_t page_no) {
  // One pointer word: the record in a leaf, the child in an inner page.
  WriteU32Le(EntryAddress(i), static_cast<uint32_t>(page_no != 0 ? page_no : record_no));
  MarkModified();
}

std::unique_ptr<TIndexPage> TMdxPage::MakeLower() { return std::make_unique<TMdxPage>(store_, this); }

// ---- .ndx ---------------------------------------------------------------------

uint8_t* TNdxPage::EntryAddress(int i) {
  // With an entry length of 16, entry 3 starts at 4 + 48 = 52 and its key at 60.
  return buffer_.data() + kNdxPageHeader + static_cast<ptrdiff_t>(i) * store_.Rules().entry_length;
}

int TNdxPage::NumEntries() const { return static_cast<int>(ReadU32Le(buffer_.data())); }

void TNdxPage::SetNumEntries(int n) {
  WriteU32Le(buffer_.data(), static_cast<uint32_t>(n));
  MarkModified();
}

// Does not depend on the key count, so a full inner page is still recognised and an empty, zeroed
// page is a leaf.
bool TNdxPage::IsInnerNode() { return ReadU32Le(EntryAddress(0)) != 0; }

int64_t TNdxPage::RecordNoAt(int i) { return ReadU32Le(EntryAddress(i) + 4); }

int64_t TNdxPage::LowerPageNoAt(int i) { return ReadU32Le(EntryAddress(i)); }

void TNdxPage::SetEntryPointersAt(int i, int64_t record_no, int64_t page_no) {
  // Both words are written, so the caller passes 0 for the one that does not apply; a page number
  // other than 0 in entry 0 makes the page an inner one.
  WriteU32Le(EntryAddress(i), static_cast<uint32_t>(page_no));
  WriteU32Le(EntryAddress(i) + 4, static_cast<uint32_t>(record_no));
  MarkModified();
}

std::unique_ptr<TIndexPage> TNdxPage::MakeLower() { return std::make_unique<TNdxPage>(store_, this); }
