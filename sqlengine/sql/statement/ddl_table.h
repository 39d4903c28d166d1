// The table statements: CREATE TABLE and DROP TABLE, with the column-list
// parser they share.
//
// CREATE TABLE [MEMORY] name ( column type [options] | PRIMARY KEY [name]
// ( columns ) | FOREIGN KEY [name] ( columns ) REFERENCES table [MATCH FULL |
// PARTIAL] [ON UPDATE action] [ON DELETE action] {, ...} ), the ON clauses
// in either order, an action being CASCADE, SET NULL, SET DEFAULT or NO
// ACTION; a foreign key refers to the referenced table's primary key.
// Column options: NOT NULL, NULL, DEFAULT value (a
// constant fixed when the statement is parsed, in the column's type),
// MINVALUE / MAXVALUE text (a CHECK of the column's bounds), NOMINVALUE,
// NOMAXVALUE, PRIMARY [KEY] [ASC|DESC|CASE|NOCASE], UNIQUE, BLOBBLOCKSIZE n,
// BLOBCOMPRESSIONALGORITHM name, BLOBCOMPRESSIONMODE n; a word that is no
// option is passed over. AUTOINC types take "(" options ")" (INCREMENT n,
// INITIALVALUE n, [NO]MINVALUE, [NO]MAXVALUE, [NO]CYCLED and, for plain
// AUTOINC, an integer type naming the width); the numbers may carry a sign.
// The primary key becomes the index named in the clause or "C_PK$" + its
// columns + a random number, with its columns' order and case flags; each
// UNIQUE column an index "C_Unique$" + column + a random number. The
// storage names an unnamed foreign key.
//
// The table is made through a local cursor in the query's session (MEMORY
// when written or when the query works in memory): an existing table is
// refused (30247), any failure of the making is 30248 with its message.
// DROP TABLE [MEMORY] name [CASCADE | RESTRICT] deletes the table when it
// exists (a missing one is no error); a failure is 30250. A token after
// either statement is refused with 30246.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_DDL_TABLE_H
#define MIROL_SQLENGINE_SQL_STATEMENT_DDL_TABLE_H

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/sql/statement/sql_command.h"
#include "sqlengine/storage/schema/def_lists.h"

class TTesselLocalCursor;
class TTesselBaseSession;

// What a declared column states beyond its name and type: ALTER TABLE
// changes only what its statement names, so it must know which options
// were written, not only their values.
struct TTesselDeclaredOptions {
  bool required_given = false;  // NOT NULL or NULL written
  bool required = false;        // NOT NULL (the last of the two wins)
  bool default_given = false;   // DEFAULT, also DEFAULT NULL (no default)
  bool min_value_given = false;  // MINVALUE or NOMINVALUE
  bool max_value_given = false;  // MAXVALUE or NOMAXVALUE
  bool increment_given = false;
  bool initial_value_given = false;
  bool autoinc_min_given = false;
  bool autoinc_max_given = false;
  bool cycled_given = false;
  bool blob_block_size_given = false;
  bool blob_algorithm_given = false;
  bool blob_mode_given = false;
};

// One key column of an index statement.
struct TTesselIndexField {
  std::string FieldName;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class TTesselDDLTableManipulation : public TTesselSQLCommand {
 public:
  ~TTesselDDLTableManipulation() override;

  const std::string& TableName() const { return table_name_; }
  const TTesselFieldDefs& FieldDefs() const { return field_defs_; }
  const TTesselConstraintDefs& ConstraintDefs() const { return constraint_defs_; }
  const std::vector<TTesselIndexField>& PrimaryKeyFields() const { return primary_key_fields_; }
  const std::vector<std::string>& UniqueFields() const { return unique_fields_; }

 protected:
  TTesselDDLTableManipulation(TTesselLexer& lexer, const TTesselStatementContext& context);

  // 30246 for any token left.
  void CheckStatementEnd();
  void ParseTableName();
  void ParseColumnDefinitions();
  void ParseColumn();
  void ParseColumnType(TTesselFieldDef& field);
  void ParseAutoincOptions(TTesselFieldDef& field);
  void ParseColumnOptions(TTesselFieldDef& field, bool& default_given);
  void ParseDefault(TTesselFieldDef& field, bool& default_given);
  void ParseBound(TTesselFieldDef& field, bool minimum);
  // NOT NULL (true) or NULL (false) for the column being declared.
  void SetRequired(const std::string& column, bool required);
  void ParseKeyFlags(TTesselIndexField& key);
  void ParsePrimaryKeyConstraint();
  // FOREIGN KEY ... from the current FOREIGN into foreign_key_defs_
  // (11467 to 11478); leaves the token after the clause current.
  void ParseForeignKeyConstraint();
  // CASCADE, SET NULL, SET DEFAULT or NO ACTION after ON UPDATE / ON DELETE
  // as its action code; the token after it becomes current.
  std::uint8_t ParseReferentialAction();
  // An optionally signed integer literal after the current token (30292,
  // 30291).
  std::int64_t ReadInteger();

  // The session of the statement's table.
  TTesselBaseSession& TableSession() const;
  std::unique_ptr<TTesselLocalCursor> TableCursor() const;
  void ExecuteCreateTable();
  // The declared primary key (if any) as an index with its constraint.
  void AddPrimaryKeyIndex(TTesselIndexDefs& indexes, TTesselConstraintDefs& constraints) const;
  // One unique index with its constraint per column declared UNIQUE.
  void AddUniqueIndexes(TTesselIndexDefs& indexes, TTesselConstraintDefs& constraints) const;
  // A copy of each declared foreign key.
  void AddForeignKeys(TTesselConstraintDefs& constraints) const;
  // The failure's own message, without the engine's code suffix.
  static std::string InnerMessage(const std::exception& error);

  std::string table_name_;
  TTesselFieldDefs field_defs_;
  TTesselConstraintDefs constraint_defs_;  // NOT NULL and CHECK of the columns
  std::vector<TTesselDeclaredOptions> declared_options_;  // parallel to field_defs_
  std::string primary_key_name_;
  std::vector<TTesselIndexField> primary_key_fields_;
  std::vector<std::string> unique_fields_;
  TTesselConstraintDefs foreign_key_defs_;  // the FOREIGN KEY clauses, in order
};

class TTesselDDLCreateTable : public TTesselDDLTableManipulation {
 public:
  void Parse() override;
  void Execute(bool top_level, bool request_live, bool& read_only) override;

 private:
  friend class TTesselSQLCommand;
  using TTesselDDLTableManipulation::TTesselDDLTableManipulation;
};

class TTesselDDLDropTable : public TTesselDDLTableManipulation {
 public:
  void Parse() override;
  void Execute(bool top_level, bool request_live, bool& read_only) override;
  bool Cascade() const { return cascade_; }

 private:
  friend class TTesselSQLCommand;
  using TTesselDDLTableManipulation::TTesselDDLTableManipulation;

  bool cascade_ = false;
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_DDL_TABLE_H
