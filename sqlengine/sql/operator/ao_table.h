// TTesselAOTable: the leaf of an operator tree, one stored table of a FROM
// clause. It opens a local cursor on the table in its database's session
// and exposes the table's columns as links (hidden until referenced).
//
// Executing it decides once whether the table can serve as the result
// directly or whether its rows are copied into a TEMP table. A copy is made
// for the statement's result unless a live result was asked for, for
// expression columns, for DISTINCT, and for an order no index of the table
// gives. Directly, the pushed-down filter becomes the cursor's search
// condition (the storage searches through an index where one serves a
// comparison of a column with a constant; the rows are the same as without);
// in the copy, the filter is evaluated per row on the table's cursor. TOP is
// not applied here: the statement puts a TOP wrapper over a table operator.
//
// The planner may give the operator an index access path (access_path.h):
// its own rows are then those of the path's key ranges, read by record ID,
// and are always copied (a handful of rows), the filter checked on each.
// A live result keeps the table's own cursor and search.
//
// Ownership: the source cursor is the operator's; directly it is also the
// result cursor. Errors: 11505, 10303, 11498, 11500, 11386, 11655.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_AO_TABLE_H
#define MIROL_SQLENGINE_SQL_OPERATOR_AO_TABLE_H

#include <memory>
#include <string>

#include "sqlengine/sql/operator/access_path.h"
#include "sqlengine/sql/operator/ao.h"

class TTesselAOTable : public TTesselAO {
 public:
  // Opens the table. `in_memory`: a table of "MEMORY" (11505 "Table '%s'
  // does not exist" when missing). Any failure to open is raised as 10303
  // with the open's message. `live`: UPDATE and DELETE work on the table's
  // own cursor.
  TTesselAOTable(TTesselAOEnvironment& environment, std::string database_name, bool live, bool in_memory,
                 std::string table_name, std::string alias);
  // A sub-query in FROM, its tree built by the statement: it runs at once
  // as a statement's result, and its result rows, under their titles, are
  // this operator's table. 11655 without an alias; a failure of the run is
  // raised as 10303 with the sub-query's text.
  TTesselAOTable(std::unique_ptr<TTesselAO> sub_query, std::string alias, std::string sub_query_text);
  ~TTesselAOTable() override;

  void Materialize() override;
  void BeginRead() override;
  void EndRead() override;
  TTesselCursor* RowCursor() override;

  // The cursor on the stored table (null once a copy replaced it).
  TTesselLocalCursor* Source() const { return source_; }
  const std::string& DatabaseName() const { return database_name_; }
  // Whether the last Materialize copied the rows.
  bool Copied() const { return copied_; }
  // How the operator reads its table; set by the planner before Execute.
  void SetAccessPath(TTesselAccessPath path) { access_path_ = std::move(path); }
  const TTesselAccessPath& AccessPath() const { return access_path_; }
  // The rows the operator's own walk has read from its table (a scan reads
  // every row, an index path the rows of its ranges).
  std::int64_t RowsRead() const { return rows_read_; }

 protected:
  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override { return source_eof_; }
  std::int64_t DoGetRecordCount() override;

 private:
  void OpenSource(bool in_memory);
  void RunSubQuery(TTesselAO& sub_query);
  // The links of the source's columns (`projected`: its projected columns
  // under their titles, as a sub-query's result shows them).
  void LinkSourceColumns(bool projected);
  // Whether the rows must be copied; sets the source's index for the order.
  bool NeedCopy();
  void MaterializeDirect();
  void MaterializeCopy();
  // Reads the next row of the index path into the source's record, from
  // candidate `next_candidate_` on; sets source_eof_ after the last.
  void ReadNextCandidate();

  const std::string database_name_;
  const std::string sub_query_text_;                  // of a sub-query, for messages
  const bool is_sub_query_ = false;                   // the source is a sub-query's result
  TTesselLocalCursor* source_ = nullptr;              // the stored table's cursor; source_owner_'s or the result's
  std::unique_ptr<TTesselLocalCursor> source_owner_;  // until the source becomes the result
  TTesselMemoryPtr source_record_;                    // its record buffer, with the same owner
  // The pushed-down filter while it is the source's search condition (the
  // cursor only borrows it).
  std::unique_ptr<TTesselExpression> search_condition_;
  bool source_eof_ = true;                      // DoFirst/DoNext over the source
  bool table_read_begun_ = false;               // BeginRead started a table read on the source
  bool copied_ = false;
  bool candidates_collected_ = false;
  TTesselAccessPath access_path_;                       // the planner's choice; a scan by default
  std::vector<TTesselRecordID> candidates_;             // the index path's rows, once collected
  std::size_t next_candidate_ = 0;                      // the index path's walk
  std::int64_t rows_read_ = 0;
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_AO_TABLE_H
