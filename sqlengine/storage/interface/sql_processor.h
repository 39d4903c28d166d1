// TTesselSQLProcessor: runs an SQL text for a query component. The SQL
// half's processor is its implementation; the base keeps the text, the flags
// the query sets and the number of rows the last run affected.
//
// The parameter list of a run (the SQL half's TTesselSQLParams) belongs to
// the implementation.
//
// Thread safety: a processor runs in the thread of its query.
#ifndef MIROL_SQLENGINE_STORAGE_SQL_PROCESSOR_H
#define MIROL_SQLENGINE_STORAGE_SQL_PROCESSOR_H

#include <cstdint>
#include <string>
#include <string_view>

class TTesselCursor;
class TTesselQuery;

class TTesselSQLProcessor {
 public:
  // `query` owns the processor and outlives it.
  explicit TTesselSQLProcessor(TTesselQuery* query) : query_(query) {}
  TTesselSQLProcessor(const TTesselSQLProcessor&) = delete;
  TTesselSQLProcessor& operator=(const TTesselSQLProcessor&) = delete;
  virtual ~TTesselSQLProcessor() = default;

  // Runs the text; the result cursor of the last statement, which stays the
  // processor's, or null. The base runs nothing: no rows affected, no cursor.
  virtual TTesselCursor* Execute();
  // Execute, dropping the result.
  void ExecSQL() { Execute(); }
  void SetSQL(std::string_view text) { sql_.assign(text); }
  const std::string& SQL() const { return sql_; }

  TTesselQuery* Query() const { return query_; }
  bool ResultReadOnly() const { return result_read_only_; }
  void SetResultReadOnly(bool read_only) { result_read_only_ = read_only; }
  bool RequestLive() const { return request_live_; }
  void SetRequestLive(bool live) { request_live_ = live; }
  bool InMemory() const { return in_memory_; }
  void SetInMemory(bool in_memory) { in_memory_ = in_memory; }
  std::int64_t RowsAffected() const { return rows_affected_; }
  void SetRowsAffected(std::int64_t rows) { rows_affected_ = rows; }

 private:
  TTesselQuery* const query_;     // the owner
  bool result_read_only_ = false;  // written by the statement that runs
  bool request_live_ = false;      // set by the query: it asks for a live result
  bool in_memory_ = false;         // set by the query: it works in memory
  std::int64_t rows_affected_ = 0;
  std::string sql_;
};

#endif  // MIROL_SQLENGINE_STORAGE_SQL_PROCESSOR_H
