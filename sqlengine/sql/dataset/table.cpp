// TTesselTable: properties, opening through a local cursor, definitions,
// and the table and index operations. Import and record copy are in
// table_import.cpp, key search, ranges and the master link in
// table_keys.cpp, the restructure in table_restructure.cpp.
#include "sqlengine/sql/dataset/table.h"

#include "platform/data/db_error.h"
#include "platform/io/scope_guard.h"
#include "platform/text/text_case.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/local_session.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"

namespace {

constexpr char kTempDatabaseName[] = "TEMP";

}  // namespace

// The link's handlers capture this, so the link must not outlive the table. The table owns it
// alone and drops it in the destructor.
TTesselTable::TTesselTable() : table_name_(AppendRandomNumber("Table")) {
  master_link_ = std::make_unique<TMasterDataLink>(*this);
  master_link_->OnMasterChange = [this]() { MasterChanged(); };
  master_link_->OnMasterDisable = [this]() { MasterDisabled(); };
}

// Closing here, and not leaving it to the base destructor, lets the virtual calls made while
// closing still reach this class's overrides. An exception that left a destructor would end the
// program, so failures are swallowed.
TTesselTable::~TTesselTable() {
  try {
    Close();
  } catch (...) {
    // A table that goes closes quietly.
  }
  // Reset only after Close, because MasterSource, MasterFields and GetDataSource dereference the
  // link without a null check.
  master_link_.reset();
}

// ---- Properties ------------------------------------------------------------------------------

void TTesselTable::SetTableName(std::string_view name) {
  // The test comes before CheckInactive, so setting the current name again is accepted on an open
  // table. The comparison is exact: a name that differs only in case counts as a change and needs
  // the table closed.
  if (name == table_name_) return;
  CheckInactive();
  table_name_.assign(name);
  // Another table: its index definitions are read again when next needed.
  IndexDefs().SetUpdated(false);
  DataEvent(TDataEvent::dePropertyChange);
}

void TTesselTable::SetExclusive(bool exclusive) {
  CheckInactive();
  exclusive_ = exclusive;
}

// Only switching on touches the database name; switching off leaves it as it stands, so the caller
// chooses the next database.
void TTesselTable::SetTemporary(bool temporary) {
  CheckInactive();
  temporary_ = temporary;
  if (temporary) SetDatabaseName(kTempDatabaseName);
}

// One string serves both index properties and index_is_field_list_ tells which of them owns it, so
// at most one of the two getters returns text. The static empty string gives the returned
// reference something lasting to refer to.
const std::string& TTesselTable::IndexName() const {
  static const std::string kEmpty;
  return index_is_field_list_ ? kEmpty : index_text_;
}

const std::string& TTesselTable::IndexFieldNames() const {
  static const std::string kEmpty;
  return index_is_field_list_ ? index_text_ : kEmpty;
}

// An empty list is passed on as "not a field list", so clearing the index through either property
// ends in the same state, which SetIndex then recognises as unchanged.
void TTesselTable::SetIndexFieldNames(std::string_view names) { SetIndex(names, !names.empty()); }

// A database that is already held is asked directly; otherwise the flag scope holds it just for
// this question. Database() may still be null after that, hence the second test. An engine error
// counts as "does not exist", while other exception types pass through.
bool TTesselTable::Exists() {
  if (table_name_.empty()) return false;
  if (Database() != nullptr) return Database()->TableExists(table_name_);
  try {
    TTesselDatabaseFlagScope hold(*this, kFlagTableOperation);
    return Database() != nullptr && Database()->TableExists(table_name_);
  } catch (const ETesselException&) {
    return false;
  }
}

// ---- Cursors -----------------------------------------------------------------------------------

void TTesselTable::CheckTableName() const {
  // A temporary table may be nameless, since CreateTable takes the name from the cursor
  // afterwards.
  if (!temporary_ && table_name_.empty()) DatabaseError(tessel_error::kMsgMissingTableName, Name());
}

// A null database passes this check without an error and is reported later by CreateLocalCursor
// with 10915. Call it after the database flag is held, or there may be no database to ask.
void TTesselTable::CheckDatabaseWritable() const {
  if (Database() != nullptr && Database()->ReadOnly()) DatabaseError(tessel_error::kMsgDatabaseReadOnly);
}

// Sets up only what identifies the table; exclusive and read-only modes are left to the caller.
// Each caller passes its own error code, so a non-local database is reported with the code of the
// operation that failed.
std::unique_ptr<TTesselLocalCursor> TTesselTable::CreateLocalCursor(const TTesselError& cannot_create_code) {
  TTesselDatabase* database = Database();
  if (database == nullptr) throw ETesselException(kNilPointer10915);
  if (!database->LocalDatabase()) throw ETesselException(cannot_create_code);
  auto cursor = std::make_unique<TTesselLocalCursor>(database->Handle());
  cursor->SetTableName(table_name_);
  cursor->SetTemporary(temporary_);
  cursor->SetInMemory(InMemory());
  return cursor;
}

std::unique_ptr<TTesselLocalCursor> TTesselTable::OperationCursor(const TTesselError& cannot_create_code) {
  std::unique_ptr<TTesselLocalCursor> cursor = CreateLocalCursor(cannot_create_code);
  cursor->SetReadOnly(false);
  cursor->SetExclusive(true);
  return cursor;
}

// Adds definitions for data fields that FieldDefs lacks; fields of other kinds have no column in
// the table and are passed over. A definition that already exists under the same name, in whatever
// case, is kept unchanged.
void TTesselTable::AddMissingFieldDefs() {
  for (const auto& field : Fields()) {
    if (field->FieldKind() != TFieldKind::fkData || FieldDefsHaveName(FieldDefs(), field->FieldName())) continue;
    FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
  }
}

// Shared by opening, by reading definitions and by index operations on a closed table. Field
// definitions go through a local list and leave EngineFieldDefs alone, but index definitions are
// converted into the member list, which the cursor then receives.
std::unique_ptr<TTesselLocalCursor> TTesselTable::OpenCursor() {
  std::unique_ptr<TTesselLocalCursor> cursor = CreateLocalCursor(kCannotCreateCursor10916);
  cursor->SetExclusive(exclusive_);
  cursor->SetReadOnly(ReadOnly());
  cursor->SetMemoryTableAllocBy(memory_table_alloc_by_);
  if (TTesselEngine::Running()) cursor->SetDropMemoryTableOnClose(TTesselEngine::Get().DesignTimeFlag());
  // Must precede the index conversion below, which throws when an index names a field that neither
  // FieldDefs nor AdvFieldDefs has.
  AddMissingFieldDefs();
  TTesselFieldDefs fields;
  if (FieldDefs().Count() > 0) FieldDefsToEngineFieldDefs(FieldDefs(), fields);
  if (IndexDefs().Count() > 0) {
    IndexDefsToEngineIndexDefs(IndexDefs(), FieldDefs(), AdvFieldDefs(), EngineIndexDefs());
    SavedIndexDefs().Assign(IndexDefs());
  }
  TTesselConstraintDefs constraints;
  cursor->OpenTable(fields, EngineIndexDefs(), constraints);
  // The cursor may end up read-only although write access was asked for, so the property follows
  // what the cursor reports after opening.
  SetReadOnly(cursor->ReadOnly());
  return cursor;
}

std::unique_ptr<TTesselCursor> TTesselTable::CreateCursor() {
  CheckTableName();
  IndexDefs().SetUpdated(false);
  std::unique_ptr<TTesselLocalCursor> cursor = OpenCursor();
  TTesselLocalCursor* opened = cursor.get();
  // The index definitions come from the open cursor; the data set's own
  // cursor is only set once this returns.
  EngineIndexDefsToIndexDefs(opened->IndexDefs(), IndexDefs());
  EngineIndexDefs().Assign(opened->IndexDefs());
  SavedIndexDefs().Assign(IndexDefs());
  IndexDefs().SetUpdated(true);
  // A field list is matched against IndexDefs, so this has to wait until the definitions of the
  // opened table have been copied there.
  const std::string index_name = GetIndexNameFor(index_text_, index_is_field_list_);
  if (!index_name.empty()) opened->SetIndexName(index_name);
  return cursor;
}

// With a cursor, the base class fills the definitions from it and only the engine and saved copies
// are added here. Without one, a private cursor is opened just to read the table's own
// definitions.
void TTesselTable::InternalInitFieldDefs() {
  if (Cursor() != nullptr) {
    TTesselDataSet::InternalInitFieldDefs();
    EngineFieldDefs().Assign(Cursor()->ProjectedFieldDefs());
    SavedAdvFieldDefs().Assign(AdvFieldDefs());
    SavedForeignKeyDefs().Assign(ForeignKeyDefs());
    return;
  }
  // Declared before the cursor: locals are destroyed in reverse order, so the cursor goes while
  // the database is still held.
  TTesselDatabaseFlagScope hold(*this, kFlagFieldDefs);
  CheckTableName();
  std::unique_ptr<TTesselLocalCursor> cursor = OpenCursor();
  cursor->InitFieldDefs();
  EngineFieldDefs().Assign(cursor->FieldDefs());
  EngineFieldDefsToFieldDefs(cursor->FieldDefs(), cursor->ConstraintDefs(), FieldDefs());
  // Nothing is projected here, so the same list serves both as the fields shown and as the fields
  // of the table.
  EngineFieldDefsToAdvFieldDefs(cursor->FieldDefs(), cursor->FieldDefs(), cursor->ConstraintDefs(), AdvFieldDefs());
  ConstraintsToForeignKeyDefs(cursor->ConstraintDefs(), ForeignKeyDefs());
  // RestructureTable builds from the saved lists, so they must start out equal to the definitions
  // just read.
  SavedAdvFieldDefs().Assign(AdvFieldDefs());
  SavedForeignKeyDefs().Assign(ForeignKeyDefs());
}

// Does nothing while the definitions are marked up to date; a caller that wants them read again
// clears that mark first, as SetIndex does. A closed table is read through a private cursor, freed
// before the database hold ends.
void TTesselTable::UpdateIndexDefs() {
  if (IndexDefs().Updated()) return;
  TTesselDatabaseFlagScope hold(*this, kFlagIndexOperation);
  std::unique_ptr<TTesselLocalCursor> own;
  TTesselCursor* cursor = Cursor();
  if (cursor == nullptr) {
    CheckTableName();
    own = OpenCursor();
    cursor = own.get();
  }
  // A cursor that is not open is opened with empty lists, made to load its definitions, and closed
  // again, so it is left in the state it was found in.
  if (!cursor->Opened()) {
    TTesselFieldDefs fields;
    TTesselIndexDefs indexes;
    TTesselConstraintDefs constraints;
    cursor->OpenTable(fields, indexes, constraints);
    cursor->ReloadDefs();
    cursor->CloseTable();
  }
  EngineIndexDefsToIndexDefs(cursor->IndexDefs(), IndexDefs());
  EngineIndexDefs().Assign(cursor->IndexDefs());
  SavedIndexDefs().Assign(IndexDefs());
  IndexDefs().SetUpdated(true);
}

// The master's range can be applied only now and not in CreateCursor, whose cursor the data set
// does not hold yet.
void TTesselTable::CursorOpened() { ApplyMasterRange(); }

// ---- Index choice ---------------------------------------------------------------------------------

std::string TTesselTable::GetIndexNameFor(std::string_view text, bool is_field_list) {
  if (text.empty()) return {};
  if (!is_field_list) return std::string(text);
  const TIndexDef& def = IndexDefs().FindIndexForFields(text);
  return def.Name();
}

// On a closed table this only records the choice, which CreateCursor resolves at the next opening.
// On an open one it switches the cursor at once. CheckBrowseMode runs before the comparison, so an
// open table goes through it even when the index stays the same.
void TTesselTable::SetIndex(std::string_view text, bool is_field_list) {
  if (Active()) CheckBrowseMode();
  if (text == index_text_ && is_field_list == index_is_field_list_) return;
  if (Active()) {
    IndexDefs().SetUpdated(false);
    UpdateIndexDefs();
    // The base class must be named: this class's SetIndexName calls SetIndex again, and as
    // index_text_ is not stored yet, that would recurse without end.
    TTesselDataSet::SetIndexName(GetIndexNameFor(text, is_field_list));
    ApplyMasterRange();
  }
  // Stored only after the switch has succeeded, so a failure above leaves the properties naming
  // the previous index.
  index_text_.assign(text);
  index_is_field_list_ = is_field_list;
  if (Active()) Resync({});
}

// ---- Table operations ---------------------------------------------------------------------------------

void TTesselTable::CreateTable() {
  CheckInactive();
  CheckTableName();
  TTesselDatabaseFlagScope hold(*this, kFlagTableOperation);
  CheckDatabaseWritable();
  std::unique_ptr<TTesselLocalCursor> cursor = OperationCursor(kCannotCreateCursor10919);
  // The cursor is destroyed when this method returns, and the new table has to outlive it.
  cursor->SetKeepTableOnClose(true);
  cursor->SetMemoryTableAllocBy(memory_table_alloc_by_);
  AddMissingFieldDefs();
  // Non-empty AdvFieldDefs take precedence and FieldDefs are rewritten from them. With three
  // fields in FieldDefs and two in AdvFieldDefs, the table gets two, and a field just added by
  // AddMissingFieldDefs is dropped unless AdvFieldDefs has it too.
  if (AdvFieldDefs().Count() == 0) {
    FieldDefsToAdvFieldDefs(FieldDefs(), AdvFieldDefs());
  } else {
    AdvFieldDefsToFieldDefs(AdvFieldDefs(), FieldDefs());
  }
  // Placed between the two steps on purpose: index columns are checked against the field lists
  // settled above, and the next call derives primary key and unique constraints from the engine
  // indexes.
  if (IndexDefs().Count() > 0) IndexDefsToEngineIndexDefs(IndexDefs(), FieldDefs(), AdvFieldDefs(), EngineIndexDefs());
  AdvFieldDefsToEngineDefs(AdvFieldDefs(), EngineFieldDefs(), EngineIndexDefs(), temporary_, ConstraintDefs());
  // Foreign keys are appended last because the call above clears ConstraintDefs.
  ForeignKeyDefsToConstraints(ForeignKeyDefs(), ConstraintDefs());
  cursor->CreateTable(EngineFieldDefs(), EngineIndexDefs(), ConstraintDefs());
  if (temporary_) table_name_ = cursor->TableName();
  IndexDefs().SetUpdated(false);
}

void TTesselTable::DeleteTable(bool ignore_references) {
  CheckInactive();
  CheckTableName();
  TTesselDatabaseFlagScope hold(*this, kFlagTableOperation);
  CheckDatabaseWritable();
  // The cursor is a temporary that dies at the end of this statement, while the database is still
  // held.
  OperationCursor(kCannotCreateCursor10920)->DeleteTable(ignore_references);
}

void TTesselTable::EmptyTable() {
  CheckInactive();
  CheckTableName();
  TTesselDatabaseFlagScope hold(*this, kFlagTableOperation);
  CheckDatabaseWritable();
  OperationCursor(kCannotCreateCursor10920)->EmptyTable();
}

void TTesselTable::RenameTable(std::string_view new_name) {
  CheckInactive();
  TTesselDatabaseFlagScope hold(*this, kFlagTableOperation);
  CheckDatabaseWritable();
  OperationCursor(kCannotCreateCursor10922)->RenameTable(new_name);
  // Assigned only once the cursor has renamed the table, so on failure the old name stays in use.
  table_name_.assign(new_name);
}

void TTesselTable::RenameField(std::string_view old_name, std::string_view new_name) {
  CheckInactive();
  TTesselDatabaseFlagScope hold(*this, kFlagTableOperation);
  OperationCursor(kCannotCreateCursor10959)->RenameField(old_name, new_name);
  FieldDefs().SetUpdated(false);
}

void TTesselTable::AddForeignKey(const TTesselForeignKeyDef& foreign_key) {
  CheckInactive();
  TTesselDatabaseFlagScope hold(*this, kFlagTableOperation);
  // Tested before any cursor is opened, so that a missing table is reported by its name and
  // OpenTable is not reached.
  if (!Exists()) DatabaseError(FormatMessage(tessel_error::kMsgAOTableNotExists, {table_name_}), Name());
  TTesselConstraintDefForeignKey constraint;
  // Converted before the table is opened, so a key without columns fails with nothing touched.
  ForeignKeyDefToConstraint(foreign_key, constraint);
  std::unique_ptr<TTesselLocalCursor> cursor = OperationCursor(kCannotCreateCursor11580);
  TTesselFieldDefs fields;
  TTesselIndexDefs indexes;
  TTesselConstraintDefs constraints;
  cursor->OpenTable(fields, indexes, constraints);
  cursor->InitFieldDefs();
  cursor->AddForeignKey(constraint);
}

void TTesselTable::DropConstraint(std::string_view name, bool force) {
  CheckInactive();
  TTesselDatabaseFlagScope hold(*this, kFlagTableOperation);
  if (!Exists()) DatabaseError(FormatMessage(tessel_error::kMsgAOTableNotExists, {table_name_}), Name());
  std::unique_ptr<TTesselLocalCursor> cursor = OperationCursor(kCannotCreateCursor11579);
  TTesselFieldDefs fields;
  TTesselIndexDefs indexes;
  TTesselConstraintDefs constraints;
  cursor->OpenTable(fields, indexes, constraints);
  cursor->DropConstraint(name, force, false);
}

void TTesselTable::AddIndex(std::string_view name, std::string_view fields, TIndexOptions options,
                            std::string_view descending_fields, std::string_view case_insensitive_fields) {
  IndexOperation(true, name, fields, options, descending_fields, case_insensitive_fields);
}

void TTesselTable::DeleteIndex(std::string_view name) { IndexOperation(false, name, {}, {}, {}, {}); }

// Adds or deletes an index through the table's own cursor when it is open, else through a private
// exclusive one. The field definitions are brought in first because a new index is checked against
// them.
void TTesselTable::IndexOperation(bool adding, std::string_view name, std::string_view fields,
                                  TIndexOptions options, std::string_view descending_fields,
                                  std::string_view case_insensitive_fields) {
  InitFieldDefs();
  TTesselDatabaseFlagScope hold(*this, kFlagIndexOperation);
  const bool kept_exclusive = exclusive_;
  std::unique_ptr<TTesselLocalCursor> own;
  TTesselCursor* cursor = Cursor();
  {
    // Runs on success and on failure alike, and before the database hold ends. The private cursor
    // is freed, the index definitions are marked for re-reading, and the caller's exclusive
    // setting returns.
    TScopeGuard restore([&] {
      own.reset();
      IndexDefs().SetUpdated(false);
      exclusive_ = kept_exclusive;
    });
    if (Active()) {
      CheckBrowseMode();
      CursorPosChanged();
      // An open table on disk must already be exclusive; in-memory and temporary tables are
      // exempt.
      if (!InMemory() && !temporary_ && !cursor->Exclusive()) {
        throw ETesselException(adding ? kNotExclusive11617 : kNotExclusive11618, {table_name_});
      }
    } else {
      // OpenCursor takes the mode from this member, so it is switched on for the call and put back
      // by the guard.
      exclusive_ = true;
      CheckTableName();
      own = OpenCursor();
      cursor = own.get();
    }
    if (adding) {
      if (name.empty()) throw ETesselException(kInvalidIndexName20046, {std::string()});
      if (fields.empty()) throw ETesselException(kIndexFieldMissing20047, {std::string()});
      TTesselIndexDef index;
      BuildEngineIndexDef(index, name, fields, options, descending_fields, case_insensitive_fields, FieldDefs(),
                          AdvFieldDefs());
      cursor->AddIndex(index);
    } else {
      cursor->DeleteIndex(name);
    }
  }
}

std::string TTesselTable::FindIndexForFields(const std::vector<std::string>& field_names,
                                             const std::vector<std::string>& orders,
                                             const std::vector<std::string>& cases) {
  if (Cursor() == nullptr) throw ETesselException(kNilPointer11382);
  std::string index_name;
  Cursor()->FindIndexForFields(field_names, orders, index_name, cases);
  return index_name;
}

std::int64_t TTesselTable::GetLastAutoincValue(std::int32_t field_no) {
  CheckActive();
  // field_no is a position in Fields(), counted from 0, and need not equal the column's place in
  // the table. FieldNo counts from 1 and the cursor from 0, so a field with FieldNo 3 is column 2
  // for the cursor.
  return Cursor()->GetLastAutoincValue(Fields()[field_no].FieldNo() - 1);
}

std::int64_t TTesselTable::GetLastAutoincValue(std::string_view field_name) {
  CheckActive();
  return Cursor()->GetLastAutoincValue(FieldByName(field_name).FieldNo() - 1);
}

void TTesselTable::SetLastAutoincValue(std::int32_t field_no, std::int64_t value) {
  CheckActive();
  Cursor()->SetLastAutoincValue(Fields()[field_no].FieldNo() - 1, value);
}
