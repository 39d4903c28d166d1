// TFbDataSet: a data set over a Firebird select, editable through insert,
// update and delete statements the caller writes; TFbQuery: the read-only
// form for one-off selects.
//
// Opening starts the transaction when it is not active, takes the values of
// parameters from the master (see below), runs the select and fetches every
// row into memory; RecordCount is then exact. The rows stay until the data
// set closes or refreshes, and a CommitRetaining or RollbackRetaining leaves
// them open (a RollbackRetaining does not re-read them). A Commit or Rollback
// that ends the transaction closes the data set.
//
// Fields come from the select's columns: SMALLINT, INTEGER and BIGINT as
// integer fields, NUMERIC and DECIMAL with up to 4 decimals as ftBCD (an
// exact TCurrency; more decimals as ftFloat), FLOAT and DOUBLE as ftFloat,
// DATE, TIME and TIMESTAMP as ftDate, ftTime and ftDateTime, CHAR as
// ftFixedChar and VARCHAR as ftString with the column's length in characters
// as Size (so text assigned to the field is cut to what the column holds),
// text BLOBs as ftMemo and other BLOBs as ftBlob. A NOT NULL table column
// gives a required field. Two columns of one name get "_1", "_2" ... added.
//
// Editing posts through the statements given: InsertSQL for a new record,
// ModifySQL for an edited one, DeleteSQL for a deletion, RefreshSQL (when
// given) to read a posted record back. In them, ":NAME" is the field NAME of
// the record as it is being posted, ":OLD_NAME" the field as it was read
// (NULL for an insert); a name that is no field is taken from Params, else it
// is NULL. A posting whose statement is missing raises EDatabaseError
// ("Cannot insert into dataset. (No insert query.)", ...). A failed
// statement raises the server's error and leaves the record in edit or
// insert state, as it was.
//
// Master and detail: with a DataSource set, each select parameter named like
// a field of the master's data set takes that field's value when the detail
// opens (over any value set before), and the detail closes and reopens
// whenever the master scrolls, opens or is re-read.
//
// The filter line: a select may hold a line with the marker "/*Filter*/"
// (as "/*Filter*/ 1=1"). SetFilterConditions replaces the rest of that line
// by conditions the caller builds from column names and parameters whose
// values it puts in FilterParams; user text never becomes SQL. The server
// sizes a parameter by what it meets: text longer than the column it is
// compared with fails with a string truncation unless the conditions cast
// the parameter ("cast(:F_1 as varchar(100))").
// ApplyColumnFilters puts a grid's filter row there (fb_column_filter.h); a
// select without a filter line is not filtered by columns.
//
// A generator field takes GEN_ID(generator, increment) when a record is
// created, before OnNewRecord runs.
//
// Lifetime: the transaction (and its database) must outlive the data set; a
// master data source must outlive the link or be unset first.
// Thread safety: one thread, as for the database.
#ifndef MIROL_PLATFORM_FB_DATASET_H
#define MIROL_PLATFORM_FB_DATASET_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/data/params.h"

class TFbMasterLink;

class TFbDataSet : public TDataSet, public TFbTransactionClient {
 public:
  // `transaction` must outlive the data set.
  explicit TFbDataSet(TFbTransaction& transaction);
  ~TFbDataSet() override;

  TFbTransaction& Transaction() const { return transaction_; }

  // ---- Statements ----
  //! Closes an open data set; parameters keep the values of names the new
  //! text still uses.
  void SetSelectSQL(std::string_view sql);
  const std::string& SelectSQL() const { return select_sql_; }
  void SetInsertSQL(std::string_view sql) { insert_sql_.assign(sql); }
  const std::string& InsertSQL() const { return insert_sql_; }
  void SetModifySQL(std::string_view sql) { modify_sql_.assign(sql); }
  const std::string& ModifySQL() const { return modify_sql_; }
  void SetDeleteSQL(std::string_view sql) { delete_sql_.assign(sql); }
  const std::string& DeleteSQL() const { return delete_sql_; }
  void SetRefreshSQL(std::string_view sql) { refresh_sql_.assign(sql); }
  const std::string& RefreshSQL() const { return refresh_sql_; }

  //! The select's parameters, one per ":name" (platform/firebird/fb_sql_params.h),
  //! named upper-cased.
  TParams& Params() { return params_; }
  //! Raises "Parameter '%s' not found".
  TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }

  // ---- Master ----
  void SetDataSource(TDataSource* source);
  TDataSource* GetDataSource() const override;

  // ---- Filter line ----
  //! Whether the select holds a "/*Filter*/" line.
  bool HasFilterLine() const;
  //! Puts `conditions` (SQL with ":name" parameters valued in FilterParams)
  //! in place of the text after the marker on the filter line; an empty text
  //! restores the line as written. Returns false, changing nothing, when the
  //! select has no filter line. An open data set is reopened.
  bool SetFilterConditions(std::string_view conditions);
  const std::string& FilterConditions() const { return filter_conditions_; }
  //! Values of the parameters the filter conditions name. Their names must
  //! differ from the select's own parameters.
  TParams& FilterParams() { return filter_params_; }
  //! The select as it is sent: the filter line rewritten.
  std::string EffectiveSelectSQL() const;
  //! The filter row's texts as conditions on the filter line, replacing
  //! the filter parameters (see fb_column_filter.h); false, changing
  //! nothing, without a filter line. Every text is read before a pending
  //! edit is posted and the data set reopened.
  bool ApplyColumnFilters(std::span<const TColumnFilter> filters) override;

  // ---- Keys from a generator ----
  void SetGeneratorField(std::string field_name, std::string generator, int increment = 1);

  //! A read-only data set refuses every change.
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }

  //! Rows are fetched at open; kept for callers written against on-demand
  //! fetching.
  void FetchAll() {}

  // ---- TDataSet ----
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  void SetRecNo(int value) override;

  // ---- TFbTransactionClient ----
  void TransactionEnding() override;
  void DatabaseClosing() override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursor_open_; }
  void InternalInitFieldDefs() override;
  int GetRecordSize() const override { return record_size_; }
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) override;
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = static_cast<int>(rows_.size()); }
  bool GetFieldData(const TField& field, const std::byte* record, void* dest) override;
  void SetFieldData(const TField& field, std::byte* record, const void* source) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const std::byte* bookmark) override;
  void InternalEdit() override {}
  void InternalPost() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  bool GetCanModify() const override;
  int GetRecordCount() override { return static_cast<int>(rows_.size()); }
  int GetRecNo() override;
  void DoOnNewRecord() override;

 private:
  friend class TFbMasterLink;
  class BlobStream;

  // One column's place in a record image: a not-null byte, then the native
  // value (a BLOB keeps the index of its content in blobs_).
  struct Slot {
    int offset = 0;     // of the not-null byte
    int size = 0;       // native bytes after it
    TFieldType type = TFieldType::ftUnknown;
    int scale = 0;      // decimals of the column for ftBCD
  };

  // One fetched or posted row: a stable id (the bookmark) and its image.
  struct Row {
    std::int32_t id = 0;
    std::unique_ptr<std::byte[]> image;  // record_size_ bytes
  };

  void BuildFieldDefs(const std::vector<TFbColumn>& columns);
  void LayOutRecord();
  void PrepareSelect();
  void BindSelect(TFbStatement& statement);
  void TakeMasterValues();
  void FetchRows();
  void StoreColumn(std::byte* image, int slot_index, const TFbValue& value);
  void ReadSlot(const std::byte* image, int slot_index, TFbValue& value) const;
  int FindSlot(std::string_view field_name);
  void RunWithRecord(TFbStatement& statement, const std::byte* current, const std::byte* old);
  void ReadBack(std::byte* image);
  TFbStatement& StatementFor(std::unique_ptr<TFbStatement>& statement, const std::string& sql);
  int IndexOfId(std::int32_t id) const;
  std::int32_t BookmarkId(const TBookmark& bookmark) const;
  void MasterChanged();
  void SetBlob(TField& field, std::string content);

  TFbTransaction& transaction_;

  // Set by the caller.
  std::string select_sql_;
  std::string insert_sql_;
  std::string modify_sql_;
  std::string delete_sql_;
  std::string refresh_sql_;
  TParams params_;
  std::string filter_conditions_;
  TParams filter_params_;
  std::string generator_field_;
  std::string generator_;
  int generator_increment_ = 1;
  bool read_only_ = false;
  std::unique_ptr<TFbMasterLink> master_link_;

  // Statements, made on first use.
  std::unique_ptr<TFbStatement> select_;
  std::unique_ptr<TFbStatement> insert_;
  std::unique_ptr<TFbStatement> modify_;
  std::unique_ptr<TFbStatement> delete_;
  std::unique_ptr<TFbStatement> refresh_;
  std::string prepared_select_;  // the select text select_ holds

  // State while open.
  bool cursor_open_ = false;
  std::vector<Slot> slots_;        // one per field definition
  int record_size_ = 0;
  std::vector<Row> rows_;
  std::vector<std::string> blobs_; // BLOB contents; a slot stores the index
  std::int32_t next_id_ = 0;
  int cursor_ = -1;                // row index; -1 before the first, size() after the last
};

//! A read-only data set for one-off selects.
class TFbQuery : public TFbDataSet {
 public:
  explicit TFbQuery(TFbTransaction& transaction) : TFbDataSet(transaction) { SetReadOnly(true); }
  void SetSQL(std::string_view sql) { SetSelectSQL(sql); }
  const std::string& SQL() const { return SelectSQL(); }
};

#endif  // MIROL_PLATFORM_FB_DATASET_H
