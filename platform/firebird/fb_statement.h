// One SQL statement on a transaction: parameters by name, execution, and the
// rows of a select read one at a time.
//
// Parameters are written ":name" (fb_sql_params.h); a name used several times
// takes one value. With ParamCheck off the text goes to the server as it is,
// for procedure and trigger bodies whose ":variable" references belong to the
// server. Parameters keep their values across executions until set again or
// cleared; a parameter never set is NULL.
//
// ExecQuery requires the transaction to be active. For a select it opens the
// cursor and reads the first row: Eof() is true at once for an empty result.
// Next() reads the following row and returns false (and sets Eof) at the end.
// An EXECUTE PROCEDURE with outputs gives exactly one row. The values of the
// current row (Field, FieldByName) stay until the next Next, ExecQuery or
// Close; BLOBs are read whole with their row.
//
// Values go to the server in the kind they hold (fb_value.h) and the server
// converts them to the parameter's type: text into a DATE parameter is read
// as a date, a double into a NUMERIC(18,2) is rounded. Text into a BLOB
// parameter is written as the BLOB's content.
//
// Lifetime: the transaction (and its database) must outlive the statement.
// A commit or rollback that ends the transaction closes the cursor; closing
// the database unprepares the statement, which prepares again when next run.
// Thread safety: one thread, as for the database.
#ifndef MIROL_PLATFORM_FB_STATEMENT_H
#define MIROL_PLATFORM_FB_STATEMENT_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firebird/fb_transaction.h"
#include "platform/firebird/fb_value.h"

enum class TFbColumnType : std::uint8_t {
  kSmallint,
  kInteger,
  kBigint,
  kNumeric,     // SMALLINT, INTEGER or BIGINT storage with a scale above 0
  kFloat,
  kDouble,
  kDate,
  kTime,
  kTimeStamp,
  kChar,
  kVarchar,
  kTextBlob,
  kBinaryBlob,
  kBoolean,
};

// What the server says about one column of a statement's result.
struct TFbColumn {
  std::string name;        // the alias, as the result names the column
  std::string field_name;  // the column of the table, empty for expressions
  std::string relation;    // the table, empty for expressions
  TFbColumnType type = TFbColumnType::kInteger;
  int scale = 0;           // decimals of kNumeric (2 for NUMERIC(18,2))
  int precision_bytes = 0; // storage size of kNumeric: 2, 4 or 8
  int size = 0;            // characters of kChar and kVarchar
  bool nullable = true;
};

enum class TFbStatementType : std::uint8_t {
  kUnknown,
  kSelect,
  kInsert,
  kUpdate,
  kDelete,
  kDdl,
  kExecProcedure,
  kOther,
};

class TFbStatement : public TFbTransactionClient {
 public:
  // `transaction` must outlive the statement.
  explicit TFbStatement(TFbTransaction& transaction);
  ~TFbStatement() override;
  TFbStatement(const TFbStatement&) = delete;
  TFbStatement& operator=(const TFbStatement&) = delete;

  TFbTransaction& Transaction() const { return transaction_; }

  // Setting the text closes the cursor, unprepares, and keeps the values of
  // parameters whose names the new text still has.
  void SetSQL(std::string_view sql);
  const std::string& SQL() const { return sql_; }
  // On (the default): ":name" marks a parameter. Off: the text is sent raw.
  void SetParamCheck(bool on);
  bool ParamCheck() const { return param_check_; }

  // Prepares on the server (ExecQuery does so when needed). Requires an
  // active transaction.
  void Prepare();
  bool Prepared() const;
  TFbStatementType StatementType() const { return type_; }

  // Parameter names, upper-cased, each once, in order of first use.
  const std::vector<std::string>& ParamNames() const { return param_names_; }
  // Raises EFbError "Parameter \"X\" not found" for an unknown name.
  TFbValue& ParamByName(std::string_view name);
  // nullptr for an unknown name.
  TFbValue* FindParam(std::string_view name);
  // Sets every parameter to NULL.
  void ClearParams();

  void ExecQuery();
  bool Next();
  bool Eof() const { return eof_; }
  bool Open() const { return open_; }
  void Close();

  // The result's columns; known once prepared.
  int FieldCount() const { return static_cast<int>(columns_.size()); }
  const TFbColumn& Column(int index) const { return columns_.at(index); }
  const std::vector<TFbColumn>& Columns() const { return columns_; }
  // Index of the column with that name, compared without regard to case;
  // -1 when none.
  int FieldIndex(std::string_view name) const;
  // The current row's values. Raise EFbError for an unknown column or when
  // no row is current.
  const TFbValue& Field(int index) const;
  const TFbValue& FieldByName(std::string_view name) const;
  const std::vector<TFbValue>& Row() const { return row_; }

  // Rows the last execution inserted, updated, deleted or (for a select)
  // fetched so far.
  std::int64_t RowsAffected();

  // TFbTransactionClient
  void TransactionEnding() override;
  void DatabaseClosing() override;

 private:
  struct Impl;
  void Unprepare();
  void Describe();
  void DescribeType();
  void DescribeColumns();
  void DescribeParams();
  void BindParams();
  void BindParam(int index, const TFbValue& value);
  void BindText(int index, const std::string& text);
  void ReadRow();
  void CheckRow() const;

  TFbTransaction& transaction_;
  std::unique_ptr<Impl> impl_;          // server handle and the XSQLDA buffers
  std::string sql_;
  bool param_check_ = true;
  std::vector<std::string> positions_;  // parameter name of each "?" in order
  std::vector<std::string> param_names_;
  std::vector<TFbValue> param_values_;  // one per name in param_names_
  std::vector<TFbColumn> columns_;
  std::vector<TFbValue> row_;           // the current row, empty when none
  TFbStatementType type_ = TFbStatementType::kUnknown;
  bool open_ = false;                   // a select's cursor is open
  bool eof_ = true;
};

#endif  // MIROL_PLATFORM_FB_STATEMENT_H
