// The readers' engine tables; see engine_tables.h.
#include "app/parts/engine_tables.h"

#include "app/parts/import_targets.h"
#include "platform/text/error_family.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

TEngineTables::TEngineTables() {
  dbf_.SetTableName("dbf");
  dbfr_.SetTableName("dbfr");
  par_.SetTableName(ImportTargetName(TImportSide::kParagraphs));
  tb_.SetTableName(ImportTargetName(TImportSide::kTrialBalance));
  DefineImportTarget(par_, TImportSide::kParagraphs);
  DefineImportTarget(tb_, TImportSide::kTrialBalance);
}

TEngineTables::~TEngineTables() {
  // A data set must be closed before the engine stops; closing does not throw
  // for these, and a destructor must not.
  try {
    q_dbf_.Close();
    q_tb_.Close();
    for (TTesselTable* table : {&dbf_, &dbfr_, &par_, &tb_}) table->Close();
  } catch (...) {
  }
}

bool IsEngineSumOverflow(const std::exception& error) {
  return ErrorFamilyOf(error) == TErrorFamily::kEngine &&
         FamilyError<ETesselException>(error).Text() == TTesselErrorText::kIntegerOverflow;
}
