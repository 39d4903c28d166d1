// Constraint resolution, naming and the row check (see the header).
#include "sqlengine/storage/table/constraint_manager.h"

#include "platform/text/text_case.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/base/generated_names.h"
#include "sqlengine/storage/table/table_data.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/table/definitions_epoch.h"
#include "sqlengine/storage/value/value_compare.h"

namespace {

// Keeps a table's constraint definitions tied to its fields and indexes, and checks rows against
// them. Resolving turns index, field and column names into object IDs; the key, not-null and
// bounds checks then work from those IDs, so a constraint must be resolved before CheckRecord
// meets it. Methods that change the definitions report a definitions change before they touch
// them.
constexpr char kForeignKeyPrefix[] = "FOREIGN_KEY_";
constexpr char kNotNullPrefix[] = "$C_NotNull$";
constexpr char kCheckPrefix[] = "$C_Check$";
constexpr char kActionSuffix[] = "_Action";
constexpr char kActionRandomSuffix[] = "_Action_";

using K = TTesselConstraintKind;

}  // namespace

TTesselBaseConstraintManager::TTesselBaseConstraintManager(TTesselTableData& table) : table_(table) {
  NoteTableDefinitionsChanged();
}

TTesselBaseConstraintManager::~TTesselBaseConstraintManager() { NoteTableDefinitionsChanged(); }

TTesselConstraintDefs& TTesselBaseConstraintManager::MutableConstraintDefs() {
  // The change is reported when the reference is handed out, not when it is used, so fetch it anew
  // for each edit instead of keeping it. Edits made through it do not update no_constraints_.
  NoteTableDefinitionsChanged();
  return constraints_;
}

void TTesselBaseConstraintManager::SetNoConstraints(bool none) {
  NoteTableDefinitionsChanged();
  no_constraints_ = none;
}

void TTesselBaseConstraintManager::LoadFromStream(TStream& stream) {
  NoteTableDefinitionsChanged();
  constraints_.LoadFromStream(stream);
  // An empty list leaves the flag as it was; ResolveConstraints sets it either way.
  if (constraints_.GetCount() > 0) no_constraints_ = false;
}

std::int32_t TTesselBaseConstraintManager::FieldNoOfID(std::int32_t field_id) const {
  return table_.FieldDefs().IndexOfID(field_id);
}

// Looks up the names the constraint holds and stores the IDs found. The first missing name throws,
// with an error code that depends on the constraint's kind; columns before it already have their
// IDs by then.
void TTesselBaseConstraintManager::ResolveConstraint(TTesselConstraintDef& constraint) {
  NoteTableDefinitionsChanged();
  const TTesselFieldDefs& fields = table_.FieldDefs();
  auto resolve_columns = [&](std::vector<TTesselConstraintColumn>& columns, const TTesselError& code) {
    for (TTesselConstraintColumn& column : columns) {
      const TTesselFieldDef* field = fields.FindFieldDef(column.FieldName);
      if (field == nullptr) throw ETesselException(code, {column.FieldName});
      column.FieldID = field->ObjectID();
    }
  };
  switch (constraint.Kind()) {
    case K::ckPrimaryKey:
    case K::ckUnique: {
      const bool primary = constraint.Kind() == K::ckPrimaryKey;
      // The target of a key constraint is its index, and CheckRecord hands this ID to the
      // duplicate test. The index must therefore be in IndexDefs before the constraint is
      // resolved.
      const TTesselIndexDef* index = table_.IndexDefs().FindIndexDef(constraint.TargetName());
      if (index == nullptr) {
        throw ETesselException(primary ? kIndexNameNotFound30325 : kFieldNameNotFound30326, {constraint.TargetName()});
      }
      constraint.SetTargetID(index->ObjectID());
      resolve_columns(static_cast<TTesselConstraintDefUnique&>(constraint).Columns(),
                      primary ? kFieldNameNotFound30331 : kFieldNameNotFound30332);
      return;
    }
    case K::ckForeignKey:
      resolve_columns(static_cast<TTesselConstraintDefForeignKeyAction&>(constraint).Columns(),
                      kFieldNameNotFound11419);
      return;
    case K::ckNotNull:
    case K::ckCheck: {
      // For these two kinds the target is a field, so TargetID holds a field ID and not an index
      // ID.
      const TTesselFieldDef* field = fields.FindFieldDef(constraint.TargetName());
      if (field == nullptr) {
        throw ETesselException(kFieldNameNotFound30027, {constraint.TargetName()});
      }
      constraint.SetTargetID(field->ObjectID());
      return;
    }
    case K::ckForeignKeyAction:
      // An action's columns are copied from the foreign key it belongs to, so they are not looked
      // up among this table's fields.
      return;
  }
  throw ETesselException(kNotImplemented30037);
}

void TTesselBaseConstraintManager::ResolveConstraints() {
  NoteTableDefinitionsChanged();
  for (std::int32_t i = 0; i < constraints_.GetCount(); ++i) ResolveConstraint(constraints_.GetItem(i));
  // Reached only when every constraint resolved; a throw above leaves the flag unchanged.
  no_constraints_ = constraints_.GetCount() == 0;
}

void TTesselBaseConstraintManager::NameUnnamedConstraints() {
  NoteTableDefinitionsChanged();
  for (std::int32_t i = 0; i < constraints_.GetCount(); ++i) {
    TTesselConstraintDef& constraint = constraints_.GetItem(i);
    if (!constraint.Name().empty()) continue;
    // Ignores case and skips the constraint being named. It reads the list as it stands, so names
    // given earlier in this loop count as taken too.
    auto taken = [&](const std::string& name) {
      for (std::int32_t other = 0; other < constraints_.GetCount(); ++other) {
        if (other != i && AnsiSameText(constraints_.GetItem(other).Name(), name)) return true;
      }
      return false;
    };
    std::string name;
    switch (constraint.Kind()) {
      case K::ckForeignKey:
      case K::ckForeignKeyAction:
        name = MakeFreeName(std::string(kForeignKeyPrefix) + std::to_string(TesselRandomBelow(kLongNameSuffixBound)),
                            kShortNameSuffixBound, taken);
        break;
      case K::ckNotNull:
        // A constraint on field Price of table Orders asks for "$C_NotNull$Orders$Price"; the
        // check form below is built the same way.
        name = MakeFreeName(kNotNullPrefix + table_.Name() + "$" + constraint.TargetName(), kShortNameSuffixBound,
                            taken);
        break;
      case K::ckCheck:
        name = MakeFreeName(kCheckPrefix + table_.Name() + "$" + constraint.TargetName(), kShortNameSuffixBound,
                            taken);
        break;
      default:
        // Key constraints get their index's name in AddIndexConstraint, so an unnamed one is an
        // error here and gets no generated name.
        throw ETesselException(kNotImplemented30038);
    }
    constraint.SetName(name);
  }
}

void TTesselBaseConstraintManager::AddIndexConstraint(const TTesselIndexDef& index, std::int32_t object_id) {
  NoteTableDefinitionsChanged();
  TTesselConstraintDefUnique* constraint = nullptr;
  // Primary is tested first, so an index that is both primary and unique yields one primary key
  // constraint. An index that is neither adds no constraint.
  if (index.Primary()) {
    constraint = &constraints_.AddPrimaryKey();
  } else if (index.Unique()) {
    constraint = &constraints_.AddUnique();
  } else {
    return;
  }
  constraint->SetName(index.Name());
  constraint->SetTableName(table_.Name());
  constraint->SetTargetName(index.Name());
  for (std::int32_t column = 0; column < index.GetColumnCount(); ++column) {
    // Only the name is filled in; ResolveConstraint at the end supplies the field ID.
    TTesselConstraintColumn entry;
    entry.FieldName = index.GetColumn(column).FieldName;
    constraint->Columns().push_back(entry);
  }
  no_constraints_ = false;
  constraint->SetObjectID(object_id);
  // Must come last, as it reads the target name and the columns set above, and it needs the index
  // to be among the table's index definitions already.
  ResolveConstraint(*constraint);
}

void TTesselBaseConstraintManager::RemoveIndexConstraint(std::int32_t index_id) {
  NoteTableDefinitionsChanged();
  for (std::int32_t i = 0; i < constraints_.GetCount(); ++i) {
    const TTesselConstraintDef& constraint = constraints_.GetItem(i);
    // The kind is tested along with the ID because TargetID holds a field ID for not-null and
    // check constraints, so the number alone does not identify an index.
    if ((constraint.Kind() == K::ckPrimaryKey || constraint.Kind() == K::ckUnique) &&
        constraint.TargetID() == index_id) {
      constraints_.Delete(i);
      // Stops at the first match: `constraint` refers to the deleted item and must not be used
      // after Delete.
      break;
    }
  }
  if (constraints_.GetCount() == 0) no_constraints_ = true;
}

TTesselConstraintDefForeignKeyAction& TTesselBaseConstraintManager::AddForeignKeyAction(
    const TTesselConstraintDefForeignKeyAction& key, std::string_view referencing_table,
    std::int32_t referencing_table_id, std::int32_t object_id) {
  NoteTableDefinitionsChanged();
  std::string name = key.Name() + kActionSuffix;
  // A key named FK1 gives "FK1_Action"; while the name is taken, "FK1_Action_" with a fresh random
  // number is tried.
  while (constraints_.IndexOfName(name) >= 0) {
    name = key.Name() + kActionRandomSuffix + std::to_string(TesselRandomBelow(kLongNameSuffixBound));
  }
  TTesselConstraintDefForeignKeyAction& action = constraints_.AddForeignKeyAction();
  action.SetName(name);
  action.SetObjectID(object_id);
  // Table name and ID are those of the referencing table, not of the table this manager serves;
  // the partner fields below lead back to the foreign key itself.
  action.SetTableName(referencing_table);
  action.SetTableID(referencing_table_id);
  action.SetPartnerName(key.Name());
  action.SetPartnerID(key.ObjectID());
  action.Columns() = key.Columns();
  action.SetOnDelete(key.OnDelete());
  action.SetOnUpdate(key.OnUpdate());
  action.SetMatchType(key.MatchType());
  no_constraints_ = false;
  return action;
}

void TTesselBaseConstraintManager::CheckKeyColumns(const TTesselConstraintDefUnique& constraint,
                                                   const std::uint8_t* record) const {
  const TTesselFieldDefs& fields = table_.FieldDefs();
  for (const TTesselConstraintColumn& column : constraint.Columns()) {
    // Null bits and field definitions go by field number while the constraint holds IDs, so each
    // ID is translated here. A negative number means that no field has the ID.
    const std::int32_t field_no = FieldNoOfID(column.FieldID);
    if (field_no < 0) throw ETesselException(kFieldNoNotFound30329, {column.FieldID});
    // A set bit at the field's number means that the field is null, which no column of a primary
    // key may be.
    if (GetBit(field_no, record)) {
      throw ETesselException(kNotNullViolated30330, {constraint.Name(), fields.GetItem(field_no).Name()});
    }
  }
}

void TTesselBaseConstraintManager::CheckBounds(const TTesselConstraintDefCheck& check,
                                               const std::uint8_t* record) const {
  const std::int32_t field_no = FieldNoOfID(check.TargetID());
  if (field_no < 0) throw ETesselException(kFieldNoNotFound30028, {check.TargetID()});
  // A null value passes whatever the bounds are, as with an SQL CHECK whose result is unknown.
  if (GetBit(field_no, record)) return;
  const TTesselFieldDef& field = table_.FieldDefs().GetItem(field_no);
  const std::uint8_t* value = record + field.DataOffset();
  const TTesselVariant& low = check.MinValue();
  // The bound is the first operand, so crGreater means the minimum lies above the value: with a
  // minimum of 10, 9 throws and 10 passes. A null bound sets no limit on its side.
  if (!low.IsNull() && CompareValues(low.Data(), value, low.DataType(), field.DataType(), false, false, -1, false) ==
                           TTesselCompareResult::crGreater) {
    throw ETesselException(kCheckBelowMinimum30029, {check.Name(), field.Name(), low.GetAsString()});
  }
  const TTesselVariant& high = check.MaxValue();
  // The same operand order with the opposite result: with a maximum of 20, 21 makes the bound
  // crLess and throws, while 20 passes.
  if (!high.IsNull() && CompareValues(high.Data(), value, high.DataType(), field.DataType(), false, false, -1,
                                      false) == TTesselCompareResult::crLess) {
    throw ETesselException(kCheckAboveMaximum30030, {check.Name(), field.Name(), high.GetAsString()});
  }
}

void TTesselBaseConstraintManager::CheckRecord(TTesselCursor& cursor, std::int32_t session, bool skip_foreign_keys,
                                               const TTesselRecordID& id, bool is_insert,
                                               const std::uint8_t* old_record, const std::uint8_t* new_record) {
  // Constraints are tested in list order and the first violation throws, so a row that breaks
  // several reports the earliest in the list.
  for (std::int32_t i = 0; i < constraints_.GetCount(); ++i) {
    const TTesselConstraintDef& constraint = constraints_.GetItem(i);
    switch (constraint.Kind()) {
      case K::ckPrimaryKey:
        // Nulls are ruled out before the duplicate test. The unique case below has no such step,
        // so a null in its columns is not refused here by itself.
        CheckKeyColumns(static_cast<const TTesselConstraintDefUnique&>(constraint), new_record);
        if (table_.IsDuplicateKey(session, constraint.TargetID(), id, is_insert, old_record, new_record)) {
          throw ETesselException(kPrimaryKeyDuplicate30319, {constraint.Name()});
        }
        break;
      case K::ckForeignKey:
        // The flag is tested first, so skipping foreign keys also saves the lookup. Unlike the
        // other tests, this one is given the cursor and not new_record.
        if (!skip_foreign_keys &&
            table_.IsForeignKeyViolated(cursor, static_cast<const TTesselConstraintDefForeignKeyAction&>(constraint))) {
          throw ETesselException(kForeignKeyViolatedInTable11420, {constraint.Name(), table_.Name()});
        }
        break;
      case K::ckUnique:
        if (table_.IsDuplicateKey(session, constraint.TargetID(), id, is_insert, old_record, new_record)) {
          throw ETesselException(kUniqueDuplicate30320, {constraint.Name()});
        }
        break;
      case K::ckNotNull: {
        const std::int32_t field_no = FieldNoOfID(constraint.TargetID());
        if (field_no < 0) throw ETesselException(kFieldNoNotFound30024, {constraint.TargetID()});
        if (GetBit(field_no, new_record)) {
          throw ETesselException(kNotNullViolated30026,
                                 {constraint.Name(), table_.FieldDefs().GetItem(field_no).Name()});
        }
        break;
      }
      case K::ckCheck:
        CheckBounds(static_cast<const TTesselConstraintDefCheck&>(constraint), new_record);
        break;
      case K::ckForeignKeyAction:
        // An action entry describes a key held by the referencing table and sets no condition on
        // this row's values.
        break;
      default:
        throw ETesselException(kNotImplemented30036);
    }
  }
}
