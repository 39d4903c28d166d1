// The index file: opening with the locale check, tags, keys and the B-tree
// operations of the current tag (layouts in index_file.h and index_page.h).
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
constexpr uint8_t kOptDistinct = 0x20;
constexpr uint8_t kOptUnique = 0x40;

// A record's first byte: "*" for a deleted record.
constexpr uint8_t kDeletedFlag = '*';

bool EndsWithMdx(const std::string& name) {
  const size_t dot = name.find_last_of("./");
  if (dot == std::string::npos || name[dot] != '.') return false;
  return UpperName(name.substr(dot)) == ".MDX";
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BaseNameWithoutExtension(const std::string& path) {
  std::string name = BaseName(path);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string FixedText(const uint8_t* p, int max_length) {
  int length = 0;
  while (length < max_length && p[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
}

int RoundUp4(int n) { return (n + 3) / 4 * 4; }

}  // namespace

TIndexFile::TIndexFile(TIndexTable& table, std::string file_name)
    : TPagedFile(std::move(file_name)),
      table_(table),
      is_mdx_(EndsWithMdx(FileName())),
      page_bytes_(is_mdx_ ? kMdxPageBytes : kNdxPageBytes),
      page_header_(is_mdx_ ? 8 : 4),
      entry_overhead_(is_mdx_ ? 4 : 8),
      pages_(*this, page_bytes_, FirstPageNo(), PagesPerNode()),
      key_buffer_(kMaxKeyLength + 32, 0) {}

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

uint8_t* TIndexFile::TagEntry(int tag) { return Header() + kHdrTagTable + kTagTableEntryLength * (tag + 1); }

const uint8_t* TIndexFile::TagEntry(int tag) const {
  return Header() + kHdrTagTable + kTagTableEntryLength * (tag + 1);
}

std::unique_ptr<TIndexPage> TIndexFile::MakePage(TIndexPage* upper) {
  if (is_mdx_) return std::make_unique<TMdxPage>(pages_, upper);
  return std::make_unique<TNdxPage>(pages_, upper);
}

void TIndexFile::AssertionFailure(int check) const {
  DbfError(kMsgIndexAssertion, {std::to_string(check)});
}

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
  Header()[offset] = static_cast<uint8_t>(year - 1900);
  Header()[offset + 1] = static_cast<uint8_t>(month);
  Header()[offset + 2] = static_cast<uint8_t>(day);
}

// ---- Opening and closing ------------------------------------------------------

bool TIndexFile::Open() {
  const bool creating =
      Mode() == TFileAccessMode::amCreateExclusive || Mode() == TFileAccessMode::amCreateShared;
  OpenFile();
  SetPagesAfterHeader(false);
  SetPageSize(page_bytes_);
  SetRecordSize(kBlockSize);
  SetHeaderSize(is_mdx_ ? kMdxHeaderSize : kNdxPageBytes);
  tags_.clear();
  current_ = -1;
  read_only_keys_ = false;
  if (!is_mdx_) {
    tags_.emplace_back();
    SetLocale(kBinaryLocale, 0);
  }
  if (creating || CachedFileLength() == 0) {
    std::fill(Header(), Header() + HeaderSize(), 0);
    ClearFile();
  } else {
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
  collation_ = locale_id == kBinaryLocale ? nullptr : TByteCollation::ForCodePage(code_page);
}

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
  TLocaleSolution solution = TLocaleSolution::lsNotOpen;
  if (on_locale_error_) on_locale_error_(error, solution);
  switch (solution) {
    case TLocaleSolution::lsNotOpen: return false;
    case TLocaleSolution::lsNoEdit:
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
  const int count = std::min<int>(ReadU16Le(Header() + kHdrTagCount), kMaxTags);
  for (int tag = 0; tag < count; ++tag) {
    tags_.emplace_back();
    TTag& t = tags_.back();
    t.header.assign(static_cast<size_t>(page_bytes_ + kPageSlack), 0);
    t.header_page = ReadU32Le(TagEntry(tag) + kEntryHeaderBlock);
    pages_.SetTagName(FixedText(TagEntry(tag) + kEntryName, kTagNameLength));
    ReadTagHeader(tag);
    LoadTag(tag);
  }
}

void TIndexFile::LoadTag(int tag) {
  // An .ndx has one expression, compiled as the file opens.
  SelectTag(tag, !is_mdx_);
  TTag& t = tags_[static_cast<size_t>(tag)];
  if (!t.root) t.root = MakePage(nullptr);
  if (key_length_ > 0) {
    LoadRoot();
    First();
  }
}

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
  Flush();
  TPagedFile::CloseFile();
  tags_.clear();
  current_ = -1;
}

void TIndexFile::CloseFile() {
  if (IsOpen()) Flush();
  TPagedFile::CloseFile();
}

void TIndexFile::Flush() {
  if (!IsOpen()) return;
  for (size_t tag = 0; tag < tags_.size(); ++tag) {
    TTag& t = tags_[tag];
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

void TIndexFile::ClearRoot(int tag) {
  const int saved = current_;
  current_ = tag;
  TTag& t = tags_[static_cast<size_t>(tag)];
  uint8_t* header = TagHeader(tag);
  WriteU32Le(header + kTagPages, static_cast<uint32_t>((is_mdx_ ? kMdxHeaderSize : kNdxPageBytes) / kBlockSize));
  const int64_t root_no = AllocatePage();
  if (!t.root) t.root = MakePage(nullptr);
  t.root->SetLower(nullptr);
  t.root->NewPage(root_no);
  WriteU32Le(header + kTagRoot, static_cast<uint32_t>(root_no));
  WriteTagHeader(tag);
  current_ = saved;
}

void TIndexFile::SelectTag(int tag, bool compile) {
  current_ = tag;
  pages_.SetTagName(is_mdx_ ? CurrentTagName() : BaseName(FileName()));
  ApplyGeometry(tag);
  const uint8_t* header = TagHeader(tag);
  const uint8_t options = header[kTagOptions];
  key_type_ = static_cast<char>(header[kTagKeyType]);
  descending_ = (options & kOptDescending) != 0;
  unique_mode_ = (options & kOptDistinct) != 0 ? 2 : ((options & kOptUnique) != 0 ? 1 : 0);
  if (key_type_ == 'C') {
    compare_kind_ = locale_ == kBinaryLocale ? TCompareKind::kBinary : TCompareKind::kLocale;
  } else if (key_type_ == 'D') {
    // Date keys hold the 8-byte double of the date.
    compare_kind_ = TCompareKind::kDouble;
  } else {
    compare_kind_ = is_mdx_ ? TCompareKind::kBcd : TCompareKind::kDouble;
  }
  if (compare_kind_ == TCompareKind::kBcd && key_length_ < kBcdKeyLength) compare_kind_ = TCompareKind::kBinary;
  if (compare_kind_ == TCompareKind::kDouble && key_length_ < kDoubleKeyLength) {
    compare_kind_ = TCompareKind::kBinary;
  }
  keys_maintained_ = false;
  if (!compile) return;
  TTag& t = tags_[static_cast<size_t>(tag)];
  if (!t.parser) t.parser = std::make_unique<TDbfParser>(&table_.FieldSource());
  const std::string expression = FixedText(header + kTagExpression, kTagExpressionMax);
  if (t.parser->GetExpression() != expression || !t.parser->HasExpression()) {
    t.parser->ParseExpression(expression);
  }
  keys_maintained_ = !read_only_keys_ && IsWritable();
}

void TIndexFile::SelectIndexByNumber(int tag) {
  if (tag < 0 || tag >= TagCount()) return;
  SelectTag(tag, true);
}

void TIndexFile::SelectIndex(std::string_view name) {
  const int tag = is_mdx_ ? IndexOfTag(name) : 0;
  if (tag < 0 || tag >= TagCount()) return;
  SelectTag(tag, true);
}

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

void TIndexFile::GetIndexNames(std::vector<std::string>& names) const {
  if (!is_mdx_) return;
  names.clear();
  for (int tag = 0; tag < TagCount(); ++tag) {
    names.push_back(FixedText(TagEntry(tag) + kEntryName, kTagNameLength));
  }
}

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

void TIndexFile::SetUpdateAllTags(bool on) { update_all_tags_ = on && is_mdx_ && TagCount() >= 2; }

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
  WriteU16Le(header + kTagMaxKeys, static_cast<uint16_t>((page_bytes_ - page_header_) / entry_length));
  uint16_t numeric = 0;
  if (key_type == 'D') numeric = 1;
  if ((key_type == 'N' || key_type == 'F') && !is_mdx_) numeric = 1;
  WriteU16Le(header + kTagNumeric, numeric);
  WriteU16Le(header + kTagEntryLength, static_cast<uint16_t>(entry_length));
  WriteU16Le(header + kTagTwo, 2);
  header[22] = 0;
  header[kTagUnique] = unique;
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
  auto parser = std::make_unique<TDbfParser>(&table_.FieldSource());
  parser->ParseExpression(expression);
  char key_type = 'C';
  int key_length = parser->ResultLen();
  switch (parser->GetResultType()) {
    case TExpressionType::etInteger:
    case TExpressionType::etLargeInt:
    case TExpressionType::etFloat:
      key_type = 'N';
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
    WriteU16Le(Header() + kHdrTagCount, static_cast<uint16_t>(count + 1));
    StampDate(kHdrChanged);
    WriteFileHeader();
  } else {
    std::fill(Header(), Header() + HeaderSize(), 0);
  }
  FillTagHeader(tag, key_type, options, expression, key_length);
  ClearRoot(tag);
  WriteTagHeader(tag);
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
  std::memmove(first, first + kTagTableEntryLength, static_cast<size_t>(kTagTableEntryLength * (count - 1 - tag)));
  std::fill(TagEntry(count - 1), TagEntry(count - 1) + kTagTableEntryLength, 0);
  tags_.erase(tags_.begin() + tag);
  for (TTag& t : tags_) {
    if (t.root) t.root->SetUpper(nullptr);
  }
  WriteU16Le(Header() + kHdrTagCount, static_cast<uint16_t>(count - 1));
  WriteFileHeader();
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
  std::fill(key + count, key + key_length_, 0);
  return key;
}

const uint8_t* TIndexFile::BuildKey(const uint8_t* record) {
  TDbfParser* parser = Parser();
  const char* result = parser->ExtractFromBuffer(record);
  const TExpressionType type = parser->GetResultType();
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

int TIndexFile::CompareKeys(const uint8_t* a, const uint8_t* b) const {
  const int c = CompareRaw(a, b);
  return descending_ ? -c : c;
}

// ---- The tree ------------------------------------------------------------------

TIndexPage* TIndexFile::Root() {
  if (current_ < 0) return nullptr;
  return tags_[static_cast<size_t>(current_)].root.get();
}

TIndexPage* TIndexFile::Leaf() {
  TIndexPage* page = Root();
  while (page != nullptr && page->Lower() != nullptr && page->PageNo() != 0 && page->IsInnerNode()) {
    page = page->Lower();
  }
  return page;
}

void TIndexFile::ReloadTag() {
  if (!IsSharedAccess() || current_ < 0) return;
  ReadTagHeader(current_);
  ApplyGeometry(current_);
  TIndexPage* root = Root();
  const int64_t root_no = ReadU32Le(TagHeader(current_) + kTagRoot);
  if (root->PageNo() == root_no) {
    root->Reload();
  } else {
    root->LoadPage(root_no);
  }
}

TIndexPage* TIndexFile::LoadRoot() {
  TIndexPage* root = Root();
  const int64_t root_no = ReadU32Le(TagHeader(current_) + kTagRoot);
  root->LoadPage(root_no);
  root->UpdateBounds();
  return root;
}

// Loads the child of page's current entry into the page object below.
TIndexPage* TIndexFile::Descend(TIndexPage* page, int& depth) {
  if (++depth > kMaxDepth) Damaged("the tree is deeper than " + std::to_string(kMaxDepth) + " levels");
  const int64_t child = page->LowerPageNo();
  for (TIndexPage* above = page; above != nullptr; above = above->Upper()) {
    if (above->PageNo() == child) Damaged("page " + std::to_string(child) + " appears twice on one path");
  }
  TIndexPage& lower = page->LowerPage();
  lower.LoadPage(child);
  // Another program may have changed the page since it was loaded.
  if (IsSharedAccess()) lower.Reload();
  lower.UpdateBounds();
  return &lower;
}

// From page down to a leaf along the first (to_low) or last usable entries.
TIndexPage* TIndexFile::DescendEdge(TIndexPage* page, bool to_low) {
  int depth = 0;
  for (TIndexPage* above = page->Upper(); above != nullptr; above = above->Upper()) ++depth;
  while (true) {
    page->UpdateBounds();
    page->SetEntryNo(to_low ? page->LowIndex() : page->HighIndex());
    if (!page->IsInnerNode()) return page;
    if (page->EntryNo() < 0) page->SetEntryNo(0);
    page = Descend(page, depth);
  }
}

int TIndexFile::SearchPage(TIndexPage& page, const uint8_t* key, int64_t record_no, TSearchMode mode,
                           bool whole_page) {
  page.UpdateBounds();
  const bool inner = page.IsInnerNode();
  const int n = page.NumEntries();
  const int low = whole_page ? 0 : page.LowIndex();
  const int high = whole_page ? page.LastEntry() : page.HighIndex();
  if (!inner) {
    if (n == 0 || high < low) {
      page.SetEntryNo(std::max(low, 0));
      return 1;
    }
    if (CompareKeys(key, page.KeyAddressAt(high)) > 0) {
      page.SetEntryNo(high + 1);
      return 1;
    }
  }
  // The first entry that goes after the key: not less than it, or (when
  // inserting) greater, so a new key follows its equals. The right-most
  // pointer of an inner page stands above every key.
  int lo = low;
  int hi = inner ? high : high + 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int c = (inner && mid >= n) ? -1 : CompareKeys(key, page.KeyAddressAt(mid));
    const bool goes_after = mode == TSearchMode::kInsert ? c < 0 : c <= 0;
    if (goes_after) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  int entry = lo;
  page.SetEntryNo(entry);
  if (inner) return 0;
  if (entry > high) return 1;
  int result = CompareKeys(key, page.KeyAddressAt(entry));
  if (mode == TSearchMode::kRecord && result == 0 && record_no > 0) {
    while (entry <= high && CompareKeys(key, page.KeyAddressAt(entry)) == 0 &&
           page.RecordNoAt(entry) != record_no) {
      ++entry;
    }
    page.SetEntryNo(entry);
    if (entry > high) return 1;
    result = CompareKeys(key, page.KeyAddressAt(entry));
    if (result == 0 && page.RecordNoAt(entry) != record_no) result = -1;
  }
  return result;
}

bool TIndexFile::IsFull(TIndexPage& page) {
  return page.NumEntries() >= (page.IsInnerNode() ? MaxKeys() - 1 : MaxKeys());
}

int TIndexFile::FindKey(const uint8_t* key, int64_t record_no, TSearchMode mode, bool inserting) {
  if (IsSharedAccess()) ReloadTag();
  TIndexPage* page = LoadRoot();
  int depth = 0;
  int result = 0;
  while (true) {
    result = SearchPage(*page, key, record_no, mode, inserting);
    if (inserting && IsFull(*page)) {
      Split(*page);
      // The root may have changed; the page object now holds the half the
      // position lies in.
    }
    if (!page->IsInnerNode()) break;
    page = Descend(page, depth);
  }
  // A leaf below the key: go on in the leaves to the right. Each leaf is
  // entered once: in a damaged tree whose inner pages name the same leaves
  // again and again the carry from page to page would otherwise run through
  // every combination of their entries, which has no practical end.
  if (!inserting && result > 0) {
    std::unordered_set<int64_t> entered = {page->PageNo()};
    const int64_t nodes = NodeCount();
    while (result > 0) {
      TIndexPage* above = page->Upper();
      while (above != nullptr && above->EntryNo() >= above->HighIndex()) above = above->Upper();
      if (above == nullptr) break;
      above->SetEntryNo(above->EntryNo() + 1);
      int above_depth = 0;
      for (TIndexPage* p = above->Upper(); p != nullptr; p = p->Upper()) ++above_depth;
      page = DescendEdge(Descend(above, above_depth), true);
      if (!entered.insert(page->PageNo()).second) {
        Damaged("page " + std::to_string(page->PageNo()) + " is reached twice in one search");
      }
      if (static_cast<int64_t>(entered.size()) > nodes) Damaged("a search enters more pages than the file holds");
      result = SearchPage(*page, key, record_no, mode, false);
    }
  }
  position_ = (page->EntryNo() <= page->HighIndex() && page->NumEntries() > 0) ? TPosition::kOnEntry
                                                                               : TPosition::kEof;
  ComputeWeights();
  return result;
}

void TIndexFile::Split(TIndexPage& page) {
  TTag& t = tags_[static_cast<size_t>(current_)];
  if (page.Upper() == nullptr) {
    // A new root above the old one: no keys, one pointer to the old root.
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
  }
  TIndexPage& parent = *page.Upper();
  const bool inner = page.IsInnerNode();
  const int c = page.NumEntries();
  int k = c / 2 + ((inner && c % 2 == 1) ? 1 : 0);
  int r = c - k;
  const int pos = page.EntryNo();
  if (k < r && pos > k) {
    ++k;
    --r;
  } else if (r < k && pos < k) {
    --k;
    ++r;
  }
  if (IsFull(parent)) AssertionFailure(3);
  const int64_t new_page_no = AllocatePage();
  const int64_t old_page_no = page.PageNo();

  // The right half: entries k .. c - 1 with the pointer word after them.
  std::vector<uint8_t> right(static_cast<size_t>(page_bytes_ + kPageSlack), 0);
  std::memcpy(right.data() + page_header_, page.EntryAddress(k),
              static_cast<size_t>((c - k + 1) * EntryLength()));
  WriteU32Le(right.data(), static_cast<uint32_t>(r));

  // The left half keeps entries 0 .. k - 1.
  std::vector<uint8_t> left_key(static_cast<size_t>(key_length_));
  std::memcpy(left_key.data(), page.KeyAddressAt(k - 1), left_key.size());
  if (inner) {
    page.SetNumEntries(k - 1);
  } else {
    page.SetNumEntries(k);
    page.SetEntryPointersAt(k, 0, 0);
  }
  // Beyond the kept entries the page is cleared, so no stale bytes reach
  // the file.
  std::fill(page.EntryAddress(k) + (inner ? EntryLength() : 0), page.Buffer() + page_bytes_ + kPageSlack, 0);
  page.MarkModified();

  // The parent: a new entry for the left page, the next one to the right.
  const int e = parent.EntryNo();
  const int pn = parent.NumEntries();
  std::memmove(parent.EntryAddress(e + 1), parent.EntryAddress(e), static_cast<size_t>((pn - e + 1) * EntryLength()));
  std::memcpy(parent.KeyAddressAt(e), left_key.data(), left_key.size());
  parent.SetEntryPointersAt(e, 0, old_page_no);
  parent.SetEntryPointersAt(e + 1, 0, new_page_no);
  parent.SetNumEntries(pn + 1);

  if (pos >= k) {
    page.WritePage();
    page.NewPage(new_page_no);
    std::memcpy(page.Buffer(), right.data(), right.size());
    page.SetEntryNo(pos - k);
    parent.SetEntryNo(e + 1);
  } else {
    pages_.WritePageBytes(new_page_no, right.data());
    parent.SetEntryNo(e);
  }
  page.MarkModified();
  page.UpdateBounds();
  parent.UpdateBounds();
}

void TIndexFile::SetParentKeys(TIndexPage& page) {
  TIndexPage* child = &page;
  std::vector<uint8_t> key(static_cast<size_t>(key_length_));
  std::memcpy(key.data(), page.KeyAddressAt(page.LastEntry()), key.size());
  while (TIndexPage* parent = child->Upper()) {
    std::memcpy(parent->KeyAddressAt(parent->EntryNo()), key.data(), key.size());
    parent->MarkModified();
    if (parent->EntryNo() != parent->NumEntries()) break;
    child = parent;
  }
}

void TIndexFile::InsertEntry(TIndexPage& page, const uint8_t* key, int64_t record_no, int64_t child) {
  const int n = page.NumEntries();
  const int pos = page.EntryNo();
  if (IsFull(page) || pos < 0 || pos > n) AssertionFailure(3);
  std::memmove(page.EntryAddress(pos + 1), page.EntryAddress(pos), static_cast<size_t>((n - pos + 1) * EntryLength()));
  if (key != nullptr) {
    std::memcpy(page.KeyAddressAt(pos), key, static_cast<size_t>(key_length_));
  } else {
    std::fill(page.KeyAddressAt(pos), page.KeyAddressAt(pos) + key_length_, 0);
  }
  page.SetEntryPointersAt(pos, record_no, child);
  page.SetNumEntries(n + 1);
  if (pos == n && page.Upper() != nullptr) SetParentKeys(page);
  page.MarkModified();
}

void TIndexFile::DeleteEntry(TIndexPage& page) {
  const int n = page.NumEntries();
  const bool inner = page.IsInnerNode();
  const int pos = page.EntryNo();
  if (pos < 0 || pos > (inner ? n : n - 1)) AssertionFailure(5);
  const bool empties = inner ? n == 0 : n == 1;
  if (empties) {
    if (page.Upper() != nullptr) {
      DeleteEntry(*page.Upper());
      return;
    }
    // The root becomes an empty leaf.
    std::fill(page.Buffer(), page.Buffer() + page_bytes_ + kPageSlack, 0);
    page.MarkModified();
    page.SetEntryNo(0);
    return;
  }
  const int last = inner ? n : n - 1;
  std::memmove(page.EntryAddress(pos), page.EntryAddress(pos + 1), static_cast<size_t>((n - pos) * EntryLength()));
  page.SetNumEntries(n - 1);
  // The entry after the new last one is not used any more.
  if (!inner) page.SetEntryPointersAt(n - 1, 0, 0);
  if (pos == last && page.Upper() != nullptr) SetParentKeys(page);
  page.SetEntryNo(std::min(pos, page.LastEntry() < 0 ? 0 : page.LastEntry()));
  page.MarkModified();
}

// ---- Changing keys ---------------------------------------------------------------

template <typename Action>
void TIndexFile::ForEachTag(Action action) {
  // In a shared file one writer at a time changes the trees, and what it
  // changed is written before the lock goes.
  const bool shared = IsSharedAccess();
  if (shared) LockPage(kTreeLock, true);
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
  if (!keys_maintained_ || key_length_ == 0) return;
  const uint8_t* built = BuildKey(record);
  std::vector<uint8_t> key(built, built + key_length_);
  const TSearchMode mode = unique_mode_ != 0 ? TSearchMode::kFirst : TSearchMode::kInsert;
  const int result = FindKey(key.data(), record_no, mode, true);
  TIndexPage* leaf = Leaf();
  const bool exists = result == 0 && leaf->EntryNo() < leaf->NumEntries();
  if (exists && unique_mode_ == 2) {
    std::string text(reinterpret_cast<const char*>(key.data()), key.size());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    DbfError(kMsgKeyViolation, {CurrentTagName(), std::to_string(leaf->RecordNo()), text});
  }
  if (exists && unique_mode_ == 1) return;
  InsertEntry(*leaf, key.data(), record_no, 0);
  position_ = TPosition::kOnEntry;
}

void TIndexFile::DeleteCurrent(int64_t record_no, const uint8_t* record) {
  if (!keys_maintained_ || key_length_ == 0) return;
  const uint8_t* built = BuildKey(record);
  std::vector<uint8_t> key(built, built + key_length_);
  TIndexPage* leaf = Leaf();
  const bool on_record = position_ == TPosition::kOnEntry && leaf != nullptr && leaf->PageNo() != 0 &&
                         leaf->EntryNo() < leaf->NumEntries() && leaf->RecordNo() == record_no &&
                         !IsSharedAccess();
  if (!on_record) {
    if (FindKey(key.data(), record_no, TSearchMode::kRecord, false) != 0) return;
    leaf = Leaf();
    if (leaf->EntryNo() >= leaf->NumEntries() || leaf->RecordNo() != record_no) return;
  }
  DeleteEntry(*leaf);
  // The entry that followed takes the deleted one's place: the first entry
  // from the deleted key on.
  FindKey(key.data(), 0, TSearchMode::kFirst, false);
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
    std::vector<uint8_t> old_key(built, built + key_length_);
    const uint8_t* new_key = BuildKey(new_record);
    if (std::memcmp(old_key.data(), new_key, old_key.size()) == 0) return;
    DeleteCurrent(record_no, old_record);
    InsertCurrent(record_no, new_record);
  });
}

// ---- Searching and moving ----------------------------------------------------------

int TIndexFile::Find(int64_t record_no, const uint8_t* key) {
  const TSearchMode mode = record_no > 0 ? TSearchMode::kRecord : TSearchMode::kFirst;
  return FindKey(key, record_no, mode, false);
}

bool TIndexFile::CompareToCurrent(const uint8_t* key) {
  if (position_ != TPosition::kOnEntry) return false;
  TIndexPage* leaf = Leaf();
  return CompareKeys(key, leaf->KeyAddress()) == 0;
}

const uint8_t* TIndexFile::CurrentKey() {
  if (position_ != TPosition::kOnEntry) return nullptr;
  return Leaf()->KeyAddress();
}

void TIndexFile::First() {
  if (current_ < 0 || key_length_ == 0) {
    position_ = TPosition::kBof;
    return;
  }
  if (IsSharedAccess()) ReloadTag();
  DescendEdge(LoadRoot(), true);
  position_ = TPosition::kBof;
  ComputeWeights();
}

void TIndexFile::Last() {
  if (current_ < 0 || key_length_ == 0) {
    position_ = TPosition::kEof;
    return;
  }
  if (IsSharedAccess()) ReloadTag();
  DescendEdge(LoadRoot(), false);
  position_ = TPosition::kEof;
  ComputeWeights();
}

bool TIndexFile::ContinuesWalk(int direction) {
  if (direction != walk_direction_ || position_ != TPosition::kOnEntry) return false;
  const TIndexPage* leaf = Leaf();
  return leaf->PageNo() == walk_leaf_ && leaf->EntryNo() == walk_entry_;
}

void TIndexFile::BeginWalkStep(int direction, bool continuing) {
  const TIndexPage* leaf = Leaf();
  if (!continuing) {
    CheckTagKeys();
    walked_leaves_.clear();
    walk_steps_ = 0;
    walk_direction_ = direction;
    // From one end of the tag, with no range, the walk must meet every
    // record the tag holds a key of.
    walk_full_ = !range_set_ && position_ == (direction > 0 ? TPosition::kBof : TPosition::kEof);
    walk_records_.assign(walk_full_ ? static_cast<size_t>(table_.IndexedRecordCount() / 64 + 1) : 0, 0);
    walk_record_count_ = 0;
  }
  walked_leaves_.insert(leaf->PageNo());
  // Re-finding the position in a shared file (Resync) may move it anywhere;
  // in a tree whose keys are out of order it moves back again and again,
  // within one leaf as well as across leaves. One pass takes no more steps
  // than the file has room for keys.
  if (++walk_steps_ > KeyCapacity()) Damaged("a walk takes more steps than the file holds keys");
}

void TIndexFile::EndWalkStep(bool moved) {
  walk_leaf_ = Leaf()->PageNo();
  walk_entry_ = Leaf()->EntryNo();
  if (!walk_full_) return;
  if (moved) {
    NoteWalkedRecord(Leaf()->RecordNo());
  } else {
    FinishFullWalk();
  }
}

int64_t TIndexFile::NodeCount() { return std::max<int64_t>(PageCount() / std::max(PagesPerNode(), 1), 1); }

int64_t TIndexFile::KeyCapacity() { return NodeCount() * MaxKeys(); }

void TIndexFile::EnterLeaf(const TIndexPage& leaf) {
  if (!walked_leaves_.insert(leaf.PageNo()).second) {
    Damaged("page " + std::to_string(leaf.PageNo()) + " is reached twice in one walk");
  }
}

// One entry forward through the leaves; false at the end.
bool TIndexFile::StepForward() {
  TIndexPage* leaf = Leaf();
  leaf->SetEntryNo(leaf->EntryNo() + 1);
  while (leaf->EntryNo() > leaf->HighIndex()) {
    TIndexPage* above = leaf->Upper();
    while (above != nullptr && above->EntryNo() >= above->HighIndex()) above = above->Upper();
    if (above == nullptr) {
      leaf->SetEntryNo(leaf->HighIndex() + 1);
      return false;
    }
    above->SetEntryNo(above->EntryNo() + 1);
    int depth = 0;
    for (TIndexPage* p = above->Upper(); p != nullptr; p = p->Upper()) ++depth;
    leaf = DescendEdge(Descend(above, depth), true);
    EnterLeaf(*leaf);
  }
  return true;
}

bool TIndexFile::StepBackward() {
  TIndexPage* leaf = Leaf();
  leaf->SetEntryNo(leaf->EntryNo() - 1);
  while (leaf->EntryNo() < leaf->LowIndex() || leaf->EntryNo() < 0) {
    TIndexPage* above = leaf->Upper();
    while (above != nullptr && above->EntryNo() <= above->LowIndex()) above = above->Upper();
    if (above == nullptr) {
      leaf->SetEntryNo(leaf->LowIndex());
      return false;
    }
    above->SetEntryNo(above->EntryNo() - 1);
    int depth = 0;
    for (TIndexPage* p = above->Upper(); p != nullptr; p = p->Upper()) ++depth;
    leaf = DescendEdge(Descend(above, depth), false);
    EnterLeaf(*leaf);
  }
  return true;
}

// A tag whose keys cannot be what its expression makes: a key length of 0
// walks nothing, and one the expression does not give compares keys over
// bytes that are not theirs.
void TIndexFile::CheckTagKeys() {
  if (key_length_ <= 0) Damaged("its key length is 0");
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
    default: return;
  }
  if (!type_agrees) {
    Damaged("its key type '" + std::string(1, key_type_) + "' disagrees with its expression");
  }
  if (expected != key_length_) {
    Damaged("its key length " + std::to_string(key_length_) + " disagrees with its expression, whose keys are " +
            std::to_string(expected) + " bytes");
  }
}

// The record a step of a full walk landed on: one met twice would be read
// twice in the tag's order.
void TIndexFile::NoteWalkedRecord(int64_t record_no) {
  const auto word = static_cast<size_t>(record_no / 64);
  const uint64_t bit = uint64_t{1} << (record_no % 64);
  if (word >= walk_records_.size()) walk_records_.resize(word + 1, 0);
  if ((walk_records_[word] & bit) != 0) {
    Damaged("record " + std::to_string(record_no) + " is reached twice in one walk");
  }
  walk_records_[word] |= bit;
  ++walk_record_count_;
}

// The end of a full walk: a live record the walk did not meet has no key
// where the tree leads (a key count lowered in an inner page or a leaf, a
// pointer or record number changed), and the walk left it out. A unique
// tag keeps only the first record of each key; deleted records may have no
// key, as deleting removes them.
void TIndexFile::FinishFullWalk() {
  walk_full_ = false;
  if (unique_mode_ == 1) return;
  const int64_t count = table_.IndexedRecordCount();
  record_buffer_.assign(static_cast<size_t>(std::max(table_.FieldSource().RecordSize(), 1)), 0);
  for (int64_t record_no = 1; record_no <= count; ++record_no) {
    const auto word = static_cast<size_t>(record_no / 64);
    if (word < walk_records_.size() && (walk_records_[word] & (uint64_t{1} << (record_no % 64))) != 0) continue;
    if (!table_.ReadIndexedRecord(record_no, record_buffer_.data()) || record_buffer_[0] == kDeletedFlag) continue;
    Damaged("a walk through it reaches " + std::to_string(walk_record_count_) + " of the table's " +
            std::to_string(count) + " records (record " + std::to_string(record_no) + " has no key in it)");
  }
}

// The entry a step landed on, against the one it left (walk_key_, when
// has_last): a key that goes back, or a record the table does not hold,
// means the tree is damaged; walked on, it gave a wrong set of records.
void TIndexFile::CheckStep(int direction, bool has_last) {
  TIndexPage* leaf = Leaf();
  const int64_t record_no = leaf->RecordNo();
  const std::string place = "entry " + std::to_string(leaf->EntryNo()) + " of page " + std::to_string(leaf->PageNo());
  if (record_no < 1 || record_no > table_.IndexedRecordCount()) {
    Damaged(place + " names record " + std::to_string(record_no) + ", the table holds " +
            std::to_string(table_.IndexedRecordCount()));
  }
  if (has_last && CompareKeys(walk_key_.data(), leaf->KeyAddress()) * direction > 0) {
    Damaged("the key of " + place + " is out of order");
  }
  walk_key_.assign(leaf->KeyAddress(), leaf->KeyAddress() + key_length_);
}

bool TIndexFile::Next() {
  if (current_ >= 0 && key_length_ == 0) CheckTagKeys();
  if (current_ < 0 || position_ == TPosition::kEof) {
    position_ = TPosition::kEof;
    return false;
  }
  const bool continuing = ContinuesWalk(+1);
  Resync();
  const int64_t old_record = position_ == TPosition::kOnEntry ? CurrentRecordNo() : -1;
  bool has_last = position_ == TPosition::kOnEntry;
  if (has_last) walk_key_.assign(Leaf()->KeyAddress(), Leaf()->KeyAddress() + key_length_);
  bool moved = true;
  if (position_ == TPosition::kBof) {
    TIndexPage* leaf = Leaf();
    leaf->SetEntryNo(leaf->LowIndex() - 1);
  }
  BeginWalkStep(+1, continuing);
  do {
    moved = StepForward();
    if (moved) CheckStep(+1, has_last);
    has_last = true;
  } while (moved && Leaf()->RecordNo() == old_record);
  EndWalkStep(moved);
  position_ = moved ? TPosition::kOnEntry : TPosition::kEof;
  ComputeWeights();
  return moved;
}

bool TIndexFile::Prev() {
  if (current_ >= 0 && key_length_ == 0) CheckTagKeys();
  if (current_ < 0 || position_ == TPosition::kBof) {
    position_ = TPosition::kBof;
    return false;
  }
  const bool continuing = ContinuesWalk(-1);
  Resync();
  const int64_t old_record = position_ == TPosition::kOnEntry ? CurrentRecordNo() : -1;
  bool has_last = position_ == TPosition::kOnEntry;
  if (has_last) walk_key_.assign(Leaf()->KeyAddress(), Leaf()->KeyAddress() + key_length_);
  bool moved = true;
  if (position_ == TPosition::kEof) {
    TIndexPage* leaf = Leaf();
    leaf->SetEntryNo(leaf->HighIndex() + 1);
  }
  BeginWalkStep(-1, continuing);
  do {
    moved = StepBackward();
    if (moved) CheckStep(-1, has_last);
    has_last = true;
  } while (moved && Leaf()->RecordNo() == old_record);
  EndWalkStep(moved);
  position_ = moved ? TPosition::kOnEntry : TPosition::kBof;
  ComputeWeights();
  return moved;
}

void TIndexFile::Resync() {
  if (!IsSharedAccess()) return;
  if (position_ == TPosition::kBof) {
    First();
    return;
  }
  if (position_ == TPosition::kEof) {
    Last();
    return;
  }
  TIndexPage* leaf = Leaf();
  const int64_t record_no = leaf->RecordNo();
  const int64_t page_no = leaf->PageNo();
  const int entry = leaf->EntryNo();
  std::vector<uint8_t> key(leaf->KeyAddress(), leaf->KeyAddress() + key_length_);
  walk_path_.clear();
  for (const TIndexPage* above = leaf->Upper(); above != nullptr; above = above->Upper()) {
    walk_path_.emplace_back(above->PageNo(), above->EntryNo());
  }
  if (FindKey(key.data(), record_no, TSearchMode::kRecord, false) == 0) {
    // Found on the same leaf, the entry has one way down from the root in a
    // sound tree. Another way means inner pages name the leaf twice, and the
    // walk would go on from the other one, leaving records out.
    TIndexPage* found = Leaf();
    if (found->PageNo() != page_no) return;
    size_t level = 0;
    for (const TIndexPage* above = found->Upper(); above != nullptr; above = above->Upper(), ++level) {
      if (level >= walk_path_.size() || walk_path_[level] != std::make_pair(above->PageNo(), above->EntryNo())) {
        Damaged("page " + std::to_string(page_no) + " is reached from two entries of the tree");
      }
    }
    return;
  }
  // Another program may have moved or removed the entry. When it still
  // stands where it was, the search by its own key missed it: the keys on
  // the way are out of order, and the walk would go on from wherever the
  // search ended, skipping or repeating records.
  if (EntryStillAt(page_no, entry, record_no, key.data())) {
    Damaged("the key of entry " + std::to_string(entry) + " of page " + std::to_string(page_no) +
            " is not found where the keys order it");
  }
  GotoRecordNo(record_no);
}

// Whether page page_no, read afresh, holds record_no with key at entry. The
// record number and the key lie at 8 and 12 + i * entry length in leaves of
// both kinds.
bool TIndexFile::EntryStillAt(int64_t page_no, int entry, int64_t record_no, const uint8_t* key) {
  std::vector<uint8_t> page(static_cast<size_t>(page_bytes_) + kPageSlack, 0);
  pages_.ReadPageBytes(page_no, page.data());
  const int64_t at = 8 + static_cast<int64_t>(entry) * EntryLength();
  if (entry < 0 || entry >= static_cast<int64_t>(ReadU32Le(page.data())) || at + 4 + key_length_ > page_bytes_) {
    return false;
  }
  return ReadU32Le(page.data() + at) == record_no &&
         std::memcmp(page.data() + at + 4, key, static_cast<size_t>(key_length_)) == 0;
}

int64_t TIndexFile::CurrentRecordNo() {
  if (position_ != TPosition::kOnEntry) return 0;
  TIndexPage* leaf = Leaf();
  if (leaf == nullptr || leaf->EntryNo() < leaf->LowIndex() || leaf->EntryNo() > leaf->HighIndex()) return 0;
  return leaf->RecordNo();
}

bool TIndexFile::GotoRecordNo(int64_t record_no) {
  if (record_no == 0) {
    First();
    return true;
  }
  if (record_no == kLastRecordNo) {
    Last();
    return true;
  }
  if (position_ == TPosition::kOnEntry && CurrentRecordNo() == record_no) return true;
  record_buffer_.assign(static_cast<size_t>(std::max(table_.FieldSource().RecordSize(), 1)), 0);
  if (!table_.ReadIndexedRecord(record_no, record_buffer_.data())) return false;
  const uint8_t* built = BuildKey(record_buffer_.data());
  std::vector<uint8_t> key(built, built + key_length_);
  return FindKey(key.data(), record_no, TSearchMode::kRecord, false) == 0;
}

// ---- Approximate positions and ranges ---------------------------------------------

void TIndexFile::ComputeWeights() {
  TIndexPage* leaf = Leaf();
  if (leaf == nullptr) return;
  int64_t weight = 1;
  for (TIndexPage* page = leaf; page != nullptr; page = page->Upper()) {
    page->SetWeight(weight);
    weight = std::min<int64_t>(weight * MaxKeys(), int64_t{1} << 40);
  }
}

int64_t TIndexFile::ApproximateRecNo() {
  if (position_ == TPosition::kBof) return 0;
  if (position_ == TPosition::kEof) return kLastRecordNo;
  int64_t n = 1;
  for (TIndexPage* page = Root(); page != nullptr; page = page->Lower()) {
    n += static_cast<int64_t>(page->EntryNo()) * page->Weight();
    if (!page->IsInnerNode()) break;
  }
  return n;
}

int64_t TIndexFile::ApproximateRecordCount() {
  TIndexPage* root = Root();
  if (root == nullptr || root->PageNo() == 0) return 0;
  ComputeWeights();
  // Every page weighted as full overstates a deep, thin tree without bound
  // (a damaged one whose inner pages all name one child read as two
  // thousand million records): no more keys can be counted than the file's
  // nodes have room for.
  return std::min(root->Weight() * (root->HighIndex() + 1), KeyCapacity());
}

void TIndexFile::SetApproximateRecNo(int64_t n) {
  if (current_ < 0 || key_length_ == 0) return;
  TIndexPage* page = LoadRoot();
  ComputeWeights();
  int64_t rest = std::max<int64_t>(n - 1, 0);
  int depth = 0;
  while (true) {
    if (page->Weight() <= 0) AssertionFailure(7);
    const int64_t entry = rest / page->Weight();
    rest -= std::min<int64_t>(entry, page->HighIndex()) * page->Weight();
    page->SetEntryNo(static_cast<int>(std::clamp<int64_t>(entry, page->LowIndex(), std::max(page->HighIndex(), 0))));
    if (!page->IsInnerNode()) break;
    page = Descend(page, depth);
  }
  position_ = page->NumEntries() > 0 ? TPosition::kOnEntry : TPosition::kEof;
  ComputeWeights();
}

void TIndexFile::SetRangeLow() {
  range_set_ = true;
  for (TIndexPage* page = Root(); page != nullptr; page = page->Lower()) {
    page->SetLowBound(page->PageNo(), page->EntryNo());
    page->UpdateBounds();
    if (!page->IsInnerNode()) break;
  }
}

void TIndexFile::SetRangeHigh() {
  range_set_ = true;
  for (TIndexPage* page = Root(); page != nullptr; page = page->Lower()) {
    page->SetHighBound(page->PageNo(), page->EntryNo());
    page->UpdateBounds();
    if (!page->IsInnerNode()) break;
  }
}

void TIndexFile::ClearRange() {
  range_set_ = false;
  for (TIndexPage* page = Root(); page != nullptr; page = page->Lower()) {
    page->ClearBounds();
    page->UpdateBounds();
  }
}
