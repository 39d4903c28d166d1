// TTesselTable::RestructureTable: the saved definitions (SavedAdvFieldDefs,
// SavedIndexDefs, SavedForeignKeyDefs) turned into engine definitions, and
// the table swapped for one of them holding its rows (table_swap.h, the
// swap ALTER TABLE makes too).
//
// A failure appends
//   "Error - restructure table '<name>' failed. <step> due to error: " CR LF
//   <message> CR LF
// to the log and gives false; the swap has put everything back by then.
#include <stdexcept>

#include "platform/data/field_defs.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/sql/statement/restructure_copy.h"
#include "sqlengine/sql/statement/table_swap.h"

namespace {

// Thrown through the copy when the progress handler asks to stop.
class TRestructureAborted : public std::runtime_error {
 public:
  TRestructureAborted() : std::runtime_error(tessel_error::kMsgOperationAborted) {}
};

std::string StepFailure(std::string_view table, std::string_view step, std::string_view message) {
  std::string line = "Error - restructure table '";
  line += table;
  line += "' failed. ";
  line += step;
  line += " due to error: \r\n";
  line += message;
  line += "\r\n";
  return line;
}

std::string StepText(TTesselSwapStep step, const std::string& copy_name, const std::exception& error) {
  switch (step) {
    case TTesselSwapStep::kCreate: return "Cannot create temporary table '" + copy_name + "'";
    case TTesselSwapStep::kCopy: {
      return IsRefusedRow(error) || dynamic_cast<const TRestructureAborted*>(&error) != nullptr
                 ? "Cannot copy data"
                 : "Cannot copy records to temporary table";
    }
    case TTesselSwapStep::kRenameIn: return "Cannot rename temporary table '" + copy_name + "'";
    case TTesselSwapStep::kForeignKeys: return "Cannot recreate foreign keys referencing this table";
    case TTesselSwapStep::kSetAside:
    case TTesselSwapStep::kDropOld: break;
  }
  return "Cannot delete table";
}

}  // namespace

bool TTesselTable::RestructureTable(std::string& log) {
  CheckInactive();
  CheckTableName();
  TTesselDatabaseFlagScope hold(*this, kFlagTableOperation);
  CheckDatabaseWritable();
  TTesselFieldDefs fields;
  TTesselIndexDefs indexes;
  TTesselConstraintDefs constraints;
  try {
    TFieldDefs class_fields;
    AdvFieldDefsToFieldDefs(SavedAdvFieldDefs(), class_fields);
    IndexDefsToEngineIndexDefs(SavedIndexDefs(), class_fields, SavedAdvFieldDefs(), indexes);
    AdvFieldDefsToEngineDefs(SavedAdvFieldDefs(), fields, indexes, temporary_, constraints);
    ForeignKeyDefsToConstraints(SavedForeignKeyDefs(), constraints);
  } catch (const std::exception& error) {
    log += StepFailure(table_name_, "Cannot create structure for new table", error.what());
    return false;
  }
  std::unique_ptr<TTesselLocalCursor> place = OperationCursor(kCannotCreateCursor10919);
  TTesselTableSwap swap(*place->Session(), table_name_, InMemory(), temporary_);
  swap.OnProgress = [this](double percent) {
    bool abort = false;
    DoProgress(TTesselTableOperation::tbopRestructure, abort, percent);
    if (abort) throw TRestructureAborted();
  };
  try {
    swap.Run(fields, indexes, constraints);
  } catch (const std::exception& error) {
    log += StepFailure(table_name_, StepText(swap.Step(), swap.CopyName(), error), error.what());
    return false;
  }
  return true;
}
