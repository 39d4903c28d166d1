// The index statements and the transaction statements.
//
// CREATE [UNIQUE] INDEX [IF NOT EXISTS] name ON [MEMORY] table ( column
// [ASC|DESC|CASE|NOCASE] {, ...} ) adds the index through a local cursor on
// the table (IF NOT EXISTS: nothing when the table has an index of that
// name). DROP INDEX [IF EXISTS] [MEMORY] table.index [PASSWORD 'text']
// deletes it (IF EXISTS: nothing when there is none). MEMORY chooses the
// memory database for the table; the statement's own flag alone does,
// and a missing table is refused (11505) without a table being made. A
// token after either statement is left to the processor, which refuses it.
//
// START TRANSACTION, COMMIT [NOFLUSH] and ROLLBACK are accepted and change
// nothing: the memory and temporary databases refuse transactions.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_DDL_INDEX_H
#define MIROL_SQLENGINE_SQL_STATEMENT_DDL_INDEX_H

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/sql/statement/ddl_table.h"

class TTesselDDLCreateIndex : public TTesselSQLCommand {
 public:
  void Parse() override;
  void Execute(bool top_level, bool request_live, bool& read_only) override;

  bool Unique() const { return unique_; }
  bool IfNotExists() const { return if_not_exists_; }
  const std::string& IndexName() const { return index_name_; }
  const std::string& TableName() const { return table_name_; }
  const std::vector<TTesselIndexField>& IndexFields() const { return index_fields_; }

 private:
  friend class TTesselSQLCommand;
  using TTesselSQLCommand::TTesselSQLCommand;

  void ParseIndexColumns();

  bool unique_ = false;
  bool if_not_exists_ = false;
  std::string index_name_;
  std::string table_name_;
  std::vector<TTesselIndexField> index_fields_;
};

class TTesselDDLDropIndex : public TTesselSQLCommand {
 public:
  void Parse() override;
  void Execute(bool top_level, bool request_live, bool& read_only) override;

  bool IfExists() const { return if_exists_; }
  const std::string& IndexName() const { return index_name_; }
  const std::string& TableName() const { return table_name_; }

 private:
  friend class TTesselSQLCommand;
  using TTesselSQLCommand::TTesselSQLCommand;

  bool if_exists_ = false;
  std::string table_name_;
  std::string index_name_;
};

class TTesselStartTransaction : public TTesselSQLCommand {
 public:
  void Parse() override;
  void Execute(bool, bool, bool&) override {}

 private:
  friend class TTesselSQLCommand;
  using TTesselSQLCommand::TTesselSQLCommand;
};

class TTesselCommit : public TTesselSQLCommand {
 public:
  void Parse() override;
  void Execute(bool, bool, bool&) override {}

 private:
  friend class TTesselSQLCommand;
  using TTesselSQLCommand::TTesselSQLCommand;
};

class TTesselRollback : public TTesselSQLCommand {
 public:
  void Parse() override { ReadNextToken(); }
  void Execute(bool, bool, bool&) override {}

 private:
  friend class TTesselSQLCommand;
  using TTesselSQLCommand::TTesselSQLCommand;
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_DDL_INDEX_H
