// TTesselSQLInsert: INSERT INTO [MEMORY] table [PASSWORD 'text']
// ["(" column {"," column} ")"] (VALUES "(" value {"," value} ")" |
// SELECT ... | DEFAULT VALUES).
//
// The rows go through a local cursor opened on the table in the query's
// session (MEMORY when written or when the query works in memory).
//   - VALUES: one row of the table's defaults, the i-th value stored into
//     the i-th listed column (without a list: the i-th field). A list whose
//     length differs from the values is refused (30960) rather than letting
//     values land in columns nobody named.
//   - SELECT: the query's rows, each a new row, the result columns going
//     by position to the listed columns or, without a list, to the table's
//     columns; the counts must match (30960). The statement is all or
//     nothing: the first row the table refuses (or that does not convert)
//     takes back the rows added before it, and the statement fails with
//     11350 and that row's error.
//   - DEFAULT VALUES (or nothing after the table): one row of defaults.
// BLOB and memo columns take their values as BLOBs (TOBLOB's bytes as they
// stand, a text in the column's width, null as the empty BLOB); a BLOB a
// SELECT reads is copied without the terminator its read adds. A refused
// row frees the BLOB blocks its buffer holds.
// The database component's insert events fire per row, naming the query.
// Any token the grammar does not take ("INSERT INTO t VALUS (1, 2)") is
// left current, and the processor refuses it before anything runs.
//
// A statement whose every value is a literal or one parameter may run
// again with the next run's parameter values (TakeParams) instead of being
// parsed again: a parameter's value only ever becomes a constant node, so
// putting the new value into that node gives the tree a new parse would.
// TakeParams refuses (and the caller parses afresh) when a parameter is
// missing or its type or nullness differs from the parse, since those may
// steer the parser elsewhere.
//
// Such a statement also keeps its table's cursor parked between runs
// (TTesselLocalCursor::ParkTable) with the fields its values go to, and
// takes it up again when no table definitions changed meanwhile and the
// query still works in the same session; otherwise it opens the table
// afresh, as the first run did. A failed run drops the parked cursor.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_SQL_INSERT_H
#define MIROL_SQLENGINE_SQL_STATEMENT_SQL_INSERT_H

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/statement/sql_command.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/base/record_id.h"

class TTesselLocalCursor;
class TTesselSQLSelect;

class TTesselSQLInsert final : public TTesselSQLCommand {
 public:
  ~TTesselSQLInsert() override;

  void Parse() override;
  void Execute(bool top_level, bool request_live, bool& read_only) override;

  const std::string& TableName() const { return table_name_; }
  const std::vector<std::string>& ColumnNames() const { return column_names_; }

  // VALUES (or DEFAULT VALUES) whose values are literals and single
  // parameters only.
  bool CanRunAgain() const { return select_ == nullptr && runs_again_; }
  // Puts the parameters' values into the values read from them; false,
  // changing nothing, when one is missing or no longer of its parsed kind.
  bool TakeParams(const TTesselSQLParams& params);

 private:
  // A value that is a single parameter, and what its value was when parsed.
  struct TParamValue {
    std::size_t value_index;    // into values_
    std::string name;           // of the parameter
    TTesselDataType data_type;  // of its value at the parse
    bool is_null;               // its value was null at the parse
  };

  friend class TTesselSQLCommand;
  TTesselSQLInsert(TTesselLexer& lexer, const TTesselStatementContext& context);

  void ParseColumnList();
  void ParseValues();
  // The table's cursor, opened with a record buffer of its own.
  std::unique_ptr<TTesselLocalCursor> OpenTarget(TTesselMemoryPtr& record);
  // The cursor of a VALUES run: the parked one taken up again, else a
  // fresh open (which forgets the fields found for the values).
  TTesselLocalCursor& ValuesTarget();
  // The fields the values go to, found once per open.
  const std::vector<std::int32_t>& ValueTargets(TTesselLocalCursor& cursor);
  // Notes whether the value just parsed from tokens [first, end) can take
  // another run's parameters.
  void NoteValueSource(std::size_t first, std::size_t end);
  // The field a value or result column `index` goes to (-1: none).
  std::int32_t TargetField(TTesselLocalCursor& cursor, std::size_t index) const;
  void InsertValues(TTesselLocalCursor& cursor);
  void InsertValueRow(TTesselLocalCursor& cursor);
  // Stores a value into a field of the cursor's record; a BLOB or memo
  // field gets it as its BLOB (the BLOB-typed value's bytes as they stand),
  // an auto-increment column keeps the value the new row drew for a null.
  static void StoreValue(TTesselLocalCursor& cursor, std::int32_t field_no, const TTesselVariant& value);
  // Drops a row that was not stored, with the BLOB blocks its buffer owns.
  static void CancelNewRow(TTesselLocalCursor& cursor) noexcept;
  void InsertFromSelect(TTesselLocalCursor& cursor, bool top_level, bool& read_only);
  // Deletes the rows a failed INSERT ... SELECT added, last first.
  static void TakeBackRows(TTesselLocalCursor& cursor, const std::vector<TTesselRecordID>& added) noexcept;
  // Posts the cursor's record as a new row, with the insert events.
  void PostNewRow(TTesselLocalCursor& cursor);

  std::string table_name_;
  std::string password_;  // read, not used
  std::vector<std::string> column_names_;
  bool column_list_given_ = false;
  std::vector<std::unique_ptr<TTesselExpression>> values_;
  std::vector<TParamValue> param_values_;  // the values that are one parameter each
  std::vector<const TTesselSQLParam*> found_params_;  // TakeParams' scratch, one per param_values_
  // The names of the parameters TakeParams last saw, and where in that
  // list each of param_values_ was found: the same names in the same order
  // find the same parameters without a search.
  std::vector<std::string> last_param_names_;
  std::vector<std::int32_t> found_param_indexes_;
  // Declared in this order so that the cursor goes before its buffer.
  TTesselMemoryPtr parked_record_;
  std::unique_ptr<TTesselLocalCursor> parked_cursor_;
  std::vector<std::int32_t> value_targets_;  // for parked_cursor_; empty until found
  bool runs_again_ = true;                 // no value other than literals and single parameters
  std::unique_ptr<TTesselSQLSelect> select_;
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_SQL_INSERT_H
