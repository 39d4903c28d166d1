// Foreign keys: a FOREIGN KEY constraint in the referencing table and its
// companion FOREIGN KEY ACTION in the referenced table, which find each
// other by the other table's name. This file makes, checks, renames and
// drops them and runs the delete and update actions. The referenced side is
// always the referenced table's primary index: foreign-key column i pairs
// with primary-key column i.
//
// Private cursors on the other table come from the SQL half's cursor
// factory (expression_interface.h) and are closed and freed by the
// operation that opened them, also on failure.
#include <algorithm>

#include "platform/text/text_case.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/table/cursor_state_guard.h"
#include "sqlengine/storage/table/table_catalog.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/base/generated_names.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/table/table_data.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/text_utils.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using K = TTesselConstraintKind;

// The match types decide what a partly null key means. Take a two-column key with one null: simple
// accepts the row without a lookup, full rejects it, and partial sends it on to the search for a
// referenced row.
constexpr std::uint8_t kMatchSimple = 0;
constexpr std::uint8_t kMatchFull = 1;
constexpr std::uint8_t kMatchPartial = 2;

// True for both halves of a foreign key, so a rename can treat the key and its companion action
// alike.
bool IsKeyKind(const TTesselConstraintDef& constraint) {
  return constraint.Kind() == K::ckForeignKey || constraint.Kind() == K::ckForeignKeyAction;
}

// The factory pointer can be null. The caller passes its own error code, so the failure is
// reported as part of the operation that needed the cursor.
TTesselCursorFactory& Factory(const TTesselError& code) {
  TTesselCursorFactory* factory = TesselCursorFactory();
  if (factory == nullptr) throw ETesselException::WithText(code, tessel_error::kMsgNilPointer);
  return *factory;
}

}  // namespace

// A private cursor on another table with its record buffer; closed and
// freed with this object, failures while closing ignored.
class TTesselTableData::TOtherTable {
 public:
  // Takes ownership of a cursor that is not open yet. The caller can still set the table name,
  // exclusive mode and in-memory mode before calling Open.
  explicit TOtherTable(std::unique_ptr<TTesselCursor> cursor) : cursor_(std::move(cursor)) {}
  TOtherTable(const TOtherTable&) = delete;
  TOtherTable& operator=(const TOtherTable&) = delete;
  ~TOtherTable() {
    // If OpenTable itself failed there is nothing to close, and the members just free the cursor.
    if (!opened_) return;
    try {
      // The search condition belongs to the operation that built it, so it is detached before the
      // table is closed.
      cursor_->SetSearchConditionExpression(nullptr);
      cursor_->CloseTable();
    } catch (...) {
      // Closing a private cursor cannot make the operation fail.
    }
  }

  void Open() {
    cursor_->OpenTable(TTesselFieldDefs(), TTesselIndexDefs(), TTesselConstraintDefs());
    // Set directly after OpenTable and before the remaining steps, so that a failure in one of
    // them still closes the table in the destructor.
    opened_ = true;
    cursor_->InitFieldDefs();
    cursor_->SetToBegin();
    buffer_ = cursor_->AllocRecordBuffer();
    cursor_->SetRecordBuffer(buffer_.get());
  }
  TTesselCursor& operator*() const { return *cursor_; }
  TTesselCursor* operator->() const { return cursor_.get(); }

 private:
  std::unique_ptr<TTesselCursor> cursor_;
  // Declared after the cursor and therefore destroyed before it. The cursor's record buffer
  // pointer refers to this memory, so it must live as long as the cursor is in use.
  TTesselMemoryPtr buffer_;
  bool opened_ = false;
};

// Decided by comparing the constraint's table name with this table's own name. The ids play no
// part.
bool TTesselTableData::IsSelfReference(const TTesselConstraintDef& constraint) const {
  return HasName(constraint.TableName(), TableNameHash(constraint.TableName()));
}

// Returns this table for a self-reference without a lookup. Otherwise the result may be null, and
// callers must check for that.
TTesselTableData* TTesselTableData::OtherTable(const TTesselConstraintDef& constraint) const {
  if (IsSelfReference(constraint)) return const_cast<TTesselTableData*>(this);
  return FindTable(constraint.TableName());
}

// Opens the constraint's other table, whichever half of the key the constraint is. A null session
// is reported in the same way as a missing table, under the code the caller chose. The result owns
// the cursor, so dropping it closes the table.
std::unique_ptr<TTesselTableData::TOtherTable> TTesselTableData::OpenOtherTable(TTesselBaseSession* session,
                                                                                bool exclusive,
                                                                                const TTesselConstraintDef& constraint,
                                                                                const TTesselError& missing_code) {
  if (session == nullptr || !session->TableExists(constraint.TableName())) {
    throw ETesselException::WithFormat(missing_code, tessel_error::kMsgTableMissing,
                                       {constraint.Name(), name_, constraint.TableName()});
  }
  auto other = std::make_unique<TOtherTable>(Factory(missing_code).CreateLocalCursor(session));
  (*other)->SetTableName(constraint.TableName());
  (*other)->SetExclusive(exclusive);
  (*other)->SetInMemory(memory_table_);
  // If this throws, the object already exists, so its destructor does the cleaning up.
  other->Open();
  return other;
}

// Checks a key's definition against the referenced table and changes nothing. Columns pair by
// position: key (a, b) against primary key (x, y) compares a with x and b with y. Fields are
// looked up by name, so the key's field ids need not be set for this check.
void TTesselTableData::ValidateForeignKey(const TTesselConstraintDefForeignKeyAction& key, TTesselCursor& referenced) {
  const TTesselIndexDef* primary = referenced.IndexDefs().FindPrimaryIndexDef();
  if (primary == nullptr) {
    throw ETesselException(kForeignKeyDefinition11442, {key.Name(), name_, key.TableName()});
  }
  // The counts must be equal. This also keeps the GetColumn(i) calls in the loop below within
  // range.
  if (primary->GetColumnCount() != static_cast<std::int32_t>(key.Columns().size())) {
    throw ETesselException(kForeignKeyDefinition11443, {key.Name(), name_, key.TableName()});
  }
  for (std::size_t i = 0; i < key.Columns().size(); ++i) {
    const std::string& name = key.Columns()[i].FieldName;
    const TTesselFieldDef* field = FieldDefs().FindFieldDef(name);
    if (field == nullptr) throw ETesselException(kForeignKeyDefinition11444, {key.Name(), name_, name});
    const std::string& primary_name = primary->GetColumn(static_cast<std::int32_t>(i)).FieldName;
    const TTesselFieldDef* primary_field = referenced.FieldDefs().FindFieldDef(primary_name);
    if (primary_field == nullptr) {
      throw ETesselException(kForeignKeyDefinition11445, {key.Name(), name_, primary_name, key.TableName()});
    }
    // The two types need not be equal. They must have a common type to compare in, and both fields
    // must be of a simple type.
    if (CommonDataType(field->DataType(), primary_field->DataType()) == TTesselDataType::bdtNone ||
        !IsSimpleFieldType(field->FieldType()) || !IsSimpleFieldType(primary_field->FieldType())) {
      throw ETesselException(kForeignKeyDefinition11446, {key.Name(), name_, name, primary_name, key.TableName()});
    }
  }
}

// Completes the foreign keys already in this table's constraint list: each is validated, gets its
// companion action in the referenced table, and then stores that action's name and id. The list's
// keys are edited in place.
void TTesselTableData::CreateForeignKeys(TTesselCursor& cursor) {
  TTesselConstraintDefs& constraints = constraint_manager_->MutableConstraintDefs();
  // One entry per referenced table, so two keys to the same table share a cursor. The entries stay
  // open until the end, because the notifications at the bottom go through the same list.
  std::vector<std::pair<TTesselTableData*, std::unique_ptr<TOtherTable>>> opened;
  // The count is read anew on each pass because a self-reference adds its action to this table
  // while the loop runs. The kind test below skips such actions.
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    if (constraints.GetItem(i).Kind() != K::ckForeignKey) continue;
    auto& key = static_cast<TTesselConstraintDefForeignKey&>(constraints.GetItem(i));
    TTesselTableData* referenced_table = this;
    TTesselCursor* referenced = &cursor;
    if (!IsSelfReference(key)) {
      referenced_table = FindTable(key.TableName());
      auto it = std::find_if(opened.begin(), opened.end(),
                             [&](const auto& entry) { return entry.first == referenced_table; });
      if (referenced_table == nullptr || it == opened.end()) {
        std::unique_ptr<TOtherTable> other = OpenOtherTable(cursor.Session(), false, key, kForeignKeyDefinition11435);
        // Looked up again after opening, since the first lookup may have returned null. The table
        // pointer is needed both to add the action and to recognise the table for later keys.
        referenced_table = FindTable(key.TableName());
        if (referenced_table == nullptr) {
          throw ETesselException(kForeignKeyDefinition11435, {key.Name(), name_, key.TableName()});
        }
        opened.emplace_back(referenced_table, std::move(other));
        it = opened.end() - 1;
      }
      referenced = &**it->second;
    }
    ValidateForeignKey(key, *referenced);
    // The action's object id comes from the referenced table's database, since the action is
    // stored there.
    TTesselConstraintDefForeignKeyAction& action = referenced_table->constraint_manager_->AddForeignKeyAction(
        key, name_, -1, referenced_table->database_->GetNextObjectID());
    key.SetPartnerName(action.Name());
    key.SetPartnerID(action.ObjectID());
  }
  constraint_manager_->SetNoConstraints(constraints.GetCount() == 0);
  // Notified after the loop, so the tables hear of the change once all keys are in place, and once
  // per table however many keys point to it. Self-references have no entry here.
  for (auto& [table, other] : opened) {
    try {
      table->NotifyForeignKeyAdded(cursor.Session());
    } catch (...) {
      // Failures after the keys were made are not the creation's.
    }
  }
}

// Settles what the nulls alone can settle. True means the row satisfies the key without a lookup.
// False with violated set means the row breaks the key. False with violated clear means the
// referenced row must be searched for. Callers have to look at both results.
bool TTesselTableData::GetForeignKeyNullState(const std::uint8_t* record,
                                              const TTesselConstraintDefForeignKeyAction& key, bool& violated) {
  violated = false;
  const std::uint8_t match = key.MatchType();
  // An unknown match type is refused before any column is read, so the tests at the end have just
  // three cases to tell apart.
  if (match != kMatchSimple && match != kMatchFull && match != kMatchPartial) {
    throw ETesselException(kForeignKeyCheck11421, {key.Name(), name_, match});
  }
  std::size_t nulls = 0;
  const std::vector<TTesselConstraintColumn>& columns = key.Columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Columns are found by field id here, unlike in ValidateForeignKey, so the ids must be filled
    // in before this is called.
    const std::int32_t field_no = FieldDefs().IndexOfID(columns[i].FieldID);
    if (field_no < 0) {
      throw ETesselException(kForeignKeyCheck11422,
                             {key.Name(), name_, static_cast<std::int64_t>(i), columns[i].FieldID});
    }
    // A set bit at the field's position in the record marks a null.
    if (GetBit(field_no, record)) ++nulls;
  }
  if (nulls == 0) return false;
  // The order of these tests matters. At this point at least one column is null, which is enough
  // for simple match. The other two types accept the row if all columns are null. A mix of null
  // and non-null is a violation for full match, while partial match leaves the answer to the
  // search.
  if (match == kMatchSimple) return true;
  if (nulls == columns.size()) return true;
  if (match == kMatchFull) violated = true;
  return false;
}

// Searches the referenced table for the row that the key values in the cursor's current record
// point to. The cursor must therefore be on the row being checked.
bool TTesselTableData::ReferencedRowExists(TTesselCursor& cursor, TTesselCursor& referenced,
                                           const TTesselConstraintDefForeignKeyAction& key) {
  const TTesselIndexDef* primary = referenced.IndexDefs().FindPrimaryIndexDef();
  if (primary == nullptr) {
    throw ETesselException(kForeignKeyCheck11424, {key.Name(), name_, key.TableName()});
  }
  // The condition pairs key column i with primary column i, so a primary index with fewer columns
  // than the key cannot serve.
  if (primary->GetColumnCount() < static_cast<std::int32_t>(key.Columns().size())) {
    throw ETesselException(kForeignKeyCheck11425, {key.Name(), name_, primary->Name(), key.TableName()});
  }
  std::unique_ptr<TTesselBaseExpression> condition = Factory(kForeignKeyCheck11424).CreateExpression();
  condition->BuildPrimaryKeyCondition(referenced, cursor, *primary, key);
  TTesselTableData* table = OtherTable(key);
  // Without a table object no row can be found, and both callers treat that as a violation.
  if (table == nullptr) return false;
  return table->SearchRecords(referenced, condition.get(), TSearchUse::kExists, nullptr, nullptr, true, true,
                              nullptr);
}

// Checks the single row in the cursor's record buffer. The null test comes first because it can
// spare opening the referenced table altogether.
bool TTesselTableData::IsForeignKeyViolated(TTesselCursor& cursor, const TTesselConstraintDefForeignKeyAction& key) {
  bool violated = false;
  if (GetForeignKeyNullState(cursor.RecordBuffer(), key, violated)) return false;
  if (violated) return true;
  std::unique_ptr<TOtherTable> referenced;
  try {
    referenced = OpenOtherTable(cursor.Session(), false, key, kForeignKeyCheck11423);
  } catch (const std::exception& error) {
    // A failure to open is reported again under this check's own code, with the original message
    // kept as an argument. Errors from the search below pass through unchanged.
    throw ETesselException(kForeignKeyCheck11423, {key.Name(), name_, error.what()});
  }
  return !ReferencedRowExists(cursor, **referenced, key);
}

// Adds a key to an existing table. It works on a copy of the definition, and neither table's
// constraints change until the definition and the existing rows have passed, so a rejected key
// leaves no half behind.
void TTesselTableData::AddForeignKey(TTesselCursor& cursor, const TTesselConstraintDefForeignKey& definition) {
  TTesselConstraintDefForeignKey key;
  key.Assign(definition);
  if (key.Name().empty()) {
    // An unnamed key gets a random suffix. The callback reports names already used by this table's
    // constraints, so that a free one can be chosen.
    key.SetName(MakeFreeName("FOREIGN_KEY_" + std::to_string(TesselRandomBelow(kLongNameSuffixBound)),
                             kShortNameSuffixBound,
                             [this](const std::string& name) { return ConstraintDefs().IndexOfName(name) >= 0; }));
  }
  std::unique_ptr<TOtherTable> other;
  TTesselCursor* referenced = &cursor;
  TTesselTableData* referenced_table = this;
  if (!IsSelfReference(key)) {
    // Opened exclusively, unlike in CreateForeignKeys, and held until the method returns, so it
    // covers the row check as well as the adding of the action.
    other = OpenOtherTable(cursor.Session(), true, key, kForeignKeyDefinition11435);
    referenced = &**other;
    referenced_table = FindTable(key.TableName());
    if (referenced_table == nullptr) {
      throw ETesselException(kForeignKeyDefinition11435, {key.Name(), name_, key.TableName()});
    }
  }
  if (ConstraintDefs().IndexOfName(key.Name()) >= 0) {
    throw ETesselException(kCreateForeignKeyExists11588, {key.Name(), name_});
  }
  for (TTesselConstraintColumn& column : key.Columns()) {
    const TTesselFieldDef* field = FieldDefs().FindFieldDef(column.FieldName);
    if (field == nullptr) {
      throw ETesselException(kCreateForeignKeyColumn11587, {key.Name(), column.FieldName, name_});
    }
    // The null test in the row scan finds columns by this id, so it has to be set before the scan
    // starts.
    column.FieldID = field->ObjectID();
  }
  ValidateForeignKey(key, *referenced);
  // Every row must already satisfy the key.
  ReadAside(cursor, [&](std::uint8_t* row) {
    // Stops at the first row that breaks the key. Rows settled by their nulls skip the lookup, and
    // a table without rows passes.
    while (GetRecord(cursor, TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
      bool violated = false;
      if (GetForeignKeyNullState(row, key, violated)) continue;
      if (violated || !ReferencedRowExists(cursor, *referenced, key)) {
        throw ETesselException(kForeignKeyViolatedInTable11586, {key.Name(), name_});
      }
    }
  });
  // Ids are drawn after the scan, so a key that fails the check uses none.
  key.SetObjectID(database_->GetNextObjectID());
  TTesselConstraintDefForeignKeyAction& action = referenced_table->constraint_manager_->AddForeignKeyAction(
      key, name_, -1, referenced_table->database_->GetNextObjectID());
  // The partner's name and id must be set before the Assign below, because that call copies this
  // local key into the table's list.
  key.SetPartnerName(action.Name());
  key.SetPartnerID(action.ObjectID());
  // For a self-reference no other table was opened, so there is none to notify.
  if (other != nullptr) referenced_table->NotifyForeignKeyAdded(cursor.Session());
  constraint_manager_->MutableConstraintDefs().AddForeignKey().Assign(key);
  constraint_manager_->SetNoConstraints(false);
}

// Works from either half, since a key and its action each store the other's table and name. If the
// other table no longer exists, its half is gone too and there is nothing to drop. The test comes
// first because OpenOtherTable would throw in that case.
void TTesselTableData::DropCompanionConstraint(TTesselBaseSession* session, const TTesselConstraintDef& constraint) {
  if (session == nullptr || !session->TableExists(constraint.TableName())) return;
  std::unique_ptr<TOtherTable> other = OpenOtherTable(session, true, constraint, kForeignKeyDefinition11487);
  (*other)->DropConstraint(constraint.PartnerName(), false, true);
}

// Changes the names in this table's own list, in keys and actions alike. Names are compared
// without regard to case, after a cheap test for equal length.
void TTesselTableData::RenameReferencedTable(TTesselCursor* /*cursor*/, std::string_view old_name,
                                             std::string_view new_name) {
  TTesselConstraintDefs& constraints = constraint_manager_->MutableConstraintDefs();
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    TTesselConstraintDef& constraint = constraints.GetItem(i);
    if (IsKeyKind(constraint) && constraint.TableName().size() == old_name.size() &&
        AnsiSameText(constraint.TableName(), old_name)) {
      constraint.SetTableName(new_name);
    }
  }
}

// Passes a table's new name to the tables linked to it by a key in either direction. The first
// loop opens them all exclusively and the renaming follows, so a table that cannot be opened stops
// the operation before any name has changed. A null cursor gives no session, which makes
// OpenOtherTable throw as soon as another table has to be opened.
void TTesselTableData::RenameTableInForeignKeys(TTesselCursor* cursor, std::string_view old_name,
                                                std::string_view new_name) {
  std::vector<std::pair<TTesselTableData*, std::unique_ptr<TOtherTable>>> opened;
  const TTesselConstraintDefs& constraints = ConstraintDefs();
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TTesselConstraintDef& constraint = constraints.GetItem(i);
    if (!IsKeyKind(constraint) || IsSelfReference(constraint)) continue;
    TTesselTableData* table = FindTable(constraint.TableName());
    if (table == nullptr) continue;
    // A table linked by several constraints is opened once, since one call to
    // RenameReferencedTable covers its whole list.
    if (std::none_of(opened.begin(), opened.end(), [&](const auto& entry) { return entry.first == table; })) {
      opened.emplace_back(table, OpenOtherTable(cursor != nullptr ? cursor->Session() : nullptr, true, constraint,
                                                kForeignKeyDefinition11487));
    }
  }
  for (auto& [table, other] : opened) table->RenameReferencedTable(&**other, old_name, new_name);
  // Self-references were skipped above, and this call renames them in the table's own list.
  RenameReferencedTable(cursor, old_name, new_name);
}

// Compares the old and new row by the primary index's key. Without a primary index or an old row
// there is nothing to compare, so the key counts as changed and the actions are not skipped.
bool TTesselTableData::PrimaryKeyChanged(TTesselCursor& cursor) {
  const TTesselIndexDef* primary = IndexDefs().FindPrimaryIndexDef();
  if (primary == nullptr || cursor.OldRecordBuffer() == nullptr) return true;
  return index_manager_->CompareRecordKeys(primary->ObjectID(), cursor.OldRecordBuffer(), -1, cursor.RecordBuffer()) != 0;
}

// Points the referencing cursor at the rows that refer to this row and tells whether there are
// none. The condition is handed back to the caller because the cursor goes on using it after this
// call, for the delete or update that follows.
bool TTesselTableData::HasNoReferencingRows(TTesselCursor& referencing, TTesselCursor& cursor, bool use_old_row,
                                            const TTesselConstraintDefForeignKeyAction& action,
                                            std::unique_ptr<TTesselBaseExpression>& condition) {
  const TTesselIndexDef* primary = IndexDefs().FindPrimaryIndexDef();
  if (primary == nullptr) {
    throw ETesselException(kForeignKeyCheck11457, {action.PartnerName(), action.TableName(), name_});
  }
  if (primary->GetColumnCount() < static_cast<std::int32_t>(action.Columns().size())) {
    throw ETesselException(kForeignKeyCheck11458, {action.PartnerName(), action.TableName(), primary->Name(), name_});
  }
  condition = Factory(kForeignKeyCheck11457).CreateExpression();
  {
    // On an update the referencing rows still hold the old key. If the key goes from 5 to 8, the
    // search must look for 5. The guard puts the new row back at the end of this block, and a
    // cascade later reads the 8 from it.
    TTesselCursorStateGuard kept(cursor);
    if (use_old_row && cursor.OldRecordBuffer() != nullptr) cursor.SetRecordBuffer(cursor.OldRecordBuffer());
    condition->BuildForeignKeyCondition(referencing, cursor, *primary, action);
  }
  referencing.SetSearchCondition(condition.get());
  return referencing.GetRecordCount() == 0;
}

// Writes the same new key values to all rows selected by HasNoReferencingRows, which must have run
// first. The values are collected for all columns before any row changes, so a bad column or code
// stops the update before it starts.
void TTesselTableData::UpdateReferencingRows(TTesselCursor& referencing, TTesselCursor& cursor, std::uint8_t code,
                                             const TTesselConstraintDefForeignKeyAction& action) {
  const TTesselIndexDef* primary = IndexDefs().FindPrimaryIndexDef();
  // The primary index supplies values for a cascade alone. Setting nulls or defaults works without
  // it.
  if (code == kTesselActionCascade && primary == nullptr) {
    throw ETesselException(kForeignKeyCheck11460, {action.PartnerName(), action.TableName(), name_});
  }
  std::vector<std::string> names;
  TTesselArrayOfTTesselVariant values;
  for (std::size_t i = 0; i < action.Columns().size(); ++i) {
    const std::string& name = action.Columns()[i].FieldName;
    const TTesselFieldDef* field = referencing.FieldDefs().FindFieldDef(name);
    if (field == nullptr) {
      throw ETesselException(kForeignKeyCheckField11458, {action.PartnerName(), action.TableName(), name});
    }
    names.push_back(name);
    // The value takes the type of the referencing field, which may differ from that of the
    // primary-key field.
    TTesselVariant& value = values.emplace_back(field->DataType());
    switch (code) {
      case kTesselActionSetNull:
        value.SetNull();
        break;
      case kTesselActionSetDefault:
        value.Assign(field->DefaultValue(), true);
        break;
      case kTesselActionCascade: {
        const std::string& primary_name = primary->GetColumn(static_cast<std::int32_t>(i)).FieldName;
        const std::int32_t field_no = cursor.FieldDefs().IndexOfName(primary_name);
        if (field_no < 0) {
          throw ETesselException(kInvalidForeignKeyAction11461,
                                 {action.PartnerName(), action.TableName(), primary_name});
        }
        // Read from the cursor's current record, which is the new row during an update. With a key
        // changed from 5 to 8, the referencing rows receive 8.
        cursor.GetFieldValue(value, field_no, true, true);
        break;
      }
      default:
        throw ETesselException(kInvalidForeignKeyAction11462, {code, name_, action.PartnerName(), action.TableName()});
    }
  }
  referencing.UpdateAllRecords(names, values, code == kTesselActionCascade);
}

// Runs for a row of the referenced table that is being deleted or updated, taking each companion
// action in turn. An action may refuse the change by throwing, or change the referencing rows.
void TTesselTableData::ApplyForeignKeyActions(TTesselCursor& cursor, bool is_update) {
  // A copy: actions may change this table's list (a self-reference).
  std::vector<std::unique_ptr<TTesselConstraintDefForeignKeyAction>> actions;
  const TTesselConstraintDefs& constraints = ConstraintDefs();
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    if (constraints.GetItem(i).Kind() != K::ckForeignKeyAction) continue;
    actions.push_back(std::make_unique<TTesselConstraintDefForeignKeyAction>());
    actions.back()->Assign(constraints.GetItem(i));
  }
  for (const std::unique_ptr<TTesselConstraintDefForeignKeyAction>& owned : actions) {
    const TTesselConstraintDefForeignKeyAction& action = *owned;
    const std::uint8_t code = is_update ? action.OnUpdate() : action.OnDelete();
    // Two codes are easily confused here: kTesselActionNoAction skips the check entirely, while
    // kTesselActionNone further down refuses the change if referencing rows exist.
    if (code == kTesselActionNoAction) continue;
    // An update that leaves the primary key as it was cannot orphan a referencing row, so the
    // other table is not even opened.
    if (is_update && !PrimaryKeyChanged(cursor)) continue;
    // Must be declared before the cursor below. Locals are destroyed in reverse order, so the
    // cursor drops its pointer to the condition before the condition is freed.
    std::unique_ptr<TTesselBaseExpression> condition;
    std::unique_ptr<TOtherTable> referencing = OpenOtherTable(cursor.Session(), false, action, kForeignKeyDefinition11487);
    if (HasNoReferencingRows(**referencing, cursor, is_update, action, condition)) continue;
    if (code == kTesselActionNone) {
      if (is_update) {
        throw ETesselException(kUpdateForeignKeyViolated11454, {name_, action.PartnerName(), action.TableName()});
      }
      throw ETesselException(kDeleteForeignKeyViolated11455, {name_, action.PartnerName(), action.TableName()});
    }
    // Relies on kTesselActionSetDefault being the highest valid action code. A new code with a
    // higher value would be refused here.
    if (code > kTesselActionSetDefault) {
      throw ETesselException(kInvalidForeignKeyAction11456, {code, name_, action.PartnerName(), action.TableName()});
    }
    ++referencing_changes_;
    // Cascade means deleting the referencing rows when this row is deleted, but rewriting their
    // key columns when it is updated. Set null and set default rewrite the columns in both cases.
    if (!is_update && code == kTesselActionCascade) {
      (*referencing)->DeleteAllRecords();
    } else {
      UpdateReferencingRows(**referencing, cursor, code, action);
    }
  }
}
