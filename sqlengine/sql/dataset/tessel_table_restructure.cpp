// TTesselTable::RestructureTable: the table is rebuilt into a replacement
// with the saved definitions (SavedAdvFieldDefs, SavedIndexDefs,
// SavedForeignKeyDefs), every row is copied, and the replacement takes the
// table's name.
//
// The swap keeps the rows under the table's name at every step: the old
// table is renamed aside, the replacement renamed in, and only then is the
// old table deleted. A failed rename-in puts the old table back, so the
// rows never survive only under a generated name.
//
// Each failing step appends
//   "Error - restructure table '<name>' failed. <step> due to error: " CR LF
//   <message> CR LF
// to the log, undoes what it must and ends the operation with false.
#include "platform/text/text_case.h"
#include "sqlengine/sql/dataset/dataset_errors.h"
#include "sqlengine/sql/dataset/tessel_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"

namespace {

constexpr char kOperationWord[] = "restructure";
constexpr char kTempPrefix[] = "TEMP_TABLE_";
constexpr char kForeignKeyPrefix[] = "TesselFKTNP_";

std::string StepFailure(std::string_view table, std::string_view step, std::string_view message) {
  std::string line = "Error - ";
  line += kOperationWord;
  line += " table '";
  line += table;
  line += "' failed. ";
  line += step;
  line += " due to error: \r\n";
  line += message;
  line += "\r\n";
  return line;
}

std::string WithName(std::string_view pattern, std::string_view name) {
  std::string text(pattern);
  const std::size_t place = text.find("%s");
  if (place != std::string::npos) text.replace(place, 2, name);
  return text;
}

// Closes and deletes a table ignoring failures: it is only being cleaned up.
void DropQuietly(TTesselTable& table) {
  try {
    table.Close();
  } catch (...) {
  }
  try {
    table.DeleteTable(true);
  } catch (...) {
  }
}

void CloseQuietly(TTesselTable& table) {
  try {
    table.Close();
  } catch (...) {
  }
}

}  // namespace

bool TTesselTable::RestructureTable(std::string& log) {
  CheckInactive();
  const bool kept_exclusive = exclusive_;
  exclusive_ = true;
  const std::string kept_log = log;
  const std::string name = table_name_;
  auto fail = [&](std::string_view step, std::string_view message) { log += StepFailure(name, step, message); };

  auto replacement = std::make_unique<TTesselTable>();
  auto finish = [&](bool result) {
    replacement.reset();
    exclusive_ = kept_exclusive;
    CloseQuietly(*this);
    return result && log == kept_log;
  };
  try {
    replacement->SetInMemory(InMemory());
    replacement->SetTemporary(temporary_);
    replacement->SetDatabaseName(DatabaseName());
    std::string replacement_name;
    do {
      replacement_name = AppendRandomNumber(std::string(kTempPrefix) + name + "_");
      replacement->SetTableName(replacement_name);
    } while (replacement->Exists());
  } catch (const std::exception& error) {
    fail("Cannot create structure for new table", error.what());
    return finish(false);
  }
  const std::string replacement_name = replacement->TableName();

  // The new structure.
  try {
    replacement->FieldDefs().Clear();
    replacement->EngineIndexDefs().Clear();
    replacement->AdvFieldDefs().Assign(SavedAdvFieldDefs());
    replacement->IndexDefs().Assign(SavedIndexDefs());
    replacement->ForeignKeyDefs().Assign(SavedForeignKeyDefs());
    RenameReferencedTable(name, replacement_name, replacement->ForeignKeyDefs());
  } catch (const std::exception& error) {
    fail("Cannot create structure for new table", error.what());
    return finish(false);
  }
  try {
    replacement->CreateTable();
  } catch (const std::exception& error) {
    fail(WithName("Cannot create temporary table '%s'", replacement_name), error.what());
    return finish(false);
  }
  try {
    replacement->Open();
  } catch (const std::exception& error) {
    fail(WithName("Cannot open temporary table '%s'", replacement_name), error.what());
    DropQuietly(*replacement);
    return finish(false);
  }
  try {
    Open();
  } catch (const std::exception& error) {
    fail("Cannot open source table", error.what());
    CloseQuietly(*this);
    DropQuietly(*replacement);
    return finish(false);
  }

  // The rows.
  std::string copy_log;
  try {
    CopyDataSetRecords(*this, *replacement, true, TTesselTableOperation::tbopRestructure, copy_log);
  } catch (const std::exception& error) {
    fail("Cannot copy records to temporary table", error.what());
    CloseQuietly(*this);
    DropQuietly(*replacement);
    return finish(false);
  }
  if (!copy_log.empty()) {
    fail("Cannot copy data", copy_log);
    CloseQuietly(*this);
    DropQuietly(*replacement);
    return finish(false);
  }

  // Foreign keys of other tables that reference this one follow it.
  try {
    for (std::int32_t c = 0; c < ConstraintDefs().GetCount(); ++c) {
      const TTesselConstraintDef& constraint = ConstraintDefs().GetItem(c);
      if (constraint.Kind() != TTesselConstraintKind::ckForeignKeyAction) continue;
      const auto& action = static_cast<const TTesselConstraintDefForeignKeyAction&>(constraint);
      TTesselTable referencing;
      referencing.SetDatabaseName(replacement->DatabaseName());
      referencing.SetTableName(action.TableName());
      referencing.SetExclusive(true);
      referencing.Open();
      const TTesselForeignKeyDef* partner = referencing.ForeignKeyDefs().FindByName(action.PartnerName());
      if (partner == nullptr) {
        throw ETesselException(kForeignKeyMissing11581, kMsgCannotFindForeignKey, {action.PartnerName()});
      }
      TTesselForeignKeyDef redirected = *partner;
      referencing.Close();
      redirected.Name = std::string(kForeignKeyPrefix) + partner->Name;
      redirected.ReferencedTableName = replacement_name;
      redirected.MatchType = action.MatchType();
      redirected.OnDelete = action.OnDelete();
      redirected.OnUpdate = action.OnUpdate();
      referencing.AddForeignKey(redirected);
    }
  } catch (const std::exception& error) {
    fail("Cannot recreate foreign keys referencing this table", error.what());
    CloseQuietly(*this);
    DropQuietly(*replacement);
    return finish(false);
  }

  try {
    replacement->Close();
  } catch (const std::exception& error) {
    fail("Cannot close temporary table", error.what());
    CloseQuietly(*this);
    DropQuietly(*replacement);
    return finish(false);
  }
  CloseQuietly(*this);

  // The swap: aside, in, then the old table goes.
  TTesselTable old_table;
  std::string aside_name;
  try {
    old_table.SetInMemory(InMemory());
    old_table.SetTemporary(temporary_);
    old_table.SetDatabaseName(DatabaseName());
    old_table.SetTableName(name);
    do {
      aside_name = AppendRandomNumber(std::string(kTempPrefix) + name + "_");
    } while (aside_name == replacement_name || [&]() {
      TTesselTable probe;
      probe.SetDatabaseName(DatabaseName());
      probe.SetTableName(aside_name);
      return probe.Exists();
    }());
    old_table.RenameTable(aside_name);
  } catch (const std::exception& error) {
    fail("Cannot delete table", error.what());
    DropQuietly(*replacement);
    return finish(false);
  }
  try {
    replacement->RenameTable(name);
  } catch (const std::exception& error) {
    fail(WithName("Cannot rename temporary table '%s'", replacement_name), error.what());
    try {
      old_table.RenameTable(name);
    } catch (const std::exception& undo_error) {
      fail(WithName("Cannot rename temporary table '%s'", aside_name), undo_error.what());
      return finish(false);
    }
    DropQuietly(*replacement);
    return finish(false);
  }
  try {
    old_table.DeleteTable(true);
  } catch (const std::exception& error) {
    // The new table is in place with every row; only the old one stays
    // behind under its generated name.
    fail("Cannot delete table", error.what());
  }
  return finish(true);
}
