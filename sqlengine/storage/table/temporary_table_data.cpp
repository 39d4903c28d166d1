// The temporary table's appends, record numbers, BLOB file and life (see the
// header).
#include "sqlengine/storage/table/temporary_table_data.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/table/blob_entry_head.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/table/table_catalog.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/stream_io.h"
#include "sqlengine/storage/stream/temporary_stream.h"
#include "sqlengine/storage/base/typed_arrays.h"

namespace {

// Builds, fills, saves and reloads an append-only table whose rows, index pages and BLOB values
// each sit in a store of their own. CreateTable and ReadSavedTable both make the field manager
// first and the row store later, and open the BLOB file only if a column needs it. Record IDs,
// bookmarks and record numbers convert into one another by arithmetic on the append index.
// WriteBlob appends an entry to the BLOB file and puts its offset into the cursor's record buffer,
// and OpenBlobStream follows that offset back. As UpdateRecord refuses, a row's BLOB values have
// to be written before InsertRecord takes the buffer.
constexpr std::int64_t kRowIndexMask = (std::int64_t{1} << 48) - 1;
// Upper bound of the buffer in the BLOB copy loops, so memory use does not grow with the value.
// 150000 bytes go in pieces of 65536, 65536 and 18928.
constexpr std::int64_t kCopyChunk = 64 * 1024;

}  // namespace

TTesselTemporaryTableData::TTesselTemporaryTableData(TTesselTableCatalog* database,
                                                     std::optional<std::int32_t> memory_budget)
    : TTesselTableData(database),
      memory_budget_(memory_budget),
      page_manager_(std::make_unique<TTesselTemporaryPageManager>()) {
  SetFlags(false, true);
}

// Members of this class are destroyed before those of the base. Without the explicit release,
// page_manager_ would be gone while the base's index manager, which refers to it, still existed.
TTesselTemporaryTableData::~TTesselTemporaryTableData() {
  // The row store owns the spill file.
  ReleaseIndexesAndRows();
  CloseBlobFile();
}

// Offsets stored in rows are void once the file is replaced, so callers have no rows at this point
// or, as in a load, refill the file with the same bytes.
void TTesselTemporaryTableData::OpenBlobFile() {
  CloseBlobFile();
  blob_file_ = std::make_unique<TTesselSpillFile>();
}

void TTesselTemporaryTableData::CloseBlobFile() { blob_file_.reset(); }

void TTesselTemporaryTableData::CreateRecordManager() {
  // The old store goes before the new one is built, so the two never hold their rows at once. If
  // the construction throws, the table is left with no row store.
  record_manager_.reset();
  record_manager_ = std::make_unique<TTesselTemporaryRecordManager>(
      GetRecordSize(), TTesselTemporaryRecordManager::kDefaultGrowthStep,
      TTesselTemporaryRecordManager::kDefaultRowsPerWriteBlock, memory_budget_);
}

void TTesselTemporaryTableData::CreateTable(TTesselCursor& cursor, const TTesselFieldDefs& field_defs,
                                            const TTesselConstraintDefs& constraint_defs,
                                            const TTesselIndexDefs& index_defs) {
  if (field_defs.GetCount() == 0) throw ETesselException(kNoFieldsSpecified10132);
  // Refused before anything is built.
  if (constraint_defs.HasForeignKeys()) {
    throw ETesselException(kForeignKeysInTemporaryTable11426);
  }
  SetName(cursor.TableName());
  ValidateFieldDefs(field_defs);
  ValidateIndexDefs(index_defs);
  ValidateConstraintDefs(constraint_defs);
  CreateFieldManager(field_defs);
  CreateIndexManager(index_defs);
  CreateConstraintManager(constraint_defs);
  // The row store is made for one record size, so the field definitions must be in place first.
  CreateRecordManager();
  BuildIndexes(CursorSessionID(&cursor));
  GetRecordLayout(cursor);
  if (HasBlobFields()) OpenBlobFile();
}

void TTesselTemporaryTableData::DeleteTable(TTesselBaseSession* session, bool keep_references, bool force) {
  TTesselTableData::DeleteTable(session, keep_references, force);
  // Nothing may follow this call that uses a member, because the table may be gone when it
  // returns.
  FinishDelete(session, force);
}

void TTesselTemporaryTableData::EmptyTable(TTesselCursor* cursor) {
  TTesselTableData::EmptyTable(cursor);
  if (record_manager_ != nullptr) record_manager_->EmptyRecords();
  CommitPages(kTableSession);
  CommitPages(CursorSessionID(cursor));
  // A fresh BLOB file: the emptied table takes BLOB values again.
  if (HasBlobFields()) OpenBlobFile();
}

void TTesselTemporaryTableData::RegisterCursor(TTesselCursor& cursor) {
  // The name goes from the table to the cursor, the reverse of CreateTable, since a loaded table
  // may carry a generated name.
  cursor.SetTableName(Name());
  TTesselTableData::RegisterCursor(cursor);
}

void TTesselTemporaryTableData::UnregisterCursor(TTesselCursor& cursor) {
  // A detached table is freed by the base at its last cursor; nothing of it
  // may be touched afterwards.
  const bool detached = Detached();
  TTesselTableData::UnregisterCursor(cursor);
  // `detached` is tested first so that the short circuit keeps CursorCount() from being called on
  // a freed table. With two cursors open, the first to leave finds a count of 1 and returns; the
  // second finds 0 and deletes the table.
  if (detached || CursorCount() > 0 || cursor.Loading() || cursor.KeepTableOnClose()) return;
  // A temporary table ends with its last cursor. The caller must not touch
  // the table after this.
  DeleteTable(cursor.Session(), true, false);
}

void TTesselTemporaryTableData::CreateIndex(TTesselIndexDef& index_def, TTesselCursor& cursor) {
  CommitIndexBuild(index_def, cursor);
}

std::int64_t TTesselTemporaryTableData::RecordIDToBookmark(const TTesselRecordID& id) const {
  return TTesselTemporaryRecordManager::RecordIndex(id);
}

TTesselRecordID TTesselTemporaryTableData::BookmarkToRecordID(std::int64_t bookmark) const {
  // Only the low 48 bits count: a bookmark of 2^48 + 5 leads to the row with index 5.
  return TTesselTemporaryRecordManager::IndexToRecordID(bookmark & kRowIndexMask);
}

// Orders rows by when they were appended. The indexes are compared, not subtracted, because a
// 48-bit difference does not fit the int result.
int TTesselTemporaryTableData::CompareRecordIDs(const TTesselRecordID& a, const TTesselRecordID& b) const {
  const std::int64_t first = TTesselTemporaryRecordManager::RecordIndex(a);
  const std::int64_t second = TTesselTemporaryRecordManager::RecordIndex(b);
  if (first == second) return 0;
  return first > second ? 1 : -1;
}

// ---- Saved table ------------------------------------------------------------------------------

void TTesselTemporaryTableData::SaveToStream(TStream& stream, std::uint8_t algorithm, std::int32_t value,
                                             std::uint8_t mode) {
  TTesselTableData::SaveToStream(stream, algorithm, value, mode);
  // The order of these writes is the format: ReadSavedTable reads fields, indexes, rows, BLOB size
  // and BLOB bytes in the same sequence, so a change here needs the same change there.
  field_manager_->SaveToStream(stream);
  index_manager_->SaveToStream(stream);
  record_manager_->SaveToStream(stream);
  // Without a BLOB file this is 0 and is still written, so the loader can read the size in every
  // case.
  const std::int64_t blob_size = BlobFileSize();
  SaveDataToStream(&blob_size, sizeof(blob_size), stream, kStreamWrite11194);
  if (blob_size > 0) {
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(blob_size, kCopyChunk)));
    // The file is copied whole from its first byte, so the offsets held in the saved rows stay
    // valid without being rewritten.
    SetStreamPosition(*blob_file_, kStreamPosition10141, 0);
    for (std::int64_t copied = 0; copied < blob_size;) {
      const std::int64_t count = std::min<std::int64_t>(kCopyChunk, blob_size - copied);
      LoadDataFromStream(chunk.data(), count, *blob_file_, kStreamRead10142);
      SaveDataToStream(chunk.data(), count, stream, kStreamWrite11194);
      copied += count;
    }
  }
  stream.Seek(0, TSeekOrigin::soEnd);
}

// The exchange is its own inverse: a second call with the same parts restores the table. A member
// that ReadSavedTable replaces has to be listed here too, or a failed load would not bring it
// back.
void TTesselTemporaryTableData::SwapParts(TTableParts& parts) noexcept {
  std::swap(has_blob_fields_, parts.has_blob_fields);
  std::swap(page_manager_, parts.page_manager);
  std::swap(field_manager_, parts.field_manager);
  std::swap(constraint_manager_, parts.constraint_manager);
  std::swap(index_manager_, parts.index_manager);
  std::swap(record_manager_, parts.record_manager);
  std::swap(blob_file_, parts.blob_file);
}

void TTesselTemporaryTableData::LoadFromStream(TTesselCursor& cursor, TStream& stream) {
  TTesselTableData::LoadFromStream(cursor, stream);
  // The table's present parts are set aside while the saved table is read
  // into new ones, and come back when the stream cannot be read to its end
  // (a cut or damaged save must not cost the rows the table holds).
  TTableParts parts;
  // ReadSavedTable makes no page manager, and GetPageManager dereferences the pointer, so the
  // table needs a new one before the swap.
  parts.page_manager = std::make_unique<TTesselTemporaryPageManager>();
  SwapParts(parts);
  // The half-read parts go with `parts`, the spill and BLOB files with them.
  TScopeGuard put_back([this, &parts] { SwapParts(parts); });
  ReadSavedTable(stream);
  // From here the new parts stay, and the old ones, now held by `parts`, are destroyed on return.
  put_back.Dismiss();
}

void TTesselTemporaryTableData::ReadSavedTable(TStream& stream) {
  field_manager_ = std::make_unique<TTesselBaseFieldManager>(nullptr);
  field_manager_->LoadFromStream(stream);
  has_blob_fields_ = false;
  for (std::int32_t field_no = 0; field_no < field_manager_->FieldDefs().GetCount(); ++field_no) {
    const TTesselFieldDef& field = field_manager_->FieldDefs().GetItem(field_no);
    if (!IsBlobDataType(field.DataType())) continue;
    has_blob_fields_ = true;
    if (field.BlobBlockSize() <= 0) throw ETesselException(kBlobBlockSizeZero11333, {field.Name()});
  }
  // A save holds no constraints, so this manager replaces the one set aside and gets nothing from
  // the stream.
  constraint_manager_ = std::make_unique<TTesselBaseConstraintManager>(*this);
  index_manager_ = std::make_unique<TTesselBaseIndexManager>(*this);
  index_manager_->LoadFromStream(stream);
  CheckLoadedIndexes();
  CreateRecordManager();
  record_manager_->LoadFromStream(stream);
  std::int64_t blob_size = 0;
  LoadDataFromStream(&blob_size, sizeof(blob_size), stream, kStreamRead11195);
  // Checked before the size is used for a buffer. The limit is found by subtraction because adding
  // a huge size to the position could overflow. With 20 bytes left, a size of 30 is refused.
  if (blob_size < 0 || blob_size > stream.Size() - stream.Position()) {
    throw ETesselException(kStreamRead11195, {stream.Position(), stream.Size(), blob_size, 0});
  }
  // Opened even when the saved size is 0, since WriteBlob needs a file for later values.
  if (has_blob_fields_) OpenBlobFile();
  if (blob_size > 0 && blob_file_ == nullptr) {
    // BLOB bytes without a BLOB column: passed over.
    SetStreamPosition(stream, kStreamRead11195, stream.Position() + blob_size);
  } else if (blob_size > 0) {
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(blob_size, kCopyChunk)));
    for (std::int64_t copied = 0; copied < blob_size;) {
      const std::int64_t count = std::min<std::int64_t>(kCopyChunk, blob_size - copied);
      LoadDataFromStream(chunk.data(), count, stream, kStreamRead11195);
      SaveDataToStream(chunk.data(), count, *blob_file_, kStreamWrite10145);
      copied += count;
    }
  }
  // The name is not among the swapped parts, so it may change only after the last read that can
  // fail. Without a database, or with an empty generated name, the present name stays.
  if (Database() == nullptr) return;
  const std::string new_name = Database()->NewTableName();
  if (!new_name.empty()) SetName(new_name);
}

// ---- Rows -------------------------------------------------------------------------------------

bool TTesselTemporaryTableData::InsertRecord(TTesselCursor& cursor) {
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10134);
  std::uint8_t* record = cursor.RecordBuffer();
  if (record == nullptr) throw ETesselException(kNilPointer10135);
  const std::int32_t session = CursorSessionID(&cursor);
  // Taken before the insert because SetCurrentRecordID moves the cursor, and the bitmap step needs
  // the place it had before.
  TTesselMemoryPtr position = cursor.GetPosition();
  TTesselRecordID id;
  // On refusal the cursor keeps its row and flags, and no index is touched.
  if (!record_manager_->InsertRecord(record, id, session)) return false;
  cursor.SetCurrentRecordID(id);
  if (HasIndexes()) {
    index_manager_->InsertIntoIndexes(session, record, id);
    CommitPages(session);
  }
  cursor.SetAtBegin(false);
  cursor.SetAtEnd(false);
  if (cursor.RecordBitmap() != nullptr && cursor.RecordBitmap()->Active()) {
    AfterInsertInBitmap(cursor, position.get());
  }
  return true;
}

void TTesselTemporaryTableData::DeleteAllRecords(TTesselCursor& /*cursor*/) {
  throw ETesselException(kNotSupported11301);
}

std::int64_t TTesselTemporaryTableData::GetRecordCount() {
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10133);
  return record_manager_->GetRecordCount();
}

void TTesselTemporaryTableData::RecNoToRecordID(TTesselCursor& cursor, std::int64_t rec_no) {
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10136);
  // Record numbers start at 1 and append indexes at 0, so 5 becomes index 4. Zero and negative
  // numbers lead to the first row.
  cursor.SetCurrentRecordID(TTesselTemporaryRecordManager::IndexToRecordID(rec_no <= 1 ? 0 : rec_no - 1));
}

std::int64_t TTesselTemporaryTableData::RecordIDToRecNo(TTesselCursor& cursor) {
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10137);
  return TTesselTemporaryRecordManager::RecordIndex(cursor.CurrentRecordID()) + 1;
}

// ---- BLOB file --------------------------------------------------------------------------------

std::unique_ptr<TTesselLocalBLOBStream> TTesselTemporaryTableData::OpenBlobStream(TTesselCursor& cursor,
                                                                                   bool new_row,
                                                                                   std::int32_t field_no,
                                                                                   std::uint8_t mode) {
  if (blob_file_ == nullptr) throw ETesselException(kNilPointer10140);
  const TTesselFieldDef& field = FieldDefs().GetItem(field_no);
  TTesselCompressedStreamInfo info = BlobStreamInfo(field);
  auto data = std::make_unique<TTesselTemporaryStream>();
  const std::uint8_t* record = cursor.RecordBuffer();
  // A set bit means null. In each of these cases the caller gets an empty stream and the BLOB file
  // is not read.
  if (new_row || mode == 0 || record == nullptr || GetBit(field_no, record)) {
    return std::make_unique<TTesselLocalBLOBStream>(std::move(data), info, true, field_no, mode, &cursor);
  }
  std::int64_t offset = 0;
  std::memcpy(&offset, record + field.DataOffset(), sizeof(offset));
  SetStreamPosition(*blob_file_, kStreamPosition10141, offset);
  const TTesselBlobEntryHead head = TTesselBlobEntryHead::Read(*blob_file_, kStreamRead10142);
  // Reading the head leaves the position at the stored bytes. For an entry at offset 100 in a file
  // of 200 bytes, the 20-byte head ends at 120, so a length above 80 is refused.
  if (head.length < 0 || head.length > blob_file_->Size() - blob_file_->Position()) {
    throw ETesselException(kStreamRead10142, {blob_file_->Position(), blob_file_->Size(), head.length, 0});
  }
  if (head.length > 0) data->LoadFromStreamRange(*blob_file_, head.length, blob_file_->Position());
  data->SetPosition(0);
  info.block_count = head.block_count;
  info.uncompressed_size = head.size;
  // `data` holds only this value's stored bytes, so they begin at 0 and not at the entry's offset
  // in the file.
  info.start_offset = 0;
  return std::make_unique<TTesselLocalBLOBStream>(std::move(data), info, false, field_no, mode, &cursor);
}

void TTesselTemporaryTableData::WriteBlob(TTesselCursor& cursor, std::int32_t field_no,
                                          TTesselLocalBLOBStream& stream) {
  if (blob_file_ == nullptr) throw ETesselException(kNilPointer10144);
  if (!stream.Modified()) return;
  std::uint8_t* record = cursor.RecordBuffer();
  if (record == nullptr) throw ETesselException(kNilPointer10144);
  // An empty value is stored as null and adds no entry to the file, so the two cannot be told
  // apart when read back.
  if (stream.Size() == 0) {
    SetBit(true, field_no, record);
    return;
  }
  TStream& data = stream.DataStream();
  const std::int64_t length = data.Size();
  // stream.Size() is the uncompressed size and `length` the stored one; the reader needs the
  // latter to find where the entry ends.
  const TTesselBlobEntryHead head{static_cast<std::int32_t>(stream.BlobStream().BlockCount()), stream.Size(), length};
  const std::int64_t offset = blob_file_->Size();
  SetStreamPosition(*blob_file_, kStreamPosition10422, offset);
  head.Write(*blob_file_, kStreamWrite10145);
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(length, kCopyChunk)));
  data.SetPosition(0);
  for (std::int64_t copied = 0; copied < length;) {
    const std::int64_t count = std::min<std::int64_t>(kCopyChunk, length - copied);
    LoadDataFromStream(chunk.data(), count, data, kStreamRead10142);
    SaveDataToStream(chunk.data(), count, *blob_file_, kStreamWrite10145);
    copied += count;
  }
  // The record is changed only after the whole entry is written. If a write fails, the row buffer
  // still has its earlier offset and null bit.
  std::memcpy(record + FieldDefs().GetItem(field_no).DataOffset(), &offset, sizeof(offset));
  SetBit(false, field_no, record);
}
