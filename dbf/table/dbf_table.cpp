// The DBF data set: opening and closing through TDbfFile, the record walk
// through a cursor, field conversion with text translation, editing with
// record locks, and memo streams.
#include "dbf/table/dbf_table.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "dbf/table/dbf_blob_stream.h"
#include "dbf/table/dbf_cursor.h"
#include "dbf/base/dbf_error.h"
#include "dbf/file/dbf_file.h"
#include "dbf/base/dbf_globals.h"
#include "dbf/file/dbf_index_source.h"
#include "dbf/table/dbf_master_link.h"
#include "dbf/expr/dbf_parser.h"
#include "dbf/memo/dbt_file.h"
#include "platform/io/file_access.h"
#include "platform/io/program_paths.h"
#include "platform/text/format_settings.h"

namespace {

constexpr int kBookmarkSize = 4;  // the physical record number
constexpr int kVersionMajor = 6;
constexpr int kVersionMinor = 20;

// Text of these types is passed through the code page translation in GetFieldData and
// SetFieldData. Memos are not in the list, since they are translated whole in TranslateMemo.
bool IsTextType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString;
}

uint8_t* RecordBytes(std::byte* record) { return reinterpret_cast<uint8_t*>(record); }
const uint8_t* RecordBytes(const std::byte* record) { return reinterpret_cast<const uint8_t*>(record); }

// Copies at most four bytes into a zeroed number, so a shorter bookmark is read without running
// past its end. The copy also avoids any demand on the alignment of the bookmark's bytes.
int32_t BookmarkOf(const TBookmark& bookmark) {
  int32_t value = 0;
  std::memcpy(&value, bookmark.data(), std::min(bookmark.size(), sizeof(value)));
  return value;
}

// Any level other than 3 or 7 gives the dBase 4 format, so a level of 5 creates a level 4 table.
TDbfFormatVersion VersionForLevel(int level) {
  if (level == 3) return TDbfFormatVersion::fvDBase3;
  if (level == 7) return TDbfFormatVersion::fvDBase7;
  return TDbfFormatVersion::fvDBase4;
}

}  // namespace

// What one field needs to decode its own bytes without asking the file again on each read. The two
// static readers cast the TFieldReader they are handed back to this type. The pointers are
// borrowed: the layout belongs to the open file, so DropFieldReads has to run before that file
// goes.
struct TDbfTable::TFieldRead : TFieldReader {
  TDbfTable* table;
  const TField* field;
  const TDbfFile::TFieldLayout* layout;
  const uint8_t* to_ansi;  // the translation table, null when text is copied
  size_t max_length;       // the string field's Size
};

TDbfTable::TDbfTable() : master_link_(std::make_unique<TDbfMasterLink>(*this)) {
  DbfGlobals();
  // The callbacks capture this table, which owns the link through master_link_.
  master_link_->OnMasterChange = [this] { MasterChanged(); };
  master_link_->OnMasterDisable = [this] { MasterDisabled(); };
}

// Closing has to happen here, because once the base class destructor runs the overrides of this
// class are no longer reached. Nothing may escape, since an exception leaving a destructor ends
// the program.
TDbfTable::~TDbfTable() {
  try {
    Close();
  } catch (...) {
    // A header that cannot be stamped at destruction is lost; Close reports it.
  }
}

// ---- Properties ------------------------------------------------------------

void TDbfTable::SetFilePath(std::string path) {
  // The folder stays fixed while the table is open because ResolveIndexName builds index file
  // names from it, and those names must keep matching the ones the indexes were opened under.
  CheckInactive();
  // FullFileName simply joins the folder and the table name, so the separator must already be
  // there. An empty path stays empty and does not turn into the root folder.
  if (!path.empty() && path.back() != '/') path += '/';
  file_path_ = std::move(path);
}

std::string TDbfTable::FilePathFull() const { return CompletePath(ProgramFolder(), file_path_); }

// A name with a folder replaces the file path as well: "data/cust.dbf" sets the path to "data/"
// and the name to "cust.dbf". A bare name leaves the path set earlier alone.
void TDbfTable::SetTableName(std::string name) {
  CheckInactive();
  const std::string folder = ExtractFilePath(name);
  table_name_ = ExtractFileName(name);
  if (!folder.empty()) SetFilePath(folder);
}

// An exact match wins, and the search that ignores case runs only when there is none. If that
// finds nothing either, the exact name is returned, so a table about to be created gets the
// spelling the caller gave.
std::string TDbfTable::FullFileName() const {
  const std::string folder = FilePathFull();
  const std::string exact = folder + table_name_;
  if (table_name_.empty() || FileExists(exact)) return exact;
  const std::string found = FindFileCaseInsensitive(folder, table_name_);
  return found.empty() ? exact : found;
}

void TDbfTable::SetExclusive(bool on) {
  CheckInactive();
  exclusive_ = on;
}

void TDbfTable::SetReadOnly(bool on) {
  CheckInactive();
  read_only_ = on;
}

void TDbfTable::SetShowDeleted(bool on) {
  if (on == show_deleted_) return;
  if (Active()) CheckBrowseMode();
  show_deleted_ = on;
  if (cursor_ && Active()) {
    // The cursor may stand on another buffered record, so it is brought back to the active one
    // before Resync reads the buffers again under the new rule in Accepts.
    UpdateCursorPos();
    Resync({});
  }
}

void TDbfTable::SetUseFloatFields(bool on) {
  CheckInactive();
  use_float_fields_ = on;
}

void TDbfTable::SetDateTimeHandling(TDateTimeHandling handling) {
  CheckInactive();
  date_time_handling_ = handling;
}

void TDbfTable::SetIndexName(std::string name) {
  // ApplyIndexName reads index_name_, so the new name must be in place before the call, and the
  // old one is kept for the way back. On a closed table the name is just stored and InternalOpen
  // applies it.
  std::string previous = std::exchange(index_name_, std::move(name));
  if (!file_ || !cursor_) return;
  try {
    ApplyIndexName();
  } catch (...) {
    // Refused: the order stays what it was.
    index_name_ = std::move(previous);
    throw;
  }
}

std::string TDbfTable::Version() const {
  char text[16];
  // The minor number is padded to two digits: 6 and 20 give "6.20", and a minor of 5 would give
  // "6.05".
  std::snprintf(text, sizeof(text), "%d.%02d", kVersionMajor, kVersionMinor);
  return text;
}

// The level decides the format CreateTableFile writes. Opening a table replaces it with the level
// found in the file.
void TDbfTable::SetTableLevel(int level) {
  CheckInactive();
  table_level_ = level;
}

// ---- Opening and closing ---------------------------------------------------

void TDbfTable::InternalOpen() {
  ReleaseFile();
  const std::string name = FullFileName();
  // Creation happens only when no file is found, so an existing table is opened as it is in these
  // modes too.
  if (!FileExists(name) &&
      (open_mode_ == TDbfOpenMode::omAutoCreate || open_mode_ == TDbfOpenMode::omTemporary)) {
    CreateTableFile(nullptr);
  }
  // The file stays in a local pointer until it has opened. If Open throws, file_ is still null and
  // the table holds no half-opened file.
  auto file = std::make_unique<TDbfFile>(name);
  // Read-only takes precedence: with both flags set, the exclusive one has no effect.
  if (read_only_) {
    file->SetMode(TFileAccessMode::amReadOnly);
  } else {
    file->SetMode(exclusive_ ? TFileAccessMode::amOpenExclusive : TFileAccessMode::amOpenShared);
  }
  file->SetUseFloatFields(use_float_fields_);
  file->SetDateTimeHandling(date_time_handling_);
  // The handler is passed on only if it is assigned at this moment. One assigned after the open is
  // not asked until the table is opened again.
  if (OnIndexMissing) {
    file->SetOnIndexMissing([this](bool& delete_link) { OnIndexMissing(*this, delete_link); });
  }
  if (OnLocaleError) {
    file->SetOnLocaleError(
        [this](TLocaleError error, TLocaleSolution& solution) { OnLocaleError(*this, error, solution); });
  }
  file->Open();
  // Abort leaves by an exception. The file is still local here, so it is destroyed on the way out
  // and file_ stays null.
  if (file->SilentEnd()) Abort();
  file_ = std::move(file);
  try {
    // The file has the last word on the level. A version not listed here leaves the level as the
    // caller set it.
    switch (file_->Version()) {
      case TDbfFormatVersion::fvDBase3: table_level_ = 3; break;
      case TDbfFormatVersion::fvDBase4: table_level_ = 4; break;
      case TDbfFormatVersion::fvDBase7: table_level_ = 7; break;
      default: break;
    }
    FillFieldDefs(*file_);
    ChooseTranslation();
    // One slot for each column of the file, indexed by FieldNo - 1. An empty optional means the
    // memo is unchanged, while an empty string means it was cleared.
    pending_memos_.assign(static_cast<size_t>(file_->FieldDefs().Count()), std::nullopt);
    has_pending_memos_ = false;
    edited_record_ = -1;
    SetBookmarkSize(kBookmarkSize);
    OpenIndexes();
    // The filter can be compiled only now, because the parser looks up its columns through the
    // open file's index source.
    if (!Filter().empty()) CompileFilter(Filter());
    range_empty_ = false;
    // ApplyIndexName takes the current record number from the cursor, so a physical cursor is set
    // up before an index order may replace it.
    UsePhysicalCursor();
    ApplyIndexName();
    cursor_->MoveFirst();
  } catch (...) {
    ReleaseFile();
    throw;
  }
}

// Takes down everything that refers to the file before the file itself: the field readers point at
// its layouts, the cursor walks it and the filter parser holds its index source. Unlike
// InternalClose it stamps no header and swallows errors from closing.
void TDbfTable::ReleaseFile() {
  DropFieldReads();
  physical_cursor_ = nullptr;
  cursor_.reset();
  filter_parser_.reset();
  // Moving the pointer out first leaves file_ null even when Close throws.
  std::unique_ptr<TDbfFile> file = std::move(file_);
  if (file) {
    try {
      file->Close();
    } catch (...) {
      // Releasing after a failure: the first error is the one reported.
    }
  }
}

// Same order of release as ReleaseFile, but failures reach the caller. The members are already
// cleared when the header is stamped, so the table counts as released even if stamping throws.
void TDbfTable::InternalClose() {
  DropPendingMemos();
  edited_record_ = -1;
  DropFieldReads();
  physical_cursor_ = nullptr;
  cursor_.reset();
  filter_parser_.reset();
  std::unique_ptr<TDbfFile> file = std::move(file_);
  if (!file) return;
  try {
    // Only a table this open changed gets today's date: one opened for
    // writing and closed untouched keeps every byte.
    if (!read_only_ && file->Changed()) file->StampHeader();
  } catch (...) {
    // The file is still closed after a failed stamp. A second error from closing is dropped so
    // that the first one is rethrown.
    try {
      file->Close();
    } catch (...) {
    }
    throw;
  }
  file->Close();
}

void TDbfTable::InternalInitFieldDefs() {
  if (file_) {
    FillFieldDefs(*file_);
    return;
  }
  // The definitions can be asked for while the table is closed. A temporary file object, opened
  // read-only, supplies them and leaves file_ untouched.
  TDbfFile file(FullFileName());
  file.SetMode(TFileAccessMode::amReadOnly);
  file.SetUseFloatFields(use_float_fields_);
  file.Open();
  if (file.SilentEnd()) {
    FieldDefs().Clear();
    return;
  }
  FillFieldDefs(file);
  file.Close();
}

// Rebuilds the data set's definitions from the file's columns in the same order, which is what
// lets the rest of the class turn a FieldNo into a file column by subtracting 1.
void TDbfTable::FillFieldDefs(TDbfFile& file) {
  FieldDefs().Clear();
  TDbfFieldDefs& defs = file.FieldDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    TDbfFieldDef& def = defs[i];
    std::string name = def.FieldName();
    // Makes repeated column names distinct, counting from 2. Three columns called NAME become
    // NAME, NAME2 and NAME3: for the third one NAME and NAME2 are already taken. The name is
    // written back to the file's definition so both sides use the same one.
    for (int suffix = 2; FieldDefs().IndexOf(name) >= 0; ++suffix) {
      name = def.FieldName() + std::to_string(suffix);
    }
    def.SetFieldName(name);
    // Strings and BCD values pass their width as the size. The other types pass 0.
    const bool sized = def.FieldType() == TFieldType::ftString || def.FieldType() == TFieldType::ftBCD;
    TFieldDef& field_def = FieldDefs().Add(name, def.FieldType(), sized ? def.Width() : 0, def.Required());
    TFieldAttributes attributes;
    if (def.NativeFieldType() == '+') attributes.Include(TFieldAttribute::faReadonly);
    if (def.IsLockField()) attributes.Include(TFieldAttribute::faHiddenCol);
    field_def.SetAttributes(attributes);
  }
}

void TDbfTable::ChooseTranslation() {
  const TDbfGlobals& globals = DbfGlobals();
  int code_page = file_->TableCodePage();
  // A table that names no code page is read in the default one.
  if (code_page == 0) code_page = globals.DefaultCodePage();
  TDbfTranslationMode mode = TDbfTranslationMode::tmNone;
  // ANSI is tested before OEM, so when both are the same page the table counts as ANSI.
  if (code_page == globals.AnsiCodePage()) {
    mode = TDbfTranslationMode::tmAnsi;
  } else if (code_page == globals.OemCodePage()) {
    mode = TDbfTranslationMode::tmOem;
  } else if (globals.IsCodePageSupported(code_page)) {
    mode = TDbfTranslationMode::tmCodePage;
  } else {
    // For an unsupported page the handler may force OEM or ANSI. Without a handler, or if it
    // leaves the action alone, the mode stays tmNone, and GetCanModify then refuses changes to the
    // table.
    TDbfLanguageAction action = TDbfLanguageAction::laEditOnly;
    if (OnLanguageWarning) OnLanguageWarning(*this, action);
    if (action == TDbfLanguageAction::laForceOEM) mode = TDbfTranslationMode::tmOem;
    if (action == TDbfLanguageAction::laForceANSI) mode = TDbfTranslationMode::tmAnsi;
  }
  translator_.Setup(mode, code_page, globals.AnsiCodePage(), globals.OemCodePage());
}

void TDbfTable::CreateTable(const TDbfFieldDefs* defs) {
  CheckInactive();
  CreateTableFile(defs);
}

// Kept apart from CreateTable because InternalOpen calls it in the middle of opening, when the
// check for an inactive table does not belong. Given null, it builds the columns from FieldDefs.
void TDbfTable::CreateTableFile(const TDbfFieldDefs* defs) {
  const TDbfFormatVersion version = VersionForLevel(table_level_);
  TDbfFieldDefs built;
  built.SetVersion(version);
  built.SetUseFloatFields(use_float_fields_);
  if (defs == nullptr) {
    // With no definitions at all, the field objects supply them. Calculated and lookup fields are
    // passed over because they have no column in the file.
    if (FieldDefs().Count() == 0) {
      for (const auto& field : Fields()) {
        if (field->FieldKind() != TFieldKind::fkData) continue;
        FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
      }
    }
    for (int i = 0; i < FieldDefs().Count(); ++i) built.Add().Assign(FieldDefs()[i]);
  }
  TDbfFile file(FullFileName());
  file.SetMode(TFileAccessMode::amCreateExclusive);
  file.SetAutoCreate(true);
  file.SetVersion(version);
  file.Open();
  try {
    file.CreateHeader(defs != nullptr ? *defs : built, TDbtFile::kDefaultBlockSize);
    // The index definitions are resolved by the same function that OpenIndexes and ApplyIndexName
    // use, so an index created here is found again under the same name.
    for (int i = 0; i < IndexDefs().Count(); ++i) {
      const TIndexDef& def = IndexDefs()[i];
      file.OpenIndex(ResolveIndexName(def.Name()), def.Expression(), def.Options(), true);
    }
    file.Close();
  } catch (...) {
    // A table whose header could not be written is not left behind.
    try {
      file.Close();
    } catch (...) {
    }
    file.DeleteFile();
    throw;
  }
}

// ---- The record walk -------------------------------------------------------

int TDbfTable::GetRecordSize() const { return file_ ? file_->RecordSize() : 0; }

// physical_cursor_ is a second, non-owning pointer to the object cursor_ owns. GetRecord prefers
// it whenever it is set, so code that replaces or resets cursor_ must clear or renew it as well.
void TDbfTable::UsePhysicalCursor() {
  auto cursor = std::make_unique<TDbfCursor>(*file_);
  physical_cursor_ = cursor.get();
  cursor_ = std::move(cursor);
}

TGetResult TDbfTable::GetRecord(TRecordBuffer buffer, TGetMode mode) {
  // An empty range is kept as a flag and not as limits on the cursor, so the answer is end of file
  // for every mode and the cursor does not move.
  if (!cursor_ || range_empty_) return TGetResult::grEOF;
  // The fields are bound before a record is first read.
  if (!reads_chosen_) ChooseFieldReads();
  // The record count is asked for only when the cached page count is not positive. A table with no
  // records ends here before the cursor is touched.
  if (file_->CachedPageCount() <= 0 && file_->RecordCount() <= 0) return TGetResult::grEOF;
  // In physical order, the walk's usual case, the cursor steps inline.
  return physical_cursor_ != nullptr ? ReadRecordOf(*physical_cursor_, buffer, mode)
                                     : ReadRecordOf(*cursor_, buffer, mode);
}

// Steps until Accepts takes a record. If 5 and 6 are deleted and hidden, gmNext from 4 reads both,
// rejects them and returns 7. gmCurrent never steps, so a rejected current record is an error. The
// buffer is overwritten by rejected records too, so its contents count only on grOK.
template <typename TCursor>
TGetResult TDbfTable::ReadRecordOf(TCursor& cursor, TRecordBuffer buffer, TGetMode mode) {
  uint8_t* record = RecordBytes(buffer);
  int64_t record_no = 0;
  for (;;) {
    if (mode == TGetMode::gmNext) {
      if (!cursor.MoveNext()) return TGetResult::grEOF;
    } else if (mode == TGetMode::gmPrior) {
      if (!cursor.MovePrior()) return TGetResult::grBOF;
    }
    record_no = cursor.RecordNumber();
    // A record that is gone (another program cut the file) is no record.
    if (record_no < 1 || record_no > INT32_MAX || !file_->ReadRecord(record_no, record)) {
      return TGetResult::grError;
    }
    if (Accepts(record)) break;
    if (mode == TGetMode::gmCurrent) return TGetResult::grError;
  }
  // The cast loses nothing, because the check above turned away numbers beyond INT32_MAX.
  const int32_t bookmark = static_cast<int32_t>(record_no);
  SetBookmarkData(buffer, reinterpret_cast<const std::byte*>(&bookmark));
  SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
  return TGetResult::grOK;
}

void TDbfTable::InternalFirst() {
  // A new walk sees what other programs wrote since the last one.
  if (file_) file_->DropReadCache();
  // ReadRecordOf moves before it reads, so the first gmNext after this has to land on the first
  // record.
  if (cursor_) cursor_->MoveFirst();
}

void TDbfTable::InternalLast() {
  if (file_) file_->DropReadCache();
  // The mirror of InternalFirst: gmPrior calls MovePrior before reading, and that step has to land
  // on the last record.
  if (cursor_) cursor_->MoveLast();
}

void TDbfTable::InternalRefresh() {
  if (file_) file_->DropReadCache();
}

void TDbfTable::InternalGotoBookmark(const std::byte* bookmark) {
  int32_t record_no = 0;
  // The bookmark is a plain run of bytes with no promised alignment, so the number is copied out
  // and not read through a cast pointer.
  std::memcpy(&record_no, bookmark, sizeof(record_no));
  if (cursor_) cursor_->GoToBookmark(record_no);
}

void TDbfTable::InternalSetToRecord(TRecordBuffer buffer) {
  // A record being inserted has no number in the file yet, so there is nowhere to go and the
  // cursor stays where it is.
  if (GetBookmarkFlag(buffer) == TBookmarkFlag::bfInserted) return;
  std::byte bookmark[kBookmarkSize];
  GetBookmarkData(buffer, bookmark);
  InternalGotoBookmark(bookmark);
}

int TDbfTable::GetRecordCount() {
  CheckActive();
  return static_cast<int>(std::min<int64_t>(cursor_->SequenceCount(), INT32_MAX));
}

int TDbfTable::GetRecNo() {
  if (!cursor_) return -1;
  // The cursor may have gone on to fill other buffers. It is set back to the active record first,
  // or the number would be that of another row.
  UpdateCursorPos();
  return static_cast<int>(std::min<int64_t>(cursor_->SequenceNumber(), INT32_MAX));
}

// Gives the record's place in the file, while GetRecNo gives its place in the current order. In an
// index order the two usually differ.
int TDbfTable::PhysicalRecNo() {
  CheckActive();
  if (ActiveBuffer() == nullptr) return 0;
  UpdateCursorPos();
  return static_cast<int>(cursor_->RecordNumber());
}

void TDbfTable::SetRecNo(int value) {
  CheckBrowseMode();
  DoBeforeScroll();
  cursor_->SetSequenceNumber(value);
  // Tells the data set that the cursor was moved behind its back, so Resync fills the buffers
  // around the new position.
  CursorPosChanged();
  Resync({});
  DoAfterScroll();
}

// Compares record numbers, not index order: record 12 comes after record 7 whichever index is
// active. Two empty bookmarks are equal, and an empty one sorts after a filled one.
int TDbfTable::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  const int32_t left = BookmarkOf(a);
  const int32_t right = BookmarkOf(b);
  return left < right ? -1 : (left > right ? 1 : 0);
}

// ---- Field values ----------------------------------------------------------

void TDbfTable::ChooseFieldReads() {
  // Set even if no field ends up with a reader, so that GetRecord does not repeat the choice for
  // each record.
  reads_chosen_ = true;
  field_reads_.clear();
  // The reserve is required, not just quicker. SetFieldReader is given the address of an element,
  // and a reallocation during the loop would leave the earlier fields pointing at freed memory. At
  // most one element is added per field, so the reserved space is enough.
  field_reads_.reserve(static_cast<size_t>(Fields().Count()));
  // True when text can be copied as it is or translated byte by byte. Other conversions may change
  // the length and take the general route.
  const bool by_table = !translator_.Converts() || translator_.ToAnsiTable() != nullptr;
  for (const auto& field : Fields()) {
    const TDbfFile::TFieldLayout* layout = file_->Layout(field->FieldNo() - 1);
    if (field->FieldNo() <= 0 || layout == nullptr || layout->form != TDbfFile::TStoredForm::kText) continue;
    TFieldRead read;
    read.table = this;
    read.field = field.get();
    read.layout = layout;
    read.to_ansi = translator_.Converts() ? translator_.ToAnsiTable() : nullptr;
    read.max_length = static_cast<size_t>(field->Size());
    const TFieldType type = field->DataType();
    if (type == TFieldType::ftFloat) {
      read.data = ReadFloatField;
    } else if ((type == TFieldType::ftString || type == TFieldType::ftFixedChar) && by_table) {
      read.text = ReadTextField;
    } else {
      continue;
    }
    field_reads_.push_back(read);
    SetFieldReader(*field, &field_reads_.back());
  }
}

void TDbfTable::DropFieldReads() {
  // The field objects live on after this, so their pointers are cleared before the elements they
  // point to are destroyed.
  for (const TFieldRead& read : field_reads_) SetFieldReader(*read.field, nullptr);
  field_reads_.clear();
  reads_chosen_ = false;
}

// Returns false for a null value. With a null dest nothing is copied and the result only tells
// whether there is a value.
bool TDbfTable::ReadFloatField(const TFieldReader& reader, const std::byte* record, void* dest) {
  const auto& read = static_cast<const TFieldRead&>(reader);
  double value;
  const TNumberStatus status = TDbfFile::ReadTextFloat(*read.layout, RecordBytes(record), value);
  if (status == TNumberStatus::kNull) return false;
  if (status == TNumberStatus::kNotANumber) read.table->NotANumber(*read.field, record);
  if (dest != nullptr) std::memcpy(dest, &value, sizeof(value));
  return true;
}

bool TDbfTable::ReadTextField(const TFieldReader& reader, const std::byte* record, std::string& out) {
  const auto& read = static_cast<const TFieldRead&>(reader);
  // A translation handler assigned while the table is open takes over.
  if (read.table->OnTranslate) return read.table->GetFieldText(*read.field, record, out);
  return TDbfFile::ReadText(*read.layout, out, read.max_length, RecordBytes(record), read.to_ansi);
}

bool TDbfTable::GetFieldData(const TField& field, const std::byte* record, void* dest) {
  if (record == nullptr || !file_) return false;
  const int index = field.FieldNo() - 1;
  const TFieldType type = field.DataType();
  // Numbers stored as text first: the read every walk makes most often.
  if (type == TFieldType::ftFloat && file_->IsTextCoded(index)) {
    double value = 0;
    const TNumberStatus status = file_->GetTextFloat(index, RecordBytes(record), value);
    if (status == TNumberStatus::kNull) return false;
    if (status == TNumberStatus::kNotANumber) NotANumber(field, record);
    if (dest != nullptr) std::memcpy(dest, &value, sizeof(value));
    return true;
  }
  if (IsTextType(type)) {
    // A string field's native value is Size + 1 bytes. Text is copied and
    // translated in one pass when a byte table serves.
    const size_t size = static_cast<size_t>(field.Size()) + 1;
    // A handler needs the text as stored, so it rules this shortcut out, as does a null dest.
    // GetText reports null as a negative length, which is why a length of 0 still counts as a
    // value.
    if (dest != nullptr && !OnTranslate && file_->IsTextCoded(index) &&
        (!translator_.Converts() || translator_.ToAnsiTable() != nullptr)) {
      return file_->GetText(index, static_cast<char*>(dest), size, RecordBytes(record),
                            translator_.Converts() ? translator_.ToAnsiTable() : nullptr) >= 0;
    }
    if (!file_->GetFieldData(index, type, dest, size, RecordBytes(record))) return false;
    // The second route works in two steps: the stored text is fetched into dest, then translated
    // in place within the same size.
    if (dest != nullptr && (translator_.Converts() || OnTranslate)) TranslateRead(static_cast<char*>(dest), size);
    return true;
  }
  // An edited memo is not in the record until Post, so the pending value answers first. A cleared
  // one is an empty string and reads as null.
  if (has_pending_memos_ && field.IsBlob()) {
    const std::string* pending = PendingMemo(field);
    if (pending != nullptr) return !pending->empty();
  }
  bool not_a_number = false;
  const bool present = file_->GetFieldData(index, type, dest, static_cast<size_t>(field.DataSize()),
                                           RecordBytes(record), &not_a_number);
  if (not_a_number) NotANumber(field, record);
  return present;
}

// The record a buffer holds: its bookmark, or (for the record a filter is
// testing, which has none yet) the cursor's.
int64_t TDbfTable::RecordNoOf(const std::byte* record) const {
  int32_t record_no = 0;
  if (record != nullptr) {
    std::byte bookmark[kBookmarkSize];
    GetBookmarkData(record, bookmark);
    std::memcpy(&record_no, bookmark, sizeof(record_no));
  }
  // A number of zero or less counts as no bookmark.
  if (record_no <= 0 && cursor_) return cursor_->RecordNumber();
  return record_no;
}

// The stored text of a value, readable in a message: in the ANSI code page,
// control bytes (a NUL after the digits) written as \xNN.
std::string TDbfTable::ShownText(TText text) {
  std::string raw(text.data, text.length);
  if (!raw.empty() && (translator_.Converts() || OnTranslate)) {
    std::vector<char> buffer(raw.begin(), raw.end());
    // TranslateRead looks for a terminator, and the copied text has none of its own.
    buffer.push_back('\0');
    TranslateRead(buffer.data(), buffer.size());
    // A NUL inside the text ends the translated copy: the rest is kept as stored.
    const size_t translated = strnlen(buffer.data(), buffer.size());
    raw = std::string(buffer.data(), translated) + raw.substr(std::min(translated, raw.size()));
  }
  std::string shown;
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    // Each control byte becomes two hexadecimal digits: 0x1A gives 1 from the high half and A from
    // the low half, shown as \x1A.
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    } else {
      shown += c;
    }
  }
  return shown;
}

// Returns only when non_numbers_as_zero_ is set. Otherwise it raises an error naming the file, the
// record, the field and the stored value, so callers write the code after the call for the
// tolerant case alone.
void TDbfTable::NotANumber(const TField& field, const std::byte* record) {
  if (non_numbers_as_zero_) return;
  const int index = field.FieldNo() - 1;
  std::string shown;
  if (file_->IsTextCoded(index)) {
    shown = ShownText(file_->StoredText(index, RecordBytes(record)));
  } else if (const TDbfFile::TFieldLayout* layout = file_->Layout(index)) {
    // A binary value (a damaged time stamp or double) as its bytes.
    constexpr char kHex[] = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const uint8_t*>(RecordBytes(record)) + layout->offset;
    for (int i = 0; i < layout->width; ++i) {
      shown += "\\x";
      shown += kHex[bytes[i] >> 4];
      shown += kHex[bytes[i] & 0x0F];
    }
  }
  std::string_view pattern = kMsgNotANumber;
  if (field.DataType() == TFieldType::ftDate || field.DataType() == TFieldType::ftDateTime) pattern = kMsgNotADate;
  if (field.DataType() == TFieldType::ftBoolean) pattern = kMsgNotALogical;
  DbfError(pattern, {file_->FileName(), std::to_string(RecordNoOf(record)), field.FieldName(), shown});
}

// Hands out the digits as stored, and parses only to check them. A number with more digits than a
// double can hold therefore keeps them all. A blank column returns false with an empty string.
bool TDbfTable::NumberText(const TField& field, std::string& out) {
  out.clear();
  CheckActive();
  const std::byte* record = ActiveBuffer();
  const int index = field.FieldNo() - 1;
  if (record == nullptr || !file_ || !file_->IsTextCoded(index)) {
    DatabaseError("Field '" + field.FieldName() + "' holds no number stored as text");
  }
  const TText text = file_->StoredText(index, RecordBytes(record));
  if (text.length == 0) return false;
  double value = 0;
  if (ParseShortDecimal(text.data, text.length, value)) {
    out.assign(text.data, text.length);
    return true;
  }
  if (!ParseFloatText(text, value)) {
    NotANumber(field, record);
    // Reached only when bad numbers are tolerated, and then the text agrees with the zero that
    // mode stands for.
    out = "0";
    return true;
  }
  out.assign(text.data, text.length);
  // The system's decimal separator, which the reader takes as well as the
  // point, becomes the point.
  const char separator = FormatSettings().decimal_separator;
  // With a comma as the system separator, "12,5" becomes "12.5". Text that already has a point is
  // left as it is, and only the first separator is replaced.
  if (separator != '.' && out.find('.') == std::string::npos) {
    const size_t at = out.find(separator);
    if (at != std::string::npos) out[at] = '.';
  }
  return true;
}

// The text goes straight into the caller's string: no scratch buffer and no
// second pass to find its end.
bool TDbfTable::GetFieldText(const TField& field, const std::byte* record, std::string& out) {
  if (record == nullptr || !file_) {
    out.clear();
    return false;
  }
  const int index = field.FieldNo() - 1;
  const bool by_table = !translator_.Converts() || translator_.ToAnsiTable() != nullptr;
  // A handler, a column not stored as text, or a code page without a byte table goes to the base
  // class.
  if (OnTranslate || !file_->IsTextCoded(index) || !by_table) return TDataSet::GetFieldText(field, record, out);
  return file_->GetText(index, out, static_cast<size_t>(field.Size()), RecordBytes(record),
                        translator_.Converts() ? translator_.ToAnsiTable() : nullptr);
}

bool TDbfTable::TranslateRead(char* text, size_t capacity) {
  if (OnTranslate) {
    OnTranslate(*this, text, text, false);
    return true;
  }
  const size_t length = strnlen(text, capacity);
  // When the text cannot be translated in place, the result is built in a separate string and cut
  // to fit. The capacity includes the terminator: a field of Size 10 passes 11, so at most 10
  // bytes are kept.
  if (translator_.ToAnsiInPlace(text, length)) return true;
  const std::string converted = translator_.ToAnsi(std::string_view(text, length));
  const size_t count = std::min(converted.size(), capacity - 1);
  std::memcpy(text, converted.data(), count);
  text[count] = '\0';
  return true;
}

void TDbfTable::SetFieldData(const TField& field, std::byte* record, const void* source) {
  const int index = field.FieldNo() - 1;
  const TFieldType type = field.DataType();
  if (field.IsBlob()) {
    // Clearing a memo drops its value; it reaches the file at Post.
    if (source == nullptr && index >= 0 && static_cast<size_t>(index) < pending_memos_.size()) {
      pending_memos_[static_cast<size_t>(index)] = std::string();
      has_pending_memos_ = true;
    }
    return;
  }
  if (source != nullptr && IsTextType(type) && (translator_.Converts() || OnTranslate)) {
    const char* text = static_cast<const char*>(source);
    if (OnTranslate) {
      // Gives the handler room to lengthen the text in place. For "abc" in a field with a data
      // size of 11, the larger of 3 and 11 plus 1 makes 12 zeroed bytes.
      text_scratch_.assign(std::max(std::strlen(text), static_cast<size_t>(field.DataSize())) + 1, '\0');
      std::strcpy(text_scratch_.data(), text);
      OnTranslate(*this, text_scratch_.data(), text_scratch_.data(), true);
      text_scratch_.resize(std::strlen(text_scratch_.c_str()));
    } else {
      text_scratch_ = translator_.FromAnsi(text);
    }
    // From here the source points into text_scratch_, which must stay unchanged until the file has
    // taken the value below.
    source = text_scratch_.c_str();
  }
  file_->SetFieldData(index, type, source, RecordBytes(record));
}

void TDbfTable::InternalInitRecord(TRecordBuffer buffer) {
  if (file_) file_->InitRecord(RecordBytes(buffer));
}

int TDbfTable::Translate(const char* source, char* dest, bool to_oem) {
  if (source == nullptr || dest == nullptr) return 0;
  if (OnTranslate) {
    const int result = OnTranslate(*this, source, dest, to_oem);
    // A handler may return -1 to leave the counting to this method, which then measures the text
    // it wrote.
    return result == -1 ? static_cast<int>(std::strlen(dest)) : result;
  }
  const size_t length = std::strlen(source);
  if (!translator_.Converts()) {
    // The copy includes the terminator. memmove is used because the two buffers may overlap.
    if (source != dest) std::memmove(dest, source, length + 1);
    return static_cast<int>(length);
  }
  const std::string_view text(source, length);
  const std::string converted = to_oem ? translator_.FromAnsi(text) : translator_.ToAnsi(text);
  // The size of dest is not known, so it is taken to hold as much as the source. A longer
  // conversion is cut to the source's length, and the terminator goes in the place the source's
  // own would have.
  const size_t count = std::min(converted.size(), length);
  std::memmove(dest, converted.data(), count);
  dest[count] = '\0';
  return static_cast<int>(count);
}

bool TDbfTable::GetCanModify() const {
  // Without a settled translation, text could not be written back in the table's code page, so
  // such a table can be read but not changed.
  return !read_only_ && translator_.Mode() != TDbfTranslationMode::tmNone;
}

// ---- Editing ---------------------------------------------------------------

void TDbfTable::InternalEdit() {
  const int64_t record_no = cursor_->RecordNumber();
  // The record is locked before edited_record_ is set. If locking throws, InternalCancel has no
  // lock to release.
  file_->LockForEdit(record_no, RecordBytes(ActiveBuffer()));
  edited_record_ = record_no;
  DropPendingMemos();
}

void TDbfTable::InternalPost() {
  uint8_t* record = RecordBytes(ActiveBuffer());
  // The memos go first, because writing them puts their block numbers into the record, and the
  // record is written right after.
  WritePendingMemos(record);
  if (State() == TDataSetState::dsEdit) {
    // The table file keeps every open index up to date.
    file_->Update(edited_record_, record);
    cursor_->UpdateKeys(edited_record_, nullptr, record);
    edited_record_ = -1;
    return;
  }
  const int64_t record_no = file_->Insert(record);
  cursor_->InsertKeys(record_no, record);
  // The new record now has a number, and the buffer gets it as its bookmark so that later moves
  // and edits find the record.
  const int32_t bookmark = static_cast<int32_t>(record_no);
  SetBookmarkData(ActiveBuffer(), reinterpret_cast<const std::byte*>(&bookmark));
  SetBookmarkFlag(ActiveBuffer(), TBookmarkFlag::bfCurrent);
}

void TDbfTable::InternalCancel() {
  DropPendingMemos();
  // Only an edit holds a record lock. During an insert edited_record_ is -1 and there is nothing
  // to unlock.
  if (edited_record_ > 0 && file_) file_->UnlockRecord(edited_record_);
  edited_record_ = -1;
}

// Deleting marks the first byte of the record and removes its keys from the indexes, but the
// record keeps its place in the file. Accepts tests that same byte, so SetShowDeleted can bring
// the record back into view.
void TDbfTable::InternalDelete() {
  const int64_t record_no = cursor_->RecordNumber();
  scratch_.resize(static_cast<size_t>(file_->RecordSize()));
  // The lock call also fills scratch_ with the record, so the update below writes the current
  // contents with just the flag changed.
  file_->LockForEdit(record_no, scratch_.data());
  scratch_[0] = TDbfFile::kDeletedFlag;
  file_->Update(record_no, scratch_.data());
  file_->DeleteKeys(record_no, scratch_.data());
}

// ---- Memos -----------------------------------------------------------------

// OnTranslate sees the memo in zero-terminated pieces of at most 512 bytes;
// the built-in translation takes the whole text at once, so a multi-byte
// character is never split between pieces.
std::string TDbfTable::TranslateMemo(const std::string& text, bool to_oem) {
  if (!OnTranslate) return to_oem ? translator_.FromAnsi(text) : translator_.ToAnsi(text);
  constexpr size_t kPiece = 512;
  std::string result;
  std::string piece;
  for (size_t start = 0; start < text.size(); start += kPiece) {
    const size_t length = std::min(kPiece, text.size() - start);
    // A piece gets 1025 zeroed bytes, so a handler can double its length and still end it. A memo
    // of 1200 bytes goes through as 512, 512 and 176.
    piece.assign(2 * kPiece + 1, '\0');
    std::memcpy(piece.data(), text.data() + start, length);
    OnTranslate(*this, piece.data(), piece.data(), to_oem);
    result.append(piece.c_str(), strnlen(piece.c_str(), piece.size()));
  }
  return result;
}

void TDbfTable::DropPendingMemos() {
  for (auto& memo : pending_memos_) memo.reset();
  has_pending_memos_ = false;
}

// Null means the memo was not touched in this edit, and a pointer to an empty string means it was
// cleared. The pointer leads into the slot, so it is good only until that slot changes.
const std::string* TDbfTable::PendingMemo(const TField& field) const {
  const int index = field.FieldNo() - 1;
  if (index < 0 || static_cast<size_t>(index) >= pending_memos_.size()) return nullptr;
  const auto& pending = pending_memos_[static_cast<size_t>(index)];
  return pending ? &*pending : nullptr;
}

void TDbfTable::SetPendingMemo(const TField& field, std::string value) {
  const int index = field.FieldNo() - 1;
  if (index < 0 || static_cast<size_t>(index) >= pending_memos_.size()) return;
  pending_memos_[static_cast<size_t>(index)] = std::move(value);
  has_pending_memos_ = true;
  // Tells the attached controls and other listeners that the field has a new value, although the
  // file does not have it before Post.
  DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
}

void TDbfTable::WritePendingMemos(uint8_t* record) {
  for (size_t index = 0; index < pending_memos_.size(); ++index) {
    if (!pending_memos_[index]) continue;
    const int field = static_cast<int>(index);
    // Only native type M is translated as text. Other memo columns are written byte for byte.
    const bool text = file_->FieldDefs()[field].NativeFieldType() == 'M';
    std::string data = text ? TranslateMemo(*pending_memos_[index], true) : *pending_memos_[index];
    int64_t block = file_->MemoBlock(field, record);
    int64_t old_size = 0;
    // Block 0 means the record has no memo yet. Otherwise the old memo is read for its size, which
    // WriteMemo needs along with the block number.
    if (block != 0) {
      try {
        std::string old;
        file_->MemoFile()->ReadMemo(block, old);
        old_size = static_cast<int64_t>(old.size());
      } catch (const EDbfError&) {
        // A damaged old reference: the new value gets blocks of its own.
        block = 0;
      }
    }
    file_->MemoFile()->WriteMemo(block, old_size, data);
    // WriteMemo may settle on another block than the one passed in, so the number is stored in the
    // record only afterwards.
    file_->SetMemoBlock(field, block, record);
    pending_memos_[index].reset();
  }
  has_pending_memos_ = false;
}

std::unique_ptr<TStream> TDbfTable::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  CheckActive();
  const int index = field.FieldNo() - 1;
  // Fields without a memo column here, or a table without a memo file, are left to the base class.
  if (!file_ || index < 0 || index >= file_->FieldDefs().Count() || !file_->FieldDefs()[index].IsBlob() ||
      file_->MemoFile() == nullptr) {
    return TDataSet::CreateBlobStream(field, mode);
  }
  if (mode != TBlobStreamMode::bmRead) {
    if (State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert) {
      DatabaseError(TDatabaseErrorKind::kNotEditing, {}, Name());
    }
    if (field.ReadOnly()) DatabaseError(TDatabaseErrorKind::kFieldReadOnly, {field.DisplayName()}, Name());
  }
  std::string value;
  // A stream opened only for writing starts empty. The other modes start from the present value:
  // the pending one if there is one, else the one in the file. Pending text is already in the ANSI
  // page, so only stored text is translated.
  if (mode != TBlobStreamMode::bmWrite) {
    const std::string* pending = PendingMemo(field);
    const std::byte* record = GetActiveRecordBuffer();
    if (pending != nullptr) {
      value = *pending;
    } else if (record != nullptr) {
      const int64_t block = file_->MemoBlock(index, RecordBytes(record));
      file_->MemoFile()->ReadMemo(block, value);
      if (file_->FieldDefs()[index].NativeFieldType() == 'M') value = TranslateMemo(value, false);
    }
  }
  // The stream hands its text back through this callback. It captures the table and the field by
  // reference, so both must outlive the stream.
  return std::make_unique<TDbfBlobStream>(
      mode, value, [this, &field](std::string written) { SetPendingMemo(field, std::move(written)); });
}

// ---- Filters -----------------------------------------------------------------

bool TDbfTable::Accepts(const uint8_t* record) {
  // The deleted flag is tested first, which spares hidden records the cost of the filter
  // expression.
  if (!show_deleted_ && record[0] == TDbfFile::kDeletedFlag) return false;
  if (!Filtered() || !filter_parser_ || !filter_parser_->HasExpression()) return true;
  // CompileFilter lets through boolean expressions only, so the first byte of the result is the
  // whole answer.
  return filter_parser_->ExtractFromBuffer(record)[0] != 0;
}

void TDbfTable::CompileFilter(const std::string& text) {
  if (!filter_parser_) filter_parser_ = std::make_unique<TDbfParser>(&file_->IndexSource());
  if (text.empty()) {
    filter_parser_->ClearExpressions();
    return;
  }
  filter_parser_->ParseExpression(text);
  // A filter decides yes or no; any other result would be read as bytes.
  if (filter_parser_->GetResultType() != TExpressionType::etBoolean) {
    // The refused expression is cleared before the exception leaves, so Accepts finds no
    // expression and does not filter by it.
    filter_parser_->ClearExpressions();
    throw EParserException(TDbfErrorKind::kExprNoCondition, {text},
                           std::string(TCustomExpressionParser::kMsgTypeMismatch));
  }
}

void TDbfTable::SetFilterText(const std::string& text) {
  // On a closed table the text is not compiled here. InternalOpen compiles it once the columns are
  // known.
  if (file_) CompileFilter(text);
}

void TDbfTable::FilterChanged() {
  if (file_) file_->DropReadCache();
}

// ---- Indexes -------------------------------------------------------------------

void TDbfTable::OpenIndexes() {
  // Tag definitions are the production index's own: those it does not
  // have are dropped, and every tag it has is described (compiling its
  // expression).
  TIndexDefs& defs = IndexDefs();
  // Runs backwards because deleting an entry shifts the ones after it. A name without an
  // extension, or with nothing but a dot, stands for a tag.
  for (int i = defs.Count() - 1; i >= 0; --i) {
    if (ExtractFileExt(defs[i].Name()).size() <= 1) defs.Delete(i);
  }
  if (TIndexFile* mdx = file_->ProductionIndex()) {
    std::vector<std::string> tags;
    mdx->GetIndexNames(tags);
    for (const std::string& tag : tags) {
      // A tag name read from the file is never a path: with a separator or a
      // dot it would name an index file of its own, created outside the
      // table's folder or looked for where nobody asked.
      if (tag.find_first_of("/\\.") != std::string::npos) {
        const std::string message = FormatMessage(kMsgInvalidTagName, {mdx->FileName(), tag});
        throw EDbfError(TDbfErrorKind::kIndexDamaged, {mdx->FileName(), tag, message}, message);
      }
      if (defs.IndexOf(tag) >= 0) continue;
      TDbfIndexInfo info;
      try {
        info = mdx->GetIndexInfo(tag);
      } catch (const std::exception&) {
        // Reading needs no key: a read-only open goes on without the tag.
        if (!read_only_) throw;
        file_->UnregisterIndexName(tag);
        continue;
      }
      TIndexDef& def = defs.Add(info.index_file, "", info.options);
      def.SetExpression(info.sort_field);
    }
  }
  for (int i = 0; i < defs.Count(); ++i) {
    const TIndexDef& def = defs[i];
    // Tags of the production index are already known to the file, so this mainly opens the
    // separate index files.
    if (file_->FindIndex(ResolveIndexName(def.Name())) != nullptr) continue;
    file_->OpenIndex(ResolveIndexName(def.Name()), def.Expression(), def.Options(), false);
  }
}

// Gives the one form under which an index is registered and looked up. "custname" becomes the tag
// "CUSTNAME", while "byname.ndx" becomes a file name completed with the table's folder.
std::string TDbfTable::ResolveIndexName(const std::string& name) const {
  if (ExtractFileExt(name).size() <= 1) {
    // Cut as the index reads its tag names: cut shorter, a full 11-byte tag
    // looked missing and was rebuilt, even in a read-only open.
    return UpperName(name).substr(0, TIndexFile::kTagNameLength);
  }
  return CompleteFileName(FilePathFull(), name);
}

TIndexFile* TDbfTable::CurrentIndex() const {
  const TIndexCursor* cursor = IndexCursor();
  return cursor != nullptr ? &const_cast<TIndexCursor*>(cursor)->IndexFile() : nullptr;
}

// Null in physical order. The range, search and master methods use this to tell whether there is
// an index to work on.
TIndexCursor* TDbfTable::IndexCursor() const { return dynamic_cast<TIndexCursor*>(cursor_.get()); }

// Everything that can refuse the name comes before the cursor is replaced, so an unknown index
// leaves the old order working. The record number is read first because the old cursor is about to
// go.
void TDbfTable::ApplyIndexName() {
  const int64_t record_no = cursor_ ? cursor_->RecordNumber() : 0;
  const std::string resolved = index_name_.empty() ? std::string() : ResolveIndexName(index_name_);
  TIndexFile* index = resolved.empty() ? nullptr : file_->FindIndex(resolved);
  // A name that names no open index once walked the table in physical order
  // as if it were the order asked for.
  if (!resolved.empty() && index == nullptr) {
    // A tag of a production index that a read-only open left out as
    // damaged: the damage is the reason.
    if (file_->ProductionIndexDamage() && ExtractFileExt(resolved).size() <= 1) {
      std::rethrow_exception(file_->ProductionIndexDamage());
    }
    DbfError(kMsgIndexNotOpen, {index_name_, file_->FileName()});
  }
  range_empty_ = false;
  if (index != nullptr) {
    // An MDX file holds several tags and must be told which one to use. Other index files get an
    // empty name.
    index->SelectIndex(index->IsMdx() ? resolved : std::string());
    // The index object stays open between orders, so limits set on it earlier are removed before a
    // new walk.
    index->ClearRange();
    // Cleared before cursor_ is replaced, or GetRecord would go on using the destroyed physical
    // cursor.
    physical_cursor_ = nullptr;
    cursor_ = std::make_unique<TIndexCursor>(*index);
    // MasterChanged narrows the new index to the master's key, so it needs the new cursor and
    // index_name_ in place.
    if (master_link_->Active() && master_link_->Parser() != nullptr) MasterChanged();
  } else {
    UsePhysicalCursor();
  }
  cursor_->SetRecordNumber(record_no > 0 ? record_no : 1);
  // While the table is still opening, the state is not browse and there are no buffers to fill
  // again.
  if (State() == TDataSetState::dsBrowse) Resync({});
}

// Both ends are included. With keys 10, 20, 20, 30 and both limits 20, the start is the first 20,
// the search for a greater key finds 30, and one step back gives the second 20 as the end. Limits
// 25 and 27 first find 30, which lies above 27, so the range is empty.
void TDbfTable::SetRangeKeys(const std::vector<uint8_t>& low, const std::vector<uint8_t>& high) {
  TIndexCursor* cursor = IndexCursor();
  if (cursor == nullptr) return;
  TIndexFile& index = cursor->IndexFile();
  // The old range is lifted first, so that the searches below see the whole index.
  cursor->CancelRange();
  std::vector<uint8_t> high_key = high;
  // CompareKeys gets a bare pointer and no length. The copy is brought to the key length plus 16
  // zero bytes, so a short key is not read past its end.
  high_key.resize(static_cast<size_t>(index.KeyLength()) + 16, 0);
  // Empty when every key lies below low, or the first key from low on lies
  // above high.
  range_empty_ = !cursor->SearchKey(low, TSearchKeyType::stGreaterEqual) ||
                 index.CompareKeys(index.CurrentKey(), high_key.data()) > 0;
  if (!range_empty_) {
    cursor->SetRangeStart();
    if (cursor->SearchKey(high, TSearchKeyType::stGreater)) {
      if (!cursor->MovePrior()) cursor->MoveFirst();
    } else {
      // No key is greater than high, so the range runs to the end of the index. MovePrior steps
      // back from the end onto the last key.
      cursor->MoveLast();
      cursor->MovePrior();
    }
    cursor->SetRangeEnd();
  }
  if (State() == TDataSetState::dsBrowse) First();
}

// Without an active index there are no keys to limit, and the call does nothing.
void TDbfTable::SetRange(const TVariant& low, const TVariant& high) {
  TIndexCursor* cursor = IndexCursor();
  if (cursor == nullptr) return;
  SetRangeKeys(cursor->KeyFromValue(low), cursor->KeyFromValue(high));
}

void TDbfTable::CancelRange() {
  // The flag is cleared even in physical order, because GetRecord tests it whichever cursor is
  // active.
  range_empty_ = false;
  if (TIndexCursor* cursor = IndexCursor()) cursor->CancelRange();
  if (State() == TDataSetState::dsBrowse) First();
}

bool TDbfTable::SearchKey(const TVariant& key, TSearchKeyType kind) {
  TIndexCursor* cursor = IndexCursor();
  if (cursor == nullptr || !Active()) return false;
  // Any edit in progress is settled before the search moves the cursor away from its record.
  CheckBrowseMode();
  if (!cursor->SearchKey(cursor->KeyFromValue(key), kind)) return false;
  Resync({});
  return true;
}

const uint8_t* TDbfTable::CurrentRecord() const {
  const TRecordBuffer buffer = ActiveBuffer();
  return buffer != nullptr ? RecordBytes(buffer) : nullptr;
}

const TExprFieldSource* TDbfTable::LinkFieldSource() const {
  return file_ != nullptr ? &file_->IndexSource() : nullptr;
}

const uint8_t* TDbfTable::LinkRecord() const { return CurrentRecord(); }

// ---- Master and detail ------------------------------------------------------------

TDataSource* TDbfTable::MasterSource() const { return master_link_->DataSource(); }

void TDbfTable::SetMasterSource(TDataSource* source) {
  // Two tables that follow each other would keep setting off each other's changes. A null source
  // detaches the link and needs no check.
  if (source != nullptr && IsLinkedTo(source)) DatabaseError(kMsgCircularDataLink);
  master_link_->SetDataSource(source);
}

const std::string& TDbfTable::MasterFields() const { return master_link_->FieldNames(); }

void TDbfTable::SetMasterFields(std::string expression) { master_link_->SetFieldNames(std::move(expression)); }

void TDbfTable::MasterChanged() {
  // An edit in the detail is settled before its range changes. The opening state is left out
  // because ApplyIndexName calls this method during the open.
  if (State() != TDataSetState::dsInactive && State() != TDataSetState::dsOpening) CheckBrowseMode();
  TDbfParser* parser = master_link_->Parser();
  TIndexCursor* cursor = IndexCursor();
  const uint8_t* master_record = master_link_->MasterRecord();
  if (!master_link_->Active() || parser == nullptr || index_name_.empty() || cursor == nullptr) return;
  if (master_record == nullptr) {
    // Without a master record there is nothing to match, so the detail shows no records instead of
    // all of them.
    range_empty_ = true;
    if (State() == TDataSetState::dsBrowse) First();
    return;
  }
  const char* value = parser->ExtractFromBuffer(master_record);
  const TExpressionType type = parser->GetResultType();
  // A plain string field passes its length along. Calculated results and other types pass -1.
  const int length = (type == TExpressionType::etString && !parser->IsExpression()) ? parser->ResultLen() : -1;
  TIndexFile& index = cursor->IndexFile();
  const uint8_t* key = index.PrepareKey(value, type, length);
  // PrepareKey returns a pointer, so the key is copied before SetRangeKeys starts searching the
  // same index. Using it as both limits leaves exactly the records whose key equals the master's
  // value.
  std::vector<uint8_t> bytes(key, key + index.KeyLength());
  SetRangeKeys(bytes, bytes);
}

void TDbfTable::MasterDisabled() {
  // Only an index order can have been narrowed by the master, so in physical order there is
  // nothing to lift.
  if (IndexCursor() == nullptr) return;
  CancelRange();
}
