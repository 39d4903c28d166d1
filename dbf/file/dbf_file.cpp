// The table file: reading and checking the header, converting field values,
// stamping the header and the record operations (layout in dbf_file.h).
#include "dbf/file/dbf_file.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

#include "dbf/base/dbf_error.h"
#include "dbf/base/dbf_globals.h"
#include "dbf/base/dbf_lang.h"
#include "dbf/base/dbf_text_codec.h"
#include "dbf/memo/dbt_file.h"
#include "platform/io/file_access.h"
#include "platform/io/scope_guard.h"
#include "platform/text/format_settings.h"
#include "platform/text/text_format.h"

namespace {

constexpr int kBaseSize = 32;
constexpr int kBaseSize7 = 68;
constexpr int kDescriptorSize = 32;
constexpr int kDescriptorSize7 = 48;
// Where the parts of a field descriptor lie, in 32- and 48-byte descriptors.
struct TDescriptorLayout {
  int name_size;  // zero-terminated name
  int type;       // type letter
  int size;       // width in the record
  int decimals;   // decimal count
};
constexpr TDescriptorLayout kDescriptor = {11, 11, 16, 17};
constexpr TDescriptorLayout kDescriptor7 = {32, 32, 33, 34};
constexpr uint8_t kTerminator = 0x0D;
constexpr int kRecordCountOffset = 4;
constexpr int kHeaderSizeOffset = 8;
constexpr int kRecordSizeOffset = 10;
constexpr int kIndexFlagOffset = 28;
constexpr int kLanguageIdOffset = 29;
constexpr int kLanguageNameOffset = 32;
constexpr int kLanguageNameSize = 32;
constexpr int kAutoIncOffset7 = 40;      // next value in a dBase 7 descriptor
constexpr int kPropertyHeadSize = 16;
constexpr int kPropertyDescriptorSize = 15;
constexpr uint8_t kMemoFlag = 0x80;
constexpr int kMemoPointerWidth = 10;
constexpr int64_t kReadChunkBytes = 256 * 1024;
constexpr char kLockFieldName[] = "_DBASELOCK";
constexpr int kLockFieldFixedPart = 8;   // counter, time and date before the name
constexpr int kBacklinkSize = 263;       // Visual FoxPro: the database container's path after the terminator
constexpr int64_t kMaxHeaderSlip = 2;    // header bytes a damaged size may claim of the first record

// A deletion-flag byte for a message: the character when visible, else its
// value in hexadecimal; "none" past the end of the file.
std::string FlagText(int byte) {
  if (byte < 0) return "none";
  if (byte > 0x20 && byte < 0x7F) return std::string("\"") + static_cast<char>(byte) + "\"";
  constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[byte >> 4] + kHex[byte & 0x0F];
}

bool CreatesFile(TFileAccessMode mode) {
  return mode == TFileAccessMode::amCreateExclusive || mode == TFileAccessMode::amCreateShared;
}

// A field-type byte for a message: the letter when it is a visible ASCII
// character, else its value in hexadecimal, so a 0x00 no longer cuts the
// message short and a 0x0A no longer splits it over two lines.
std::string FieldTypeText(char letter) {
  const auto byte = static_cast<unsigned char>(letter);
  if (byte > 0x20 && byte < 0x7F) return std::string(1, letter);
  constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[byte >> 4] + kHex[byte & 0x0F];
}

// Milliseconds from 0001-01-01 to 10000-01-01: 3,652,059 days.
constexpr double kTimeStampMSecsLimit = 3652059.0 * 86400000.0;

TTextFieldShape ShapeOf(const TDbfFieldDef& def) { return {def.FieldName(), def.Width(), def.Precision()}; }

bool IsBinaryNative(char native) { return native == 'I' || native == '+' || native == '@' || native == 'O'; }

bool IsTextType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString;
}

// The companion file of a table (memo, index) with `extension`, found as a
// file system that ignores case would; the exact name when none exists.
std::string CompanionFile(const std::string& table_name, const std::string& extension) {
  const std::string candidate = ChangeFileExt(table_name, extension);
  if (FileExists(candidate)) return candidate;
  const std::string found = FindFileCaseInsensitive(ExtractFilePath(candidate), ExtractFileName(candidate));
  return found.empty() ? candidate : found;
}

}  // namespace

TDbfFile::TDbfFile(std::string file_name) : TPagedFile(std::move(file_name)) {}

TDbfFile::~TDbfFile() {
  try {
    Close();
  } catch (...) {
    // The owner closes explicitly to hear of a failed header write.
  }
}

int TDbfFile::BaseSize() const { return version_ == TDbfFormatVersion::fvDBase7 ? kBaseSize7 : kBaseSize; }

int TDbfFile::DescriptorSize() const {
  return version_ == TDbfFormatVersion::fvDBase7 ? kDescriptorSize7 : kDescriptorSize;
}

void TDbfFile::Open() {
  if (IsOpen()) return;
  silent_end_ = false;
  changed_ = false;
  const bool creating = CreatesFile(Mode());
  found_header_size_ = -1;
  found_record_size_ = -1;
  OpenFile();
  if (creating) return;
  try {
    uint8_t base[kBaseSize] = {};
    if (ReadAt(0, base, kBaseSize) < kBaseSize) HeaderDamaged(kMsgInvalidDbfFile);
    const int header_size = ReadU16Le(base + kHeaderSizeOffset);
    const int record_size = ReadU16Le(base + kRecordSizeOffset);
    found_header_size_ = header_size;
    found_record_size_ = record_size;
    ReadVersion(base);
    if (header_size == 0 || record_size == 0) {
      silent_end_ = true;
      Close();
      return;
    }
    if (header_size < BaseSize()) {
      HeaderDamaged(kMsgInvalidHeaderSize, {std::to_string(header_size), std::to_string(BaseSize())});
    }
    SetPageSize(record_size);
    SetHeaderSize(header_size);
    ReadDescriptors();
    CheckRecordsStart(ReadU32Le(Header() + kRecordCountOffset));
    OpenMemoFile();
    if (!CheckProductionIndex()) {
      silent_end_ = true;
      Close();
      return;
    }
    // The count is corrected only once the whole structure proved sound, so
    // a refused file is never written to.
    const int64_t count = PageCount();
    if (count > INT32_MAX) HeaderDamaged(kMsgRecordCountTooLarge);
    const uint32_t declared = ReadU32Le(Header() + kRecordCountOffset);
    if (!IsWritable()) CheckDeclaredLength(declared, header_size, record_size);
    if (count != declared) StampHeader();
  } catch (...) {
    Close();
    throw;
  }
}

// A read-only open cannot correct the header, and reading what is there
// would pass a cut-short export (a lost last record, a copy stopped early)
// for a complete one: a file shorter than its header declares is refused.
// A longer one is read whole, as the count follows the file's length.
void TDbfFile::CheckDeclaredLength(uint32_t declared, int header_size, int record_size) {
  const uint64_t needed =
      static_cast<uint64_t>(header_size) + static_cast<uint64_t>(declared) * static_cast<uint64_t>(record_size);
  const int64_t length = CachedFileLength();
  if (length >= 0 && needed <= static_cast<uint64_t>(length)) return;
  DbfError(kMsgFileShorterThanHeader, {FileName(), std::to_string(declared), std::to_string(record_size),
                                        std::to_string(needed), std::to_string(length)});
}

void TDbfFile::ReadVersion(const uint8_t* base) {
  const uint8_t version = base[0];
  if ((version & 0x07) == 3) {
    version_ = base[kLanguageIdOffset] == 0 ? TDbfFormatVersion::fvDBase3 : TDbfFormatVersion::fvDBase4;
  } else if ((version & 0x07) == 4) {
    version_ = TDbfFormatVersion::fvDBase7;
  } else if (version == 0x30) {
    version_ = TDbfFormatVersion::fvVisualFoxPro;
  } else if (version == 0xF5) {
    version_ = TDbfFormatVersion::fvFoxPro;
  } else {
    HeaderDamaged(kMsgInvalidDbfFile);
  }
  field_defs_.SetVersion(version_);
}

void TDbfFile::ReadDescriptors() {
  field_defs_.Clear();
  has_auto_inc_ = false;
  lock_field_ = -1;
  const int base = BaseSize();
  const int descriptor_size = DescriptorSize();
  const int possible = (HeaderSize() - base) / descriptor_size;
  int offset = 1;
  int position = base;
  for (int i = 0; i < possible && Header()[position] != kTerminator; ++i) {
    if (Header()[position] == 0 && EndsWithNul(position, offset)) break;
    if (position + descriptor_size > CachedFileLength()) HeaderDamaged(kMsgHeaderPastEnd);
    offset += ReadDescriptor(position, offset);
    position += descriptor_size;
  }
  // A 16-bit header size holds at most 2046 descriptors, so only the lower
  // end of the count can be wrong here.
  const int count = field_defs_.Count();
  if (count < 1) {
    // A header that ends right after its base part is sound; it only
    // describes nothing to read.
    throw EDbfError(TDbfErrorKind::kNoFields, {FileName()}, FormatMessage(kMsgInvalidFieldCount, {std::to_string(count)}));
  }
  if (position < HeaderSize() && position + 1 > CachedFileLength()) HeaderDamaged(kMsgHeaderPastEnd);
  // The descriptors end with their terminator inside the header, or with
  // the header itself. Anything else after the last whole descriptor the
  // header has room for means the header size is short of the descriptors
  // (a 16-bit size that wrapped, a size cut by a writer): the first records
  // would be read from inside the descriptors, every one shifted.
  if (position < HeaderSize() && Header()[position] != kTerminator &&
      !(Header()[position] == 0 && EndsWithNul(position, offset))) {
    HeaderDamaged(kMsgHeaderCutsDescriptors, {FileName(), std::to_string(HeaderSize()), std::to_string(count)});
  }
  // A record is the deletion flag and the fields, nothing more or less: a
  // record size that disagrees with the descriptors reads every record but
  // the first shifted.
  if (offset != RecordSize()) {
    HeaderDamaged(kMsgRecordSizeDisagrees, {FileName(), std::to_string(RecordSize()), std::to_string(offset)});
  }
  descriptors_end_ = position;
  if (version_ == TDbfFormatVersion::fvDBase7) ReadProperties(position + 1);
  BuildLayouts();
}

// Some writers end the descriptors with a NUL in place of 0x0D. Such a
// byte is taken as the terminator only where nothing else can be meant:
// the header ends right after it (after Visual FoxPro's backlink area on
// those tables) and the record size is what the fields before it need.
bool TDbfFile::EndsWithNul(int position, int record_size) const {
  if (record_size != RecordSize()) return false;
  const int after = position + 1 + (version_ == TDbfFormatVersion::fvVisualFoxPro ? kBacklinkSize : 0);
  return after == HeaderSize();
}

// The header size says where the records start; a size one or two bytes
// off reads every record shifted, each field taking its neighbour's first
// or last byte, and passes every other check. Two things show it: the byte
// at the header size is the first record's deletion flag, never the
// descriptors' terminator or header padding; and records that fit the file
// exactly (with its end mark) only when started a byte or two earlier, each
// with a deletion flag there, mean the header claims bytes of the first
// record. REQUIRES: the descriptors read and the record size checked.
void TDbfFile::CheckRecordsStart(uint32_t declared) {
  const int64_t header_size = HeaderSize();
  const int64_t record_size = RecordSize();
  const int64_t length = CachedFileLength();
  const auto byte_at = [this, length](int64_t offset) -> int {
    uint8_t byte = 0;
    if (offset < 0 || offset >= length || ReadAt(offset, &byte, 1) != 1) return -1;
    return byte;
  };
  const auto is_flag = [](int byte) { return byte == kLiveFlag || byte == kDeletedFlag; };
  const int64_t records = static_cast<int64_t>(declared) * record_size;
  for (int64_t early = 1; declared > 0 && early <= kMaxHeaderSlip && early < header_size - descriptors_end_;
       ++early) {
    const int64_t start = header_size - early;
    const bool fits = length == start + records || (length == start + records + 1 && byte_at(length - 1) == kEndOfFile);
    if (!fits) continue;
    if (!is_flag(byte_at(start)) || !is_flag(byte_at(start + records - record_size))) continue;
    HeaderDamaged(kMsgRecordsStartEarlier,
             {FileName(), std::to_string(header_size), std::to_string(declared), std::to_string(start)});
  }
  const int first = byte_at(header_size);
  if (first == kTerminator || (length - header_size >= record_size && !is_flag(first))) {
    HeaderDamaged(kMsgRecordsStartElsewhere, {FileName(), std::to_string(header_size), FlagText(first)});
  }
}

// Reads the descriptor at header offset `position` into a new definition
// placed at record offset `offset`; returns the field's width.
int TDbfFile::ReadDescriptor(int position, int offset) {
  const TDescriptorLayout& layout = version_ == TDbfFormatVersion::fvDBase7 ? kDescriptor7 : kDescriptor;
  const uint8_t* raw = Header() + position;
  const char* name_bytes = reinterpret_cast<const char*>(raw);
  const std::string name(name_bytes, strnlen(name_bytes, static_cast<size_t>(layout.name_size)));
  const char letter = static_cast<char>(raw[layout.type]);
  const int width = raw[layout.size];
  TDbfFieldDef& def = field_defs_.Add();
  def.SetFieldName(UpperName(name));
  if (IsFoxProVersion(version_) && std::string_view("CNFLDcnfld").find(letter) == std::string_view::npos) {
    DbfError(kMsgUnsupportedFoxField, {FieldTypeText(letter), def.FieldName()});
  }
  def.SetNativeFieldType(letter);
  def.SetSize(width);
  def.SetPrecision(raw[layout.decimals]);
  def.SetWidth(width);
  def.SetOffset(offset);
  if (name.empty() || def.NativeFieldType() == 0) HeaderDamaged(kMsgInvalidDbfFile);
  CheckField(def);
  NoteSpecialField(def, position);
  if (def.NativeFieldType() == '+' && version_ == TDbfFormatVersion::fvDBase7) {
    def.SetNextAutoInc(ReadU32Le(raw + kAutoIncOffset7));
  }
  return width;
}

// The lock field and autoincrement fields, with the header offset of the
// descriptor that keeps a dBase 7 autoincrement field's next value.
void TDbfFile::NoteSpecialField(TDbfFieldDef& def, int descriptor_position) {
  if (def.FieldName() == kLockFieldName) {
    def.SetIsLockField(true);
    lock_field_ = def.Index();
  }
  if (def.NativeFieldType() != '+') return;
  has_auto_inc_ = true;
  if (version_ == TDbfFormatVersion::fvDBase7) def.SetAutoIncPosition(descriptor_position + kAutoIncOffset7);
}

void TDbfFile::CheckField(const TDbfFieldDef& def) const {
  int expected = -1;
  switch (def.NativeFieldType()) {
    case 'I':
    case '+': expected = 4; break;
    case '@':
    case 'O': expected = 8; break;
    case 'M':
    case 'B':
    case 'G': expected = kMemoPointerWidth; break;
    default:
      // A field of width 0 holds nothing, whatever its type: a number read
      // as empty gave every record a 0 without a word, a character field
      // failed later with a data-set size mismatch that named no cause.
      expected = def.Width() > 0 ? def.Width() : -1;
      break;
  }
  if (def.Width() != expected) {
    const std::string file = FileName();
    const std::string type = FieldTypeText(def.NativeFieldType());
    const std::string width = std::to_string(def.Width());
    throw EDbfError(TDbfErrorKind::kFieldSize, {file, def.FieldName(), type, width},
                    FormatMessage(kMsgInvalidDbfFieldSize, {file, def.FieldName(), type, width}));
  }
}

// A header the reader cannot take: the message says what disagrees, the
// arguments carry the file and the sizes the header gave with the file's
// length, so that whoever tells a person can say what was found.
void TDbfFile::HeaderDamaged(std::string_view pattern, std::initializer_list<std::string_view> args) const {
  const auto size_text = [](int size) { return size < 0 ? std::string() : std::to_string(size); };
  const int64_t length = CachedFileLength();
  throw EDbfError(TDbfErrorKind::kDamaged,
                  {FileName(), size_text(found_header_size_), size_text(found_record_size_),
                   length < 0 ? std::string() : std::to_string(length)},
                  FormatMessage(pattern, args));
}

// A property structure starts at `position` (right after the terminator)
// when at least 17 header bytes remain there:
//   head, 16 bytes: u16 at 0 descriptor count, u16 at 2 offset of the first
//   descriptor (from position);
//   descriptors, 15 bytes each: u16 at 2 field number (1-based; 0 or beyond
//   the fields: ignored), byte 4 kind (1 required, 2 minimum, 3 maximum,
//   4 default), u16 at 11 data offset (from position), u16 at 13 length.
void TDbfFile::ReadProperties(int position) {
  if (position + kPropertyHeadSize >= HeaderSize()) return;
  const uint8_t* header = Header();
  const int count = ReadU16Le(header + position);
  const int first = position + ReadU16Le(header + position + 2);
  if (first + count * kPropertyDescriptorSize > HeaderSize()) HeaderDamaged(kMsgInvalidFieldProperties);
  for (int i = 0; i < count; ++i) {
    const uint8_t* property = header + first + i * kPropertyDescriptorSize;
    const int field_no = ReadU16Le(property + 2);
    const int kind = property[4];
    const int data = position + ReadU16Le(property + 11);
    const int length = ReadU16Le(property + 13);
    if (field_no == 0 || field_no > field_defs_.Count()) continue;
    TDbfFieldDef& def = field_defs_[field_no - 1];
    if (kind == 1) {
      def.SetRequired(true);
      continue;
    }
    if (kind < 2 || kind > 4) continue;
    if (data + length > HeaderSize()) HeaderDamaged(kMsgInvalidFieldProperties);
    if (kind == 2) def.SetMin(header + data, length);
    if (kind == 3) def.SetMax(header + data, length);
    if (kind == 4) def.SetDefault(header + data, length);
  }
}

void TDbfFile::OpenMemoFile() {
  bool has_memo = false;
  for (int i = 0; i < field_defs_.Count(); ++i) has_memo = has_memo || field_defs_[i].IsBlob();
  // The memo flag belongs to the dBase version bytes only: on 0x30 and 0xF5
  // it would make another version byte.
  if (!IsFoxProVersion(version_)) {
    Header()[0] = has_memo ? (Header()[0] | kMemoFlag) : (Header()[0] & ~kMemoFlag);
  }
  if (!has_memo) return;
  memo_file_ = std::make_unique<TDbtFile>(CompanionFile(FileName(), ".dbt"), version_);
  memo_file_->SetMode(Mode());
  memo_file_->Open();
}

// False when the open must end silently.
bool TDbfFile::CheckProductionIndex() {
  if (IsFoxProVersion(version_) || Header()[kIndexFlagOffset] == 0) return true;
  const std::string index_name = CompanionFile(FileName(), ".mdx");
  if (FileExists(index_name)) {
    OpenProductionIndex(index_name);
    return true;
  }
  bool delete_link = true;
  if (on_index_missing_) on_index_missing_(delete_link);
  if (!delete_link) return false;
  Header()[kIndexFlagOffset] = 0;
  return true;
}

void TDbfFile::Close() {
  DropReadCache();
  edit_copy_.clear();
  try {
    CloseIndexes();
  } catch (...) {
    std::unique_ptr<TDbtFile> memo = std::move(memo_file_);
    try {
      if (memo) memo->Close();
    } catch (...) {
    }
    CloseFile();
    throw;
  }
  std::unique_ptr<TDbtFile> memo = std::move(memo_file_);
  try {
    if (memo) memo->Close();
  } catch (...) {
    CloseFile();
    throw;
  }
  CloseFile();
}

uint8_t TDbfFile::LanguageId() const { return HeaderSize() > kLanguageIdOffset ? Header()[kLanguageIdOffset] : 0; }

std::string TDbfFile::LanguageName() const {
  if (version_ != TDbfFormatVersion::fvDBase7 || HeaderSize() < kLanguageNameOffset + kLanguageNameSize) return "";
  const char* name = reinterpret_cast<const char*>(Header() + kLanguageNameOffset);
  return std::string(name, strnlen(name, kLanguageNameSize));
}

int TDbfFile::TableCodePage() const {
  if (version_ == TDbfFormatVersion::fvDBase7) return CodePageOfDriverName(LanguageName());
  return DriverCodePage(LanguageId());
}

bool TDbfFile::HasProductionIndex() const {
  return !IsFoxProVersion(version_) && HeaderSize() > kIndexFlagOffset && Header()[kIndexFlagOffset] != 0;
}

// ---- Records ---------------------------------------------------------------

// The cache missed: the chunk holding record n is read first.
bool TDbfFile::ReadRecordThroughCache(int64_t record_no, uint8_t* buffer) {
  const int record_size = RecordSize();
  if (record_no < 1 || record_size <= 0) return false;
  if (record_no < cache_first_ || record_no >= cache_first_ + cache_count_) {
    // Chunks are aligned on record numbers, so walking backwards reuses them
    // as well as walking forwards.
    const int64_t per_chunk = std::max<int64_t>(kReadChunkBytes / record_size, 1);
    const int64_t first = (record_no - 1) / per_chunk * per_chunk + 1;
    cache_.resize(static_cast<size_t>(per_chunk * record_size));
    cache_count_ = 0;
    const int64_t got = ReadAt(PageOffset(first), cache_.data(), per_chunk * record_size);
    cache_first_ = first;
    cache_count_ = got / record_size;
    if (record_no >= cache_first_ + cache_count_) return false;
  }
  std::memcpy(buffer, cache_.data() + (record_no - cache_first_) * record_size, static_cast<size_t>(record_size));
  return true;
}

void TDbfFile::WriteRecord(int64_t record_no, const uint8_t* buffer) {
  const int record_size = RecordSize();
  changed_ = true;
  WriteAt(PageOffset(record_no), buffer, record_size);
  if (record_no >= cache_first_ && record_no < cache_first_ + cache_count_) {
    std::memcpy(cache_.data() + (record_no - cache_first_) * record_size, buffer, static_cast<size_t>(record_size));
  }
}

// ---- Field values ----------------------------------------------------------

void TDbfFile::BuildLayouts() {
  layouts_.clear();
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const TDbfFieldDef& def = field_defs_[i];
    TStoredForm form = TStoredForm::kText;
    switch (def.NativeFieldType()) {
      case 'I':
      case '+': form = TStoredForm::kInteger; break;
      case 'O': form = TStoredForm::kSortableDouble; break;
      case '@': form = TStoredForm::kTimeStamp; break;
      case 'M':
      case 'B':
      case 'G': form = TStoredForm::kMemo; break;
      default: break;
    }
    const uint8_t number_word = form == TStoredForm::kText ? NumberWordFor(def.Offset(), def.Width()) : 0;
    const bool in_word8 = number_word == 8 && def.Width() > 0;
    layouts_.push_back({def.Offset(), def.Width(), form, number_word, in_word8,
                        in_word8 ? def.Offset() + def.Width() - 8 : 0,
                        in_word8 ? BytesBeforeField<uint64_t>(def.Width()) : 0});
  }
}

int TDbfFile::GetText(int index, char* dest, size_t dest_size, const uint8_t* record,
                      const uint8_t* table) const {
  const TFieldLayout& layout = layouts_[static_cast<size_t>(index)];
  const TText text = TrimmedText(record + layout.offset, layout.width, true);
  if (text.length == 0) return -1;
  const size_t count = std::min(text.length, dest_size - 1);
  TranslateBytes(dest, reinterpret_cast<const uint8_t*>(text.data), count, table);
  dest[count] = '\0';
  return static_cast<int>(count);
}

TText TDbfFile::StoredText(int index, const uint8_t* record) const {
  if (index < 0 || static_cast<size_t>(index) >= layouts_.size()) return {"", 0};
  const TFieldLayout& layout = layouts_[static_cast<size_t>(index)];
  if (layout.form != TStoredForm::kText) return {"", 0};
  return TrimmedText(record + layout.offset, layout.width, false);
}

bool TDbfFile::GetFieldData(int index, TFieldType type, void* dest, size_t dest_size,
                            const uint8_t* record, bool* not_a_number) const {
  if (record == nullptr || index < 0 || static_cast<size_t>(index) >= layouts_.size()) return false;
  const TFieldLayout& layout = layouts_[static_cast<size_t>(index)];
  const uint8_t* field = record + layout.offset;
  switch (layout.form) {
    case TStoredForm::kText: {
      bool no_number = false;
      bool present = false;
      if (type == TFieldType::ftFloat || type == TFieldType::ftCurrency) {
        double value = 0;
        const TNumberStatus status = ReadTextNumber(field, layout.width, layout.number_word, value);
        no_number = status == TNumberStatus::kNotANumber;
        present = status != TNumberStatus::kNull && PutDouble(dest, dest_size, type, value);
      } else {
        present = GetTextValue(TrimmedText(field, layout.width, IsTextType(type)), type, dest, dest_size, no_number);
      }
      if (not_a_number != nullptr) *not_a_number = no_number;
      return present;
    }
    case TStoredForm::kMemo:
      return MemoBlock(index, record) != 0;
    case TStoredForm::kInteger: {
      const uint32_t stored = ReadU32Be(field);
      if (stored == 0) return false;
      return PutInteger(dest, dest_size, type, static_cast<int32_t>(stored ^ 0x80000000u));
    }
    case TStoredForm::kSortableDouble: {
      const uint64_t stored = ReadU64Be(field);
      if (stored == 0) return false;
      const double value = SortableToDouble(stored);
      if (!std::isfinite(value) && not_a_number != nullptr) *not_a_number = true;
      return PutDouble(dest, dest_size, type, value);
    }
    case TStoredForm::kTimeStamp: break;
  }
  const uint64_t stored = ReadU64Be(field);
  if (stored == 0) return false;
  const double value = std::bit_cast<double>(stored);
  const double msecs = date_time_handling_ == TDateTimeHandling::dtBDETimeStamp
                           ? Milliseconds(DateTimeFromMilliseconds(value))
                           : Milliseconds(value);
  // A damaged time stamp (NaN, an infinity, a date outside the years
  // 1-9999) reads as null: converted, it overflowed the day count or wrapped
  // into a wrong date. The comparison is false for NaN too. The caller who
  // asks hears that it holds no date.
  if (!(msecs >= 0 && msecs < kTimeStampMSecsLimit)) {
    if (not_a_number != nullptr) *not_a_number = true;
    return false;
  }
  if (type == TFieldType::ftDate) {
    PutValue(dest, dest_size, static_cast<int32_t>(std::floor(msecs / kMillisecondsPerDay)));
  } else {
    PutValue(dest, dest_size, msecs);
  }
  return true;
}

void TDbfFile::SetFieldData(int index, TFieldType type, const void* source, uint8_t* record) const {
  if (index < 0 || index >= field_defs_.Count()) return;
  const TDbfFieldDef& def = field_defs_[index];
  uint8_t* field = record + def.Offset();
  const char native = def.NativeFieldType();
  const int width = def.Width();
  if (!IsBinaryNative(native)) {
    if (source == nullptr) {
      std::memset(field, ' ', static_cast<size_t>(width));
    } else {
      SetTextValue(ShapeOf(def), type, source, field);
    }
    return;
  }
  if (source == nullptr) {
    std::memset(field, 0, static_cast<size_t>(width));
    return;
  }
  if (native == 'I' || native == '+') {
    const int64_t value = IntegerOf(type, source);
    if (value < INT32_MIN || value > INT32_MAX) ValueTooWide(std::to_string(value), ShapeOf(def));
    WriteU32Be(field, static_cast<uint32_t>(static_cast<int32_t>(value)) ^ 0x80000000u);
  } else if (native == 'O') {
    WriteU64Be(field, DoubleToSortable(DoubleOf(type, source)));
  } else {
    const double msecs = type == TFieldType::ftDate ? GetValue<int32_t>(source) * kMillisecondsPerDay : DoubleOf(type, source);
    const double stored = date_time_handling_ == TDateTimeHandling::dtBDETimeStamp
                              ? msecs
                              : DateTimeFromMilliseconds(msecs);
    WriteU64Be(field, std::bit_cast<uint64_t>(stored));
  }
}

void TDbfFile::InitRecord(uint8_t* record) const {
  std::memset(record, ' ', static_cast<size_t>(RecordSize()));
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const TDbfFieldDef& def = field_defs_[i];
    uint8_t* field = record + def.Offset();
    if (IsBinaryNative(def.NativeFieldType())) std::memset(field, 0, static_cast<size_t>(def.Width()));
    if (def.HasDefault()) std::memcpy(field, def.DefaultBuf(), static_cast<size_t>(std::min(def.Size(), def.Width())));
  }
}

int64_t TDbfFile::MemoBlock(int index, const uint8_t* record) const {
  const TDbfFieldDef& def = field_defs_[index];
  const TText text = TrimmedText(record + def.Offset(), def.Width(), false);
  int64_t block = 0;
  if (!TryStrToInt64(std::string_view(text.data, text.length), block) || block < 0) return 0;
  return block;
}

void TDbfFile::SetMemoBlock(int index, int64_t block, uint8_t* record) const {
  const TDbfFieldDef& def = field_defs_[index];
  uint8_t* field = record + def.Offset();
  if (block == 0) {
    std::memset(field, ' ', static_cast<size_t>(def.Width()));
    return;
  }
  PutIntegerText(block, ShapeOf(def), field);
}

// ---- Header writes -------------------------------------------------------

void TDbfFile::StampHeader() {
  if (HeaderSize() == 0 || !IsOpen() || !IsWritable()) return;
  // Inserts by other programs hold the header lock while they write their
  // record, so the end-of-file byte never lands on one of their records.
  LockPage(0, true);
  try {
    const int64_t count = PageCount();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Header()[1] = static_cast<uint8_t>(local.tm_year);
    Header()[2] = static_cast<uint8_t>(local.tm_mon + 1);
    Header()[3] = static_cast<uint8_t>(local.tm_mday);
    WriteU32Le(Header() + kRecordCountOffset, static_cast<uint32_t>(count));
    changed_ = true;
    WriteHeader();
    const uint8_t end_of_file = kEndOfFile;
    WriteAt(PageOffset(count + 1), &end_of_file, 1);
  } catch (...) {
    UnlockPage(0);
    throw;
  }
  UnlockPage(0);
}

void TDbfFile::CreateHeader(const TDbfFieldDefs& defs, int memo_block_size) {
  bool has_memo = false;
  const int record_size = CopyNewFields(defs, has_memo);
  const int header_size = BaseSize() + DescriptorSize() * field_defs_.Count() + 1;
  if (header_size > UINT16_MAX) DbfError(kMsgInvalidFieldCount, {std::to_string(field_defs_.Count())});
  SetPageSize(record_size);
  SetHeaderSize(header_size);
  WriteNewHeader(record_size);
  if (has_memo) Header()[0] |= version_ == TDbfFormatVersion::fvDBase3 ? 0x80 : 0x88;
  StampHeader();
  if (has_memo && !memo_file_) {
    memo_file_ = std::make_unique<TDbtFile>(ChangeFileExt(FileName(), ".dbt"), version_);
    memo_file_->SetMode(Mode());
    memo_file_->SetNewBlockSize(memo_block_size);
    memo_file_->Open();
  }
}

// The table's definitions from those of a table being created: names upper
// case and cut to the descriptor, offsets from 1. Returns the record size.
int TDbfFile::CopyNewFields(const TDbfFieldDefs& defs, bool& has_memo) {
  const bool dbase7 = version_ == TDbfFormatVersion::fvDBase7;
  const int name_size = dbase7 ? kDescriptor7.name_size : kDescriptor.name_size;
  field_defs_.Clear();
  field_defs_.SetVersion(version_);
  has_auto_inc_ = false;
  lock_field_ = -1;
  int offset = 1;
  for (int i = 0; i < defs.Count(); ++i) {
    TDbfFieldDef& def = field_defs_.Add();
    def.Assign(defs[i]);
    def.SetFieldName(UpperName(def.FieldName()).substr(0, static_cast<size_t>(name_size - 1)));
    def.SetWidth(def.Size());
    def.SetOffset(offset);
    offset += def.Size();
    const char native = def.NativeFieldType();
    if (!dbase7 && std::string_view("CDFLMN").find(native) == std::string_view::npos) {
      DbfError(kMsgInvalidFieldType, {FieldTypeText(native), def.FieldName()});
    }
    has_memo = has_memo || def.IsBlob();
    NoteSpecialField(def, BaseSize() + i * DescriptorSize());
  }
  if (field_defs_.Count() < 1 || field_defs_.Count() > kMaxFieldCount || offset > UINT16_MAX) {
    DbfError(kMsgInvalidFieldCount, {std::to_string(field_defs_.Count())});
  }
  return offset;
}

// Base part, descriptors and terminator of a new table's header, with the
// language driver of the system's ANSI code page and the default locale.
void TDbfFile::WriteNewHeader(int record_size) {
  const bool dbase7 = version_ == TDbfFormatVersion::fvDBase7;
  const TDescriptorLayout& layout = dbase7 ? kDescriptor7 : kDescriptor;
  uint8_t* header = Header();
  std::memset(header, 0, static_cast<size_t>(HeaderSize()));
  const TDbfGlobals& globals = DbfGlobals();
  if (dbase7) {
    header[0] = 0x04;
    const std::string driver = DriverName(globals.AnsiCodePage(), globals.DefaultLocale(), false);
    std::memcpy(header + kLanguageNameOffset, driver.data(), std::min<size_t>(driver.size(), kLanguageNameSize - 1));
  } else {
    header[0] = 0x03;
    if (version_ != TDbfFormatVersion::fvDBase3) {
      header[kLanguageIdOffset] = DriverIdFor(globals.AnsiCodePage(), globals.DefaultLocale(), false);
    }
  }
  WriteU16Le(header + kHeaderSizeOffset, static_cast<uint16_t>(HeaderSize()));
  WriteU16Le(header + kRecordSizeOffset, static_cast<uint16_t>(record_size));
  for (int i = 0; i < field_defs_.Count(); ++i) {
    TDbfFieldDef& def = field_defs_[i];
    uint8_t* raw = header + BaseSize() + i * DescriptorSize();
    std::memcpy(raw, def.FieldName().data(), def.FieldName().size());
    raw[layout.type] = static_cast<uint8_t>(def.NativeFieldType());
    raw[layout.size] = static_cast<uint8_t>(def.Size());
    raw[layout.decimals] = static_cast<uint8_t>(def.Precision());
    if (def.AutoIncPosition() > 0) {
      WriteU32Le(header + def.AutoIncPosition(), 1);
      def.SetNextAutoInc(1);
    }
  }
  header[HeaderSize() - 1] = kTerminator;
  BuildLayouts();
}

// ---- Editing ---------------------------------------------------------------

void TDbfFile::FillLockField(uint8_t* record) {
  if (lock_field_ < 0) return;
  const TDbfFieldDef& def = field_defs_[lock_field_];
  uint8_t* field = record + def.Offset();
  const int width = def.Width();
  std::vector<uint8_t> value(static_cast<size_t>(std::max(width, kLockFieldFixedPart)), ' ');
  const uint16_t counter = static_cast<uint16_t>(width >= 2 ? ReadU16Le(field) + 1 : 1);
  WriteU16Le(value.data(), counter);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  value[2] = static_cast<uint8_t>(local.tm_hour);
  value[3] = static_cast<uint8_t>(local.tm_min);
  value[4] = static_cast<uint8_t>(local.tm_sec);
  value[5] = static_cast<uint8_t>(local.tm_year);
  value[6] = static_cast<uint8_t>(local.tm_mon + 1);
  value[7] = static_cast<uint8_t>(local.tm_mday);
  const std::string& name = DbfGlobals().ComputerName();
  const size_t room = width > kLockFieldFixedPart ? static_cast<size_t>(width - kLockFieldFixedPart) : 0;
  std::memcpy(value.data() + kLockFieldFixedPart, name.data(), std::min(room, name.size()));
  // A lock field narrower than its fixed part keeps what fits.
  std::memcpy(field, value.data(), static_cast<size_t>(width));
}

// The next values live in the header (dBase 7 descriptors); the caller
// holds the header lock and has just read the header again.
void TDbfFile::AssignAutoInc(uint8_t* record) {
  bool changed = false;
  for (int i = 0; i < field_defs_.Count(); ++i) {
    TDbfFieldDef& def = field_defs_[i];
    if (def.NativeFieldType() != '+' || def.AutoIncPosition() <= 0) continue;
    if (def.AutoIncPosition() + 4 > HeaderSize()) continue;
    uint8_t* stored = Header() + def.AutoIncPosition();
    const uint32_t next = std::max<uint32_t>(ReadU32Le(stored), 1);
    WriteU32Be(record + def.Offset(), next ^ 0x80000000u);
    WriteU32Le(stored, next + 1);
    def.SetNextAutoInc(next + 1);
    changed = true;
  }
  if (changed) WriteHeader();
}

int64_t TDbfFile::Insert(uint8_t* record) {
  int64_t record_no = PageCount() + 1;
  while (!LockPage(record_no, false)) ++record_no;
  try {
    LockPage(0, true);
    try {
      ReadHeader();
      if (has_auto_inc_) AssignAutoInc(record);
      InsertKeys(record_no, record);
      FillLockField(record);
      try {
        WriteRecord(record_no, record);
      } catch (...) {
        // A record that never reached the file must leave no key behind.
        RemoveKeys(index_files_.size(), record_no, record);
        throw;
      }
      StampHeader();
    } catch (...) {
      UnlockPage(0);
      throw;
    }
    UnlockPage(0);
  } catch (...) {
    UnlockPage(record_no);
    throw;
  }
  UnlockPage(record_no);
  return record_no;
}

void TDbfFile::LockForEdit(int64_t record_no, uint8_t* buffer) {
  if (!LockPage(record_no, false)) DbfError(kMsgRecordLocked);
  try {
    // The record is read past the cache: another program may have changed it.
    DropReadCache();
    if (!ReadRecord(record_no, buffer)) DatabaseError(kMsgRecordNotFound);
    edit_copy_.assign(buffer, buffer + RecordSize());
    if (lock_field_ >= 0) {
      FillLockField(buffer);
      WriteRecord(record_no, buffer);
    }
  } catch (...) {
    UnlockPage(record_no);
    throw;
  }
}

void TDbfFile::Update(int64_t record_no, const uint8_t* buffer) {
  try {
    const bool has_old = edit_copy_.size() == static_cast<size_t>(RecordSize());
    if (has_old) {
      for (auto& index : index_files_) index->Update(record_no, edit_copy_.data(), buffer);
    }
    try {
      WriteRecord(record_no, buffer);
    } catch (...) {
      // The file keeps the old record, so the indexes go back to its keys.
      if (has_old) {
        for (auto& index : index_files_) {
          try {
            index->Update(record_no, buffer, edit_copy_.data());
          } catch (...) {
          }
        }
      }
      throw;
    }
  } catch (...) {
    UnlockPage(record_no);
    throw;
  }
  UnlockPage(record_no);
  edit_copy_.clear();
}

void TDbfFile::EnterExclusive() {
  DropReadCache();
  TPagedFile::EnterExclusive();
  if (!InExclusive()) return;
  if (memo_file_) memo_file_->EnterExclusive();
  for (auto& index : index_files_) index->EnterExclusive();
}

void TDbfFile::LeaveExclusive() {
  DropReadCache();
  for (auto& index : index_files_) index->LeaveExclusive();
  if (memo_file_) memo_file_->LeaveExclusive();
  TPagedFile::LeaveExclusive();
}

// ---- Index files -----------------------------------------------------------

uint8_t TDbfFile::SourceLanguageId() const {
  if (version_ == TDbfFormatVersion::fvDBase7) {
    try {
      return DriverIdForName(LanguageName());
    } catch (const std::exception&) {
      return 0;  // a name whose code page is not a number names no driver
    }
  }
  return LanguageId();
}

TDbfIndexSource& TDbfFile::IndexSource() {
  if (!index_source_) index_source_ = std::make_unique<TDbfIndexSource>(*this);
  return *index_source_;
}

TFileAccessMode TDbfFile::IndexMode(bool creating) const {
  switch (Mode()) {
    case TFileAccessMode::amMemory: return TFileAccessMode::amMemory;
    case TFileAccessMode::amCreateExclusive:
    case TFileAccessMode::amOpenExclusive:
      return creating ? TFileAccessMode::amCreateExclusive : TFileAccessMode::amOpenExclusive;
    case TFileAccessMode::amCreateShared:
    case TFileAccessMode::amOpenShared:
      return creating ? TFileAccessMode::amCreateShared : TFileAccessMode::amOpenShared;
    case TFileAccessMode::amReadOnly: break;
  }
  return TFileAccessMode::amReadOnly;
}

void TDbfFile::OpenProductionIndex(const std::string& index_name) {
  auto index = std::make_unique<TIndexFile>(IndexSource(), index_name);
  index->SetMode(IndexMode(false));
  index->SetOnLocaleError(on_locale_error_);
  try {
    if (!index->Open()) return;  // refused for its locale: the table opens without it
  } catch (const EDbfError&) {
    // Reading alone never touches the index, so a damaged one is left out
    // of a read-only open; any other open would maintain it and fails.
    if (Mode() != TFileAccessMode::amReadOnly) throw;
    production_index_damage_ = std::current_exception();
    return;
  }
  production_index_ = index.get();
  std::vector<std::string> tags;
  index->GetIndexNames(tags);
  for (const std::string& tag : tags) index_names_.emplace_back(tag, production_index_);
  index_files_.push_back(std::move(index));
}

void TDbfFile::CloseIndexes() {
  index_names_.clear();
  production_index_ = nullptr;
  production_index_damage_ = nullptr;
  std::vector<std::unique_ptr<TIndexFile>> files = std::move(index_files_);
  index_files_.clear();
  for (auto& index : files) index->Close();
}

std::vector<std::string> TDbfFile::IndexNames() const {
  std::vector<std::string> names;
  for (const auto& [name, index] : index_names_) names.push_back(name);
  return names;
}

TIndexFile* TDbfFile::FindIndex(std::string_view name) const {
  const std::string upper = UpperName(name);
  for (const auto& [registered, index] : index_names_) {
    if (UpperName(registered) == upper) return index;
  }
  return nullptr;
}

void TDbfFile::UnregisterIndexName(std::string_view name) {
  const std::string upper = UpperName(name);
  std::erase_if(index_names_, [&](const auto& entry) { return UpperName(entry.first) == upper; });
}

void TDbfFile::InsertKeys(int64_t record_no, const uint8_t* record) {
  size_t done = 0;
  try {
    for (; done < index_files_.size(); ++done) index_files_[done]->Insert(record_no, record);
  } catch (...) {
    // The record is refused: no index keeps a key of it. The index that
    // refused may hold keys in tags before the refusing one.
    RemoveKeys(done + 1, record_no, record);
    throw;
  }
}

// Takes the record's keys out of the first `count` index files after a
// failure; the failure that led here is the one reported.
void TDbfFile::RemoveKeys(size_t count, int64_t record_no, const uint8_t* record) {
  for (size_t i = 0; i < count && i < index_files_.size(); ++i) {
    try {
      index_files_[i]->Delete(record_no, record);
    } catch (...) {
    }
  }
}

void TDbfFile::DeleteKeys(int64_t record_no, const uint8_t* record) {
  for (auto& index : index_files_) index->Delete(record_no, record);
}

TIndexFile* TDbfFile::OpenIndex(const std::string& name, std::string_view expression, TIndexOptions options,
                                bool create) {
  TIndexFile* index = FindIndex(name);
  const bool has_extension = ExtractFileExt(name).size() > 1;
  const std::string tag = has_extension ? std::string() : UpperName(name).substr(0, 10);
  bool fresh = false;
  if (index == nullptr) {
    std::string file_name = name;
    if (!has_extension) {
      if (production_index_ == nullptr) {
        file_name = ChangeFileExt(FileName(), ".mdx");
      } else {
        index = production_index_;
      }
    }
    if (index == nullptr) {
      const bool creating = create || !expression.empty();
      auto file = std::make_unique<TIndexFile>(IndexSource(), file_name);
      fresh = creating && !FileExists(file_name);
      file->SetMode(IndexMode(fresh));
      file->SetOnLocaleError(on_locale_error_);
      if (!file->Open()) return nullptr;
      index = file.get();
      index_files_.push_back(std::move(file));
      if (!has_extension) {
        production_index_ = index;
        if (HeaderSize() > kIndexFlagOffset && Header()[kIndexFlagOffset] == 0) {
          Header()[kIndexFlagOffset] = 1;
          WriteHeader();
        }
      }
    }
    index_names_.emplace_back(has_extension ? name : tag, index);
  } else if (create && index == production_index_ && !has_extension) {
    index->DeleteIndex(tag);
  }
  const bool missing_tag = !has_extension && index->IndexOfTag(tag) < 0;
  if (create || fresh || missing_tag || (has_extension && index->TagCount() == 0)) {
    if (expression.empty()) return index;
    try {
      BuildIndex(*index, tag, expression, options);
    } catch (...) {
      UnregisterIndexName(has_extension ? name : tag);
      throw;
    }
  }
  return index;
}

void TDbfFile::BuildIndex(TIndexFile& index, const std::string& tag, std::string_view expression,
                          TIndexOptions options) {
  const bool was_shared = IsSharedAccess();
  if (was_shared) EnterExclusive();
  TScopeGuard leave([this, was_shared] {
    if (was_shared) LeaveExclusive();
  });
  index.CreateIndex(UpperName(expression), tag, options);
  index.SetUpdateAllTags(false);
  std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
  const int64_t count = RecordCount();
  for (int64_t record_no = 1; record_no <= count; ++record_no) {
    if (!ReadRecord(record_no, record.data())) break;
    index.Insert(record_no, record.data());
  }
  index.SetUpdateAllTags(true);
  index.Flush();
}
