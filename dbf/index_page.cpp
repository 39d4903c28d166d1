/*
 * Keeps one index page per tree level in memory, the levels chained from upper to lower. A page is
 * brought in by number, and a changed one is written out before its buffer takes another. The
 * lower level is made on first use, in the layout of its parent. The .mdx and .ndx classes supply
 * entry addresses, pointers and the test for an inner page.
 */
#include "dbf/index_page.h"

#include <algorithm>
#include <cstring>

#include "dbf/dbf_common.h"
#include "dbf/index_file.h"

namespace {

constexpr int kMdxPageHeader = 8;
constexpr int kNdxPageHeader = 4;

}  // namespace

TIndexPage::TIndexPage(TIndexFile& file, TIndexPage* upper)
    : file_(file), buffer_(static_cast<size_t>(file.PageBytes() + TIndexFile::kPageSlack)), upper_(upper) {}

TIndexPage::~TIndexPage() = default;

TIndexPage& TIndexPage::LowerPage() {
  if (!lower_) lower_ = MakeLower();
  return *lower_;
}

void TIndexPage::SetLower(std::unique_ptr<TIndexPage> lower) {
  lower_ = std::move(lower);
  if (lower_) lower_->SetUpper(this);
}

// A range limit applies just on the page that holds it; elsewhere the whole page is open. With
// low_page_ 7 and low_entry_ 3, page 7 starts at entry 3 and page 8 at entry 0.
void TIndexPage::UpdateBounds() {
  low_index_ = (low_page_ >= 0 && low_page_ == page_no_) ? low_entry_ : 0;
  high_index_ = (high_page_ >= 0 && high_page_ == page_no_) ? high_entry_ : LastEntry();
}

void TIndexPage::LoadPage(int64_t page_no) {
  // Number 0 means no page is held, so it never counts as already loaded.
  if (page_no == page_no_ && page_no_ != 0) return;
  if (modified_) WritePage();
  file_.ReadIndexPage(page_no, buffer_.data());
  std::fill(buffer_.begin() + file_.PageBytes(), buffer_.end(), 0);
  page_no_ = page_no;
  modified_ = false;
  const int n = NumEntries();
  if (n < 0 || n > file_.MaxKeys()) file_.PageDamaged(page_no, n);
  entry_no_ = 0;
  UpdateBounds();
}

void TIndexPage::Reload() {
  // A change of our own not yet written is newer than the file: while a
  // tree changes, no other program writes it.
  if (page_no_ == 0 || modified_) return;
  const int64_t page_no = page_no_;
  // LoadPage returns early for the number it already holds; clearing it forces the read.
  page_no_ = 0;
  modified_ = false;
  LoadPage(page_no);
}

void TIndexPage::NewPage(int64_t page_no) {
  if (modified_) WritePage();
  std::fill(buffer_.begin(), buffer_.end(), 0);
  page_no_ = page_no;
  entry_no_ = 0;
  // Marked at once, so the empty page reaches the file even if no entry is added.
  modified_ = true;
  UpdateBounds();
}

void TIndexPage::WritePage() {
  if (page_no_ != 0) file_.WriteIndexPage(page_no_, buffer_.data());
  modified_ = false;
}

void TIndexPage::Flush() {
  if (modified_) WritePage();
  if (lower_) lower_->Flush();
}

// ---- .mdx ---------------------------------------------------------------------

uint8_t* TMdxPage::EntryAddress(int i) {
  return buffer_.data() + kMdxPageHeader + static_cast<ptrdiff_t>(i) * file_.EntryLength();
}

int TMdxPage::NumEntries() const { return static_cast<int>(ReadU32Le(buffer_.data())); }

void TMdxPage::SetNumEntries(int n) {
  WriteU32Le(buffer_.data(), static_cast<uint32_t>(n));
  MarkModified();
}

// An inner page has a child pointer after its last counted entry. With 3 entries the word of slot
// 3 is tested; at MaxKeys the test is skipped and the page counts as a leaf.
bool TMdxPage::IsInnerNode() {
  const int n = NumEntries();
  return n < file_.MaxKeys() && ReadU32Le(EntryAddress(n)) != 0;
}

int64_t TMdxPage::RecordNoAt(int i) { return ReadU32Le(EntryAddress(i)); }

int64_t TMdxPage::LowerPageNoAt(int i) { return ReadU32Le(EntryAddress(i)); }

void TMdxPage::SetEntryPointersAt(int i, int64_t record_no, int64_t page_no) {
  // One pointer word: the record in a leaf, the child in an inner page.
  WriteU32Le(EntryAddress(i), static_cast<uint32_t>(page_no != 0 ? page_no : record_no));
  MarkModified();
}

std::unique_ptr<TIndexPage> TMdxPage::MakeLower() { return std::make_unique<TMdxPage>(file_, this); }

// ---- .ndx ---------------------------------------------------------------------

uint8_t* TNdxPage::EntryAddress(int i) {
  return buffer_.data() + kNdxPageHeader + static_cast<ptrdiff_t>(i) * file_.EntryLength();
}

int TNdxPage::NumEntries() const { return static_cast<int>(ReadU32Le(buffer_.data())); }

void TNdxPage::SetNumEntries(int n) {
  WriteU32Le(buffer_.data(), static_cast<uint32_t>(n));
  MarkModified();
}

// The first word of an entry is its child page, 0 in a leaf, so entry 0 decides for the whole
// page.
bool TNdxPage::IsInnerNode() { return ReadU32Le(EntryAddress(0)) != 0; }

int64_t TNdxPage::RecordNoAt(int i) { return ReadU32Le(EntryAddress(i) + 4); }

int64_t TNdxPage::LowerPageNoAt(int i) { return ReadU32Le(EntryAddress(i)); }

void TNdxPage::SetEntryPointersAt(int i, int64_t record_no, int64_t page_no) {
  WriteU32Le(EntryAddress(i), static_cast<uint32_t>(page_no));
  WriteU32Le(EntryAddress(i) + 4, static_cast<uint32_t>(record_no));
  MarkModified();
}

std::unique_ptr<TIndexPage> TNdxPage::MakeLower() { return std::make_unique<TNdxPage>(file_, this); }
