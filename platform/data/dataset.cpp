// Opening, closing, the buffer window and navigation of TDataSet; editing is
// in dataset_edit.cpp, field access, calculated fields, filters and searches
// in dataset_fields.cpp.
//
// The buffer window (see dataset.h): buffers_[0 .. record_count_) hold the
// buffered records in order, buffers_[active_record_] is the current one and
// buffers_[record_count_] (when record_count_ <= buffer_count_) is the spare
// that a fetch reads into before it joins the window. current_record_ is the
// buffer whose record the descendant's cursor stands on (-1: unknown; the
// next move re-positions the cursor with SetCurrentRecord).
#include "platform/data/dataset.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/data/data_source.h"
#include "platform/io/stream.h"

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // The descendant closed its data in its own destructor; what remains is
  // to tell the sources that this data set is gone.
  state_ = TDataSetState::dsInactive;
  // The loop runs over a copy because a source that unregisters itself through RemoveDataSource
  // would otherwise erase from the vector being walked.
  std::vector<TDataSource*> sources = data_sources_;
  for (TDataSource* source : sources) source->DataSetDestroyed();
}

// ---- Opening and closing --------------------------------------------------

void TDataSet::SetActive(bool active) {
  if (active) {
    Open();
  } else {
    Close();
  }
}

// Opening an already open data set returns at once and runs no handlers. BeforeOpen runs while the
// state is still dsInactive, so an exception from it needs no undoing.
void TDataSet::Open() {
  if (Active()) return;
  if (BeforeOpen) BeforeOpen(*this);
  // Assigned directly instead of through SetState, so the links hear nothing until dsBrowse.
  // Active() is already true from here on, since it only tests for dsInactive.
  state_ = TDataSetState::dsOpening;
  try {
    OpenCursor();
    ClearBuffers();
    GetNextRecords();
    // ActivateBuffers cleared both flags when the first record arrived. For an empty set it never
    // ran, so eof_ is still true from ClearBuffers and both flags end up set.
    bof_ = true;
  } catch (...) {
    // A failed InternalOpen released its own resources; undo the rest.
    bool cursor_open = false;
    // A second failure during cleanup is swallowed here so that the rethrow below passes on the
    // exception that made the opening fail.
    try {
      cursor_open = IsCursorOpen();
      if (cursor_open) InternalClose();
    } catch (...) {
    }
    FreeBuffers();
    DestroyDefaultFields();
    state_ = TDataSetState::dsInactive;
    throw;
  }
  SetState(TDataSetState::dsBrowse);
  if (AfterOpen) AfterOpen(*this);
  if (!IsEmpty()) DoAfterScroll();
}

// The order matters: a buffer's size is the sum of the record size, the calculated area and the
// bookmark. InternalOpen sets the bookmark size, BindFields lays out the calculated area, and only
// then can AllocateBuffers measure a buffer.
void TDataSet::OpenCursor() {
  // Reset before InternalOpen, which may call BindFields itself.
  fields_bound_ = false;
  bookmark_size_ = 0;
  InternalOpen();
  BindFields();
  record_size_ = GetRecordSize();
  UpdateBufferCount();
  AllocateBuffers();
}

void TDataSet::Close() {
  if (!Active()) return;
  if (BeforeClose) BeforeClose(*this);
  // Noted before SetState overwrites the state; it decides whether InternalCancel has a pending
  // edit to drop.
  bool editing = state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert;
  // The links are told while the fields and buffers still exist, so they can let go of field
  // pointers before CloseCursor destroys the fields.
  SetState(TDataSetState::dsInactive);
  try {
    if (editing) InternalCancel();
    CloseCursor();
  } catch (...) {
    FreeBuffers();
    DestroyDefaultFields();
    throw;
  }
  if (AfterClose) AfterClose(*this);
}

void TDataSet::CloseCursor() {
  try {
    InternalClose();
  } catch (...) {
    FreeBuffers();
    DestroyDefaultFields();
    throw;
  }
  FreeBuffers();
  DestroyDefaultFields();
}

// Fields made on opening are removed; persistent ones stay but lose their binding. With field_no_
// at 0 a read of a data field yields null, and the reader is dropped because it is only promised
// to live until closing.
void TDataSet::DestroyDefaultFields() {
  if (default_fields_) {
    fields_.items_.clear();
    default_fields_ = false;
  }
  for (const auto& field : fields_.items_) {
    field->field_no_ = 0;
    field->calc_offset_ = -1;
    field->reader_ = nullptr;
  }
  fields_.Forget();
  fields_bound_ = false;
  calc_fields_size_ = 0;
  has_lookup_fields_ = false;
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(TDatabaseErrorKind::kDataSetClosed, {}, name_);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(kMsgDataSetOpen, name_);
}

// A real change of state also clears modified_, so each edit or insert starts unmodified. Setting
// the state it already has keeps the flag and sends no event.
void TDataSet::SetState(TDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState);
}

// Unlike SetState this sends no event and keeps modified_. While temp_depth_ is above 0, DataEvent
// holds back notifications to the sources, so each call needs a RestoreState with the returned
// value, on the exception path too.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  TDataSetState saved = state_;
  temp_saved_state_ = saved;
  state_ = state;
  ++temp_depth_;
  return saved;
}

void TDataSet::RestoreState(TDataSetState state) {
  state_ = state;
  if (temp_depth_ > 0) --temp_depth_;
}

// ---- Buffers --------------------------------------------------------------

int TDataSet::BufferSize() const { return record_size_ + calc_fields_size_ + 1 + bookmark_size_; }

void TDataSet::SetBookmarkSize(int size) { bookmark_size_ = size < 0 ? 0 : size; }

// The flag byte follows the record image and the calculated area, and the bookmark follows the
// flag. With a record of 100 bytes and a calculated area of 9, the flag is at offset 109 and the
// bookmark starts at 110.
std::byte* TDataSet::FlagPtr(const std::byte* buffer) const {
  return const_cast<std::byte*>(buffer) + record_size_ + calc_fields_size_;
}

// Needs record_size_, calc_fields_size_, bookmark_size_ and buffer_count_ to be final. For
// example, a BufferSize of 45 with an alignment of 16 gives a stride of 48; with buffer_count_ 3
// the window and spare take four strides, the temporary buffer starts at 192, the old record at
// 240, and the block is 288 bytes.
void TDataSet::AllocateBuffers() {
  FreeBuffers();
  // The window, its spare, the temporary and the old record in one block:
  // a data set opened for one statement made a block each, and two lists
  // grown one pointer at a time. Each buffer starts on a boundary any
  // value may be read at.
  constexpr size_t kAlign = alignof(std::max_align_t);
  // Never 0: buffers are told apart by their addresses.
  const size_t stride = std::max<size_t>(kAlign, (static_cast<size_t>(BufferSize()) + kAlign - 1) / kAlign * kAlign);
  const auto window = static_cast<size_t>(buffer_count_) + 1;
  storage_.push_back(std::make_unique<std::byte[]>(stride * (window + 2)));
  std::byte* block = storage_.back().get();
  buffers_.reserve(window);
  for (size_t i = 0; i < window; ++i) buffers_.push_back(block + i * stride);
  temp_buffer_ = block + window * stride;
  old_buffer_ = block + (window + 1) * stride;
  bookmark_scratch_.assign(static_cast<size_t>(bookmark_size_), std::byte{0});
}

// The pointers in buffers_ and pool_ and the single buffer pointers refer to memory owned by
// storage_, so all are dropped together. An empty buffers_ is also how SetBufferCount and
// ActiveBuffer recognise that no buffers exist.
void TDataSet::FreeBuffers() {
  buffers_.clear();
  pool_.clear();
  storage_.clear();
  temp_buffer_ = nullptr;
  old_buffer_ = nullptr;
  calc_buffer_ = nullptr;
  filter_buffer_ = nullptr;
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
}

// The most demanding link decides: links asking for 5 and 20 rows give a window of 20. Without
// links the window is one record.
void TDataSet::UpdateBufferCount() {
  int count = 1;
  for (TDataSource* source : data_sources_) {
    for (TDataLink* link : source->links_) count = std::max(count, link->BufferCount());
  }
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int count) {
  if (count == buffer_count_) return;
  if (buffers_.empty()) {  // closed, or opening before the buffers exist
    buffer_count_ = count;
    return;
  }
  if (count > buffer_count_) {
    // Added buffers come from the pool or from separate allocations; the existing block is not
    // reallocated, so pointers to buffers in use stay valid.
    auto size = static_cast<size_t>(BufferSize());
    for (int i = buffer_count_; i < count; ++i) {
      if (!pool_.empty()) {
        buffers_.push_back(pool_.back());
        pool_.pop_back();
      } else {
        storage_.push_back(std::make_unique<std::byte[]>(size));
        buffers_.push_back(storage_.back().get());
      }
    }
    buffer_count_ = count;
    // The new room is filled with following records only while browsing; in edit or insert state a
    // fetch would move the cursor away from the record being changed.
    if (state_ == TDataSetState::dsBrowse && record_count_ > 0) GetNextRecords();
    return;
  }
  // Shrinking: keep the active record inside the window, dropping records
  // from the front first.
  if (active_record_ >= count) {
    // With count 3, five records and the active one at index 4, drop is 2: records 2 to 4 move to
    // the front, three remain and the active index becomes 2. A cursor on index 4 follows to 2,
    // while one on a dropped record becomes unknown.
    int drop = active_record_ - count + 1;
    std::rotate(buffers_.begin(), buffers_.begin() + drop, buffers_.begin() + record_count_);
    record_count_ -= drop;
    active_record_ -= drop;
    current_record_ = current_record_ >= drop ? current_record_ - drop : -1;
  }
  // When the active record already fits, the surplus is cut from the end of the window instead.
  if (record_count_ > count) record_count_ = count;
  if (current_record_ >= record_count_) current_record_ = -1;
  // One buffer beyond count stays as the spare; the rest wait in the pool for a later growth.
  while (static_cast<int>(buffers_.size()) > count + 1) {
    pool_.push_back(buffers_.back());
    buffers_.pop_back();
  }
  buffer_count_ = count;
}

void TDataSet::ClearBuffers() {
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = true;
  eof_ = true;
}

// Declares buffers_[0], which the caller has just filled, to be the only record, with the cursor
// on it. Callers that stand at an end of the data must set bof_ or eof_ again afterwards.
void TDataSet::ActivateBuffers() {
  record_count_ = 1;
  active_record_ = 0;
  current_record_ = 0;
  bof_ = false;
  eof_ = false;
}

// The bfInserted flag makes BookmarkAvailable answer false, so a record not yet stored has no
// bookmark to hand out.
void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::ClearCalcFields(TRecordBuffer buffer) {
  if (calc_fields_size_ > 0) {
    std::memset(buffer + record_size_, 0, static_cast<size_t>(calc_fields_size_));
  }
}

// Does nothing when the cursor is known to be there already, which saves a re-positioning on each
// step of a plain walk. A buffer flagged bfBOF or bfEOF names an end of the data instead of a
// record, so the cursor goes to that end.
void TDataSet::SetCurrentRecord(int index) {
  if (current_record_ == index) return;
  TRecordBuffer buffer = buffers_[static_cast<size_t>(index)];
  switch (GetBookmarkFlag(buffer)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
      InternalSetToRecord(buffer);
      break;
    case TBookmarkFlag::bfBOF:
      InternalFirst();
      break;
    case TBookmarkFlag::bfEOF:
      InternalLast();
      break;
  }
  current_record_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (record_count_ > 0) SetCurrentRecord(active_record_);
}

TGetResult TDataSet::FetchRecord(TRecordBuffer buffer, TGetMode mode) {
  for (;;) {
    TGetResult result = GetRecord(buffer, mode);
    if (result != TGetResult::grOK) return result;
    // Computed before the filter is asked, so that OnFilterRecord can test calculated and lookup
    // fields.
    if (calc_fields_size_ > 0) GetCalcFields(buffer);
    if (!filtered_ || !on_filter_record_ || AppliesRecordFilter()) return result;
    if (FilterRecord(buffer)) return result;
    // gmCurrent does not move the cursor, so another round would read the same rejected record
    // forever. The other modes go on to the next candidate.
    if (mode == TGetMode::gmCurrent) return TGetResult::grError;
  }
}

// Reads the record after the window's last one into the spare and makes it the new last record.
// active_record_ is left alone, so in a full window of several records it then names the following
// record; MoveBy relies on this.
bool TDataSet::GetNextRecord() {
  if (record_count_ > 0) SetCurrentRecord(record_count_ - 1);
  TGetResult result;
  try {
    result = FetchRecord(buffers_[static_cast<size_t>(record_count_)], TGetMode::gmNext);
  } catch (...) {
    CursorPosChanged();
    throw;
  }
  if (result != TGetResult::grOK) {
    // The failed fetch left the cursor off the window's records, so its position is marked unknown
    // and the next move puts it back.
    CursorPosChanged();
    return false;
  }
  if (record_count_ == 0) {
    ActivateBuffers();
  } else if (record_count_ < buffer_count_) {
    ++record_count_;
  } else if (record_count_ == 1) {
    // A window of one record, the usual walk: the record and the spare
    // trade places.
    std::swap(buffers_[0], buffers_[1]);
  } else {
    // Full window: the first buffer becomes the spare.
    std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.begin() + record_count_ + 1);
  }
  current_record_ = record_count_ - 1;
  return true;
}

// Mirror of GetNextRecord: reads the record before the window's first one and puts it at index 0.
// The other records shift up by one while active_record_ stays, so callers that want the same
// record current must adjust the index.
bool TDataSet::GetPriorRecord() {
  if (record_count_ > 0) SetCurrentRecord(0);
  TGetResult result;
  try {
    result = FetchRecord(buffers_[static_cast<size_t>(record_count_)], TGetMode::gmPrior);
  } catch (...) {
    CursorPosChanged();
    throw;
  }
  if (result != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  // The fetched buffer moves to the front; in a full window the last record
  // becomes the spare.
  std::rotate(buffers_.begin(), buffers_.begin() + record_count_,
              buffers_.begin() + record_count_ + 1);
  if (record_count_ == 0) {
    ActivateBuffers();
  } else if (record_count_ < buffer_count_) {
    ++record_count_;
  }
  current_record_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int fetched = 0;
  while (record_count_ < buffer_count_ && GetNextRecord()) ++fetched;
  return fetched;
}

int TDataSet::GetPriorRecords() {
  int fetched = 0;
  while (record_count_ < buffer_count_ && GetPriorRecord()) ++fetched;
  return fetched;
}

// Rebuilds the window around one record: it is read into the first buffer, preceding records are
// added in front, then following ones behind. Without rmExact an unreadable record is replaced by
// the next, or failing that by the prior one; if none can be read the window becomes empty.
void TDataSet::Resync(TResyncMode mode) {
  TRecordBuffer first = buffers_[0];
  if (mode.Contains(TResyncModeItem::rmExact)) {
    CursorPosChanged();
    if (FetchRecord(first, TGetMode::gmCurrent) != TGetResult::grOK) {
      DatabaseError(kMsgRecordNotFound, name_);
    }
  } else if (FetchRecord(first, TGetMode::gmCurrent) != TGetResult::grOK &&
             FetchRecord(first, TGetMode::gmNext) != TGetResult::grOK &&
             FetchRecord(first, TGetMode::gmPrior) != TGetResult::grOK) {
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange);
    return;
  }
  // Taken before ActivateBuffers resets active_record_. It is the number of records wanted in
  // front: 9 for a centred window of 20, otherwise the row the active record had.
  int wanted = mode.Contains(TResyncModeItem::rmCenter) ? (buffer_count_ - 1) / 2 : active_record_;
  ActivateBuffers();
  int before = 0;
  try {
    while (before < wanted && GetPriorRecord()) ++before;
  } catch (...) {
    // The records fetched so far pushed the re-read record to index before, so it stays the active
    // one even when the fetch fails.
    active_record_ = before;
    throw;
  }
  // Can be less than wanted when the data begins sooner; the record then sits higher in the
  // window.
  active_record_ = before;
  GetNextRecords();
  DataEvent(TDataEvent::deDataSetChange);
}

// ---- Navigation -----------------------------------------------------------

void TDataSet::DoBeforeScroll() {
  if (BeforeScroll) BeforeScroll(*this);
}

void TDataSet::DoAfterScroll() {
  if (AfterScroll) AfterScroll(*this);
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  // With the window empty, GetNextRecord does not re-position the cursor and reads from where
  // InternalFirst put it.
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    // The old window is already gone, so the links are told to read again even though the move
    // failed.
    bof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  bof_ = true;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    active_record_ = record_count_ > 0 ? record_count_ - 1 : 0;
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  eof_ = true;
  // The window was filled backwards, which leaves the last record at the highest index.
  active_record_ = record_count_ > 0 ? record_count_ - 1 : 0;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  // Browsing with no data source linked there is nothing to post and
  // nobody to tell: the walk's usual case skips both.
  if (state_ != TDataSetState::dsBrowse || !data_sources_.empty()) CheckBrowseMode();
  // Distance 0, or a move past an end already reached, returns here without scroll events. On an
  // empty set both flags are true, so no move gets further.
  if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
  DoBeforeScroll();
  bof_ = false;
  eof_ = false;
  int moved = 0;
  int scrolled = 0;  // buffers the window moved by
  try {
    while (distance > 0) {
      if (active_record_ < record_count_ - 1) {
        ++active_record_;
      } else {
        // An unchanged count after a successful fetch means the window was full and scrolled. From
        // index 1 in a full window of three, a distance of 2 first steps to index 2 and then
        // scrolls once: moved is 2, scrolled is 1.
        int count_before = record_count_;
        if (!GetNextRecord()) {
          eof_ = true;
          break;
        }
        if (record_count_ > count_before) {
          ++active_record_;
        } else {
          ++scrolled;
        }
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (active_record_ > 0) {
        --active_record_;
      } else {
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        --scrolled;  // the new record is at the front; active_record_ stays 0
      }
      ++distance;
      --moved;
    }
  } catch (...) {
    // The steps already taken may have shifted the window, so the links get a full change instead
    // of a scroll distance.
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  if (!data_sources_.empty()) DataEvent(TDataEvent::deDataSetScroll, scrolled);
  DoAfterScroll();
  return moved;
}

int TDataSet::RecordCount() { return GetRecordCount(); }

// Counts by walking the whole data through FetchRecord, so records rejected by the filter are left
// out. Reading into temp_buffer_ keeps the window intact; only the cursor has moved, hence
// CursorPosChanged on both ways out.
int TDataSet::GetRecordCount() {
  CheckActive();
  int count = 0;
  try {
    InternalFirst();
    while (FetchRecord(temp_buffer_, TGetMode::gmNext) == TGetResult::grOK) ++count;
  } catch (...) {
    CursorPosChanged();
    throw;
  }
  CursorPosChanged();
  return count;
}

int TDataSet::RecNo() {
  CheckActive();
  return GetRecNo();
}

void TDataSet::Refresh() {
  if (BeforeRefresh) BeforeRefresh(*this);
  CheckBrowseMode();
  UpdateCursorPos();
  try {
    InternalRefresh();
  } catch (...) {
    CursorPosChanged();
    Resync({});
    throw;
  }
  // Marking the position unknown forces UpdateCursorPos to place the cursor again; otherwise
  // SetCurrentRecord would take the old index as still valid after the data was re-read.
  CursorPosChanged();
  UpdateCursorPos();
  Resync({});
  if (AfterRefresh) AfterRefresh(*this);
}

// ---- Bookmarks ------------------------------------------------------------

void TDataSet::GetBookmarkData(const std::byte* buffer, std::byte* data) const {
  if (bookmark_size_ > 0) std::memcpy(data, FlagPtr(buffer) + 1, static_cast<size_t>(bookmark_size_));
}

void TDataSet::SetBookmarkData(TRecordBuffer buffer, const std::byte* data) {
  if (bookmark_size_ > 0 && data != nullptr) {
    std::memcpy(FlagPtr(buffer) + 1, data, static_cast<size_t>(bookmark_size_));
  }
}

// A byte above the last known flag value is read as bfCurrent, so the result is one that
// SetCurrentRecord handles.
TBookmarkFlag TDataSet::GetBookmarkFlag(const std::byte* buffer) const {
  auto flag = static_cast<uint8_t>(*FlagPtr(buffer));
  return flag <= static_cast<uint8_t>(TBookmarkFlag::bfInserted) ? static_cast<TBookmarkFlag>(flag)
                                                                 : TBookmarkFlag::bfCurrent;
}

void TDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  *FlagPtr(buffer) = static_cast<std::byte>(flag);
}

// Copies the bookmark into a reused scratch buffer, so re-positioning the cursor needs no
// allocation here.
void TDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  GetBookmarkData(buffer, bookmark_scratch_.data());
  InternalGotoBookmark(bookmark_scratch_.data());
}

bool TDataSet::BookmarkAvailable() {
  if (state_ != TDataSetState::dsBrowse && state_ != TDataSetState::dsEdit &&
      state_ != TDataSetState::dsInsert) {
    return false;
  }
  TRecordBuffer buffer = ActiveBuffer();
  return buffer != nullptr && bookmark_size_ > 0 &&
         GetBookmarkFlag(buffer) == TBookmarkFlag::bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  if (!BookmarkAvailable()) return {};
  TBookmark bookmark(static_cast<size_t>(bookmark_size_));
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  // A bookmark of another length cannot belong to this opening of the data, and
  // InternalGotoBookmark gets only a pointer, with no length to check.
  if (static_cast<int>(bookmark.size()) != bookmark_size_) DatabaseError(kMsgRecordNotFound, name_);
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync({TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
  DoAfterScroll();
}

// Reads the record into temp_buffer_, so the window and the current record stay. A record that the
// active filter rejects counts as not valid, because FetchRecord reports grError for it.
bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.empty() || !Active() || static_cast<int>(bookmark.size()) != bookmark_size_) {
    return false;
  }
  bool valid = false;
  try {
    InternalGotoBookmark(bookmark.data());
    valid = FetchRecord(temp_buffer_, TGetMode::gmCurrent) == TGetResult::grOK;
  } catch (const EDatabaseError&) {
    valid = false;
  }
  CursorPosChanged();
  return valid;
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Gives 1 when only a is empty, -1 when only b is and 0 when both are, which puts empty
  // bookmarks last.
  if (a.empty() || b.empty()) return (a.empty() ? 1 : 0) - (b.empty() ? 1 : 0);
  size_t length = std::min(a.size(), b.size());
  int result = std::memcmp(a.data(), b.data(), length);
  if (result != 0) return result < 0 ? -1 : 1;
  // All common bytes are equal here, so the shorter bookmark orders first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// ---- Data sources and notifications -----------------------------------------

void TDataSet::AddDataSource(TDataSource* source) {
  data_sources_.push_back(source);
  // The links of the new source may ask for more rows than the window holds.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  data_sources_.erase(std::remove(data_sources_.begin(), data_sources_.end(), source),
                      data_sources_.end());
  UpdateBufferCount();
}

void TDataSet::NotifyDataSources(TDataEvent event, intptr_t info) {
  // A handler may detach a source; walk by index and re-check the size.
  for (size_t i = 0; i < data_sources_.size(); ++i) data_sources_[i]->NotifyLinks(event, info);
}

void TDataSet::DisableControls() {
  // Only the outermost call records the state and resets the pending event; nested calls just
  // count.
  if (disable_count_++ == 0) {
    disable_state_ = state_;
    enable_event_ = TDataEvent::deDataSetChange;
  }
}

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ > 0) return;
  // The state change goes out before the data event. The latter is sent only if the data set was
  // open both when controls were disabled and now.
  if (state_ != disable_state_) NotifyDataSources(TDataEvent::deUpdateState, 0);
  if (disable_state_ != TDataSetState::dsInactive && state_ != TDataSetState::dsInactive) {
    NotifyDataSources(enable_event_, 0);
  }
}

void TDataSet::EnableControlsAfterPass() {
  if (disable_count_ == 0) return;
  if (--disable_count_ > 0) return;
  if (state_ != disable_state_) NotifyDataSources(TDataEvent::deUpdateState, 0);
  // The pending event is deLayoutChange only when DataEvent held back such a change or saw a
  // closing; a plain data-set change is dropped here.
  if (enable_event_ == TDataEvent::deLayoutChange && disable_state_ != TDataSetState::dsInactive &&
      state_ != TDataSetState::dsInactive) {
    NotifyDataSources(enable_event_, 0);
  }
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
  constexpr int kMaxDepth = 1000;  // a chain this long is already circular
  for (int depth = 0; source != nullptr && depth < kMaxDepth; ++depth) {
    const TDataSet* dataset = source->DataSet();
    if (dataset == nullptr) return false;
    if (dataset == this) return true;
    source = dataset->GetDataSource();
  }
  // Still having a source after kMaxDepth steps means the chain never ended, which counts as
  // circular; a chain that ended at null gives false.
  return source != nullptr;
}

// The data set's own work for a field change comes first and is done even with controls disabled;
// only the forwarding to the sources is held back.
void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  if (event == TDataEvent::deFieldChange) {
    // For deFieldChange, info carries the address of the TField, so the caller must pass a valid
    // field and never 0.
    auto* field = reinterpret_cast<TField*>(info);
    if (field->FieldKind() == TFieldKind::fkData || field->FieldKind() == TFieldKind::fkInternalCalc) {
      modified_ = true;
    }
    // Limited to data fields in dsEdit or dsInsert, so a calculated field written during
    // GetCalcFields does not start another calculation.
    if (auto_calc_fields_ && calc_fields_size_ > 0 && field->FieldKind() == TFieldKind::fkData &&
        (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)) {
      GetCalcFields(ActiveBuffer());
    }
    if (field->OnChange) field->OnChange(*field);
  }
  // Closing is always announced: links (master links above all) hold
  // pointers to fields that closing destroys.
  bool closing = event == TDataEvent::deUpdateState && state_ == TDataSetState::dsInactive;
  if ((disable_count_ == 0 && temp_depth_ == 0) || closing) {
    NotifyDataSources(event, info);
  }
  if ((disable_count_ > 0 || temp_depth_ > 0) && (event == TDataEvent::deLayoutChange || closing)) {
    // Remembers that fields may have changed while notifications were held back, so that
    // EnableControls sends a layout change instead of a plain data-set change.
    enable_event_ = TDataEvent::deLayoutChange;
  }
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  DatabaseError(FormatMessage(kMsgBlobNotSupported, {field.DisplayName()}), name_);
}
