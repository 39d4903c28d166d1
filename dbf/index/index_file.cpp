// The index file: opening with the locale check, tags and keys (layouts in
// index_file.h and index_page.h); the B-tree of the current tag is
// index_tree.cpp.
#include "dbf/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "dbf/base/dbf_common.h"
#include "dbf/base/dbf_error.h"
#include "dbf/base/dbf_lang.h"
#include "dbf/index/index_key.h"
#include "platform/io/scope_guard.h"
#include "platform/text/collation.h"
#include "platform/text/text_format.h"

namespace {

// .mdx file header.
constexpr int kMdxHeaderSize = 2048;
constexpr int kMdxPageBytes = 1024;
constexpr int kNdxPageBytes = 512;
// Page numbers count blocks of this size, also in an .mdx, whose nodes are larger. The 2048-byte
// .mdx header therefore ends at block 4, and the 512-byte .ndx header at block 1.
constexpr int kBlockSize = 512;
constexpr int kHdrVersion = 0;
constexpr int kHdrCreated = 1;
constexpr int kHdrName = 4;
constexpr int kHdrNameMax = 15;
constexpr int kHdrBlockUnits = 20;
constexpr int kHdrBlockBytes = 22;
constexpr int kHdrProduction = 24;
constexpr int kHdrMaxTags = 25;
constexpr int kHdrEntryLength = 26;
constexpr int kHdrTagCount = 28;
constexpr int kHdrLanguage = 31;
constexpr int kHdrNextBlock = 32;
constexpr int kHdrChanged = 44;
constexpr int kHdrTagTable = 512;
constexpr int kHdrMadeFlag = 529;
constexpr int kTagTableEntryLength = 32;

// Tag-table entry.
constexpr int kEntryHeaderBlock = 0;
constexpr int kEntryName = 4;
constexpr int kEntryNameMax = 10;
constexpr int kEntryFormat = 15;
constexpr int kEntryTwo = 20;
constexpr int kEntryKeyType = 21;

// Tag header.
constexpr int kTagRoot = 0;
// In an .ndx this field lies in the file header and doubles as the number of the next free page,
// which AllocatePage reads. In an .mdx each tag header has its own count, and free pages come from
// kHdrNextBlock.
constexpr int kTagPages = 4;
constexpr int kTagOptions = 8;
constexpr int kTagKeyType = 9;
constexpr int kTagTen = 10;
constexpr int kTagKeyLength = 12;
constexpr int kTagMaxKeys = 14;
constexpr int kTagNumeric = 16;
constexpr int kTagEntryLength = 18;
constexpr int kTagTwo = 20;
constexpr int kTagUnique = 23;
constexpr int kTagExpression = 24;
constexpr int kTagExpressionMax = 219;
constexpr int kTagOne = 246;

constexpr uint8_t kOptDescending = 0x08;
constexpr uint8_t kOptCharacter = 0x10;
// A distinct tag is written with both this bit and kOptUnique, so code that reads the options must
// test this one first.
constexpr uint8_t kOptDistinct = 0x20;
constexpr uint8_t kOptUnique = 0x40;

// The search takes whichever of '.' and '/' comes last, so a dot in a directory name is not taken
// for an extension: "data.mdx/orders" gives false, "data/orders.Mdx" gives true.
bool EndsWithMdx(const std::string& name) {
  const size_t dot = name.find_last_of("./");
  if (dot == std::string::npos || name[dot] != '.') return false;
  return UpperName(name.substr(dot)) == ".MDX";
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot of the file name alone: "/data/a.b.dbf" gives "a.b".
std::string BaseNameWithoutExtension(const std::string& path) {
  std::string name = BaseName(path);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// Reads a fixed-width field that need not end in a zero byte: text that fills all max_length bytes
// is taken whole, shorter text stops at the first zero.
std::string FixedText(const uint8_t* p, int max_length) {
  int length = 0;
  while (length < max_length && p[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
}

// Rounds a non-negative size up to a multiple of 4: 14 gives (14 + 3) / 4 * 4 = 16, and 16 stays
// 16.
int RoundUp4(int n) { return (n + 3) / 4 * 4; }

}  // namespace

// Members are initialised in the order index_file.h declares them, not in the order of this list.
// is_mdx_ must be declared ahead of the sizes derived from it, and those ahead of pages_, which
// receives page_bytes_. The name is read back through FileName() because file_name has been moved
// into the base.
TIndexFile::TIndexFile(TIndexTable& table, std::string file_name)
    : TPagedFile(std::move(file_name)),
      table_(table),
      is_mdx_(EndsWithMdx(FileName())),
      page_bytes_(is_mdx_ ? kMdxPageBytes : kNdxPageBytes),
      page_header_(is_mdx_ ? 8 : 4),
      entry_overhead_(is_mdx_ ? 4 : 8),
      pages_(*this, page_bytes_, FirstPageNo(), PagesPerNode()),
      tree_(*this, pages_, table),
      key_buffer_(kMaxKeyLength + 32, 0) {}

// An exception leaving a destructor would end the program, so errors from the final write stop
// here. A caller that needs to know about them has to call Close itself first.
TIndexFile::~TIndexFile() {
  try {
    Close();
  } catch (...) {
    // Pages that cannot be written at destruction are lost; Close reports.
  }
}

// ---- Layout helpers -----------------------------------------------------------

uint8_t* TIndexFile::TagHeader(int tag) {
  return is_mdx_ ? tags_[static_cast<size_t>(tag)].header.data() : Header();
}

const uint8_t* TIndexFile::TagHeader(int tag) const {
  return is_mdx_ ? tags_[static_cast<size_t>(tag)].header.data() : Header();
}

// The first 32-byte slot of the table belongs to no tag, hence tag + 1: tag 0 starts at 512 + 32 =
// 544. The flag at kHdrMadeFlag (529) lies in that skipped slot.
uint8_t* TIndexFile::TagEntry(int tag) { return Header() + kHdrTagTable + kTagTableEntryLength * (tag + 1); }

const uint8_t* TIndexFile::TagEntry(int tag) const {
  return Header() + kHdrTagTable + kTagTableEntryLength * (tag + 1);
}

std::unique_ptr<TIndexPage> TIndexFile::MakePage(TIndexPage* upper) {
  if (is_mdx_) return std::make_unique<TMdxPage>(pages_, upper);
  return std::make_unique<TNdxPage>(pages_, upper);
}

// An .ndx has no separate tag header: its one tag is described by the file header, so reading the
// tag means reading that header again.
void TIndexFile::ReadTagHeader(int tag) {
  if (!is_mdx_) {
    ReadHeader();
    return;
  }
  TTag& t = tags_[static_cast<size_t>(tag)];
  pages_.ReadPageBytes(t.header_page, t.header.data());
}

void TIndexFile::WriteTagHeader(int tag) {
  if (!is_mdx_) {
    WriteHeader();
    return;
  }
  // In a shared file the header goes out at once so that other users can read it. Otherwise it is
  // just marked, and Flush writes it once however often it changed in between.
  TTag& t = tags_[static_cast<size_t>(tag)];
  if (IsSharedAccess()) {
    pages_.WritePageBytes(t.header_page, t.header.data());
    t.header_modified = false;
  } else {
    t.header_modified = true;
  }
}

void TIndexFile::WriteFileHeader() { WriteHeader(); }

void TIndexFile::StampDate(int offset) {
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(Date(), year, month, day);
  // The year is one byte counted from 1900, so 2024 is stored as 124 and the byte can reach 2155.
  Header()[offset] = static_cast<uint8_t>(year - 1900);
  Header()[offset + 1] = static_cast<uint8_t>(month);
  Header()[offset + 2] = static_cast<uint8_t>(day);
}

// ---- Opening and closing ------------------------------------------------------

bool TIndexFile::Open() {
  const bool creating =
      Mode() == TFileAccessMode::amCreateExclusive || Mode() == TFileAccessMode::amCreateShared;
  // The order matters here: the file is opened and the page, record and header sizes are set
  // before the header is used, and the selection state is reset before tags are loaded or created.
  // An existing file of length 0 is treated like a new one.
  OpenFile();
  SetPagesAfterHeader(false);
  SetPageSize(page_bytes_);
  SetRecordSize(kBlockSize);
  SetHeaderSize(is_mdx_ ? kMdxHeaderSize : kNdxPageBytes);
  tags_.clear();
  current_ = -1;
  read_only_keys_ = false;
  if (!is_mdx_) {
    // An .ndx has exactly one tag, number 0, and compares text by bytes. Both must be set before
    // ClearFile or ReadTags, which use tag 0 and the locale.
    tags_.emplace_back();
    SetLocale(kBinaryLocale, 0);
  }
  if (creating || CachedFileLength() == 0) {
    std::fill(Header(), Header() + HeaderSize(), 0);
    ClearFile();
  } else {
    // The locale has to be settled before ReadTags, because SelectTag picks the way character keys
    // are compared from it. A refusal closes the file again and makes Open return false.
    if (is_mdx_ && !ChooseLocale()) {
      TPagedFile::CloseFile();
      tags_.clear();
      return false;
    }
    ReadTags();
  }
  SetUpdateAllTags(true);
  return true;
}

void TIndexFile::SetLocale(int locale_id, int code_page) {
  locale_ = locale_id;
  code_page_ = code_page;
  // collation_ stays null for the binary locale. CompareRaw also handles a null collation_ under
  // another locale, by comparing through the code page instead.
  collation_ = locale_id == kBinaryLocale ? nullptr : TByteCollation::ForCodePage(code_page);
}

// Decides which locale orders the character keys of an .mdx. The table's language id wins; the
// index's own id counts only for a dBase III table with id 0. An index id of 0 agrees with every
// table, and if both ids are 0 on a dBase III table the order is binary without an error. Any
// error is put to on_locale_error_, whose answer decides whether and how the file opens.
bool TIndexFile::ChooseLocale() {
  const uint8_t table_id = table_.LanguageId();
  const uint8_t index_id = Header()[kHdrLanguage];
  TLocaleError error = TLocaleError::leNone;
  int locale = kBinaryLocale;
  int code_page = 0;
  if (table_id != 0 || !table_.IsDBase3()) {
    if (index_id != 0 && index_id != table_id) error = TLocaleError::leTableIndexMismatch;
    // With a mismatch the table's own locale still orders the keys of an
    // index opened without editing.
    locale = table_.DriverLocale(table_id);
    code_page = DriverCodePage(table_id);
  } else if (index_id != 0) {
    locale = table_.DriverLocale(index_id);
    code_page = DriverCodePage(index_id);
  }
  if (locale == kLocaleNotFound && error == TLocaleError::leNone) error = TLocaleError::leUnknown;
  if (error != TLocaleError::leNone && locale != kBinaryLocale && !IsLocaleSupported(locale)) {
    error = TLocaleError::leNotAvailable;
  }
  if (error == TLocaleError::leNone) {
    SetLocale(locale, code_page);
    return true;
  }
  // Refusal is the default, so without a handler every locale error makes Open return false.
  TLocaleSolution solution = TLocaleSolution::lsNotOpen;
  if (on_locale_error_) on_locale_error_(error, solution);
  switch (solution) {
    case TLocaleSolution::lsNotOpen: return false;
    case TLocaleSolution::lsNoEdit:
      // SelectTag leaves keys_maintained_ off while this is set, so Insert, Delete and Update pass
      // over the tags. The keys can still be read, in the table's locale if it is supported and in
      // binary order otherwise.
      read_only_keys_ = true;
      if (locale == kLocaleNotFound || !IsLocaleSupported(locale)) locale = kBinaryLocale;
      SetLocale(locale, code_page);
      return true;
    case TLocaleSolution::lsBinary: SetLocale(kBinaryLocale, 0); return true;
  }
  return false;
}

void TIndexFile::ReadTags() {
  if (!is_mdx_) {
    LoadTag(0);
    return;
  }
  // The stored count is capped at kMaxTags, so a larger number in the file cannot lead the loop
  // beyond that many table entries.
  const int count = std::min<int>(ReadU16Le(Header() + kHdrTagCount), kMaxTags);
  for (int tag = 0; tag < count; ++tag) {
    tags_.emplace_back();
    TTag& t = tags_.back();
    t.header.assign(static_cast<size_t>(page_bytes_ + kPageSlack), 0);
    t.header_page = ReadU32Le(TagEntry(tag) + kEntryHeaderBlock);
    pages_.SetTagName(FixedText(TagEntry(tag) + kEntryName, kTagNameLength));
    // The header must be in memory before LoadTag, which takes geometry, options and expression
    // from it. Each LoadTag also selects its tag, so after the loop the last tag is current, with
    // its expression not yet compiled.
    ReadTagHeader(tag);
    LoadTag(tag);
  }
}

void TIndexFile::LoadTag(int tag) {
  // An .ndx has one expression, compiled as the file opens.
  SelectTag(tag, !is_mdx_);
  TTag& t = tags_[static_cast<size_t>(tag)];
  if (!t.root) t.root = MakePage(nullptr);
  if (key_length_ > 0) tree_.First();
}

// Sets the key length, entry length and keys per page used for the tag. Stored values that fail
// the test are worked out anew from the key length: an .mdx tag with 10-byte keys and a stored
// entry length of 12 fails, since 10 + 4 bytes are needed, and gets RoundUp4(14) = 16 bytes and
// 1016 / 16 = 63 keys.
void TIndexFile::ApplyGeometry(int tag) {
  uint8_t* header = TagHeader(tag);
  int key_length = ReadU16Le(header + kTagKeyLength);
  int max_keys = ReadU16Le(header + kTagMaxKeys);
  int entry_length = ReadU16Le(header + kTagEntryLength);
  const int room = page_bytes_ - page_header_;
  // The stored geometry is used only when a page can hold it and the tree
  // can split: at least 3 keys per page, entries that hold the key.
  const bool sane = key_length <= kMaxKeyLength && entry_length >= key_length + entry_overhead_ &&
                    max_keys >= 3 && static_cast<int64_t>(max_keys) * entry_length <= room;
  if (!sane) {
    key_length = std::clamp(key_length, 0, kMaxKeyLength);
    entry_length = RoundUp4(key_length + entry_overhead_);
    max_keys = room / entry_length;
  }
  key_length_ = key_length;
  pages_.SetKeyRules(entry_length, max_keys);
}

void TIndexFile::Close() {
  if (!IsOpen()) {
    tags_.clear();
    return;
  }
  // Pages and headers must be written while the file is open and before tags_ is cleared, since
  // the tags own the root pages and the .mdx tag headers.
  Flush();
  TPagedFile::CloseFile();
  tags_.clear();
  current_ = -1;
}

// Unlike Close, this leaves tags_ and the current selection as they are.
void TIndexFile::CloseFile() {
  if (IsOpen()) Flush();
  TPagedFile::CloseFile();
}

void TIndexFile::Flush() {
  if (!IsOpen()) return;
  for (size_t tag = 0; tag < tags_.size(); ++tag) {
    TTag& t = tags_[tag];
    // Only an .mdx has tag headers of its own to write here; the tag data of an .ndx goes out with
    // FlushHeader below.
    if (is_mdx_ && t.header_modified) {
      pages_.WritePageBytes(t.header_page, t.header.data());
      t.header_modified = false;
    }
    if (t.root) t.root->Flush();
  }
  FlushHeader();
}

void TIndexFile::ClearFile() {
  if (!is_mdx_) {
    ClearRoot(0);
    SelectTag(0, false);
    return;
  }
  uint8_t* header = Header();
  // The tag count is read before the fill wipes it. The fill stops at the tag table, so the
  // entries from byte 512 on survive and their tags get new headers and empty roots below. When
  // Open calls this for a new file the header is already zero and the count is 0.
  const int count = std::min<int>(ReadU16Le(header + kHdrTagCount), kMaxTags);
  std::fill(header, header + kHdrTagTable, 0);
  header[kHdrVersion] = 2;
  StampDate(kHdrCreated);
  const std::string name = BaseNameWithoutExtension(table_.TableFileName()).substr(0, kHdrNameMax);
  std::memcpy(header + kHdrName, name.data(), name.size());
  WriteU16Le(header + kHdrBlockUnits, 2);
  WriteU16Le(header + kHdrBlockBytes, static_cast<uint16_t>(kMdxPageBytes));
  header[kHdrProduction] = 1;
  header[kHdrMaxTags] = 48;
  header[kHdrEntryLength] = kTagTableEntryLength;
  WriteU16Le(header + kHdrTagCount, static_cast<uint16_t>(count));
  header[kHdrLanguage] = table_.LanguageId();
  // Allocation starts right after the header: 2048 / 512 = 4, so the first AllocatePage returns 4
  // and leaves 4 + PagesPerNode() here.
  WriteU32Le(header + kHdrNextBlock, kMdxHeaderSize / kBlockSize);
  StampDate(kHdrChanged);
  header[kHdrMadeFlag] = 1;
  const uint8_t id = table_.LanguageId();
  if (id == 0) {
    SetLocale(kBinaryLocale, 0);
  } else {
    const int locale = table_.DriverLocale(id);
    SetLocale(locale == kLocaleNotFound ? kBinaryLocale : locale, DriverCodePage(id));
  }
  WriteFileHeader();
  tags_.resize(static_cast<size_t>(count));
  for (int tag = 0; tag < count; ++tag) {
    TTag& t = tags_[static_cast<size_t>(tag)];
    t.header.assign(static_cast<size_t>(page_bytes_ + kPageSlack), 0);
    // AllocatePage charges the new page to the current tag, so the tag has to be current before
    // the call.
    current_ = tag;
    t.header_page = AllocatePage();
    WriteU32Le(TagEntry(tag) + kEntryHeaderBlock, static_cast<uint32_t>(t.header_page));
    WriteTagHeader(tag);
  }
  WriteFileHeader();
  for (int tag = 0; tag < count; ++tag) ClearRoot(tag);
}

// ---- Tags --------------------------------------------------------------------

int64_t TIndexFile::AllocatePage() {
  LockPage(0, true);
  TScopeGuard unlock([this] { UnlockPage(0); });
  int64_t page_no = 0;
  if (is_mdx_) {
    // Another user may have allocated pages since this header was read, so a shared file takes the
    // counter afresh under the lock. Without that, two users could be given the same page.
    if (IsSharedAccess()) ReadHeader();
    page_no = ReadU32Le(Header() + kHdrNextBlock);
    WriteU32Le(Header() + kHdrNextBlock, static_cast<uint32_t>(page_no + PagesPerNode()));
    WriteFileHeader();
  } else {
    if (IsSharedAccess()) ReadHeader();
    page_no = ReadU32Le(Header() + kTagPages);
  }
  if (current_ >= 0) {
    uint8_t* tag_header = TagHeader(current_);
    WriteU32Le(tag_header + kTagPages, ReadU32Le(tag_header + kTagPages) + PagesPerNode());
    WriteTagHeader(current_);
  }
  return page_no;
}

// Gives the tag an empty root page and records its number in the tag header. The tag is made
// current just for the allocation and the earlier selection is put back at the end. Pages of a
// former tree are not returned for reuse.
void TIndexFile::ClearRoot(int tag) {
  const int saved = current_;
  current_ = tag;
  TTag& t = tags_[static_cast<size_t>(tag)];
  uint8_t* header = TagHeader(tag);
  // The count restarts at the header's size in blocks, 4 for an .mdx and 1 for an .ndx, before
  // AllocatePage adds the root. For an .ndx that is not shared this also makes page 1 the root.
  WriteU32Le(header + kTagPages, static_cast<uint32_t>((is_mdx_ ? kMdxHeaderSize : kNdxPageBytes) / kBlockSize));
  const int64_t root_no = AllocatePage();
  if (!t.root) t.root = MakePage(nullptr);
  t.root->SetLower(nullptr);
  t.root->NewPage(root_no);
  WriteU32Le(header + kTagRoot, static_cast<uint32_t>(root_no));
  WriteTagHeader(tag);
  current_ = saved;
}

// Makes a tag current and loads everything the key methods depend on: geometry, key type,
// direction, uniqueness and kind of comparison. With compile false the tag can be walked but its
// keys are not maintained. With compile true an expression that fails to parse throws, leaving the
// tag selected.
void TIndexFile::SelectTag(int tag, bool compile) {
  current_ = tag;
  pages_.SetTagName(is_mdx_ ? CurrentTagName() : BaseName(FileName()));
  ApplyGeometry(tag);
  const uint8_t* header = TagHeader(tag);
  const uint8_t options = header[kTagOptions];
  key_type_ = static_cast<char>(header[kTagKeyType]);
  descending_ = (options & kOptDescending) != 0;
  // 2 is distinct, 1 is unique, 0 allows duplicates.
  unique_mode_ = (options & kOptDistinct) != 0 ? 2 : ((options & kOptUnique) != 0 ? 1 : 0);
  if (key_type_ == 'C') {
    compare_kind_ = locale_ == kBinaryLocale ? TCompareKind::kBinary : TCompareKind::kLocale;
  } else if (key_type_ == 'D') {
    // Date keys hold the 8-byte double of the date.
    compare_kind_ = TCompareKind::kDouble;
  } else {
    compare_kind_ = is_mdx_ ? TCompareKind::kBcd : TCompareKind::kDouble;
  }
  // The BCD and double comparisons take no length and expect a full-size key. A tag with shorter
  // keys is compared by bytes so that they do not read beyond the key.
  if (compare_kind_ == TCompareKind::kBcd && key_length_ < kBcdKeyLength) compare_kind_ = TCompareKind::kBinary;
  if (compare_kind_ == TCompareKind::kDouble && key_length_ < kDoubleKeyLength) {
    compare_kind_ = TCompareKind::kBinary;
  }
  // Cleared before compiling and set again as the last step, so an exception from ParseExpression
  // leaves a tag that Insert and Delete skip rather than one with a stale expression.
  keys_maintained_ = false;
  if (!compile) return;
  TTag& t = tags_[static_cast<size_t>(tag)];
  if (!t.parser) t.parser = std::make_unique<TDbfParser>(&table_.FieldSource());
  const std::string expression = FixedText(header + kTagExpression, kTagExpressionMax);
  // The parser is kept with its tag and compiled again only when the stored text differs or
  // nothing is compiled yet. This keeps it cheap for ForEachTag to select every tag for each
  // record.
  if (t.parser->GetExpression() != expression || !t.parser->HasExpression()) {
    t.parser->ParseExpression(expression);
  }
  keys_maintained_ = !read_only_keys_ && IsWritable();
}

// A number out of range is ignored and the selection stays as it was.
void TIndexFile::SelectIndexByNumber(int tag) {
  if (tag < 0 || tag >= TagCount()) return;
  SelectTag(tag, true);
}

void TIndexFile::SelectIndex(std::string_view name) {
  const int tag = is_mdx_ ? IndexOfTag(name) : 0;
  if (tag < 0 || tag >= TagCount()) return;
  SelectTag(tag, true);
}

// Names are compared in upper case and the first match wins. An .ndx answers 0 for any name,
// because it has a single tag.
int TIndexFile::IndexOfTag(std::string_view name) const {
  if (!is_mdx_) return TagCount() > 0 ? 0 : -1;
  const std::string upper = UpperName(name);
  for (int tag = 0; tag < TagCount(); ++tag) {
    if (UpperName(FixedText(TagEntry(tag) + kEntryName, kTagNameLength)) == upper) return tag;
  }
  return -1;
}

std::string TIndexFile::CurrentTagName() const {
  if (current_ < 0) return std::string();
  if (!is_mdx_) return FileName();
  return FixedText(TagEntry(current_) + kEntryName, kTagNameLength);
}

std::string TIndexFile::Expression() const {
  if (current_ < 0) return std::string();
  return FixedText(TagHeader(current_) + kTagExpression, kTagExpressionMax);
}

TDbfParser* TIndexFile::Parser() {
  if (current_ < 0) return nullptr;
  return tags_[static_cast<size_t>(current_)].parser.get();
}

// For an .ndx the list is left untouched, not even cleared.
void TIndexFile::GetIndexNames(std::vector<std::string>& names) const {
  if (!is_mdx_) return;
  names.clear();
  for (int tag = 0; tag < TagCount(); ++tag) {
    names.push_back(FixedText(TagEntry(tag) + kEntryName, kTagNameLength));
  }
}

// The tag has to be selected to read its options, so the previous selection is restored
// afterwards. If no tag was selected before, the one asked about stays current. An unknown name
// gives a default info and changes nothing.
TDbfIndexInfo TIndexFile::GetIndexInfo(std::string_view name) {
  const int previous = current_;
  TDbfIndexInfo info;
  const int tag = is_mdx_ ? IndexOfTag(name) : 0;
  if (tag < 0 || tag >= TagCount()) return info;
  SelectTag(tag, true);
  info.index_file = std::string(name);
  info.sort_field = Expression();
  info.options.Include(TIndexOption::ixExpression);
  if (descending_) info.options.Include(TIndexOption::ixDescending);
  if (unique_mode_ == 1) info.options.Include(TIndexOption::ixUnique);
  if (unique_mode_ == 2) info.options.Include(TIndexOption::ixPrimary);
  if (previous >= 0 && previous != tag) {
    try {
      SelectTag(previous, true);
    } catch (const std::exception&) {
      // A tag whose expression does not compile stays selected without
      // keys; its own selection reported the error.
      SelectTag(previous, false);
    }
  }
  return info;
}

// Updating all tags makes sense with two tags or more, so the request is dropped below that. The
// result depends on the present tag count, which is why CreateIndex and DeleteIndex call this
// again.
void TIndexFile::SetUpdateAllTags(bool on) { update_all_tags_ = on && is_mdx_ && TagCount() >= 2; }

// Writes the description of a tag into its header but leaves the root number and page count to
// ClearRoot. The options and lengths set here are what SelectTag and ApplyGeometry later read
// back.
void TIndexFile::FillTagHeader(int tag, char key_type, TIndexOptions options, std::string_view expression,
                               int key_length) {
  uint8_t* header = TagHeader(tag);
  uint8_t flags = 0;
  uint8_t unique = 0;
  if (options.Contains(TIndexOption::ixDescending)) flags |= kOptDescending;
  if (key_type == 'C') flags |= kOptCharacter;
  if (options.Contains(TIndexOption::ixPrimary)) {
    flags |= kOptDistinct | kOptUnique;
    unique = 33;
  } else if (options.Contains(TIndexOption::ixUnique)) {
    flags |= kOptUnique;
    unique = 1;
  }
  header[kTagOptions] = flags;
  header[kTagKeyType] = static_cast<uint8_t>(key_type);
  WriteU16Le(header + kTagTen, is_mdx_ ? 0 : 0x5800);
  const int entry_length = RoundUp4(key_length + entry_overhead_);
  WriteU16Le(header + kTagKeyLength, static_cast<uint16_t>(key_length));
  // With 10-byte keys an .mdx entry takes RoundUp4(10 + 4) = 16 bytes and a page holds 1016 / 16 =
  // 63 keys; in an .ndx the entry takes RoundUp4(10 + 8) = 20 bytes and a page holds 508 / 20 =
  // 25.
  WriteU16Le(header + kTagMaxKeys, static_cast<uint16_t>((page_bytes_ - page_header_) / entry_length));
  uint16_t numeric = 0;
  if (key_type == 'D') numeric = 1;
  if ((key_type == 'N' || key_type == 'F') && !is_mdx_) numeric = 1;
  WriteU16Le(header + kTagNumeric, numeric);
  WriteU16Le(header + kTagEntryLength, static_cast<uint16_t>(entry_length));
  WriteU16Le(header + kTagTwo, 2);
  header[22] = 0;
  header[kTagUnique] = unique;
  // One byte more than the longest expression is cleared, bytes 24 to 243, so the stored text ends
  // in a zero even when it is cut at 219 characters.
  std::fill(header + kTagExpression, header + kTagExpression + kTagExpressionMax + 1, 0);
  const size_t length = std::min<size_t>(expression.size(), kTagExpressionMax);
  std::memcpy(header + kTagExpression, expression.data(), length);
  header[244] = 0;
  header[245] = 0;
  header[kTagOne] = 1;
  WriteU32Le(header + 248, 0);
  WriteU32Le(header + 252, 0);
}

void TIndexFile::CreateIndex(std::string_view expression, std::string_view tag_name, TIndexOptions options) {
  RequireExclusive();
  // The expression is parsed before anything in the file changes, so one that does not compile
  // leaves the index as it was.
  auto parser = std::make_unique<TDbfParser>(&table_.FieldSource());
  parser->ParseExpression(expression);
  char key_type = 'C';
  int key_length = parser->ResultLen();
  switch (parser->GetResultType()) {
    case TExpressionType::etInteger:
    case TExpressionType::etLargeInt:
    case TExpressionType::etFloat:
      key_type = 'N';
      // Numeric keys have a fixed size that depends on the file format, not on the width of the
      // expression's result. PrepareKey writes them in the matching form.
      key_length = is_mdx_ ? kBcdKeyLength : kDoubleKeyLength;
      break;
    case TExpressionType::etString: break;
    default: DbfError(kMsgInvalidIndexType);
  }
  int tag = 0;
  if (is_mdx_) {
    const int count = TagCount();
    if (count >= kMaxTags) DbfError(kMsgTooManyIndexes);
    tag = count;
    tags_.emplace_back();
    TTag& t = tags_.back();
    t.header.assign(static_cast<size_t>(page_bytes_ + kPageSlack), 0);
    uint8_t* entry = TagEntry(tag);
    std::fill(entry, entry + kTagTableEntryLength, 0);
    const std::string name = UpperName(tag_name).substr(0, kEntryNameMax);
    std::memcpy(entry + kEntryName, name.data(), name.size());
    entry[kEntryFormat] = options.Contains(TIndexOption::ixExpression) ? 0x00 : 0x10;
    entry[kEntryTwo] = 2;
    entry[kEntryKeyType] = static_cast<uint8_t>(key_type);
    WriteFileHeader();
    current_ = tag;
    t.header_page = AllocatePage();
    WriteU32Le(entry + kEntryHeaderBlock, static_cast<uint32_t>(t.header_page));
    // The count is raised after the entry has its name and header page, so the table entry is
    // complete when the final header is written.
    WriteU16Le(Header() + kHdrTagCount, static_cast<uint16_t>(count + 1));
    StampDate(kHdrChanged);
    WriteFileHeader();
  } else {
    // An .ndx holds one index, so creating another replaces the old one: the whole header is wiped
    // and ClearRoot starts a new tree.
    std::fill(Header(), Header() + HeaderSize(), 0);
  }
  FillTagHeader(tag, key_type, options, expression, key_length);
  ClearRoot(tag);
  WriteTagHeader(tag);
  // Handing the parser over before SelectTag saves a second compilation, as long as the stored
  // text equals the one it holds.
  tags_[static_cast<size_t>(tag)].parser = std::move(parser);
  SelectTag(tag, true);
  First();
  SetUpdateAllTags(true);
}

void TIndexFile::DeleteIndex(std::string_view tag_name) {
  RequireExclusive();
  if (!is_mdx_) {
    Close();
    DeleteFile();
    return;
  }
  const int tag = IndexOfTag(tag_name);
  if (tag < 0) return;
  const int count = TagCount();
  uint8_t* first = TagEntry(tag);
  // The entries behind the deleted one move up a slot and the freed last slot is zeroed. With 5
  // tags, deleting tag 1 moves 5 - 1 - 1 = 3 entries, from slots 2 to 4 into 1 to 3. tags_ must
  // lose the same position, since a tag's number indexes both.
  std::memmove(first, first + kTagTableEntryLength, static_cast<size_t>(kTagTableEntryLength * (count - 1 - tag)));
  std::fill(TagEntry(count - 1), TagEntry(count - 1) + kTagTableEntryLength, 0);
  tags_.erase(tags_.begin() + tag);
  for (TTag& t : tags_) {
    if (t.root) t.root->SetUpper(nullptr);
  }
  WriteU16Le(Header() + kHdrTagCount, static_cast<uint16_t>(count - 1));
  WriteFileHeader();
  // Tag numbers behind the deleted one have shifted, so the old selection no longer means the same
  // tag. The first remaining tag is selected instead, without compiling it.
  current_ = -1;
  if (TagCount() > 0) SelectTag(0, false);
  SetUpdateAllTags(update_all_tags_);
}

// ---- Keys --------------------------------------------------------------------

const uint8_t* TIndexFile::PrepareKey(const void* value, TExpressionType type, int length) {
  uint8_t* key = key_buffer_.data();
  if (key_type_ == 'N' || key_type_ == 'F') {
    if (is_mdx_) {
      switch (type) {
        case TExpressionType::etInteger: {
          int32_t v;
          // The value is copied out with memcpy because it arrives as plain bytes that need not be
          // aligned for the type.
          std::memcpy(&v, value, sizeof v);
          IntegerToBcd(v, key);
          break;
        }
        case TExpressionType::etLargeInt: {
          int64_t v;
          std::memcpy(&v, value, sizeof v);
          IntegerToBcd(v, key);
          break;
        }
        case TExpressionType::etFloat: {
          double v;
          std::memcpy(&v, value, sizeof v);
          FloatToBcd(v, key);
          break;
        }
        // A result that is not a number gives the key for 0 in a numeric .mdx tag.
        default: IntegerToBcd(0, key); break;
      }
    } else {
      double v = 0;
      if (type == TExpressionType::etInteger) {
        int32_t i;
        std::memcpy(&i, value, sizeof i);
        v = i;
      } else if (type == TExpressionType::etLargeInt) {
        int64_t i;
        std::memcpy(&i, value, sizeof i);
        v = static_cast<double>(i);
      } else {
        std::memcpy(&v, value, sizeof v);
      }
      std::memcpy(key, &v, sizeof v);
    }
    return key;
  }
  const auto* bytes = static_cast<const uint8_t*>(value);
  int count = 0;
  if (type == TExpressionType::etString) {
    if (length < 0) {
      while (count < key_length_ && bytes[count] != 0) ++count;
    } else {
      count = std::min(length, key_length_);
    }
  } else {
    count = std::min(key_length_, type == TExpressionType::etBoolean   ? 1
                                  : type == TExpressionType::etInteger ? 4
                                                                       : 8);
  }
  std::memcpy(key, bytes, static_cast<size_t>(count));
  // Short keys are filled with zeros to the full key length, because comparisons cover all of it
  // and the buffer still holds bytes of the previous key. "SMITH" with a key length of 10 becomes
  // 5 letters and 5 zeros.
  std::fill(key + count, key + key_length_, 0);
  return key;
}

// Needs a compiled parser for the current tag; the callers make sure of it by testing
// keys_maintained_, which SelectTag sets after compiling. The result lives in key_buffer_, as
// PrepareKey describes.
const uint8_t* TIndexFile::BuildKey(const uint8_t* record) {
  TDbfParser* parser = Parser();
  const char* result = parser->ExtractFromBuffer(record);
  const TExpressionType type = parser->GetResultType();
  // Text taken straight from a field has a known width and is copied by length. Text made by an
  // expression is read up to its zero byte.
  const int length = (type == TExpressionType::etString && !parser->IsExpression()) ? parser->ResultLen() : -1;
  return PrepareKey(result, type, length);
}

int TIndexFile::CompareRaw(const uint8_t* a, const uint8_t* b) const {
  switch (compare_kind_) {
    case TCompareKind::kBinary: return CompareBinaryKeys(a, b, key_length_);
    case TCompareKind::kBcd: return CompareBcdKeys(a, b);
    case TCompareKind::kDouble: return CompareDoubleKeys(a, b);
    case TCompareKind::kLocale: {
      const std::string_view x(reinterpret_cast<const char*>(a), static_cast<size_t>(key_length_));
      const std::string_view y(reinterpret_cast<const char*>(b), static_cast<size_t>(key_length_));
      if (collation_ != nullptr) {
        const int c = collation_->Compare(x, y, false);
        // Reduced to -1, 0 or 1 so that CompareKeys can negate the result without overflow.
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
      try {
        const int c = CompareCodePageText(code_page_, x, y, false);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      } catch (const std::exception&) {
        return 0;  // a comparison the system cannot make counts as equal
      }
    }
  }
  return 0;
}

// A descending tag is obtained by turning the comparison round; the key bytes themselves are the
// same as in an ascending one.
int TIndexFile::CompareKeys(const uint8_t* a, const uint8_t* b) const {
  const int c = CompareRaw(a, b);
  return descending_ ? -c : c;
}

// ---- The current tag as its tree sees it ------------------------------------------

TIndexPage* TIndexFile::Root() {
  if (current_ < 0) return nullptr;
  return tags_[static_cast<size_t>(current_)].root.get();
}

int64_t TIndexFile::StoredRootPageNo() const { return ReadU32Le(TagHeader(current_) + kTagRoot); }

// Grows the tree by one level. The new root holds no key yet, just the pointer to the old root,
// which becomes its lower page. The tag then owns the new root, and the new root owns the old one.
TIndexPage& TIndexFile::NewRootAbove() {
  TTag& t = tags_[static_cast<size_t>(current_)];
  // The page is allocated before the old root is moved out, so a failed allocation leaves the tag
  // with its tree intact.
  const int64_t new_root_no = AllocatePage();
  std::unique_ptr<TIndexPage> old_root = std::move(t.root);
  t.root = MakePage(nullptr);
  t.root->NewPage(new_root_no);
  t.root->SetEntryPointersAt(0, 0, old_root->PageNo());
  t.root->SetNumEntries(0);
  t.root->SetEntryNo(0);
  t.root->SetLower(std::move(old_root));
  WriteU32Le(TagHeader(current_) + kTagRoot, static_cast<uint32_t>(new_root_no));
  WriteTagHeader(current_);
  return *t.root;
}

// Refreshes the stored root number, the key length and the page geometry. Key type, direction and
// the compiled expression are not taken over; that needs SelectTag.
void TIndexFile::ReloadTagHeader() {
  ReadTagHeader(current_);
  ApplyGeometry(current_);
}

// ---- Changing keys ---------------------------------------------------------------

template <typename Action>
void TIndexFile::ForEachTag(Action action) {
  // In a shared file one writer at a time changes the trees, and what it
  // changed is written before the lock goes.
  const bool shared = IsSharedAccess();
  if (shared) LockPage(kTreeLock, true);
  // Created after the lock is held, so it does not unlock a page that was never locked. It runs on
  // every way out, after the earlier tag has been selected again.
  TScopeGuard release([this, shared] {
    if (!shared) return;
    try {
      Flush();
    } catch (...) {
      // The change itself failed or is being reported; the lock must go.
    }
    UnlockPage(kTreeLock);
  });
  if (!update_all_tags_) {
    if (current_ >= 0) action();
    return;
  }
  const int previous = current_;
  try {
    for (int tag = 0; tag < TagCount(); ++tag) {
      SelectTag(tag, true);
      action();
    }
  } catch (...) {
    if (previous >= 0) SelectTag(previous, true);
    throw;
  }
  if (previous >= 0) SelectTag(previous, true);
}

void TIndexFile::InsertCurrent(int64_t record_no, const uint8_t* record) {
  // Tags that are uncompiled, opened without editing or in a file that is not writable are passed
  // over silently, as is a key length of 0.
  if (!keys_maintained_ || key_length_ == 0) return;
  tree_.InsertKey(record_no, BuildKey(record));
}

void TIndexFile::DeleteCurrent(int64_t record_no, const uint8_t* record) {
  if (!keys_maintained_ || key_length_ == 0) return;
  tree_.DeleteKey(record_no, BuildKey(record));
}

void TIndexFile::Insert(int64_t record_no, const uint8_t* record) {
  ForEachTag([&] { InsertCurrent(record_no, record); });
}

void TIndexFile::Delete(int64_t record_no, const uint8_t* record) {
  ForEachTag([&] { DeleteCurrent(record_no, record); });
}

void TIndexFile::DeleteFromDistinctTags(int64_t record_no, const uint8_t* record) {
  ForEachTag([&] {
    if (unique_mode_ == 2) DeleteCurrent(record_no, record);
  });
}

void TIndexFile::Update(int64_t record_no, const uint8_t* old_record, const uint8_t* new_record) {
  ForEachTag([&] {
    if (!keys_maintained_ || key_length_ == 0) return;
    const uint8_t* built = BuildKey(old_record);
    // The old key must be copied because the second BuildKey writes into the same buffer.
    std::vector<uint8_t> old_key(built, built + key_length_);
    const uint8_t* new_key = BuildKey(new_record);
    // A record change that leaves the key bytes alone costs no tree access. The test is on bytes,
    // so "Smith" changed to "SMITH" replaces the key even where the collation ranks them equal.
    if (std::memcmp(old_key.data(), new_key, old_key.size()) == 0) return;
    // The old key is built again from old_record, because the shared buffer now holds the new one.
    DeleteCurrent(record_no, old_record);
    InsertCurrent(record_no, new_record);
  });
}

// A tag whose keys cannot be what its expression makes: a key length of 0
// walks nothing, and one the expression does not give compares keys over
// bytes that are not theirs.
void TIndexFile::CheckTagKeys() {
  if (key_length_ <= 0) Damaged("its key length is 0");
  // A tag must be current here, as current_ is used as an index without a test.
  const TDbfParser* parser = tags_[static_cast<size_t>(current_)].parser.get();
  // Date keys of files made elsewhere keep the length their writer gave;
  // an expression not compiled (or failed) has no result type to check.
  if (parser == nullptr || key_type_ == 'D') return;
  int expected = 0;
  bool type_agrees = false;
  switch (parser->GetResultType()) {
    case TExpressionType::etString:
      expected = parser->ResultLen();
      type_agrees = key_type_ == 'C';
      break;
    case TExpressionType::etInteger:
    case TExpressionType::etLargeInt:
    case TExpressionType::etFloat:
      expected = is_mdx_ ? kBcdKeyLength : kDoubleKeyLength;
      type_agrees = key_type_ == 'N' || key_type_ == 'F';
      break;
    // For other result types there is no expected length or key type to compare with, so the tag
    // passes.
    default: return;
  }
  if (!type_agrees) {
    Damaged("its key type '" + std::string(1, key_type_) + "' disagrees with its expression");
  }
  // For example, an expression that gives 12 characters over a tag whose header says 10 is
  // reported here.
  if (expected != key_length_) {
    Damaged("its key length " + std::to_string(key_length_) + " disagrees with its expression, whose keys are " +
            std::to_string(expected) + " bytes");
  }
}
