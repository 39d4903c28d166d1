// TDataSet: the generic data set. A data set shows the records of some
// underlying data (a DBF table, an engine table or query, a Firebird query)
// one at a time through its fields, lets a caller move among them, edit,
// insert and delete them, filter and search them, and notifies the data
// sources linked to it. TDataSet implements all of that once; a descendant
// only supplies a cursor over its data through the virtual operations listed
// under "What a descendant implements".
//
// States (TDataSetState):
//
//        Open                Edit / Insert / Append
//   dsInactive --> dsBrowse -----------------------> dsEdit / dsInsert
//        ^            |  ^                               |
//        +--Close-----+  +------ Post / Cancel ----------+
//
//   - dsInactive: closed; fields may be added; navigation raises "Cannot
//     perform this operation on a closed dataset".
//   - dsBrowse: open, positioned on a record or, for an empty set, on none.
//   - dsEdit / dsInsert: the active buffer holds the record being changed;
//     field writes go there. Post stores it (InternalPost), Cancel drops it.
//     Any navigation first calls CheckBrowseMode: a modified record is
//     posted, an unmodified one cancelled (so an insert nobody wrote into is
//     dropped).
//   - dsSetKey is entered and left by descendants with key searches.
//   - dsCalcFields, dsFilter, dsOldValue, dsNewValue, dsInternalCalc are
//     temporary: the data set enters one for a single step (computing the
//     calculated fields of a buffer, asking OnFilterRecord about a buffer,
//     reading an old value) and restores the previous state afterwards.
//
// End-of-data rules, as the class library had them:
//   - After Open and First, Bof is true; after Last, Eof is true.
//   - An empty data set has Bof and Eof true at once, and IsEmpty.
//   - Next on the last record leaves the last record current and sets Eof;
//     Prior on the first record leaves it current and sets Bof. Any move
//     that reaches another record clears both.
//   - MoveBy returns how many records it actually moved.
//
// Record buffers: the data set keeps a window of BufferCount record buffers
// (1 unless a data link asks for more, e.g. a grid showing 20 rows), plus a
// temporary buffer for searches and a copy of the record an edit started
// from. Every buffer is one allocation made when the data set opens and
// reused until it closes, laid out as
//
//   [0, GetRecordSize())                     the descendant's record image
//   [GetRecordSize(), + CalcFieldsSize())    calculated and lookup fields: per
//                                            field one not-null byte, then its
//                                            native value (field CalcOffset())
//   [.., + 1)                                bookmark flag (TBookmarkFlag)
//   [.., + BookmarkSize())                   bookmark bytes
//
// The trailing flag and bookmark are used by the default bookmark hooks; a
// descendant that keeps them inside its own record image overrides the four
// hooks instead. Calculated and lookup fields are handled entirely here.
//
// What a descendant implements (pure virtual unless a default is named):
//   InternalOpen        open the data, fill FieldDefs (InternalInitFieldDefs),
//                       set BookmarkSize; leave the cursor before the first
//                       record. Fields are created and bound after it returns
//                       (or earlier, when it calls BindFields itself). If it
//                       throws, it must leave its resources released.
//   InternalClose       release what InternalOpen took.
//   IsCursorOpen        whether the data is open.
//   InternalInitFieldDefs  fill FieldDefs; called by InitFieldDefs on a closed
//                       data set as well (the descendant may open its data
//                       just for that).
//   GetRecordSize       bytes of the descendant's record image.
//   GetRecord           (buffer, gmNext / gmPrior / gmCurrent): move the cursor
//                       one record forward or back (or not at all) and read
//                       the record there into the buffer, with its bookmark
//                       (SetBookmarkData) and flag bfCurrent. gmNext after the
//                       last record gives grEOF, gmPrior before the first
//                       grBOF (the cursor then stands after the last / before
//                       the first record); gmCurrent gives grError when the
//                       cursor is on no valid record. Records the descendant
//                       filters out itself (text filter, deleted records) are
//                       skipped here. It does not compute calculated fields
//                       or call OnFilterRecord: the data set does both after
//                       it (see AppliesRecordFilter for the exception).
//   InternalFirst / InternalLast   put the cursor before the first / after
//                       the last record.
//   GetFieldData        (field, record, dest): copy a data field's native
//                       value from the record image into dest (dest may be
//                       null: only test); false when the value is null. For a
//                       BLOB field: whether the value is not null.
//   GetFieldText        (field, record, out): the text of an 8-bit string
//                       field (ftString, ftFixedChar) into out, reusing its
//                       capacity; false, out empty, when the value is null.
//                       Default: GetFieldData into the field's scratch
//                       buffer, the text up to its first zero byte. A
//                       descendant that knows the text's length writes it
//                       straight into out (sized to the text, so short texts
//                       stay in the string's own storage): AsString and
//                       TStringField::GetValue then copy the text once.
//   SetFieldData        (field, record, source): store a native value (null
//                       source: null) into the record image. The data set has
//                       checked the state, the field's writability and run
//                       OnValidate; it sends the change notification after.
//   InternalInitRecord  make buffer an empty record (nulls or defaults).
//   InternalGotoBookmark  put the cursor on the bookmarked record.
//   InternalSetToRecord   put the cursor on the buffer's record; default:
//                       InternalGotoBookmark with the buffer's bookmark.
//   Editing (defaults refuse with "Cannot modify a read-only dataset"):
//     InternalEdit      called before the state becomes dsEdit, with the
//                       cursor on the record (lock it, re-read it).
//     InternalInsert    called when an insert or append began (default none).
//     InternalPost      store the active buffer: in dsEdit replace the
//                       cursor's record; in dsInsert add it, after the last
//                       record when the buffer's flag is bfEOF, else before
//                       the record its bookmark names (bfBOF: at the start).
//                       Afterwards the cursor must stand on the stored record.
//     InternalCancel    drop an edit (release a lock); default none.
//     InternalDelete    remove the cursor's record; afterwards the cursor
//                       stands where GetRecord(gmCurrent) reads the record
//                       that followed it (or fails when there was none).
//     GetCanModify      default true.
//   Optional, with defaults:
//     GetRecordCount    default: counts by reading every record.
//     GetRecNo / SetRecNo  default -1 / nothing.
//     InternalRefresh   re-read the data (default none).
//     CreateBlobStream  default refuses.
//     SetFilterText     accept (and prepare) or refuse a filter text; the
//                       default refuses every non-empty text.
//     FilterChanged     Filter, Filtered, FilterOptions or OnFilterRecord
//                       changed (re-activate the filter).
//     FindRecord        the FindFirst / FindNext family (default: not found).
//     Locate / Lookup   default: read records one by one.
//     BookmarkValid / CompareBookmarks  defaults by reading / by bytes.
//     DoOnNewRecord     default: the OnNewRecord event.
//     GetDataSource     the master data source, if the descendant has one.
//     GetActiveRecordBuffer  the record field access uses in each state.
//   A descendant's destructor must call Close(): the base destructor cannot
//   reach the descendant's InternalClose.
//
// Silent abort: a Before* handler or OnNewRecord may call Abort(); EAbort
// then leaves the operation with the data set as it was before it (the state
// unchanged after BeforePost, the insert dropped after OnNewRecord).
//
// Performance: moving with Next and reading a field allocates nothing; look
// fields up by name before a loop (FieldByName returns a stable reference).
//
// Thread safety: a data set, its fields and its data sources are used by one
// thread at a time.
#ifndef MIROL_PLATFORM_DATASET_H
#define MIROL_PLATFORM_DATASET_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/db_error.h"
#include "platform/data/db_types.h"
#include "platform/data/field.h"
#include "platform/data/field_defs.h"
#include "platform/data/index_defs.h"
#include "platform/data/variant.h"

class TDataLink;
class TDataSource;
class TStream;
struct TColumnFilter;

using TRecordBuffer = std::byte*;
//! A record's position, as the descendant encodes it; empty means none.
using TBookmark = std::vector<std::byte>;

//! A descendant's own read of one bound data field from a record image: for
//! that field, `data` gives what GetFieldData gives and `text` what
//! GetFieldText gives, without their virtual call and their dispatch on the
//! field's kind (null: the virtual function serves). A descendant derives
//! from it to keep what the read needs, decided once per open.
struct TFieldReader {
  bool (*data)(const TFieldReader& reader, const std::byte* record, void* dest) = nullptr;
  bool (*text)(const TFieldReader& reader, const std::byte* record, std::string& out) = nullptr;
};

using TDataSetNotifyEvent = std::function<void(TDataSet& dataset)>;
using TFilterRecordEvent = std::function<void(TDataSet& dataset, bool& accept)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet& dataset, const EDatabaseError& error, TDataAction& action)>;

class TDataSet {
 public:
  TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;
  virtual ~TDataSet();

  //! The component name that prefixes errors raised for this data set.
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // ---- Opening and closing ----
  //! BeforeOpen, InternalOpen, fields, the first records, AfterOpen,
  //! AfterScroll (when not empty). An exception leaves the data set closed.
  void Open();
  //! BeforeClose; a pending edit is dropped (InternalCancel); InternalClose;
  //! default fields destroyed; AfterClose.
  void Close();
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool active);
  TDataSetState State() const { return state_; }

  // ---- Navigation ----
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  //! Moves up to `distance` records (negative: backwards); returns the number
  //! moved, negative when backwards.
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  //! Open and without records (an insert into an empty set is a record).
  bool IsEmpty() const { return record_count_ == 0; }
  int RecordCount();
  //! The current record's number (1-based), -1 when unknown.
  int RecNo();
  //! Makes record number `value` current; the default does nothing.
  virtual void SetRecNo(int value) {}
  //! Posts a pending edit, re-reads the data and the current record.
  void Refresh();

  // ---- Bookmarks ----
  //! The current record's bookmark; empty when there is none (closed, empty,
  //! or inserting).
  TBookmark GetBookmark();
  //! Makes the bookmarked record current (BeforeScroll / AfterScroll); an
  //! empty bookmark does nothing; a record that is gone raises "Record not
  //! found".
  void GotoBookmark(const TBookmark& bookmark);
  bool BookmarkAvailable();
  //! Whether the bookmark still names a record; the current record stays.
  virtual bool BookmarkValid(const TBookmark& bookmark);
  //! Negative, zero or positive as a orders before, with or after b; an empty
  //! bookmark orders after every other, two empty ones are the same. The
  //! default compares bytes; descendants with another order override it.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // ---- Editing ----
  //! Browse -> edit (BeforeEdit, InternalEdit, AfterEdit); on an empty data
  //! set it inserts instead; in edit or insert state it does nothing.
  void Edit();
  //! A new record before the current one (BeforeInsert, BeforeScroll,
  //! InternalInsert, OnNewRecord, AfterInsert, AfterScroll).
  void Insert();
  //! A new record after the last one (events as Insert).
  void Append();
  //! Stores the record being edited or inserted (BeforePost, required-field
  //! check, InternalPost, AfterPost); raises "Dataset not in edit or insert
  //! mode" in browse state. Descendants with key states override it.
  virtual void Post();
  //! Drops the record being edited or inserted (BeforeCancel, InternalCancel,
  //! AfterCancel); does nothing in browse state.
  void Cancel();
  //! Removes the current record (BeforeDelete, BeforeScroll, InternalDelete,
  //! AfterDelete, AfterScroll); in insert state it cancels instead. Raises
  //! "Cannot perform this operation on an empty dataset" with no record.
  void Delete();
  //! Leaves edit mode: posts a modified record, cancels an unmodified one.
  void CheckBrowseMode();
  //! Asks the data links to write their pending edits into the fields.
  void UpdateRecord();
  //! A field of the record being edited or inserted was written.
  bool Modified() const { return modified_; }
  bool CanModify() const { return GetCanModify(); }
  void CheckActive() const;
  void CheckInactive() const;

  // ---- Fields ----
  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  TFieldDefs& FieldDefs() { return field_defs_; }
  const TFieldDefs& FieldDefs() const { return field_defs_; }
  TIndexDefs& IndexDefs() { return index_defs_; }
  const TIndexDefs& IndexDefs() const { return index_defs_; }
  //! Raises "Field '%s' not found".
  TField& FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  //! Adds a persistent field (data set closed; name not taken).
  TField& AddField(std::unique_ptr<TField> field);
  //! Adds a persistent field of the class for `type`.
  TField& CreateField(std::string name, TFieldType type, int size = 0,
                      TFieldKind kind = TFieldKind::fkData);
  //! Removes every persistent field (data set closed).
  void ClearFields();
  //! The fields named in "A;B", in that order; raises "Field '%s' not found".
  void GetFieldList(std::vector<TField*>& list, std::string_view names) const;
  //! The value of one field, or an array of values for "A;B".
  TVariant FieldValues(std::string_view names) const;
  //! Sets one field, or several from an array.
  void SetFieldValues(std::string_view names, const TVariant& values);
  //! The fields were made from FieldDefs on opening (no persistent fields).
  bool DefaultFields() const { return default_fields_; }
  //! Brings FieldDefs up to date (InternalInitFieldDefs) when not yet done.
  void InitFieldDefs();
  //! Creates default fields when there are no persistent ones, binds every
  //! data field to its definition and lays out the calculated area. Done
  //! once per opening; InternalOpen may call it early.
  void BindFields();
  //! Computes the calculated and lookup fields when fields change in edit
  //! mode (default true).
  bool AutoCalcFields() const { return auto_calc_fields_; }
  void SetAutoCalcFields(bool value) { auto_calc_fields_ = value; }

  // ---- Filters and searches ----
  const std::string& Filter() const { return filter_text_; }
  //! Hands the text to SetFilterText (which may refuse it), stores it; an
  //! open, filtered data set moves to its first record.
  void SetFilter(std::string text);
  bool Filtered() const { return filtered_; }
  //! An open data set moves to its first record.
  void SetFiltered(bool filtered);
  TFilterOptions FilterOptions() const { return filter_options_; }
  //! Stored for the descendant that evaluates the text (FilterChanged runs
  //! when they change); an open, filtered data set moves to its first record.
  void SetFilterOptions(TFilterOptions options);
  const TFilterRecordEvent& OnFilterRecord() const { return on_filter_record_; }
  //! An open, filtered data set moves to its first record.
  void SetOnFilterRecord(TFilterRecordEvent handler);
  //! Makes the first record whose fields `key_fields` ("A;B") hold
  //! `key_values` (one value, or an array for several fields) current;
  //! returns false and stays put when none does. Text fields compare exactly,
  //! without regard to case with loCaseInsensitive, and by their beginning
  //! with loPartialKey (an empty key then matches every text).
  virtual bool Locate(std::string_view key_fields, const TVariant& key_values,
                      TLocateOptions options);
  //! Make the first / last / next / prior record that the filter (text and
  //! OnFilterRecord) accepts current, whether or not the data set is
  //! Filtered; return whether one was found. They call FindRecord, which a
  //! descendant that can search so implements; the base finds nothing.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  //! The value(s) of `result_fields` in the first record matching exactly;
  //! Null when none does. The current record does not change.
  virtual TVariant Lookup(std::string_view key_fields, const TVariant& key_values,
                          std::string_view result_fields);
  //! Filters the records by texts typed for columns (a grid's filter row,
  //! platform/data/column_filter.h); no filters give back every record.
  //! Returns false, changing nothing, when the data set cannot filter so
  //! (the default). One that can checks every text first (a text its column
  //! cannot take raises EConvertError, changing nothing), then stores a
  //! pending edit and reads its records again under the filters.
  virtual bool ApplyColumnFilters(std::span<const TColumnFilter> filters);

  // ---- BLOBs ----
  //! A stream over a BLOB field's value in the current record. Writing needs
  //! edit or insert state; closing (destroying) a stream that changed the
  //! value sends the field-change notification.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

  // ---- Data sources and notifications ----
  //! Stops notifications to data links until the matching EnableControls,
  //! which then sends one data-set change (and a state change when the
  //! state differs). Nested calls count. Closing is announced even while
  //! controls are disabled, so no link keeps pointers to destroyed fields.
  void DisableControls();
  void EnableControls();
  //! Ends a DisableControls for a pass that changed nothing the links show
  //! (it read the records and put the cursor back where it was). The links
  //! hear only what the pass could not undo, a state change or a new
  //! layout; without the data-set change, two views of one data set do not
  //! set each other reading again after every pass.
  void EnableControlsAfterPass();
  bool ControlsDisabled() const { return disable_count_ > 0; }
  //! The master data source, for descendants that follow one.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  //! Whether `source` (through its data set's masters) leads back here; such
  //! a link would be circular.
  bool IsLinkedTo(const TDataSource* source) const;
  //! Sends a notification: updates the data set (modified flag, calculated
  //! fields, the field's OnChange for deFieldChange) and the linked data
  //! sources unless controls are disabled. `info` is the field for field
  //! events and the distance for deDataSetScroll.
  void DataEvent(TDataEvent event, intptr_t info = 0);
  //! Records in the buffer window.
  int BufferCount() const { return buffer_count_; }

  // ---- Events ----
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  //! Asked when InternalPost / InternalEdit / InternalDelete raise an
  //! EDatabaseError: daFail passes it on, daAbort turns it into a silent
  //! abort, daRetry tries again.
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // ---- What a descendant implements (see the file comment) ----
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual int GetRecordSize() const = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual bool GetFieldData(const TField& field, const std::byte* record, void* dest) = 0;
  virtual bool GetFieldText(const TField& field, const std::byte* record, std::string& out);
  virtual void SetFieldData(const TField& field, std::byte* record, const void* source) = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const std::byte* bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer);

  virtual void InternalEdit();
  virtual void InternalInsert() {}
  virtual void InternalPost();
  virtual void InternalCancel() {}
  virtual void InternalDelete();
  virtual void InternalRefresh() {}
  virtual bool GetCanModify() const { return true; }
  virtual int GetRecordCount();
  virtual int GetRecNo() { return -1; }
  virtual void SetFilterText(const std::string& text);
  virtual void FilterChanged() {}
  virtual bool FindRecord(bool restart, bool go_forward) { return false; }
  virtual void DoOnNewRecord();
  //! True when the descendant calls FilterRecord itself (for instance from a
  //! cursor callback); the data set then does not run OnFilterRecord after
  //! GetRecord.
  virtual bool AppliesRecordFilter() const { return false; }
  //! Raises "Field '%s' must have a value" for the first required data field
  //! that is null; called before InternalPost.
  virtual void CheckRequiredFields();

  // Bookmark hooks; the defaults keep flag and bookmark in the buffer's trailer.
  virtual void GetBookmarkData(const std::byte* buffer, std::byte* data) const;
  virtual void SetBookmarkData(TRecordBuffer buffer, const std::byte* data);
  virtual TBookmarkFlag GetBookmarkFlag(const std::byte* buffer) const;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag);

  //! The record field access reads and writes in the current state: the
  //! active buffer (browse with a record, edit, insert), the buffer being
  //! calculated (dsCalcFields), the buffer under test (dsFilter), the record
  //! as the edit began (dsOldValue); null otherwise.
  virtual TRecordBuffer GetActiveRecordBuffer();

  // ---- Services for descendants ----
  //! Bookmark size in bytes; set in InternalOpen (before the buffers exist).
  int BookmarkSize() const { return bookmark_size_; }
  void SetBookmarkSize(int size);
  //! The current record's buffer, or null when there is none.
  TRecordBuffer ActiveBuffer() const {
    if (record_count_ == 0 || buffers_.empty()) return nullptr;
    return buffers_[static_cast<size_t>(active_record_)];
  }
  //! A scratch record buffer for searches (valid while open).
  TRecordBuffer TempBuffer() const { return temp_buffer_; }
  int CalcFieldsSize() const { return calc_fields_size_; }
  //! Enters a temporary state; returns the state to restore.
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  //! Changes the state and notifies (deUpdateState).
  void SetState(TDataSetState state);
  void SetModified(bool modified) { modified_ = modified; }
  //! The cursor may no longer stand on the record the data set believes;
  //! the next move re-positions it from the buffers.
  void CursorPosChanged() { current_record_ = -1; }
  //! Puts the cursor on the active record.
  void UpdateCursorPos();
  //! Re-reads the buffer window around the cursor's record. rmExact raises
  //! "Record not found" when that record cannot be read; otherwise the
  //! following, then the preceding record is taken. rmCenter puts the record
  //! in the middle of the window.
  void Resync(TResyncMode mode);
  void DoBeforeScroll();
  void DoAfterScroll();
  //! Runs OnFilterRecord on buffer in dsFilter state; true when accepted or
  //! when no handler is assigned.
  bool FilterRecord(TRecordBuffer buffer);
  //! Makes buffer the record that field access uses in dsFilter state (for a
  //! descendant's own searches); returns the previous one to put back.
  TRecordBuffer SetFilterBuffer(TRecordBuffer buffer) {
    TRecordBuffer previous = filter_buffer_;
    filter_buffer_ = buffer;
    return previous;
  }
  //! Clears and computes the calculated and lookup fields of buffer.
  void GetCalcFields(TRecordBuffer buffer);
  //! Reads `field`, a bound data field of this data set, through `reader`
  //! (null: through GetFieldData / GetFieldText again) until the fields are
  //! unbound at closing. The reader must outlive that time.
  void SetFieldReader(const TField& field, const TFieldReader* reader) { field.reader_ = reader; }

 private:
  friend class TDataLink;
  friend class TDataSource;
  friend class TField;

  // Buffers.
  void AllocateBuffers();
  void FreeBuffers();
  void SetBufferCount(int count);
  void UpdateBufferCount();
  int BufferSize() const;
  std::byte* FlagPtr(const std::byte* buffer) const;
  void ClearBuffers();
  void ActivateBuffers();
  void SetCurrentRecord(int index);
  TGetResult FetchRecord(TRecordBuffer buffer, TGetMode mode);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void InitRecord(TRecordBuffer buffer);
  void ClearCalcFields(TRecordBuffer buffer);
  void CalculateLookups();

  // Steps of the public operations.
  void OpenCursor();
  void CloseCursor();
  void DestroyDefaultFields();
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckCanModify() const;
  void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& handler);
  bool ScanForKeys(const std::vector<TField*>& fields, const TVariant& key_values,
                   TLocateOptions options);

  // Field access, called by TField.
  bool ReadField(const TField& field, void* dest);
  bool ReadFieldText(const TField& field, std::string& out);
  TRecordBuffer StateRecordBuffer() const;
  bool ReadCalcField(const TField& field, const std::byte* record, void* dest) const;
  bool ReadCalcText(const TField& field, const std::byte* record, std::string& out) const;
  void WriteField(TField& field, const void* source);

  // Data sources.
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void NotifyDataSources(TDataEvent event, intptr_t info);

  // Identity and options.
  std::string name_;
  bool auto_calc_fields_ = true;

  // Definitions and fields.
  TFieldDefs field_defs_;
  TIndexDefs index_defs_;
  TFields fields_;
  bool default_fields_ = false;  // fields_ were made from field_defs_ on opening
  bool fields_bound_ = false;    // BindFields ran for this opening
  int calc_fields_size_ = 0;     // bytes of the calculated area
  bool has_lookup_fields_ = false;

  // State.
  TDataSetState state_ = TDataSetState::dsInactive;
  TDataSetState temp_saved_state_ = TDataSetState::dsInactive;  // state under a temporary one
  int temp_depth_ = 0;  // temporary states entered; no notifications while > 0
  bool modified_ = false;
  bool bof_ = true;
  bool eof_ = true;

  // Filter.
  std::string filter_text_;
  bool filtered_ = false;
  TFilterOptions filter_options_;
  TFilterRecordEvent on_filter_record_;

  // Buffer window. buffers_ has buffer_count_ + 1 entries: the window and
  // one spare that receives the record being fetched. Only the pointers
  // move; storage_ owns the memory.
  int record_size_ = 0;    // GetRecordSize() at opening
  int bookmark_size_ = 0;
  int buffer_count_ = 1;   // records in the window
  std::vector<std::unique_ptr<std::byte[]>> storage_;
  std::vector<TRecordBuffer> buffers_;
  std::vector<TRecordBuffer> pool_;  // buffers no longer in the window after it shrank
  std::vector<std::byte> bookmark_scratch_;  // BookmarkSize bytes, reused
  int record_count_ = 0;    // valid buffers, 0 .. buffer_count_
  int active_record_ = 0;   // index of the current record in the window
  int current_record_ = -1; // index of the buffer the cursor stands on, -1 unknown
  TRecordBuffer temp_buffer_ = nullptr;
  TRecordBuffer old_buffer_ = nullptr;     // the record as the edit began
  TRecordBuffer calc_buffer_ = nullptr;    // the buffer being calculated (dsCalcFields)
  TRecordBuffer filter_buffer_ = nullptr;  // the buffer under test (dsFilter)

  // Data sources and control notifications.
  std::vector<TDataSource*> data_sources_;  // they unregister themselves
  int disable_count_ = 0;
  TDataSetState disable_state_ = TDataSetState::dsInactive;
  TDataEvent enable_event_ = TDataEvent::deDataSetChange;
};

// Inline, as every field read passes here: browsing is decided without a
// call, and where a data set keeps the base choice of record the compiler
// can take it without the virtual call.
inline TRecordBuffer TDataSet::GetActiveRecordBuffer() {
  if (state_ == TDataSetState::dsBrowse) return ActiveBuffer();
  return StateRecordBuffer();
}

inline bool TDataSet::ReadField(const TField& field, void* dest) {
  TRecordBuffer record = GetActiveRecordBuffer();
  if (record == nullptr) return false;
  if (field.InCalcArea()) return ReadCalcField(field, record, dest);
  if (field.field_no_ <= 0) return false;
  const TFieldReader* reader = field.reader_;
  if (reader != nullptr && reader->data != nullptr) return reader->data(*reader, record, dest);
  return GetFieldData(field, record, dest);
}

inline bool TDataSet::ReadFieldText(const TField& field, std::string& out) {
  TRecordBuffer record = GetActiveRecordBuffer();
  if (record != nullptr) {
    if (field.InCalcArea()) return ReadCalcText(field, record, out);
    if (field.field_no_ > 0) {
      const TFieldReader* reader = field.reader_;
      const bool read = reader != nullptr && reader->text != nullptr ? reader->text(*reader, record, out)
                                                                     : GetFieldText(field, record, out);
      if (read) return true;
    }
  }
  out.clear();
  return false;
}

inline bool TField::ReadData(void* dest) const {
  if (validating_ || dataset_ == nullptr) return GetData(dest);
  return dataset_->ReadField(*this, dest);
}

inline bool TField::ReadString(std::string& out) const {
  if (validating_ || dataset_ == nullptr) return GetStringData(out);
  return dataset_->ReadFieldText(*this, out);
}

#endif  // MIROL_PLATFORM_DATASET_H
