// TIndexFile: the B-tree index files of a DBF table, the production index
// ".mdx" (up to 47 tags, each with its own key expression and tree) and the
// single index ".ndx" (one expression, one tree). The kind follows the
// file's extension: ".MDX" in any case is an .mdx, anything else an .ndx.
// Page layouts are in index_page.h, key forms in index_key.h. Integers are
// little-endian; pages are addressed absolutely (a page lies at its number
// times 512).
//
// .mdx file header (2048 bytes, blocks 0-3):
//   OFFSET  SIZE  MEANING
//   0       1     version 2
//   1       3     creation date: year - 1900, month, day
//   4       16    table name without folder and extension, NUL-terminated
//   20      2     block size in 512-byte units: 2
//   22      2     block size in bytes: 1024
//   24      1     production flag 1
//   25      1     maximum number of tags: 48
//   26      1     length of one tag-table entry: 32
//   28      2     number of tags in use (at most 47 are read)
//   31      1     language driver id of the table, 0 for none
//   32      4     512-byte blocks in use = the next free block
//   44      3     date of the last change
//   512+32(i+1)   tag-table entry of tag i:
//                 0 u32 block of the tag header | 4 name, 11 bytes, upper case,
//                 NUL-terminated | 15 0x10 field-list tag, 0x00 expression tag |
//                 20 2 | 21 key type "C" or "N"
//   529     1     1 when the file is made
// Tag header (.mdx: the page at the tag's block; .ndx: the 512-byte file
// header):
//   0 u32 root page | 4 u32 .ndx: next free page, .mdx: page counter |
//   8 options: 0x08 descending, 0x10 character key, 0x40 unique, 0x60 distinct |
//   9 key type "C", "N", "D" or "F" | 10 u16 .mdx 0, .ndx 0x5800 |
//   12 u16 key length | 14 u16 maximum keys per page | 16 u16 numeric flag |
//   18 u16 entry length | 20 u16 2 | 23 0 normal, 1 unique, 33 distinct |
//   24 key expression, at most 219 characters, NUL-terminated | 246 1
//
// What a file is checked for before it is used (EDbfError of kind
// kIndexDamaged, "Index file ... is damaged: tag ..."): tag headers and
// pages outside the file, key counts above a page's maximum (an inner
// page's less one); what searches and walks check is in index_tree.h. A tag
// count above 47 is read as 47; a key length above 100 is cut to 100; entry
// geometry a page cannot hold is computed again from the key length.
//
// Freed pages are never reused: deleting a tag or emptying a page does not
// shrink the file.
//
// Thread safety: one index file is used by one thread at a time. Several
// programs may share a file: page changes are bracketed by the paged file's
// record locks, pages are written when their last lock goes, and the tag
// header is read again before every search.
#ifndef MIROL_DBF_INDEX_FILE_H
#define MIROL_DBF_INDEX_FILE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/expr/dbf_parser.h"
#include "dbf/expr/expr_field_source.h"
#include "dbf/index/index_page.h"
#include "dbf/index/index_table.h"
#include "dbf/index/index_tree.h"
#include "dbf/base/paged_file.h"
#include "platform/data/index_defs.h"

class TByteCollation;

enum class TLocaleError : uint8_t { leNone, leUnknown, leTableIndexMismatch, leNotAvailable };
enum class TLocaleSolution : uint8_t { lsNotOpen, lsNoEdit, lsBinary };
using TLocaleErrorHandler = std::function<void(TLocaleError error, TLocaleSolution& solution)>;

//! What a tag reports to the data set's index definitions.
struct TDbfIndexInfo {
  std::string index_file;  // the tag name (.mdx) or the file name (.ndx)
  std::string sort_field;  // the key expression
  TIndexOptions options;
};

inline constexpr std::string_view kMsgInvalidIndexType = "Invalid index type: can only be string or float.";
inline constexpr std::string_view kMsgTooManyIndexes = "Can not create index: too many indexes in file.";
inline constexpr std::string_view kMsgInvalidTagName =
    "Index file \"%s\" is damaged: tag name \"%s\" is not a name (it holds a path separator or a dot).";

class TIndexFile : public TPagedFile, private TIndexTreeTag {
 public:
  static constexpr int kMaxTags = 47;
  // A tag-table name slot: a name is read whole, up to all 11 bytes, and
  // every look-up by tag name cuts to the same length (tags this reader
  // makes have at most 10 characters and a terminator).
  static constexpr int kTagNameLength = 11;
  static constexpr int kMaxKeyLength = 100;
  static constexpr int kMaxDepth = TIndexTree::kMaxDepth;
  static constexpr int kPageSlack = TIndexPageStore::kPageSlack;
  static constexpr int kBinaryLocale = 0x0A03;      // bytewise comparison
  static constexpr int kLocaleNotFound = 0x10000;   // the driver table has no locale
  static constexpr int64_t kLastRecordNo = TIndexTree::kLastRecordNo;
  static constexpr int64_t kTreeLock = -1;          // page lock taken while a tree changes

  //! The kind comes from the extension of file_name. table must outlive
  //! the index file.
  TIndexFile(TIndexTable& table, std::string file_name);
  ~TIndexFile() override;

  bool IsMdx() const { return is_mdx_; }
  void SetOnLocaleError(TLocaleErrorHandler handler) { on_locale_error_ = std::move(handler); }

  // ---- Opening and closing ----
  //! Opens the file in its mode (SetMode before); a creating mode makes a
  //! fresh file. False when a locale problem refused the open (the file is
  //! closed again).
  bool Open();
  //! Flushes, then drops the parsers, tag headers and pages.
  void Close();
  void CloseFile() override;
  //! Writes modified tag headers and pages, then the file header.
  void Flush();
  //! A fresh .mdx header with every tag emptied; on .ndx only the root.
  void ClearFile();

  // ---- Tags ----
  int TagCount() const { return static_cast<int>(tags_.size()); }
  //! Adds a tag (an .mdx) or fills the file's one index (an .ndx). Needs
  //! exclusive access; the caller then inserts every record's key.
  void CreateIndex(std::string_view expression, std::string_view tag_name, TIndexOptions options);
  void DeleteIndex(std::string_view tag_name);
  //! By tag name without regard to case (an .ndx has tag 0); an unknown
  //! name changes nothing. Compiles the tag's expression.
  void SelectIndex(std::string_view name);
  void SelectIndexByNumber(int tag);
  int IndexOfTag(std::string_view name) const;
  //! The tag names in file order (an .ndx leaves the list as it is).
  void GetIndexNames(std::vector<std::string>& names) const;
  //! Fills info for the tag of that name, selecting it (so compiling its
  //! expression); the tag current before is selected again.
  TDbfIndexInfo GetIndexInfo(std::string_view name);
  int CurrentTag() const { return current_; }
  std::string CurrentTagName() const override;
  std::string Expression() const;
  int KeyLength() const override { return key_length_; }
  char KeyType() const { return key_type_; }
  bool Descending() const { return descending_; }
  //! 0 none, 1 unique, 2 distinct.
  int UniqueMode() const override { return unique_mode_; }
  bool UpdateAllTags() const { return update_all_tags_; }
  //! Honoured only on an .mdx with 2 tags or more.
  void SetUpdateAllTags(bool on);
  bool KeysMaintained() const { return keys_maintained_; }
  //! The locale of character keys; kBinaryLocale for bytewise.
  int Locale() const { return locale_; }
  TDbfParser* Parser();

  // ---- Keys ----
  //! A value of the current tag's result type in its stored key form
  //! (KeyLength bytes, valid until the next key is made). A text is cut or
  //! padded with NULs to the key length; `length` -1 reads it up to its NUL.
  const uint8_t* PrepareKey(const void* value, TExpressionType type, int length = -1);
  //! The key of a record for the current tag.
  const uint8_t* BuildKey(const uint8_t* record) override;
  //! <0, 0, >0 by the current tag's comparison (descending tags negated).
  int CompareKeys(const uint8_t* a, const uint8_t* b) const override;

  // ---- Changing keys (every tag when UpdateAllTags, else the current) ----
  void Insert(int64_t record_no, const uint8_t* record);
  void Delete(int64_t record_no, const uint8_t* record);
  void Update(int64_t record_no, const uint8_t* old_record, const uint8_t* new_record);
  void DeleteFromDistinctTags(int64_t record_no, const uint8_t* record);

  // ---- Searching and moving on the current tag (index_tree.h) ----
  //! Searches key (and with record_no > 0 the entry of that record);
  //! 0 when found, else the sign of key against the entry reached.
  int Find(int64_t record_no, const uint8_t* key) { return tree_.Find(record_no, key); }
  bool CompareToCurrent(const uint8_t* key) { return tree_.CompareToCurrent(key); }
  //! The key of the current entry; null before the first and after the last.
  const uint8_t* CurrentKey() { return tree_.CurrentKey(); }
  //! Before the first key.
  void First() { tree_.First(); }
  //! After the last key.
  void Last() { tree_.Last(); }
  bool Next() { return tree_.Next(); }
  bool Prev() { return tree_.Prev(); }
  //! The record of the current entry; 0 before the first and after the last.
  int64_t CurrentRecordNo() { return tree_.CurrentRecordNo(); }
  //! 0: First; 2147483647: Last; else the entry of record n, found by its
  //! key. False when the record has no entry.
  bool GotoRecordNo(int64_t record_no) { return tree_.GotoRecordNo(record_no); }
  bool AtBof() const { return tree_.AtBof(); }
  bool AtEof() const { return tree_.AtEof(); }

  // ---- Approximate positions and ranges ----
  int64_t ApproximateRecNo() { return tree_.ApproximateRecNo(); }
  void SetApproximateRecNo(int64_t n) { tree_.SetApproximateRecNo(n); }
  int64_t ApproximateRecordCount() { return tree_.ApproximateRecordCount(); }
  void SetRangeLow() { tree_.SetRangeLow(); }
  void SetRangeHigh() { tree_.SetRangeHigh(); }
  void ClearRange() { tree_.ClearRange(); }

  // ---- Page geometry of the current tag ----
  int PageBytes() const { return page_bytes_; }
  int EntryLength() const { return pages_.Rules().entry_length; }
  int MaxKeys() const { return pages_.Rules().max_keys; }
  [[noreturn]] void Damaged(const std::string& reason) const { pages_.Damaged(reason); }

  //! The root page object of the current tag (tests walk the tree with it).
  TIndexPage* Root();

 private:
  enum class TCompareKind : uint8_t { kBinary, kLocale, kBcd, kDouble };

  struct TTag {
    std::vector<uint8_t> header;           // the tag header page (.mdx); unused for .ndx
    std::unique_ptr<TIndexPage> root;      // root page object, owning the chain
    std::unique_ptr<TDbfParser> parser;    // compiled on first selection
    int64_t header_page = 0;               // .mdx block of the header
    bool header_modified = false;
  };

  // Layout helpers.
  uint8_t* TagHeader(int tag);
  const uint8_t* TagHeader(int tag) const;
  uint8_t* TagEntry(int tag);
  const uint8_t* TagEntry(int tag) const;
  void ReadTagHeader(int tag);
  void WriteTagHeader(int tag);
  void WriteFileHeader();
  int64_t FirstPageNo() const { return is_mdx_ ? 4 : 1; }
  int PagesPerNode() const { return is_mdx_ ? 2 : 1; }
  std::unique_ptr<TIndexPage> MakePage(TIndexPage* upper);

  // Opening.
  bool ChooseLocale();
  void SetLocale(int locale_id, int code_page);
  void ReadTags();
  void LoadTag(int tag);
  void ApplyGeometry(int tag);
  void StampDate(int offset);

  // Tags and pages.
  int64_t AllocatePage() override;
  void ClearRoot(int tag);
  void SelectTag(int tag, bool compile);
  void FillTagHeader(int tag, char key_type, TIndexOptions options, std::string_view expression,
                     int key_length);
  void CheckTagKeys() override;
  void InsertCurrent(int64_t record_no, const uint8_t* record);
  void DeleteCurrent(int64_t record_no, const uint8_t* record);
  template <typename Action>
  void ForEachTag(Action action);

  // The current tag as its tree sees it.
  TIndexPage* CurrentRoot() override { return Root(); }
  int64_t StoredRootPageNo() const override;
  TIndexPage& NewRootAbove() override;
  void ReloadTagHeader() override;
  int CompareRaw(const uint8_t* a, const uint8_t* b) const;

  TIndexTable& table_;
  const bool is_mdx_;
  const int page_bytes_;         // 1024 (.mdx) or 512 (.ndx)
  const int page_header_;        // 8 or 4
  const int entry_overhead_;     // 4 or 8
  TIndexPageStore pages_;        // the pages' bytes and the current tag's entry length and key maximum
  TIndexTree tree_;              // the current tag's B-tree, over pages_
  std::vector<TTag> tags_;
  TLocaleErrorHandler on_locale_error_;

  // The current tag.
  int current_ = -1;
  int key_length_ = 0;
  char key_type_ = 'C';
  bool descending_ = false;
  int unique_mode_ = 0;
  TCompareKind compare_kind_ = TCompareKind::kBinary;

  int locale_ = kBinaryLocale;
  int code_page_ = 0;
  const TByteCollation* collation_ = nullptr;  // single-byte page of locale keys; process lifetime
  bool update_all_tags_ = false;
  bool keys_maintained_ = false;
  bool read_only_keys_ = false;  // opened through lsNoEdit: keys never maintained
  std::vector<uint8_t> key_buffer_;  // kMaxKeyLength + 1 bytes and slack for numeric forms
};

#endif  // MIROL_DBF_INDEX_FILE_H
