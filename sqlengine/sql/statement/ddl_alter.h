// ALTER TABLE and RENAME.
//
// ALTER TABLE [MEMORY] name followed by one action:
//   0 ADD [COLUMN] ( column definitions )
//   1 DROP [COLUMN] names | DROP [COLUMN] ( names )
//   2 ALTER [COLUMN] ( column definitions ) | MODIFY ( column definitions )
//   3 RENAME [COLUMN] old TO new
//   4 RENAME TO new-name
//   5 DROP CONSTRAINT name [RESTRICT | CASCADE]
//   6 ADD PRIMARY [KEY] [name] ( columns )
//   7 ADD FOREIGN KEY ... (the clause of CREATE TABLE)
// RENAME [TABLE] name TO new-name is action 4. A token after the action is
// left to the processor, which refuses it (the clause would otherwise be
// cut short without a word). PRIMARY KEY or FOREIGN KEY inside added
// columns are refused (30962) rather than ignored.
//
// Actions 3, 4, 5 and 7 change the table in place through a local cursor.
// Actions 0, 1, 2 and 6 restructure it: the table's definitions are edited
// (ALTER replaces a column's type and size and changes only the options it
// writes: NOT NULL or NULL, DEFAULT value or DEFAULT NULL, a bound or its
// NO- form, auto-increment and BLOB settings; the rest of the column
// stays), and the table is swapped for one of the new structure holding
// its rows (table_swap.h: BLOBs byte for byte, auto-increment counters
// carried over, the foreign keys of both sides following; a failure
// leaves both sides as they were). Every failure of the run is 30265 with
// the inner message.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_DDL_ALTER_H
#define MIROL_SQLENGINE_SQL_STATEMENT_DDL_ALTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/sql/statement/ddl_table.h"

class TTesselDDLAlterTable : public TTesselDDLTableManipulation {
 public:
  void Parse() override;
  void Execute(bool top_level, bool request_live, bool& read_only) override;

  std::uint8_t Action() const { return action_; }

 protected:
  friend class TTesselSQLCommand;
  using TTesselDDLTableManipulation::TTesselDDLTableManipulation;

  void ParseAlterAction();
  void ParseDropConstraint();
  void RunAction();
  // The edited definitions into a new table, the rows copied, the new table
  // put in the old one's place.
  void Restructure(TTesselFieldDefs& fields, TTesselIndexDefs& indexes, TTesselConstraintDefs& constraints);
  void EditColumns(TTesselFieldDefs& fields, TTesselIndexDefs& indexes, TTesselConstraintDefs& constraints);

  std::uint8_t action_ = 0;
  std::vector<std::string> drop_field_names_;
  std::string old_field_name_;
  std::string new_field_name_;
  std::string new_table_name_;
  std::string constraint_name_;
  bool cascade_constraint_ = false;
};

class TTesselDDLRenameTable : public TTesselDDLAlterTable {
 public:
  void Parse() override;

 private:
  friend class TTesselSQLCommand;
  using TTesselDDLAlterTable::TTesselDDLAlterTable;
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_DDL_ALTER_H
