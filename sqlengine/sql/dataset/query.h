// TTesselQuery: the data set through which a caller runs SQL text of the
// engine's dialect. The caller sets the text, gives parameter values by
// name (ParamByName; a parameter named by a reserved word, as ":group",
// works), and then opens the query, which runs the text and shows the rows
// of the last statement's result cursor, or calls ExecSQL, which runs the
// text for its effect only. By default it works on "MEMORY" of the default
// session.
//
// States: closed and unprepared -> (Prepare, Open or ExecSQL) prepared:
// the query holds a processor (tessel statement layer) with the text ->
// (Open) open over the processor's result cursor -> (Close) closed; the
// query unprepares (the processor and its result go) once no reason to
// hold the database is left. Changing the text closes and unprepares, and
// with ParamCheck rebuilds Params from it, keeping the values of the
// parameters whose names remain. A "?" in the text becomes
// ":Tessel_MS_Param" and its number.
//
// Open refuses a text whose last statement returns no rows with 20001
// "Error creating table handle" before anything of it runs (a DELETE
// opened by mistake deletes nothing). RowsAffected: -1 on a new query and
// after preparing; while prepared the processor's total; after ExecSQL the
// count of that run.
//
// Errors: 20034 and 30142 "No SQL statement available", 30141 "Cannot
// perform this operation on an open dataset", 30289 "Unknown DataType",
// 20001; the database errors "Circular datalinks are not allowed" and
// "Execute SQL script is blocked by database event"; every statement
// error passes through unchanged.
//
// Thread safety: one thread at a time.
#ifndef MIROL_SQLENGINE_SQL_DATASET_TESSEL_QUERY_H
#define MIROL_SQLENGINE_SQL_DATASET_TESSEL_QUERY_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/params.h"
#include "sqlengine/sql/dataset/data_set.h"

class TTesselLocalSQLProcessor;
class TTesselQueryDataLink;

class TTesselQuery : public TTesselDataSet {
 public:
  // Reasons to hold the database component, beside the data set's.
  static constexpr std::size_t kFlagPrepared = 1;
  static constexpr std::size_t kFlagExecSQL = 2;

  TTesselQuery();
  ~TTesselQuery() override;

  // ---- Text and parameters ------------------------------------------------------------
  const std::vector<std::string>& SQL() const;
  // An unchanged text changes nothing; another closes the query first.
  void SetSQL(std::vector<std::string> lines);
  // The lines of `text` (cut at CR LF, LF or CR, but not inside a quoted
  // literal or name, whose line breaks are part of its value).
  void SetSQLText(std::string_view text);
  // The lines, each followed by CR LF: the text the processor runs, joined
  // once when the lines change.
  const std::string& SQLText() const { return *sql_text_; }
  TParams& Params() { return params_; }
  // The values of the parameters of the same names; none is added or removed.
  void SetParams(const TParams& params) { params_.AssignValues(params); }
  TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }
  bool ParamCheck() const { return param_check_; }
  void SetParamCheck(bool check) { param_check_ = check; }
  bool RequestLive() const { return request_live_; }
  void SetRequestLive(bool live) { request_live_ = live; }
  // The master whose fields give the values of unbound parameters.
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);

  // ---- Running ----------------------------------------------------------------------------
  void ExecSQL();
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return prepared_; }
  std::int32_t RowsAffected() const;
  // The last run produced no result cursor (and from preparing until a run).
  bool NoResultSet() const { return no_result_set_; }
  // Closes and unprepares.
  void CloseDataSet() override;

  void SetDatabaseFlag(std::size_t flag, bool value) override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  TDataSource* GetDataSource() const override { return DataSource(); }

 private:
  friend class TTesselQueryDataLink;

  void QueryChanged();
  void SetPrepared(bool value);
  // Runs the text; the result cursor (the processor's) or null.
  TTesselCursor* ExecuteQuery(bool want_result);
  TTesselCursor* RunProcessor(bool want_result);
  // The processor's parameter list from Params.
  void CopyParams();
  void SetParamsFromMaster();
  void RefreshParams();

  // The lines as set, and joined (SQLText).
  void SetLines(std::vector<std::string> lines);

  // The lines; a single line is not held beside its joined text (a long
  // generated statement would be held twice) but cut from it when asked
  // for (one_line_).
  mutable std::vector<std::string> sql_;
  bool one_line_ = false;
  // sql_ joined, see SQLText; shared with the processor and the lexer
  // that read it, so that a long text is not held once by each.
  std::shared_ptr<const std::string> sql_text_ = std::make_shared<const std::string>();
  TParams params_;
  std::unique_ptr<TTesselQueryDataLink> data_link_;
  std::unique_ptr<TTesselLocalSQLProcessor> processor_;  // while prepared
  std::int32_t rows_affected_ = -1;  // kept when the processor goes
  bool prepared_ = false;
  bool request_live_ = false;
  bool param_check_ = true;
  bool no_result_set_ = false;
  bool destroying_ = false;
};

#endif  // MIROL_SQLENGINE_SQL_DATASET_TESSEL_QUERY_H
