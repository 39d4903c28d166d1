// TTesselDataSet: opening and closing, field definitions, navigation,
// bookmarks, record numbers, field access and engine values. Editing is in
// data_set_edit.cpp, filters and searches in
// data_set_filter.cpp, BLOBs in blob_stream.cpp.
#include "sqlengine/sql/dataset/data_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/io/scope_guard.h"
#include "platform/text/native_date_time.h"
#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/dataset/blob_stream.h"
#include "sqlengine/sql/dataset/last_autoinc.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/table/cursor_state_guard.h"
#include "sqlengine/storage/value/data_types.h"

namespace {

constexpr std::int32_t kBookmarkFlagOffset = 6;  // after the RecordID
constexpr std::int32_t kNoRecordPart = -1;       // RecordID of a buffer that holds no row yet

std::int64_t ReadStoredInteger(TTesselDataType type, const std::uint8_t* data) {
  switch (type) {
    case TTesselDataType::bdtShortInt: return static_cast<std::int8_t>(data[0]);
    case TTesselDataType::bdtByte: return data[0];
    case TTesselDataType::bdtSmallInt: { std::int16_t v; std::memcpy(&v, data, 2); return v; }
    case TTesselDataType::bdtWord: { std::uint16_t v; std::memcpy(&v, data, 2); return v; }
    case TTesselDataType::bdtInteger: { std::int32_t v; std::memcpy(&v, data, 4); return v; }
    case TTesselDataType::bdtCardinal: { std::uint32_t v; std::memcpy(&v, data, 4); return v; }
    default: { std::int64_t v; std::memcpy(&v, data, 8); return v; }
  }
}

void WriteStoredInteger(TTesselDataType type, std::int64_t value, std::uint8_t* data) {
  switch (type) {
    case TTesselDataType::bdtShortInt:
    case TTesselDataType::bdtByte: data[0] = static_cast<std::uint8_t>(value); return;
    case TTesselDataType::bdtSmallInt:
    case TTesselDataType::bdtWord: { auto v = static_cast<std::uint16_t>(value); std::memcpy(data, &v, 2); return; }
    case TTesselDataType::bdtInteger:
    case TTesselDataType::bdtCardinal: { auto v = static_cast<std::uint32_t>(value); std::memcpy(data, &v, 4); return; }
    default: std::memcpy(data, &value, 8); return;
  }
}

int NativeIntegerSize(TFieldType type) {
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftWord: return 2;
    case TFieldType::ftLargeint: return 8;
    default: return 4;
  }
}

std::int64_t ReadNativeInteger(TFieldType type, const void* source) {
  switch (type) {
    case TFieldType::ftSmallint: { std::int16_t v; std::memcpy(&v, source, 2); return v; }
    case TFieldType::ftWord: { std::uint16_t v; std::memcpy(&v, source, 2); return v; }
    case TFieldType::ftLargeint: { std::int64_t v; std::memcpy(&v, source, 8); return v; }
    default: { std::int32_t v; std::memcpy(&v, source, 4); return v; }
  }
}

void WriteNativeInteger(TFieldType type, std::int64_t value, void* dest) {
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftWord: { auto v = static_cast<std::uint16_t>(value); std::memcpy(dest, &v, 2); return; }
    case TFieldType::ftLargeint: std::memcpy(dest, &value, 8); return;
    default: { auto v = static_cast<std::uint32_t>(value); std::memcpy(dest, &v, 4); return; }
  }
}

bool IsIntegerStored(TTesselDataType type) {
  return type >= TTesselDataType::bdtShortInt && type <= TTesselDataType::bdtCardinal;
}

// The no-date marker of a stored day number reads as date-time 0.
constexpr std::int32_t kNoDate = std::numeric_limits<std::int32_t>::min();

double StoredTimeStampToMSecs(std::int32_t day, std::int32_t milliseconds) {
  const double days = day == kNoDate ? static_cast<double>(kDateDelta) : static_cast<double>(day);
  return days * kMSecsPerDay + (milliseconds < 0 ? 0 : milliseconds);
}

}  // namespace

// ---- Life --------------------------------------------------------------------------------------

TTesselDataSet::TTesselDataSet() : database_side_(*this), event_sender_(this) {
  // The data sets answer LASTAUTOINC for the expressions of their queries.
  RegisterTesselLastAutoinc();
  if (TTesselEngine::Running()) TTesselEngine::Get().AddDataSet(this);
}

TTesselDataSet::~TTesselDataSet() {
  try {
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) InternalCancel();
  } catch (...) {
    // The edit is dropped with the data set in any case.
  }
  try {
    Close();
  } catch (...) {
    // Closing releases what it can; a destructor does not throw.
  }
  if (TTesselEngine::Running()) TTesselEngine::Get().RemoveDataSet(this);
}

std::string TTesselDataSet::CurrentVersion() { return "3.50 "; }

void TTesselDataSet::SetSessionName(std::string_view name) {
  CheckInactive();
  database_side_.SetSessionName(name);
  DataEvent(TDataEvent::dePropertyChange);
}

void TTesselDataSet::SetDatabaseName(std::string_view name) {
  if (name == DatabaseName()) return;
  CheckInactive();
  database_side_.SetDatabaseName(name);
  DataEvent(TDataEvent::dePropertyChange);
}

void TTesselDataSet::SetInMemory(bool in_memory) {
  CheckInactive();
  database_side_.SetInMemory(in_memory);
}

void TTesselDataSet::SetDatabaseFlag(std::size_t flag, bool value) { database_side_.SetDatabaseFlag(flag, value); }

TTesselCursor& TTesselDataSet::CheckedCursor(const TTesselError& code) const {
  if (cursor_ == nullptr) throw ETesselException(code);
  return *cursor_;
}

void TTesselDataSet::HandleException(const std::exception& error) {
  if (!OnHandleException) return;
  try {
    OnHandleException(error);
  } catch (...) {
    // The handler is the last stop: nothing above it may see the error.
  }
}

// ---- Opening and closing -----------------------------------------------------------------------

void TTesselDataSet::AcquireCursor() {
  if (cursor_ != nullptr) return;
  if (external_cursor_ != nullptr) {
    cursor_ = external_cursor_;
    return;
  }
  owned_cursor_ = CreateCursor();
  cursor_ = owned_cursor_.get();
  if (cursor_ == nullptr) throw ETesselException(kCannotCreateHandle20001);
}

void TTesselDataSet::DestroyCursor() {
  if (external_cursor_ == nullptr && owned_cursor_ != nullptr) {
    owned_cursor_->SetKeepProjection(false);
    owned_cursor_.reset();
  }
  cursor_ = nullptr;
}

void TTesselDataSet::InternalOpen() {
  cursor_positioned_ = false;
  SetDatabaseFlag(kFlagOpen, true);
  {
    TScopeGuard unopened([&] {
      cursor_open_ = false;
      FreeKeyBuffers();
      FreeFieldValues();
      if (cursor_ != nullptr) DestroyCursor();
      database_side_.SetDatabaseFlag(kFlagOpen, false);
    });
    if (Database() != nullptr && Database()->ReadOnly()) read_only_ = true;
    AcquireCursor();
    SetBookmarkSize(kBookmarkSize);
    FieldDefs().SetUpdated(false);
    InternalInitFieldDefs();
    FieldDefs().SetUpdated(true);
    LoadIndexFields();
    edit_buffer_.reset();
    BindFields();
    BuildFieldAccess();
    data_size_ = cursor_->DataSize();
    if (CalcFieldsSize() > 0) cursor_->SetRecordBufferSize(cursor_->RecordBufferSize() + CalcFieldsSize());
    if (Filtered()) {
      ActivateFilters();
    } else {
      DeactivateFilters();
    }
    ResetRange();
    cursor_open_ = true;
    CursorOpened();
    record_posted_ = false;
    unopened.Dismiss();
  }
}

void TTesselDataSet::InternalClose() {
  FreeFieldValues();
  if (cursor_ != nullptr) {
    edit_buffer_.reset();
    FreeKeyBuffers();
  }
  index_fields_.clear();
  field_defs_from_cursor_ = false;
  field_access_.clear();
  cursor_open_ = false;
  cursor_positioned_ = false;
  if (cursor_ != nullptr) DestroyCursor();
  SetDatabaseFlag(kFlagOpen, false);
  adv_field_defs_.Clear();
  engine_index_defs_.Clear();
}

void TTesselDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  if (cursor_ == nullptr) return;
  if (TTesselEngine::Running()) cursor_->SetDropMemoryTableOnClose(TTesselEngine::Get().DesignTimeFlag());
  if (!field_defs_from_cursor_) cursor_->InitFieldDefs();
  // The engine's definitions and the saved copies are what a table is
  // created and restructured from (TTesselTable keeps them); a query's
  // result, thousands of columns wide at times, is neither.
  EngineFieldDefsToFieldDefs(cursor_->ProjectedFieldDefs(), cursor_->ConstraintDefs(), FieldDefs());
  EngineFieldDefsToAdvFieldDefs(cursor_->ProjectedFieldDefs(), cursor_->FieldDefs(), cursor_->ConstraintDefs(),
                                adv_field_defs_);
  ConstraintsToForeignKeyDefs(cursor_->ConstraintDefs(), foreign_key_defs_);
  constraint_defs_.Assign(cursor_->ConstraintDefs());
  CreateFieldValues();
}

void TTesselDataSet::BuildFieldAccess() {
  const TTesselFieldDefs& projected = cursor_->ProjectedFieldDefs();
  field_access_.assign(static_cast<std::size_t>(projected.GetCount()), TFieldAccess{});
  for (std::int32_t i = 0; i < projected.GetCount(); ++i) {
    const TTesselFieldDef& def = projected.GetItem(i);
    TFieldAccess& access = field_access_[static_cast<std::size_t>(i)];
    access.table_field_no = def.TableFieldNo();
    if (access.table_field_no >= 0 && access.table_field_no < cursor_->FieldDefs().GetCount()) {
      access.data_offset = cursor_->FieldDefs().GetItem(access.table_field_no).DataOffset();
    }
    access.data_type = def.DataType();
    access.native_type = FieldTypeToVCLType(def.FieldType());
    access.data_size = def.DataSize();
    access.size = def.Size();
    const TTesselFieldType type = def.FieldType();
    if (IsBlobFieldType(type)) {
      access.conversion = TConversion::kBlob;
    } else if (IsWideTextFieldType(type)) {
      access.conversion = TConversion::kWideText;
    } else if (IsIntegerStored(access.data_type)) {
      const bool same = access.data_size == NativeIntegerSize(access.native_type) &&
                        access.data_type != TTesselDataType::bdtCardinal;
      access.conversion = same ? TConversion::kCopy : TConversion::kInteger;
    } else if (type == TTesselFieldType::aftSingle) {
      access.conversion = TConversion::kSingle;
    } else if (type == TTesselFieldType::aftExtended) {
      access.conversion = TConversion::kExtended;
    } else if (type == TTesselFieldType::aftDate) {
      access.conversion = TConversion::kDate;
    } else if (type == TTesselFieldType::aftTime) {
      access.conversion = TConversion::kTime;
    } else if (type == TTesselFieldType::aftDateTime) {
      access.conversion = TConversion::kDateTime;
    } else if (type == TTesselFieldType::aftTimeStamp) {
      access.conversion = TConversion::kTimeStamp;
    } else if (type == TTesselFieldType::aftVarBytes) {
      access.conversion = TConversion::kVarBytes;
    }
  }
  // Every value read passes here: a field whose bytes are copied as they
  // stand (no text, whose copy ends at its terminator) is read without the
  // virtual call and the checks of the cursor's read, which this open
  // has made once above.
  for (const auto& field : Fields()) {
    const std::int32_t index = field->FieldNo() - 1;
    if (index < 0 || index >= static_cast<std::int32_t>(field_access_.size())) continue;
    TFieldAccess& access = field_access_[static_cast<std::size_t>(index)];
    const TTesselDataType type = access.data_type;
    if (access.conversion != TConversion::kCopy || access.table_field_no < 0 || IsBlobDataType(type) ||
        IsWideStringDataType(type) || type == TTesselDataType::bdtChar || type == TTesselDataType::bdtVarchar) {
      continue;
    }
    access.data = ReadCopiedField;
    SetFieldReader(*field, &access);
  }
}

bool TTesselDataSet::ReadCopiedField(const TFieldReader& reader, const std::byte* record, void* dest) {
  const auto& access = static_cast<const TFieldAccess&>(reader);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
  // The null bits lead the record, as the field layout gives them.
  const auto bit = static_cast<std::uint32_t>(access.table_field_no);
  if ((bytes[bit / 8] >> (bit % 8)) & 1U) return false;
  if (dest != nullptr) std::memcpy(dest, bytes + access.data_offset, static_cast<std::size_t>(access.data_size));
  return true;
}

// ---- Record buffers ------------------------------------------------------------------------------

int TTesselDataSet::GetRecordSize() const { return CheckedCursor(kNilPointer10055).RecordSize(); }

void TTesselDataSet::InternalInitRecord(TRecordBuffer buffer) {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10054);
  std::uint8_t* record = CursorBuffer(buffer);
  std::memset(record, 0, static_cast<std::size_t>(cursor.RecordSize()));
  cursor.InitRecord(record, true);
  WriteRecordID(record + data_size_, TTesselRecordID{kNoRecordPart, static_cast<std::int16_t>(kNoRecordPart)});
}

void TTesselDataSet::GetBookmarkData(const std::byte* buffer, std::byte* data) const {
  std::memcpy(data, buffer + data_size_, static_cast<std::size_t>(TTesselCursor::kRecordIDSize));
}

void TTesselDataSet::SetBookmarkData(TRecordBuffer buffer, const std::byte* data) {
  if (data == nullptr) return;
  std::memcpy(buffer + data_size_, data, static_cast<std::size_t>(TTesselCursor::kRecordIDSize));
}

TBookmarkFlag TTesselDataSet::GetBookmarkFlag(const std::byte* buffer) const {
  switch (static_cast<std::uint8_t>(buffer[data_size_ + kBookmarkFlagOffset])) {
    case 1: return TBookmarkFlag::bfBOF;
    case 2: return TBookmarkFlag::bfEOF;
    case 3: return TBookmarkFlag::bfInserted;
    default: return TBookmarkFlag::bfCurrent;
  }
}

void TTesselDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[data_size_ + kBookmarkFlagOffset] = static_cast<std::byte>(flag);
}

TRecordBuffer TTesselDataSet::GetActiveRecordBuffer() {
  if (State() == TDataSetState::dsSetKey) return reinterpret_cast<TRecordBuffer>(set_key_buffer_);
  return TDataSet::GetActiveRecordBuffer();
}

// ---- Navigation ------------------------------------------------------------------------------------

TGetResult TTesselDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode) {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10041);
  std::uint8_t* record = CursorBuffer(buffer);
  const bool posted = record_posted_ && mode == TGetMode::gmCurrent;
  if (posted && cursor.RecordBuffer() != nullptr && cursor.RecordBuffer() != record) {
    std::memcpy(record, cursor.RecordBuffer(), static_cast<std::size_t>(cursor.RecordSize()));
  }
  cursor.SetRecordBuffer(record);
  TTesselGetRecordResult result = TTesselGetRecordResult::grOK;
  if (!posted) {
    TTesselGetRecordMode cursor_mode = TTesselGetRecordMode::grmCurrent;
    if (mode == TGetMode::gmNext) cursor_mode = TTesselGetRecordMode::grmNext;
    if (mode == TGetMode::gmPrior) cursor_mode = TTesselGetRecordMode::grmPrior;
    result = cursor.GetRecord(cursor_mode);
  }
  record_posted_ = false;
  cursor_positioned_ = false;
  switch (result) {
    case TTesselGetRecordResult::grOK:
      WriteRecordID(record + data_size_, cursor.CurrentRecordID());
      record[data_size_ + kBookmarkFlagOffset] = 0;
      return TGetResult::grOK;
    case TTesselGetRecordResult::grBOF: return TGetResult::grBOF;
    case TTesselGetRecordResult::grEOF: return TGetResult::grEOF;
    default: return TGetResult::grError;
  }
}

void TTesselDataSet::InternalFirst() { CheckedCursor(kNilPointer10044).SetToBegin(); }

void TTesselDataSet::InternalLast() { CheckedCursor(kNilPointer10045).SetToEnd(); }

void TTesselDataSet::InternalGotoBookmark(const std::byte* bookmark) {
  if (bookmark == nullptr) throw ETesselException(kNilPointer10037);
  TTesselCursor& cursor = CheckedCursor(kNilPointer10038);
  cursor.SetCurrentRecordID(ReadRecordID(bookmark));
  cursor.SetAtBegin(false);
  cursor.SetAtEnd(false);
}

void TTesselDataSet::InternalRefresh() {
  record_posted_ = false;
  cursor_positioned_ = false;
  if (!Active() || cursor_ == nullptr) return;
  DataEvent(TDataEvent::deDataSetChange);
  DeactivateFilters();
  if (Filtered()) ActivateFilters();
  if (cursor_->RecordBuffer() == nullptr || cursor_->GetRecord(TTesselGetRecordMode::grmCurrent) !=
                                                TTesselGetRecordResult::grOK) {
    InternalFirst();
  }
}

// ---- Record numbers and bookmarks ---------------------------------------------------------------------

int TTesselDataSet::GetRecordCount() {
  if (!Active()) return 0;
  return static_cast<int>(CheckedCursor(kNilPointer10056).GetRecordCount());
}

int TTesselDataSet::GetRecNo() {
  if (State() == TDataSetState::dsInsert) return -1;
  TTesselCursor& cursor = CheckedCursor(kNilPointer10043);
  TRecordBuffer buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) return -1;
  cursor.SetRecordBuffer(CursorBuffer(buffer));
  cursor.SetAtBegin(false);
  cursor.SetAtEnd(false);
  cursor.SetCurrentRecordID(ReadRecordID(buffer + data_size_));
  CursorPosChanged();
  return static_cast<int>(cursor.GetRecNo());
}

void TTesselDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  if (value <= 0) throw ETesselException(kInvalidRecNo11622, {value});
  TTesselCursor& cursor = CheckedCursor(kNilPointer10042);
  DoBeforeScroll();
  cursor.SetRecNo(value);
  cursor_positioned_ = true;
  CursorPosChanged();
  Resync({TResyncModeItem::rmCenter});
  DoAfterScroll();
}

bool TTesselDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.size() < static_cast<std::size_t>(TTesselCursor::kRecordIDSize)) return false;
  TTesselCursor& cursor = CheckedCursor(kNilPointer10064);
  TTesselCursorStateGuard kept(cursor);
  cursor.SetCurrentRecordID(ReadRecordID(bookmark.data()));
  return cursor.IsRecordValid();
}

std::int64_t TTesselDataSet::RecNoOfBookmark(const TBookmark& bookmark) {
  if (!BookmarkValid(bookmark)) return -1;
  cursor_->SetCurrentRecordID(ReadRecordID(bookmark.data()));
  cursor_->SetAtBegin(false);
  cursor_->SetAtEnd(false);
  return cursor_->GetRecNo();
}

int TTesselDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() || b.empty()) return (a.empty() ? 1 : 0) - (b.empty() ? 1 : 0);
  TTesselCursor& cursor = CheckedCursor(kNilPointer10063);
  TTesselMemoryPtr scratch = cursor.AllocRecordBuffer();
  std::int64_t first = 0;
  std::int64_t second = 0;
  {
    TTesselCursorStateGuard kept(cursor, scratch.get());
    first = RecNoOfBookmark(a);
    second = RecNoOfBookmark(b);
  }
  if (first == second) return 0;
  return first > second ? 1 : -1;
}

// ---- Index fields and key buffers --------------------------------------------------------------------

void TTesselDataSet::SetIndexName(std::string_view name) {
  ResetRange();
  UpdateCursorPos();
  if (cursor_ != nullptr) {
    cursor_->SetRecordBitmap(nullptr);
    cursor_->SetIndexName(name);
  }
  index_fields_.clear();
  LoadIndexFields();
}

void TTesselDataSet::LoadIndexFields() {
  index_fields_.clear();
  if (cursor_ == nullptr || cursor_->IndexName().empty()) return;
  const TTesselIndexDef* index = cursor_->IndexDefs().FindIndexDef(cursor_->IndexName());
  if (index == nullptr) throw ETesselException(kIndexNotFound10325, {cursor_->IndexName()});
  constexpr int kMaxIndexFields = 65535;
  for (std::int32_t c = 0; c < index->GetColumnCount() && c < kMaxIndexFields; ++c) {
    const std::int32_t position = cursor_->FieldDefs().IndexOfName(index->GetColumn(c).FieldName);
    index_fields_.push_back(position + 1);
  }
}

bool TTesselDataSet::GetIsIndexField(const TField& field) const {
  return field.FieldNo() > 0 && std::find(index_fields_.begin(), index_fields_.end(), field.FieldNo()) !=
                                    index_fields_.end();
}

void TTesselDataSet::InitKeyBuffer(std::uint8_t* buffer) { CheckedCursor(kNilPointer10280).InitKeyBuffer(buffer); }

std::uint8_t* TTesselDataSet::KeyBuffer(int index) {
  TTesselMemoryPtr& buffer = key_buffers_[static_cast<std::size_t>(index)];
  if (buffer == nullptr) {
    TTesselCursor& cursor = CheckedCursor(kNilPointer10281);
    TTesselMemoryPtr made = cursor.AllocKeyBuffer();
    InitKeyBuffer(made.get());
    buffer = std::move(made);
  }
  return buffer.get();
}

void TTesselDataSet::FreeKeyBuffers() {
  for (TTesselMemoryPtr& buffer : key_buffers_) buffer.reset();
  set_key_buffer_ = nullptr;
}

bool TTesselDataSet::ResetRange() {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10287);
  if (cursor.SearchCondition() != nullptr) return false;
  bool dropped = false;
  std::uint8_t* start = key_buffers_[3].get();
  std::uint8_t* end = key_buffers_[4].get();
  if (start != nullptr && end != nullptr && (start[data_size_] != 0 || end[data_size_] != 0)) {
    InitKeyBuffer(start);
    InitKeyBuffer(end);
    dropped = true;
  }
  cursor.CancelRange();
  return dropped;
}

// ---- Field access ----------------------------------------------------------------------------------------

bool TTesselDataSet::GetFieldData(const TField& field, const std::byte* record, void* dest) {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10050);
  const std::int32_t index = field.FieldNo() - 1;
  if (index < 0 || index >= static_cast<std::int32_t>(field_access_.size())) return false;
  const TFieldAccess& access = field_access_[static_cast<std::size_t>(index)];
  const std::uint8_t* data = CursorBuffer(record);
  if (access.conversion == TConversion::kCopy) return cursor.GetFieldData(index, dest, data);
  if (access.conversion == TConversion::kBlob) return cursor.GetFieldData(index, nullptr, data);
  return ReadConverted(access, index, data, dest);
}

bool TTesselDataSet::ReadConverted(const TFieldAccess& access, std::int32_t index, const std::uint8_t* record,
                                   void* dest) {
  TTesselCursor& cursor = *cursor_;
  if (access.conversion == TConversion::kWideText) {
    const void* text = nullptr;
    if (!cursor.GetFieldData(index, &text, record)) return false;
    if (dest == nullptr) return true;
    // A wide text in a record need not stand at an even address: its units
    // are read and written bytewise.
    const auto* units = static_cast<const std::uint8_t*>(text);
    std::size_t length = 0;
    for (char16_t unit = 0; length < static_cast<std::size_t>(access.size); ++length) {
      std::memcpy(&unit, units + length * sizeof(char16_t), sizeof unit);
      if (unit == 0) break;
    }
    auto* out = static_cast<std::uint8_t*>(dest);
    std::memcpy(out, units, length * sizeof(char16_t));
    constexpr char16_t kTerminator = 0;
    std::memcpy(out + length * sizeof(char16_t), &kTerminator, sizeof kTerminator);
    return true;
  }
  constexpr std::size_t kScratch = 16;
  std::uint8_t stored[kScratch] = {};
  std::vector<std::uint8_t> bytes;
  std::uint8_t* place = stored;
  if (access.conversion == TConversion::kVarBytes) {
    bytes.assign(static_cast<std::size_t>(std::max(access.data_size, 1)), 0);
    place = bytes.data();
  }
  if (!cursor.GetFieldData(index, place, record)) return false;
  if (dest == nullptr) return true;
  switch (access.conversion) {
    case TConversion::kInteger:
      WriteNativeInteger(access.native_type, ReadStoredInteger(access.data_type, place), dest);
      break;
    case TConversion::kSingle: {
      float value;
      std::memcpy(&value, place, sizeof value);
      const double widened = value;
      std::memcpy(dest, &widened, sizeof widened);
      break;
    }
    case TConversion::kExtended: {
      scratch_value_.SetBuffer(place, access.data_size, true, TTesselDataType::bdtExtended);
      const double narrowed = scratch_value_.GetAsDouble();
      std::memcpy(dest, &narrowed, sizeof narrowed);
      break;
    }
    case TConversion::kDate: {
      std::int32_t day;
      std::memcpy(&day, place, 4);
      const std::int32_t native = DateTimeToNativeDate(DateValueToDateTime(day));
      std::memcpy(dest, &native, 4);
      break;
    }
    case TConversion::kTime: {
      std::int32_t milliseconds;
      std::memcpy(&milliseconds, place, 4);
      if (milliseconds < 0) milliseconds = 0;
      std::memcpy(dest, &milliseconds, 4);
      break;
    }
    case TConversion::kDateTime:
    case TConversion::kTimeStamp: {
      std::int32_t parts[2];
      std::memcpy(parts, place, 8);
      const double msecs = StoredTimeStampToMSecs(parts[0], parts[1]);
      if (access.conversion == TConversion::kDateTime) {
        std::memcpy(dest, &msecs, sizeof msecs);
      } else {
        const TSQLTimeStamp stamp = DateTimeToSQLTimeStamp(MSecsToDateTime(msecs));
        std::memcpy(dest, &stamp, sizeof stamp);
      }
      break;
    }
    case TConversion::kVarBytes:
      // The record keeps the field's own form: the count in use, then the bytes.
      std::memcpy(dest, place, static_cast<std::size_t>(access.data_size));
      break;
    default:
      break;
  }
  return true;
}

void TTesselDataSet::SetFieldData(const TField& field, std::byte* record, const void* source) {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10051);
  if (State() == TDataSetState::dsSetKey && (field.FieldNo() <= 0 || (!index_fields_.empty() &&
                                                                       !GetIsIndexField(field)))) {
    throw ETesselException(kFieldNotInIndex20019, {field.DisplayName()});
  }
  values_modified_ = true;
  const std::int32_t index = field.FieldNo() - 1;
  if (index < 0 || index >= static_cast<std::int32_t>(field_access_.size())) return;
  const TFieldAccess& access = field_access_[static_cast<std::size_t>(index)];
  std::uint8_t* data = CursorBuffer(record);
  if (source == nullptr || access.conversion == TConversion::kCopy || access.conversion == TConversion::kBlob) {
    cursor.SetFieldData(index, source, data);
    return;
  }
  WriteConverted(access, index, data, source);
}

void TTesselDataSet::WriteConverted(const TFieldAccess& access, std::int32_t index, std::uint8_t* record,
                                    const void* source) {
  TTesselCursor& cursor = *cursor_;
  constexpr std::size_t kScratch = 16;
  std::uint8_t stored[kScratch] = {};
  switch (access.conversion) {
    case TConversion::kWideText: {
      const void* text = source;
      cursor.SetFieldData(index, &text, record);
      return;
    }
    case TConversion::kInteger:
      WriteStoredInteger(access.data_type, ReadNativeInteger(access.native_type, source), stored);
      break;
    case TConversion::kSingle: {
      double value;
      std::memcpy(&value, source, sizeof value);
      // The double goes through its 15-digit text, so that 0.1 becomes the
      // single nearest to 0.1 and not the single nearest to the double.
      char text[32];
      std::snprintf(text, sizeof text, "%.15g", value);
      const float narrowed = std::strtof(text, nullptr);
      std::memcpy(stored, &narrowed, sizeof narrowed);
      break;
    }
    case TConversion::kExtended: {
      double value;
      std::memcpy(&value, source, sizeof value);
      scratch_value_.Clear(TTesselDataType::bdtExtended);
      scratch_value_.SetAsExtended(static_cast<long double>(value));
      std::memcpy(stored, scratch_value_.Data(), static_cast<std::size_t>(access.data_size));
      break;
    }
    case TConversion::kDate: {
      std::int32_t native;
      std::memcpy(&native, source, 4);
      const std::int32_t day = DateTimeToDateValue(NativeDateToDateTime(native));
      std::memcpy(stored, &day, 4);
      break;
    }
    case TConversion::kTime:
      std::memcpy(stored, source, 4);
      break;
    case TConversion::kDateTime:
    case TConversion::kTimeStamp: {
      double msecs;
      if (access.conversion == TConversion::kDateTime) {
        std::memcpy(&msecs, source, sizeof msecs);
      } else {
        TSQLTimeStamp stamp;
        std::memcpy(&stamp, source, sizeof stamp);
        msecs = DateTimeToMSecs(SQLTimeStampToDateTime(stamp));
      }
      const double whole = std::round(msecs);
      const double day = std::floor(whole / kMSecsPerDay);
      // The day number is 32 bits: a value beyond it (or not a number) is
      // refused rather than wrapped into some other date.
      if (!(day > static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
            day <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        throw ETesselException(kInvalidDateTime20930, {cursor.ProjectedFieldDefs().GetItem(index).Name()});
      }
      std::int32_t parts[2];
      parts[0] = static_cast<std::int32_t>(std::floor(whole / kMSecsPerDay));
      parts[1] = static_cast<std::int32_t>(whole - static_cast<double>(parts[0]) * kMSecsPerDay);
      std::memcpy(stored, parts, 8);
      break;
    }
    case TConversion::kVarBytes: {
      // The field's form is the record's: the count in use (at most the
      // column's size), then the bytes, the rest zero.
      constexpr std::size_t kLengthSize = TTesselFieldDef::kVarBytesLengthSize;
      const std::size_t capacity = static_cast<std::size_t>(access.data_size) - kLengthSize;
      std::uint16_t length;
      std::memcpy(&length, source, kLengthSize);
      length = static_cast<std::uint16_t>(std::min<std::size_t>(length, capacity));
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(access.data_size), 0);
      std::memcpy(bytes.data(), &length, kLengthSize);
      std::memcpy(bytes.data() + kLengthSize, static_cast<const std::uint8_t*>(source) + kLengthSize, length);
      cursor.SetFieldData(index, bytes.data(), record);
      return;
    }
    default:
      break;
  }
  cursor.SetFieldData(index, stored, record);
}

// ---- Engine values ---------------------------------------------------------------------------------------

void TTesselDataSet::GetFieldValue(TTesselVariant& value, std::int32_t index, bool copy_data, bool all_fields) {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10315);
  cursor.SetRecordBuffer(CursorBuffer(GetActiveRecordBuffer()));
  if (!all_fields && index >= 0 && index < adv_field_defs_.Count() &&
      IsBlobFieldType(adv_field_defs_.GetItem(index).FieldType)) {
    cursor.LoadBlobValue(value, index);
    return;
  }
  cursor.GetFieldValue(value, index, copy_data, all_fields);
}

void TTesselDataSet::SetFieldValue(const TTesselVariant& value, std::int32_t index, bool all_fields) {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10316);
  std::uint8_t* record = CursorBuffer(GetActiveRecordBuffer());
  cursor.SetRecordBuffer(record);
  values_modified_ = true;
  const bool blob = !all_fields && index >= 0 && index < adv_field_defs_.Count() &&
                    IsBlobFieldType(adv_field_defs_.GetItem(index).FieldType);
  if (blob && !value.IsNull()) {
    TField* field = Fields().FieldByNumber(index + 1);
    if (field != nullptr) {
      std::unique_ptr<TStream> stream = CreateBlobStream(*field, TBlobStreamMode::bmWrite);
      const std::int32_t terminator = value.IsWideText() ? 2 : (value.IsText() ? 1 : 0);
      const std::int64_t size = std::max<std::int64_t>(value.DataSize() - terminator, 0);
      if (size > 0) stream->Write(value.Data(), size);
      return;
    }
  }
  cursor.SetFieldValue(value, index, record, all_fields);
}

void TTesselDataSet::SetProjection(std::string_view source_names, std::string_view shown_names) {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10320);
  cursor.SetKeepProjection(false);
  field_defs_from_cursor_ = false;
  const std::vector<std::string> sources = SplitFieldNames(source_names);
  const std::vector<std::string> shown = SplitFieldNames(shown_names);
  bool same = static_cast<std::int32_t>(sources.size()) == adv_field_defs_.Count() &&
              shown.size() == sources.size();
  for (std::size_t i = 0; same && i < shown.size(); ++i) {
    same = adv_field_defs_.GetItem(static_cast<std::int32_t>(i)).Name == shown[i];
  }
  if (same) return;
  cursor.SetProjection(source_names, shown_names);
  cursor.SetKeepProjection(true);
  TTesselCursor* saved_external = external_cursor_;
  external_cursor_ = &cursor;
  {
    TScopeGuard restore([&] {
      external_cursor_ = saved_external;
      cursor.SetKeepProjection(false);
    });
    Close();
    field_defs_from_cursor_ = true;
    Open();
  }
  field_defs_from_cursor_ = true;
  cursor.SetFieldDefsPrepared(true);
}

void TTesselDataSet::SetSearchCondition(TTesselBaseExpression* condition) {
  CheckedCursor(kNilPointer10300).SetSearchCondition(condition);
}

TTesselRecordID TTesselDataSet::GetCurrentRecordID() const {
  return CheckedCursor(kNilPointer11352).CurrentRecordID();
}

void TTesselDataSet::BeginTableRead() {
  CheckActive();
  CheckedCursor(kNilPointer10041).BeginTableRead();
}

void TTesselDataSet::EndTableRead() {
  CheckActive();
  CheckedCursor(kNilPointer10041).EndTableRead();
}

bool TTesselDataSet::IsWideMemoField(const TField& field) const {
  TTesselCursor& cursor = CheckedCursor(kNilPointer11233);
  const std::int32_t index = field.FieldNo() - 1;
  const std::int32_t count = cursor.ProjectedFieldDefs().GetCount();
  if (index < 0 || index >= count) {
    throw ETesselException(kInvalidFieldNo11234, {index, count});
  }
  return cursor.ProjectedFieldDefs().GetItem(index).FieldType() == TTesselFieldType::aftWideMemo;
}

// ---- BLOBs ------------------------------------------------------------------------------------------------

std::unique_ptr<TStream> TTesselDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (mode != TBlobStreamMode::bmRead && read_only_) throw ETesselException(kReadOnly10107);
  auto stream = std::make_unique<TTesselBlobStream>(field, mode);
  if (mode != TBlobStreamMode::bmRead) values_modified_ = true;
  return stream;
}

TStream* TTesselDataSet::OpenBlob(const TField& field, TBlobStreamMode mode) {
  const bool editing = State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert;
  if (mode != TBlobStreamMode::bmRead && !editing) throw ETesselException(kNotEditing10111);
  TTesselCursor& cursor = CheckedCursor(kNilPointer10108);
  std::uint8_t cursor_mode = 1;
  if (mode == TBlobStreamMode::bmWrite) cursor_mode = 0;
  if (mode == TBlobStreamMode::bmReadWrite) cursor_mode = 2;
  TRecordBuffer active = GetActiveRecordBuffer();
  cursor.SetRecordBuffer(active != nullptr ? CursorBuffer(active) : nullptr);
  bool new_row = true;
  if (cursor.RecordBuffer() != nullptr) {
    cursor.SetCurrentRecordID(ReadRecordID(cursor.RecordBuffer() + data_size_));
    new_row = State() == TDataSetState::dsInsert;
    CursorPosChanged();
  }
  return cursor.OpenBlob(new_row, field.FieldNo() - 1, cursor_mode);
}

void TTesselDataSet::CloseBlob(const TField& field) {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10108);
  TRecordBuffer active = GetActiveRecordBuffer();
  cursor.SetRecordBuffer(active != nullptr ? CursorBuffer(active) : nullptr);
  cursor.CloseBlob(field.FieldNo() - 1);
}
