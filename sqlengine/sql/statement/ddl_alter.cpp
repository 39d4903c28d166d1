// ALTER TABLE and RENAME: parsing, the in-place operations and the
// restructure through a copy.
#include "sqlengine/sql/statement/ddl_alter.h"

#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/change_words.h"
#include "sqlengine/sql/parser/statement_words.h"
#include "sqlengine/sql/statement/table_swap.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/schema/constraint_defs.h"

namespace w = statement_word;
namespace c = change_word;
using K = TTokenKind;

namespace {

// The values of action_. The parser sets one, and it then decides both which operand Parse reads
// and how RunAction carries the change out: renames, DROP CONSTRAINT and ADD FOREIGN KEY work on
// the open table, the other four go through a restructure.
enum : std::uint8_t {
  kAddColumns = 0,
  kDropColumns = 1,
  kAlterColumns = 2,
  kRenameColumn = 3,
  kRenameTable = 4,
  kDropConstraint = 5,
  kAddPrimaryKey = 6,
  kAddForeignKey = 7,
};

// Compares byte by byte, ignoring case. The cast to unsigned char is needed because std::toupper
// is undefined for negative values, which a plain char above 127 may have.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Drops the constraints aimed at the column, and the indexes over it with
// their constraints.
void DropColumnDefs(const std::string& column, TTesselIndexDefs& indexes, TTesselConstraintDefs& constraints) {
  // Both loops run from the end, since Delete moves the later items down: the positions still to
  // be visited stay valid. An index goes even if the column is just one of several in it.
  for (std::int32_t i = indexes.GetCount(); i-- > 0;) {
    const TTesselIndexDef& index = indexes.GetIndexDef(i);
    bool uses = false;
    for (std::int32_t k = 0; k < index.GetColumnCount(); ++k) uses = uses || SameName(index.GetColumn(k).FieldName, column);
    if (!uses) continue;
    const std::string index_name = index.Name();
    for (std::int32_t k = constraints.GetCount(); k-- > 0;) {
      const auto& constraint = static_cast<const TTesselConstraintDef&>(constraints.GetItem(k));
      if (SameName(constraint.TargetName(), index_name)) constraints.Delete(k);
    }
    indexes.Delete(i);
  }
  // This second pass catches the constraints that name the column itself, as NOT NULL and CHECK do
  // here, rather than an index.
  for (std::int32_t k = constraints.GetCount(); k-- > 0;) {
    const auto& constraint = static_cast<const TTesselConstraintDef&>(constraints.GetItem(k));
    if (SameName(constraint.TargetName(), column)) constraints.Delete(k);
  }
}

// The CHECK of the column, made when it has none.
TTesselConstraintDefCheck& ColumnCheck(const std::string& column, TTesselConstraintDefs& constraints) {
  // The cast gives null for constraints of another kind, which are passed over. The caller edits
  // the returned object in place, so the reference must not be used after that constraint is
  // deleted.
  for (std::int32_t k = 0; k < constraints.GetCount(); ++k) {
    auto* check = dynamic_cast<TTesselConstraintDefCheck*>(&constraints.GetItem(k));
    if (check != nullptr && SameName(check->TargetName(), column)) return *check;
  }
  TTesselConstraintDefCheck& check = constraints.AddCheck();
  check.SetTargetName(column);
  return check;
}

void DropColumnConstraints(const std::string& column, TTesselConstraintKind kind,
                           TTesselConstraintDefs& constraints) {
  for (std::int32_t k = constraints.GetCount(); k-- > 0;) {
    const TTesselConstraintDef& constraint = constraints.GetItem(k);
    if (constraint.Kind() == kind && SameName(constraint.TargetName(), column)) constraints.Delete(k);
  }
}

// An altered column: the type always; every other option only when the
// statement wrote it (NULL and DEFAULT NULL drop the NOT NULL and the
// default, NOMINVALUE and NOMAXVALUE a bound).
void AlterColumn(const TTesselFieldDef& declared, const TTesselDeclaredOptions& given,
                 const TTesselConstraintDefs& declared_constraints, TTesselFieldDef& field,
                 TTesselConstraintDefs& constraints) {
  // The flags in `given` are needed because a declared value alone does not show whether the
  // statement wrote it; without them an ALTER that names only a new type would reset the stored
  // options.
  field.SetFieldType(declared.FieldType(), declared.Size());
  if (given.default_given) field.DefaultValue().Assign(declared.DefaultValue(), true);
  if (given.increment_given) field.SetAutoincIncrement(declared.AutoincIncrement());
  if (given.initial_value_given) field.SetAutoincInitialValue(declared.AutoincInitialValue());
  if (given.autoinc_min_given) field.SetAutoincMinValue(declared.AutoincMinValue());
  if (given.autoinc_max_given) field.SetAutoincMaxValue(declared.AutoincMaxValue());
  if (given.cycled_given) field.SetAutoincCycled(declared.AutoincCycled());
  if (given.blob_block_size_given) field.SetBlobBlockSize(declared.BlobBlockSize());
  if (given.blob_algorithm_given) field.SetBlobCompressionAlgorithm(declared.BlobCompressionAlgorithm());
  if (given.blob_mode_given) field.SetBlobCompressionMode(declared.BlobCompressionMode());
  const std::string& column = field.Name();
  if (given.required_given) {
    // Removing first and adding after leaves exactly one NOT NULL, even when the column already
    // had one; with NULL written, none is added back.
    DropColumnConstraints(column, TTesselConstraintKind::ckNotNull, constraints);
    if (given.required) constraints.AddNotNull().SetTargetName(column);
  }
  if (!given.min_value_given && !given.max_value_given) return;
  const TTesselConstraintDefCheck* bounds = nullptr;
  for (std::int32_t k = 0; k < declared_constraints.GetCount() && bounds == nullptr; ++k) {
    const auto* check = dynamic_cast<const TTesselConstraintDefCheck*>(&declared_constraints.GetItem(k));
    // The statement's constraints are searched under the statement's spelling of the column, while
    // the table's constraints are edited under the stored name in `column`.
    if (check != nullptr && check->TargetName() == declared.Name()) bounds = check;
  }
  if (bounds == nullptr) return;
  TTesselConstraintDefCheck& check = ColumnCheck(column, constraints);
  if (given.min_value_given) check.MinValue().Assign(bounds->MinValue(), true);
  if (given.max_value_given) check.MaxValue().Assign(bounds->MaxValue(), true);
  // A bound that was not given keeps its stored value. With 1 and 10 stored and only the maximum
  // given as null, the minimum 1 remains and so does the CHECK; once both are null it would
  // restrict nothing and is removed. `check` is dangling after that.
  if (check.MinValue().IsNull() && check.MaxValue().IsNull()) {
    DropColumnConstraints(column, TTesselConstraintKind::ckCheck, constraints);
  }
}

}  // namespace

// ParseAlterAction must run before the switch: it sets action_ and leaves the current token where
// the chosen branch starts reading.
void TTesselDDLAlterTable::Parse() {
  if (!ReadNextToken()) RaiseAtPosition(kAlterBlank30261);
  ParseTableName();
  ParseAlterAction();
  switch (action_) {
    case kAddColumns:
    case kAlterColumns:
      ParseColumnDefinitions();
      // The column definition parser also accepts key clauses and collects them. Here they are
      // refused with 30962 instead of being dropped silently; keys are added by ADD PRIMARY KEY
      // and ADD FOREIGN KEY.
      if (!primary_key_fields_.empty()) {
        throw ETesselException(kClauseNotSupported30962, {"PRIMARY KEY", Token().Line, Token().Column});
      }
      if (foreign_key_defs_.GetCount() > 0) {
        throw ETesselException(kClauseNotSupported30962, {"FOREIGN KEY", Token().Line, Token().Column});
      }
      break;
    case kDropColumns:
      // The parentheses are optional: DROP (a, b) and DROP a, b fill the same list, but an opened
      // one must be closed.
      if (IsKind(K::tktLeftParenthesis)) {
        ReadNextToken();
        ParseIdentifierList(drop_field_names_);
        if (!IsKind(K::tktRightParenthesis)) RaiseAtToken(kColumnOptionEnd30229);
        ReadNextToken();
      } else {
        ParseIdentifierList(drop_field_names_);
      }
      break;
    case kRenameColumn:
      old_field_name_ = Token().Text;
      ReadNextToken();
      if (!IsWord(c::kTo)) RaiseExpected(kRenameColumnTo30352, "TO");
      ExpectNextToken();
      new_field_name_ = Token().Text;
      ReadNextToken();
      break;
    case kRenameTable:
      // RENAME TO moves on without requiring a further token, so a missing new name is reported
      // here.
      if (AtEnd()) RaiseAtPosition(kUnexpectedEnd30161);
      new_table_name_ = Token().Text;
      ReadNextToken();
      break;
    case kDropConstraint:
      ParseDropConstraint();
      break;
    case kAddForeignKey:
      ParseForeignKeyConstraint();
      break;
    // Only kAddPrimaryKey is left for this branch; a new action needs its own case or it would be
    // parsed as a primary key.
    default:
      ParsePrimaryKeyConstraint();
      break;
  }
}

void TTesselDDLAlterTable::ParseAlterAction() {
  if (!IsKind(K::tktReservedWord)) RaiseAtToken(kAlterActionWord30253);
  if (IsWord(c::kAdd)) {
    ExpectNextToken();
    if (IsWord(c::kColumn)) {
      ReadNextToken();
    } else if (IsWord(c::kPrimary)) {
      // The current token stays on PRIMARY, and below on FOREIGN, because the constraint parsers
      // called from Parse start at that word.
      action_ = kAddPrimaryKey;
      return;
    } else if (IsWord(c::kForeign)) {
      action_ = kAddForeignKey;
      return;
    }
    action_ = kAddColumns;
  } else if (IsWord(w::kAlter) || IsWord(c::kModify)) {
    const bool modify = IsWord(c::kModify);
    action_ = kAlterColumns;
    ExpectNextToken();
    // COLUMN is an optional word after ALTER; after MODIFY it is not skipped.
    if (!modify && IsWord(c::kColumn)) ReadNextToken();
  } else if (IsWord(w::kDrop)) {
    ExpectNextToken();
    action_ = kDropColumns;
    if (IsWord(c::kColumn)) {
      ReadNextToken();
    } else if (IsWord(c::kConstraint)) {
      action_ = kDropConstraint;
      ReadNextToken();
    }
  } else if (IsWord(w::kRename)) {
    ExpectNextToken();
    // TO directly after RENAME means the table, as in RENAME TO t2; otherwise a column follows, as
    // in RENAME a TO b or RENAME COLUMN a TO b.
    if (IsWord(c::kTo)) {
      action_ = kRenameTable;
      ReadNextToken();
    } else {
      action_ = kRenameColumn;
      if (IsWord(c::kColumn)) ExpectNextToken();
    }
  } else {
    RaiseAtToken(kAlterAction30252);
  }
}

void TTesselDDLAlterTable::ParseDropConstraint() {
  if (!IsNameToken()) RaiseAtToken(kConstraintName11495);
  constraint_name_ = Token().Text;
  // The statement may end after the name, in which case cascade_constraint_ keeps the value it
  // had.
  if (!ReadNextToken()) return;
  if (!IsWord(c::kCascade) && !IsWord(c::kRestrict)) RaiseExpected(kConstraintCascade11496, "CASCADE or RESTRICT");
  cascade_constraint_ = IsWord(c::kCascade);
  ReadNextToken();
}

void TTesselDDLRenameTable::Parse() {
  if (AtEnd()) RaiseAtPosition(kRenameBlank30354);
  // The action is fixed here, as this statement has no action word for ParseAlterAction to read.
  action_ = kRenameTable;
  ParseTableName();
  if (!IsWord(c::kTo)) RaiseExpected(kRenameTo30355, "TO");
  ExpectNextToken();
  new_table_name_ = Token().Text;
  ReadNextToken();
}

void TTesselDDLAlterTable::Execute(bool /*top_level*/, bool /*request_live*/, bool& /*read_only*/) {
  SetRowsAffected(0);
  try {
    // Whatever fails inside, the caller gets 30265 with the inner error's message as its argument;
    // the numbers used further down, such as 10027 or 30349, do not arrive as the error's own
    // number.
    RunAction();
  } catch (const std::exception& error) {
    throw ETesselException(kAlterFailed30265, {InnerMessage(error)});
  }
}

void TTesselDDLAlterTable::RunAction() {
  if (!TableSession().TableExists(table_name_)) {
    throw ETesselException(kTableNotFound10027, {table_name_});
  }
  std::unique_ptr<TTesselLocalCursor> cursor = TableCursor();
  // Exclusive use has to be asked for before OpenTable.
  cursor->SetExclusive(true);
  cursor->OpenTable(TTesselFieldDefs(), TTesselIndexDefs(), TTesselConstraintDefs());
  cursor->InitFieldDefs();
  switch (action_) {
    case kRenameColumn: cursor->RenameField(old_field_name_, new_field_name_); return;
    case kRenameTable: cursor->RenameTable(new_table_name_); return;
    case kDropConstraint: cursor->DropConstraint(constraint_name_, cascade_constraint_, false); return;
    case kAddForeignKey:
      cursor->AddForeignKey(static_cast<const TTesselConstraintDefForeignKey&>(foreign_key_defs_.GetItem(0)));
      return;
    default: break;
  }
  TTesselFieldDefs fields;
  // The definitions are copied because the cursor is closed before the restructure. All edits are
  // made on these copies, so an error in EditColumns comes before anything is handed to the swap.
  fields.Assign(cursor->FieldDefs());
  TTesselIndexDefs indexes;
  indexes.Assign(cursor->GetIndexDefs());
  TTesselConstraintDefs constraints;
  constraints.Assign(cursor->ConstraintDefs());
  cursor->CloseTable();
  EditColumns(fields, indexes, constraints);
  Restructure(fields, indexes, constraints);
}

void TTesselDDLAlterTable::EditColumns(TTesselFieldDefs& fields, TTesselIndexDefs& indexes,
                                       TTesselConstraintDefs& constraints) {
  if (action_ == kAddPrimaryKey) {
    AddPrimaryKeyIndex(indexes, constraints);
    return;
  }
  if (action_ == kDropColumns) {
    for (const std::string& name : drop_field_names_) {
      // The lookup sees the earlier deletions, so DROP a, a fails on the second a with 30349.
      const std::int32_t field_no = fields.IndexOfName(name);
      if (field_no < 0) throw ETesselException(kDropFieldNotFound30349, {name});
      fields.Delete(field_no);
      DropColumnDefs(name, indexes, constraints);
    }
    return;
  }
  for (std::int32_t i = 0; i < field_defs_.GetCount(); ++i) {
    const TTesselFieldDef& declared = field_defs_.GetItem(i);
    TTesselFieldDef* field = fields.FindFieldDef(declared.Name());
    if (action_ == kAddColumns) {
      if (field != nullptr) throw ETesselException(kFieldExists30351, {declared.Name()});
      TTesselFieldDef& added = fields.AddFieldDef();
      // Assign would bring along the id from the statement's own list; the id that AddFieldDef
      // gave within the table's definitions is put back.
      const std::int32_t id = added.ObjectID();
      added.Assign(declared);
      added.SetObjectID(id);
      continue;
    }
    if (field == nullptr) throw ETesselException(kAlterFieldNotFound30259, {declared.Name()});
    // declared_options_ runs parallel to field_defs_: entry i holds the flags of column i, so the
    // parser must add to both together.
    AlterColumn(declared, declared_options_[static_cast<std::size_t>(i)], constraint_defs_, *field, constraints);
  }
  // For altered columns AlterColumn has already merged the constraints one by one; copying them
  // here as well would double them.
  if (action_ == kAddColumns) {
    // The added columns are new: each of their constraints is new too.
    for (std::int32_t k = 0; k < constraint_defs_.GetCount(); ++k) {
      const TTesselConstraintDef& declared = constraint_defs_.GetItem(k);
      TTesselConstraintDef* added = constraints.AddOfKind(declared.Kind());
      if (added != nullptr) added->Assign(declared);
    }
  }
  AddUniqueIndexes(indexes, constraints);
}

void TTesselDDLAlterTable::Restructure(TTesselFieldDefs& fields, TTesselIndexDefs& indexes,
                                       TTesselConstraintDefs& constraints) {
  // The table is treated as in memory if either the statement or its context says so.
  TTesselTableSwap swap(TableSession(), table_name_, InMemory() || Context().InMemory, false);
  swap.Run(fields, indexes, constraints);
}
