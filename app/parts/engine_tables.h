// The engine tables and queries the input readers work in, in the engine's
// "MEMORY" database: "dbf" and "dbfr" take a paragraph DBF export each
// (their fields are the export's, given by every import), "Par" and "TB" the
// rows an import description reads (their fields fixed in
// app/parts/import_targets.h), and two queries run the readers' SQL over them
// (qDBF the per-paragraph lookups, qTB the trial-balance statements).
//
// The object keeps the engine running from construction to destruction;
// the tables keep their rows between reads until the next import replaces
// or empties them. Every component is closed when the object goes, before
// the engine stops.
//
// Thread safety: the user-interface thread only.
#ifndef MIROL_APP_ENGINE_TABLES_H
#define MIROL_APP_ENGINE_TABLES_H

#include <exception>
#include <memory>
#include <vector>

#include "sqlengine/sql/dataset/query.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/sql/engine/engine.h"

class TEngineTables {
 public:
  TEngineTables();
  ~TEngineTables();
  TEngineTables(const TEngineTables&) = delete;
  TEngineTables& operator=(const TEngineTables&) = delete;

  TTesselTable& mDBF() { return dbf_; }
  TTesselTable& mDBFr() { return dbfr_; }
  TTesselTable& mPar() { return par_; }
  TTesselTable& mTB() { return tb_; }
  TTesselQuery& qDBF() { return q_dbf_; }
  TTesselQuery& qTB() { return q_tb_; }
  // The row of the import's source each row of "TB" came from, in the
  // order the last import appended them (a message names a source row).
  std::vector<int>& TBSourceRows() { return tb_source_rows_; }

 private:
  // Goes last, after every component below is destroyed.
  TTesselEngineScope engine_;
  TTesselTable dbf_;
  TTesselTable dbfr_;
  TTesselTable par_;
  TTesselTable tb_;
  TTesselQuery q_dbf_;
  TTesselQuery q_tb_;
  std::vector<int> tb_source_rows_;
};

// The readers keep amounts in the engine as whole ten-thousandths in 64-bit
// integers (the currency type's count): the engine's currency is a double,
// which cannot hold every cent from 2^46 up, while its integer SUM is exact.
// Whether `error` is that SUM's refusal of a total beyond 64 bits, that is,
// of an amount the currency type cannot hold.
bool IsEngineSumOverflow(const std::exception& error);

#endif  // MIROL_APP_ENGINE_TABLES_H
