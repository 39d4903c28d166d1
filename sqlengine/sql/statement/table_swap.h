// TTesselTableSwap: a table replaced by one of a new structure that holds
// its rows, under its name, with the foreign keys on both sides following.
// ALTER TABLE and TTesselTable::RestructureTable both restructure through
// it.
//
// The steps: the copy is made under a generated name (without foreign
// keys, so that rows referring to later rows of the same table copy
// fine); every row is copied (restructure_copy.h); the old table is renamed
// aside and the copy renamed in; then the keys are re-pointed: the old
// table's own keys are dropped from it and added to the new table, and
// each key of another table that referenced the old table is dropped and
// added again, now referring to the new table. Adding a key checks it, so
// a new structure that no longer fits a key (a dropped key column, a
// changed type, a dropped primary key others refer to) is refused there.
// Only then is the old table deleted. Dropping and adding again keeps the
// names of every constraint on both sides.
//
// Every step that changed something leaves its undo behind, and a failure
// anywhere runs them in reverse: the old table is back under its name with
// its keys, the other tables' keys refer to it again, and the copy is
// gone. The failure's own exception then passes on; Step tells where it
// came from. Undo steps that fail themselves are passed over (the first
// failure is the one to report).
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_TABLE_SWAP_H
#define MIROL_SQLENGINE_SQL_STATEMENT_TABLE_SWAP_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TTesselBaseSession;
class TTesselConstraintDefs;
class TTesselFieldDefs;
class TTesselIndexDefs;
class TTesselLocalCursor;

enum class TTesselSwapStep : std::uint8_t {
  kCreate,       // the copy of the new structure is made
  kCopy,         // the rows go into it
  kSetAside,     // the old table takes a generated name
  kRenameIn,     // the copy takes the table's name
  kForeignKeys,  // the keys of both sides move to the new table
  kDropOld,      // the old table is deleted
};

class TTesselTableSwap {
 public:
  // The table `name` of the session's database; `in_memory` and
  // `temporary` as the table's cursors take them.
  TTesselTableSwap(TTesselBaseSession& session, std::string name, bool in_memory, bool temporary);

  // Called with the percentage of rows copied (0 to 100) while the copy
  // runs; it stops the swap by throwing.
  std::function<void(double percent)> OnProgress;

  // Replaces the table by one of these definitions. FOREIGN KEY
  // constraints among `constraints` are the new table's own keys;
  // FOREIGN KEY ACTION constraints are passed over (the keys of other
  // tables are taken from the old table). NOT NULL and CHECK constraints
  // without a name are named after the table, not after its copy.
  void Run(const TTesselFieldDefs& fields, const TTesselIndexDefs& indexes, const TTesselConstraintDefs& constraints);

  // The step a failed Run was in.
  TTesselSwapStep Step() const { return step_; }
  // The generated name of the copy (known once Run began).
  const std::string& CopyName() const { return copy_name_; }

 private:
  std::unique_ptr<TTesselLocalCursor> Cursor(const std::string& name, bool exclusive) const;
  std::unique_ptr<TTesselLocalCursor> OpenCursor(const std::string& name, bool exclusive) const;
  std::string FreeName() const;

  TTesselBaseSession& session_;
  std::string name_;
  bool in_memory_;
  bool temporary_;
  TTesselSwapStep step_ = TTesselSwapStep::kCreate;
  std::string copy_name_;
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_TABLE_SWAP_H
