// Index pages: one node of a tag's B-tree, loaded into a page object. The
// loaded pages of a tag form a chain from the root to a leaf; each page
// object owns the object of the level below it. A page reads and writes its
// bytes through the page store its index file hands it (TIndexPageStore),
// which also holds the entry length and key maximum of the current tag.
//
// .mdx page (1024 bytes; addressed by 512-byte block, a page is 2 blocks):
//   OFFSET          SIZE  MEANING
//   0               4     number of keys n
//   4               4     0 in pages made here; not used
//   8 + i * E       4     leaf: record number of key i;
//                         inner page: page number of the child of key i
//   12 + i * E      K     key i
// An inner page has n keys and n + 1 child pointers (entry n holds the
// right-most). A page is inner when n < maximum keys and the pointer of
// entry n is not 0; in a leaf that pointer is 0.
//
// .ndx page (512 bytes, addressed by page):
//   0               4     number of keys n
//   4 + i * E       4     page number of the child (0 in a leaf)
//   8 + i * E       4     record number (0 in an inner page)
//   12 + i * E      K     key i
// A page is inner when the child pointer of entry 0 is not 0.
//
// E is the entry length (key length K + the entry overhead, rounded up to a
// multiple of 4); integers are little-endian. The key of an inner entry is
// the greatest key of the subtree it leads to; the right-most entry of an
// inner page carries that key too, although it is not counted in n.
//
// Invariants between calls:
//   1. n <= maximum keys (a leaf may be full; an inner page holds at most
//      maximum - 1 keys, so its n + 1 pointers fit); a page read with more
//      is damage;
//   2. the buffer has room past the page for one more entry, so that moving
//      the entries and the trailing pointer of a full page stays inside it;
//      only page-size bytes are ever read or written;
//   3. entry_no_ lies in 0 .. n (n is "after the last key" in a leaf).
#ifndef MIROL_DBF_INDEX_PAGE_H
#define MIROL_DBF_INDEX_PAGE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TPagedFile;

inline constexpr std::string_view kMsgIndexDamaged = "Index file \"%s\" is damaged: %s.";
inline constexpr std::string_view kMsgIndexTagDamaged = "Index file \"%s\" is damaged: tag \"%s\", %s.";

//! The key rules of a tag's pages, as the tag header gives them.
struct TIndexPageRules {
  int page_bytes = 0;     // 1024 (.mdx) or 512 (.ndx)
  int entry_length = 16;  // E above
  int max_keys = 1;
};

//! What the pages of one index file need of it: their bytes, read and
//! written by page number inside the file's bounds, and the key rules of the
//! current tag. The index file owns the store and sets the rules when it
//! selects a tag; a page never sees the file's tags, keys or tree.
class TIndexPageStore {
 public:
  static constexpr int kPageSlack = 128;  // buffer room past a page (one entry and more)

  //! file must outlive the store. Pages lie from first_page_no on, each
  //! pages_per_node of the file's pages long.
  TIndexPageStore(TPagedFile& file, int page_bytes, int64_t first_page_no, int pages_per_node);

  const TIndexPageRules& Rules() const { return rules_; }
  void SetKeyRules(int entry_length, int max_keys);
  //! The tag the pages belong to, named with every damage found in them
  //! (an .ndx: the file's own name).
  void SetTagName(std::string name) { tag_name_ = std::move(name); }

  //! Reads page n into buffer (page_bytes; zero past the file's end). A page
  //! outside the file is damage.
  void ReadPageBytes(int64_t page_no, uint8_t* buffer);
  //! Writes page n; nothing on a file opened read-only.
  void WritePageBytes(int64_t page_no, const uint8_t* buffer);
  //! Another program may change the file: pages are read again before use.
  bool Shared() const;
  //! The nodes the file has room for now (at least 1).
  int64_t NodeCount() const;
  [[noreturn]] void KeyCountDamaged(int64_t page_no, int key_count, int max_keys) const;
  //! Refuses the file naming it, the current tag and the reason
  //! (EDbfError of kind kIndexDamaged).
  [[noreturn]] void Damaged(const std::string& reason) const;

 private:
  TPagedFile& file_;
  TIndexPageRules rules_;
  std::string tag_name_;
  const int64_t first_page_no_;
  const int pages_per_node_;
};

class TIndexPage {
 public:
  //! store must outlive the page; upper is the page object above (nullptr
  //! for a root), which owns this one.
  TIndexPage(TIndexPageStore& store, TIndexPage* upper);
  TIndexPage(const TIndexPage&) = delete;
  TIndexPage& operator=(const TIndexPage&) = delete;
  virtual ~TIndexPage();

  // ---- Layout ----
  virtual uint8_t* EntryAddress(int i) = 0;
  uint8_t* KeyAddressAt(int i) { return EntryAddress(i) + EntryOverhead(); }
  uint8_t* KeyAddress() { return KeyAddressAt(entry_no_); }
  virtual int NumEntries() const = 0;
  virtual void SetNumEntries(int n) = 0;
  void IncNumEntries() { SetNumEntries(NumEntries() + 1); }
  virtual bool IsInnerNode() = 0;
  virtual int64_t RecordNoAt(int i) = 0;
  virtual int64_t LowerPageNoAt(int i) = 0;
  int64_t RecordNo() { return RecordNoAt(entry_no_); }
  int64_t LowerPageNo() { return LowerPageNoAt(entry_no_); }
  virtual void SetEntryPointersAt(int i, int64_t record_no, int64_t page_no) = 0;
  void SetEntryPointers(int64_t record_no, int64_t page_no) {
    SetEntryPointersAt(entry_no_, record_no, page_no);
  }
  virtual int EntryOverhead() const = 0;

  // ---- Position ----
  int64_t PageNo() const { return page_no_; }
  int EntryNo() const { return entry_no_; }
  void SetEntryNo(int entry_no) { entry_no_ = entry_no; }
  TIndexPage* Upper() const { return upper_; }
  TIndexPage* Lower() const { return lower_.get(); }
  //! The lower page object, made on first use.
  TIndexPage& LowerPage();
  //! Hands the lower page object (and its chain) to the caller.
  std::unique_ptr<TIndexPage> ReleaseLower() { return std::move(lower_); }
  void SetLower(std::unique_ptr<TIndexPage> lower);
  void SetUpper(TIndexPage* upper) { upper_ = upper; }
  //! The last entry a search may take: n - 1 in a leaf, n (the right-most
  //! pointer) in an inner page.
  int LastEntry() { return IsInnerNode() ? NumEntries() : NumEntries() - 1; }
  //! Leaf entries one entry stands for when every page below is full.
  int64_t Weight() const { return weight_; }
  void SetWeight(int64_t weight) { weight_ = weight; }

  // ---- Range bounds ----
  int LowIndex() const { return low_index_; }
  int HighIndex() const { return high_index_; }
  //! Applies the range bounds set for this level (or the whole page).
  void UpdateBounds();
  void SetLowBound(int64_t page_no, int entry) { low_page_ = page_no; low_entry_ = entry; }
  void SetHighBound(int64_t page_no, int entry) { high_page_ = page_no; high_entry_ = entry; }
  void ClearBounds() { low_page_ = high_page_ = -1; }

  // ---- Loading and writing ----
  //! Loads page n (writing the page held before when modified); checks
  //! the key count against the tag's maximum.
  void LoadPage(int64_t page_no);
  //! Takes page n as a new, zero-filled page.
  void NewPage(int64_t page_no);
  //! Reads the held page again (another program may have changed it),
  //! unless it holds a change of its own not yet written.
  void Reload();
  void MarkModified() { modified_ = true; }
  bool Modified() const { return modified_; }
  //! Writes the page when modified, then the pages below.
  void Flush();
  void WritePage();
  //! Byte copy of another page's buffer (a split's new page).
  uint8_t* Buffer() { return buffer_.data(); }

 protected:
  TIndexPageStore& store_;
  std::vector<uint8_t> buffer_;  // page size + one entry of slack, zero beyond the page

 private:
  virtual std::unique_ptr<TIndexPage> MakeLower() = 0;

  TIndexPage* upper_;                   // owns this page object; nullptr for a root
  std::unique_ptr<TIndexPage> lower_;   // the child loaded below, made on first use
  int64_t page_no_ = 0;                 // 0: nothing loaded
  int entry_no_ = 0;
  bool modified_ = false;
  int64_t weight_ = 1;
  int low_index_ = 0;
  int high_index_ = -1;
  int64_t low_page_ = -1;               // page of the low range bound at this level
  int low_entry_ = 0;
  int64_t high_page_ = -1;              // page of the high range bound at this level
  int high_entry_ = 0;
};

class TMdxPage : public TIndexPage {
 public:
  using TIndexPage::TIndexPage;
  uint8_t* EntryAddress(int i) override;
  int NumEntries() const override;
  void SetNumEntries(int n) override;
  bool IsInnerNode() override;
  int64_t RecordNoAt(int i) override;
  int64_t LowerPageNoAt(int i) override;
  void SetEntryPointersAt(int i, int64_t record_no, int64_t page_no) override;
  int EntryOverhead() const override { return 4; }

 private:
  std::unique_ptr<TIndexPage> MakeLower() override;
};

class TNdxPage : public TIndexPage {
 public:
  using TIndexPage::TIndexPage;
  uint8_t* EntryAddress(int i) override;
  int NumEntries() const override;
  void SetNumEntries(int n) override;
  bool IsInnerNode() override;
  int64_t RecordNoAt(int i) override;
  int64_t LowerPageNoAt(int i) override;
  void SetEntryPointersAt(int i, int64_t record_no, int64_t page_no) override;
  int EntryOverhead() const override { return 8; }

 private:
  std::unique_ptr<TIndexPage> MakeLower() override;
};

#endif  // MIROL_DBF_INDEX_PAGE_H
