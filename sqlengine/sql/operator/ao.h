// TTesselAO: a relational operator, one node of the tree a query runs as:
// table operators at the leaves (ao_table.h), joins and set operations over
// two inputs, grouping (ao_group_by.h) and the TOP wrapper
// (ao_top_row_count.h) over one. Every operator offers the same interface:
// navigation over its rows and the value of each of its columns (links)
// for the current row. Names are not resolved here: the binder
// (planner/binder.h) reads the links (names, titles, qualifiers,
// visibility) and the inputs, and hands each operator what it resolved:
// link numbers for the projection and the grouping columns, expressions
// whose column nodes carry the link they mean (TTesselExprNodeField::SetLink).
//
// Executing the tree materialises each operator's rows into a result table
// read through a local cursor: a table of "TEMP" that the database does
// not list, owned by that cursor and gone with it (CreateUnlistedTable),
// the SELECT INTO target, or, for a table operator
// that needs no copy, the source table's own cursor with the pushed-down
// WHERE as its search condition; a join may instead read a join below it
// row by row as that one makes them (Streamed, ao_join.h). The statement's
// result is the cursor of the root (ResultCursor); the data-set layer wraps
// it. Inputs are read at the cursor level too: an operator reads its
// input's rows from the input's cursor, and expressions bound to an
// operator read the record buffer of the cursor that holds its current row
// (RowCursor).
//
// Calling order (the SELECT statement, through the binder): constructors
// bottom-up; WHERE push-down (SetFilter, see planner/push_conditions.h);
// grouping; SetTopRows; the projection on the root (ProjectLink,
// ProjectExpression, FinishProjection); HAVING onto the root; SetOrderBy;
// then BeginRead, SetIntoTable, Execute(true), reading ResultCursor, and
// EndRead. The root is freed with the statement.
//
// State: built (links hidden except those the binder showed) -> projected
// and ordered -> executed (inputs first, then Materialized: result open,
// inputs freed). Before materialisation First/Next/Eof walk the operator's
// own rows (DoFirst/DoNext/DoEof); afterwards the result's. The binder keeps
// what it learnt of an operator's names in the operator (NameNotes) until a
// link of it or of an operator below changes, so that planning a join of
// many tables asks each operator each name about once.
//
// Result rows: each filtered row (Filter), not yet in the result (DISTINCT,
// nulls alike), counts for TOP once it enters the result; TOP n, m skips
// the first m-1 such rows and keeps n. With an ORDER BY, TOP counts rows of
// the ordered result: while reading, only the rows up to the window's end
// in that order are kept (rows of one key in the order they came), and the
// n rows from the m-th on are written to the result. With order lists the
// result table
// has one index over them and is read through it; a temporary DISTINCT
// result instead gets its rows sorted in memory and written in that
// index's order, and no index (sorted_rows.h). An INTO target that
// exists already is refused (30247), never replaced; a row the result table
// refuses raises (20960) rather than leaving the result short.
//
// Ownership: an operator owns its inputs, its filter, its links'
// expressions and its result cursor; freeing the root frees the tree. The
// environment is borrowed and must outlive the tree and its result cursor.
// Errors: the operators' rows of error_list.inc. Thread safety: one statement run, one thread.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_AO_H
#define MIROL_SQLENGINE_SQL_OPERATOR_AO_H

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/operator/field_link.h"
#include "sqlengine/sql/operator/memo_order.h"
#include "sqlengine/sql/operator/sorted_rows.h"
#include "sqlengine/sql/operator/operator_environment.h"
#include "sqlengine/sql/operator/order_key.h"
#include "sqlengine/sql/operator/select_list_item.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/base/name_set.h"
#include "sqlengine/storage/btree/btree_key_ref.h"
#include "sqlengine/storage/schema/def_lists.h"
#include "sqlengine/storage/value/variant.h"

class TTesselBestRows;
class TTesselCursor;
class TTesselLocalCursor;
class TTesselRowSet;
class TTesselExprNodeField;
class TTesselBaseIndexManager;

// What the binder keeps of an operator's names (planner/binder.h), held by
// the operator so that it goes with every change of the links: a change
// drops the notes of the operator and of those above it (ForgetNames); a
// link appended or retitled is told to them instead, so that a projection
// of many columns does not rebuild them column by column.
class TTesselNameNotes {
 public:
  virtual ~TTesselNameNotes() = default;
  // Link `link_no` of `op`, the operator holding the notes, was appended
  // last (`old_title` null) or got a new title (its former one given).
  virtual void OwnLinkChanged(const TTesselAO& op, std::int32_t link_no, const std::string* old_title) = 0;
  // A link below got the name or title `name`.
  virtual void NameAddedBelow(const std::string& name) = 0;
};

class TTesselAO {
 public:
  TTesselAO(const TTesselAO&) = delete;
  TTesselAO& operator=(const TTesselAO&) = delete;
  virtual ~TTesselAO();

  // ---- Navigation ----------------------------------------------------------------------
  // The result's rows once materialised, else the operator's own.
  void First();
  void Next();
  bool Eof();
  std::int64_t GetRecordCount();
  // Every row in turn, as First/Next/Eof walk them, for a reader that
  // writes no row of the tables read meanwhile: `visit` runs with each row
  // current. A materialised result is read holding its table once.
  void VisitRows(const std::function<void()>& visit);
  // The same number, for a caller that reads no row (COUNT(*)).
  std::int64_t CountRows();

  // ---- Set-up by the statement ---------------------------------------------------------
  // Takes the condition; one already set is kept and the two are ANDed.
  void SetFilter(std::unique_ptr<TTesselExpression> filter);
  TTesselExpression* Filter() const { return filter_.get(); }
  // The SELECT INTO target; an empty name keeps the temporary result.
  void SetIntoTable(bool in_memory, std::string table_name, std::string database_name);
  // TOP count, first row (1-based; below 0 means 1).
  void SetTopRows(std::int64_t start, std::int64_t count);
  // DISTINCT over these links (each one not yet an order key is appended
  // to the keys, ascending, case counting).
  void SetDistinct(const std::vector<std::int32_t>& links);
  // The order keys, as the binder resolved them (a link named twice is
  // one key, the first); with `use_order_index` the result is read in
  // that order.
  void SetOrderBy(std::vector<TTesselOrderKey> keys, bool use_order_index);
  // Every visible link a key, in link order.
  void OrderByAllFields();
  // The SELECT list, item by item as the binder resolved it: a link of
  // this operator a column item means (a copy of it when it is projected
  // already), with the title the binder chose (null: a star's column keeps
  // its own); an expression item as a
  // new link of its own, its columns bound to this operator; the links "*"
  // gives for an empty list, as they stand. FinishProjection completes
  // the titles and, with `distinct`, sets DISTINCT over the projected
  // columns; `item_count` is the number of items of the list.
  void ProjectLink(std::int32_t link_no, const std::string* title);
  // Room for `items` more projected links, taken at once before a long list.
  void ReserveProjection(std::size_t items);
  void ProjectExpression(std::unique_ptr<TTesselExpression> expression, const std::string& alias);
  void ProjectLinks(const std::vector<std::int32_t>& links);
  virtual void FinishProjection(bool distinct, std::size_t item_count);

  // ---- Columns ---------------------------------------------------------------------------
  // Makes a link a column of the result (its name resolved here).
  void ShowLink(std::int32_t link_no) {
    links_settled_ = false;
    if (link_no < mirrored_links_) {
      if (!mirrored_shown_[static_cast<std::size_t>(link_no)]) mirrored_shown_list_.push_back(link_no);
      mirrored_shown_[static_cast<std::size_t>(link_no)] = true;
    } else {
      field_links_[static_cast<std::size_t>(link_no - mirrored_links_)].Hidden = false;
    }
  }
  // "*" leaves the links hidden (grouping: only the grouped ones show).
  bool StarKeepsHidden() const { return star_keeps_hidden_; }
  // Whether the links are the left input's, then the right input's, one
  // for one and named as those are, with no title and no link of their
  // own (a join as made, its names unchanged by making them unique), so
  // that what is known of the inputs' names holds here: set by a join,
  // dropped with any change of the links here or below.
  bool LinksMirrorInputs() const { return links_mirror_inputs_; }
  // Whether the two columns of each key pair are one column (a join with
  // USING or NATURAL, ao_join.h).
  virtual bool MergesPairs() const { return false; }
  // Whether conditions with aggregates (HAVING) evaluate here.
  virtual bool EvaluatesAggregates() const { return false; }
  // The binder's notes on this operator's names; null until it makes them.
  TTesselNameNotes* NameNotes() const { return name_notes_.get(); }
  void SetNameNotes(std::unique_ptr<TTesselNameNotes> notes) { name_notes_ = std::move(notes); }
  // 30197 for a column reference that names no column ("Field 'q.x' not
  // found"), or several (AmbiguousField: "Ambiguous field reference to 'x'",
  // the name as written).
  [[noreturn]] static void RaiseFieldNotFound(const TTesselExprNodeField& field);
  [[noreturn]] static void RaiseAmbiguousField(const std::string& table_name, const std::string& field_name);
  // The value of a link for the current row (borrowed unless `copy`).
  // 10307 out of range, 10309 a link without source, 10310 a hidden link
  // without `allow_hidden`.
  virtual void GetFieldValue(TTesselVariant& value, std::int32_t link_no, bool allow_hidden, bool copy);
  // 10306 out of range.
  std::string GetFieldName(std::int32_t link_no, bool own_name) const;
  // The name of projected column `number` (1-based); 11395 out of range.
  std::string GetOrderByColumnName(std::int32_t number) const;
  // 10376, 10377, 10378 out of range.
  TTesselFieldType GetFieldType(std::int32_t link_no) const;
  std::int32_t GetFieldSize(std::int32_t link_no) const;
  std::int32_t GetFieldPrecision(std::int32_t link_no) const;
  // Whether WHERE conditions may move into `input` (an outer join keeps
  // them from its inner side).
  virtual bool PassesConditionsTo(const TTesselAO& input) const;

  // ---- Execution --------------------------------------------------------------------------
  // Executes the inputs, binds the filter, materialises; a streamed
  // operator stops before materialising.
  void Execute(bool is_top_level);
  virtual void Materialize();
  // Bracket the statement's reading of the source tables.
  virtual void BeginRead();
  virtual void EndRead();

  // ---- Result --------------------------------------------------------------------------------
  // The cursor over the result rows, after Execute; its projected fields are
  // the result columns under their display names. Null before.
  TTesselLocalCursor* ResultCursor() const { return result_cursor_.get(); }
  // Hands the result cursor over (the caller closes it) with the record
  // buffer it reads into; the operator reads nothing afterwards.
  std::unique_ptr<TTesselLocalCursor> TakeResultCursor(TTesselMemoryPtr& record_buffer);
  // The cursor whose current record holds this operator's current row, for
  // the expressions bound here; null when there is none yet.
  virtual TTesselCursor* RowCursor();

  // ---- State ----------------------------------------------------------------------------------
  bool IsTopLevel() const { return is_top_level_; }
  bool IsTableOperator() const { return is_table_operator_; }
  bool Materialized() const { return materialized_; }
  // Set by the operator above before Execute: that operator reads this
  // one's rows through First/Next/Eof as they are made, once, instead of
  // from a result table.
  bool Streamed() const { return streamed_; }
  void SetStreamed(bool value) { streamed_ = value; }
  bool LiveRequested() const { return live_requested_; }
  bool Distinct() const { return distinct_; }
  bool HasExpressions() const { return has_expressions_; }
  bool HasAggregates() const { return has_aggregates_; }
  std::int64_t TopCount() const { return top_count_; }
  std::int64_t TopStart() const { return top_start_; }
  const std::string& TableName() const { return table_name_; }
  const std::string& TableAlias() const { return table_alias_; }
  const std::string& IntoTableName() const { return into_table_name_; }
  std::int32_t FieldLinkCount() const {
    return mirrored_links_ + static_cast<std::int32_t>(field_links_.size());
  }
  // A link's names, qualifiers, type and sizes. A join holds no copy of the
  // links it reads one for one from its inputs (MirroredLinkCount): for
  // those this is the input's link, named as the join's would be, but
  // whose visibility and source are the input's; ask the accessors below
  // for this operator's.
  // REQUIRES: 0 <= link_no < FieldLinkCount().
  const TTesselFieldLink& FieldLink(std::int32_t link_no) const {
    if (link_no >= mirrored_links_) return field_links_[static_cast<std::size_t>(link_no - mirrored_links_)];
    return MirroredLink(link_no);
  }
  // Every link in order, as FieldLink gives them, without a walk down the
  // inputs per link.
  void CollectFieldLinks(std::vector<const TTesselFieldLink*>& links) const { CollectFieldLinks(links, FieldLinkCount()); }
  // The leading links read one for one from the inputs (the left one's,
  // then the right one's) and held by them; 0 unless a join.
  std::int32_t MirroredLinkCount() const { return mirrored_links_; }
  // How many of those are the left input's (the rest are the right one's).
  std::int32_t MirroredLeftCount() const { return mirrored_left_; }
  // The mirrored links shown here, in no order.
  const std::vector<std::int32_t>& MirroredShownLinks() const { return mirrored_shown_list_; }
  // The parts of a link that belong to this operator alone: whether it is
  // a column of the result, and where its value comes from. Callers that
  // need no name, title or type ask these rather than FieldLink.
  // REQUIRES: 0 <= link_no < FieldLinkCount().
  bool LinkHidden(std::int32_t link_no) const {
    if (link_no < mirrored_links_) return !mirrored_shown_[static_cast<std::size_t>(link_no)];
    return field_links_[static_cast<std::size_t>(link_no - mirrored_links_)].Hidden;
  }
  TTesselAO* LinkSourceOperator(std::int32_t link_no) const {
    if (link_no < mirrored_links_) return link_no < mirrored_left_ ? left_.get() : right_.get();
    return field_links_[static_cast<std::size_t>(link_no - mirrored_links_)].SourceOperator;
  }
  TTesselCursor* LinkSourceCursor(std::int32_t link_no) const {
    if (link_no < mirrored_links_) return nullptr;
    return field_links_[static_cast<std::size_t>(link_no - mirrored_links_)].SourceCursor;
  }
  std::int32_t LinkSourceFieldNo(std::int32_t link_no) const {
    if (link_no < mirrored_links_) return link_no < mirrored_left_ ? link_no : link_no - mirrored_left_;
    return field_links_[static_cast<std::size_t>(link_no - mirrored_links_)].SourceFieldNo;
  }
  bool LinkIsExpression(std::int32_t link_no) const {
    if (link_no < mirrored_links_) return false;
    return field_links_[static_cast<std::size_t>(link_no - mirrored_links_)].IsExpression;
  }
  TTesselExpression* LinkExpression(std::int32_t link_no) const {
    if (link_no < mirrored_links_) return nullptr;
    return field_links_[static_cast<std::size_t>(link_no - mirrored_links_)].Expression.get();
  }
  const std::vector<std::int32_t>& Projection() const { return projection_; }
  const std::vector<TTesselOrderKey>& OrderKeys() const { return order_keys_; }
  TTesselAO* Left() const { return left_.get(); }
  TTesselAO* Right() const { return right_.get(); }
  TTesselAOEnvironment& Environment() const { return environment_; }

 protected:
  // The common set-up of every operator: the inputs (owned), the table name
  // and alias of a table operator.
  TTesselAO(TTesselAOEnvironment& environment, std::unique_ptr<TTesselAO> left, std::unique_ptr<TTesselAO> right,
            std::string table_name, std::string table_alias);
  // An operator over inputs, in the environment of `left` (which must be given).
  TTesselAO(std::unique_ptr<TTesselAO> left, std::unique_ptr<TTesselAO> right);

  // Called by Execute before the inputs run, when the set-up is complete:
  // the place to let an input stream (SetStreamed).
  virtual void PrepareInputs() {}
  // Whether the operator's own rows (DoFirst/DoNext) are its result rows
  // as they stand: no filter, DISTINCT, TOP, order, INTO target, expression
  // or aggregate column that materialising would apply.
  bool RowsNeedNoResultTable() const;
  // The operator's own rows, before materialisation.
  virtual void DoFirst() {}
  virtual void DoNext() {}
  virtual bool DoEof() { return false; }
  virtual std::int64_t DoGetRecordCount();
  // VisitRows over the operator's own rows; by default through
  // DoFirst/DoNext/DoEof.
  virtual void DoVisitRows(const std::function<void()>& visit);
  // Rebinds the links' expressions and the filter to RowCursor (after the
  // inputs ran, their rows may be in other cursors).
  virtual void BindExpressions();
  // Points the expressions bound here at the record of the current row.
  void SetExpressionRecordBuffer(std::uint8_t* record_buffer);

  // The base materialisation: a result table of the visible links, filled
  // by the fill loop (filter, DISTINCT, TOP) from First/Next/Eof.
  void MaterializeIntoResult();
  // The materialised result's rows, as it shows them, into a new table of
  // the INTO target, dropped again when a row fails.
  void CopyResultIntoTable();
  // Makes the result table (TEMP or INTO) with the visible links as
  // columns, the order index when there are order lists, and opens the
  // result cursor on it; fills the name lists of the projection. With
  // `sort_in_memory`, a temporary DISTINCT or ordered result (without TOP)
  // whose rows are whole records gets no index: its rows are sorted in
  // memory (sorted_rows.h) and written in the index's order by
  // FillResultTable.
  void PrepareResultTable(std::vector<std::string>& result_names, std::vector<std::string>& display_names,
                          bool sort_in_memory = false);
  // Materialises onto the result of `input`: when the result this operator
  // would make is the input's temporary result table with more rows (the
  // same columns by name, type and size, no index, no projection) and this
  // operator filters, counts, orders and projects nothing and makes no
  // INTO target, it takes that table over and writes its own rows
  // (DoFirst/DoNext, which must then walk only the rows that follow the
  // input's) after those there. False, nothing changed, otherwise. A chain
  // of set operations that append so copies each row once, not once per
  // operation above it.
  bool MaterializeOnto(TTesselAO& input);
  // After filling: the order index as the result's index, the projection,
  // every visible link rebound to the result cursor, inputs freed.
  void FinishResultTable(const std::vector<std::string>& result_names, const std::vector<std::string>& display_names);
  // Binds an expression the binder resolved here: its field nodes read
  // RowCursor.
  virtual void BindExpression(TTesselExpression& expression);
  // Binds each column of the expression to the cursor field its link (as
  // the binder left it in the node) leads to when that is `cursor` (or any
  // cursor while `cursor` is null), else by name to `cursor`.
  void BindThroughLinks(TTesselExpression& expression, TTesselCursor* cursor);
  // The cursor and field that hold a link's value, following the inputs;
  // false when none holds it yet.
  bool FindLinkSource(std::int32_t link_no, TTesselCursor*& cursor, std::int32_t& field_no) const;
  // The links for a change: the binder's notes are forgotten here and
  // above (ForgetNames).
  std::vector<TTesselFieldLink>& MutableFieldLinks() {
    ForgetNames();
    OwnLinks();
    return field_links_;
  }
  // A link of this operator's own after the others, which stay as they are.
  void AppendOwnLink(TTesselFieldLink link) {
    ForgetNames();
    field_links_.push_back(std::move(link));
  }
  // A join's links as the inputs' links one for one, held by the inputs
  // (MirroredLinkCount), when every input link is named as such a join
  // would name its copy (no title, its original name kept); false, nothing
  // changed, otherwise.
  bool MirrorInputLinks();
  // Copies the mirrored links in, each reading its input's link, so that
  // they can change; the links above that mirror this operator's first
  // too (`above`), before a name or title here changes under them.
  void OwnLinks(bool above = false);
  // OwnLinks for an operator whose inputs are freed next and read no more:
  // the left input's links are taken over rather than copied.
  void OwnLinksOfDyingInputs();
  // Ends both: `links` (the mirrored ones, copied or taken over) followed by
  // this operator's own become its list, and nothing is mirrored any more.
  void KeepOwnedLinks(std::vector<TTesselFieldLink>& links);
  // The names (or the titles) of a result's columns, given one by one: the
  // name itself, or, when an earlier column has it already (a column
  // selected twice, an alias repeated), the name followed by the first
  // free "_1", "_2", ..., so that every column of the result is found by
  // it; case is ignored. A name taken stays taken, so the search for a
  // name goes on from where its last one ended: a column selected n times
  // costs n steps, not n squared.
  // The set is made at the second name: most results have one column, and
  // the set's lists cost allocations for it.
  class TUniqueNames {
   public:
    std::string Add(const std::string& name);

   private:
    struct TTaken {
      std::deque<std::string> names;  // given so far; stay put for the set's views
      TTesselNameSet set;
      std::vector<std::int32_t> next_number;  // by the number the set gave a name: the suffix to try next
    };
    std::string first_;              // the first name, until the set is made
    bool has_first_ = false;
    std::unique_ptr<TTaken> taken_;  // from the second name on
  };
  // Gives this operator one hidden link per link of `source`, reading the
  // value from there (a wrapper over its single input).
  void LinkEveryColumnOf(TTesselAO& source);
  void SetIsTableOperator(bool value) { is_table_operator_ = value; }
  void SetLinksMirrorInputs() { links_mirror_inputs_ = true; }
  void SetLiveRequested(bool value) { live_requested_ = value; }
  void SetStarKeepsHidden(bool value) { star_keeps_hidden_ = value; }
  void SetMaterialized(bool value) { materialized_ = value; }
  // The result's cursor and the record buffer it reads into (both owned
  // from now on).
  void SetResultCursor(std::unique_ptr<TTesselLocalCursor> cursor, TTesselMemoryPtr record_buffer);
  std::unique_ptr<TTesselExpression> TakeFilter() { return std::move(filter_); }
  bool HasOrderLists() const { return !order_keys_.empty(); }
  bool UseOrderIndex() const { return use_order_index_; }
  void FreeInputs();
  bool EmptyAggregateRow() const { return empty_aggregate_row_; }
  void SetEmptyAggregateRow(bool value) { empty_aggregate_row_ = value; }
  bool SortAllFields() const { return sort_all_fields_; }
  void SetSortAllFields(bool value) { sort_all_fields_ = value; }
  // Outer joins: the columns of that input read as null for the current row.
  void SetNullLeft(bool value) { null_left_ = value; }
  void SetNullRight(bool value) { null_right_ = value; }
  // Joins: every link named as its source names it ("Expr" and a number
  // when empty), then a later link whose name an earlier one has (case
  // ignored) takes the first free "_1", "_2", ... after it.
  void MakeFieldNamesUnique();
  // Drops the binder's notes on this operator and the ones above it, and
  // the kept source names; every change of a link's name, title, table,
  // source or number, and of the inputs, calls it.
  void ForgetNames();

 private:
  const TTesselFieldLink& MirroredLink(std::int32_t link_no) const;
  void CollectFieldLinks(std::vector<const TTesselFieldLink*>& links, std::int32_t count) const;
  // The notes here and above hear of a link appended last or retitled.
  void LinkAppended();
  void TitleChanged(std::int32_t link_no, const std::string& old_title);
  // GetFieldName(link_no, false), kept until the names change: a join of
  // many tables asks it of every link below it.
  const std::string& SourceName(std::int32_t link_no);
  // The fill loop of the base materialisation.
  void FillResultTable();
  // TOP over an ordered result: the rows up to the window's end are kept
  // while reading and those of the window written to the result. Where rows
  // cannot be kept whole (a BLOB column) or go to an INTO target, a sorted
  // table of every row (or of those kept) comes first and the window is
  // taken from it.
  void FillOrderedTop(std::vector<std::string>& result_names, std::vector<std::string>& display_names);
  // Whether the row is the first of its kind in the result (DISTINCT).
  bool IsNewDistinctRow();
  // Writes the visible links of the current row as a new result row, or,
  // given `source`, the current row of that cursor, whose columns are the
  // result's.
  void WriteResultRow(TTesselCursor* source = nullptr);
  // Its two halves: the row into the result's record buffer, and that
  // record into the result table.
  // With `only_columns`, only the result columns marked there get values.
  void ComposeResultRow(TTesselCursor* source = nullptr, const std::vector<bool>* only_columns = nullptr);
  // A link's value copied as it is stored in its source cursor's record
  // into result column `column` of `record`, when the two columns store
  // alike (same type and size, a fixed-size value or an ANSI text): no
  // value is made on the way. False, copying nothing, otherwise. Reads the
  // column's plan (PlanStoredCopies).
  bool CopyStoredValue(std::int32_t column, std::uint8_t* record);
  // Decides, once per fill, which result columns CopyStoredValue copies and
  // from where: every row of a wide result asks it of every column.
  void PlanStoredCopies();
  void PostResultRow();
  // A BLOB column of that row, through the result cursor's BLOB stream:
  // the value's data without the terminator a BLOB read or a text carries;
  // `whole` keeps every byte (a BLOB literal has no terminator).
  void WriteBlob(std::int32_t column, TTesselDataType type, bool whole);
  // Whether the link's value is a BLOB literal (TOBLOB), followed through
  // the inputs' links.
  bool IsBlobLiteralLink(std::int32_t link_no) const;
  // Column definitions of the result from the visible links.
  void BuildResultFieldDefs(TTesselFieldDefs& fields, std::vector<std::string>& result_names,
                            std::vector<std::string>& display_names);
  // The result columns of the order keys (a visible link's column is its
  // place among the visible links); 20043 for a key on a hidden link,
  // which has no column.
  std::vector<std::int32_t> OrderKeyColumns() const;
  // Per link, its column in the result table (the visible links in link
  // order); -1 for a hidden link.
  std::vector<std::int32_t> ColumnOfLinks() const;
  // The result's order over `key_columns` of `fields` (the order keys'
  // columns, a memo one replaced by its text column), as an index takes it
  // and as the sorted rows take it.
  void AddOrderIndexDef(TTesselIndexDefs& indexes, const TTesselFieldDefs& fields,
                        const std::vector<std::int32_t>& key_columns) const;
  std::vector<TTesselSortColumn> SortColumns(const std::vector<std::int32_t>& key_columns) const;
  // Bytes of the key an index over `key_columns` of `fields` would have.
  static std::int64_t OrderKeySize(const TTesselFieldDefs& fields, const std::vector<std::int32_t>& key_columns);
  // Whether the order index of this operator's result would take its key.
  bool OrderKeyFitsIndex();
  // Puts the rows of a result filled without its too wide order index in
  // that order: a new result table takes them one by one.
  void ReorderAfterFill();
  // Opens the result cursor on the table made for it.
  std::unique_ptr<TTesselLocalCursor> CreateResultTable(const TTesselFieldDefs& fields,
                                                        const TTesselIndexDefs& indexes);
  void ClearOrderLists();

  // Notes, for each key column of the best rows, the cursor field its value
  // comes from, when following the links leads to one without a change of
  // type, size or nullness on the way.
  void PlanBestRowKeys();
  // Whether the current row goes among the best rows (composing its key
  // columns when they cannot be read in place).
  bool EntersBestRows();

  // Constant after construction.
  TTesselAOEnvironment& environment_;
  TTesselAO* parent_ = nullptr;       // the operator this one is an input of; set by that one
  std::unique_ptr<TTesselAO> left_;   // input; freed at materialisation
  std::unique_ptr<TTesselAO> right_;  // second input of joins and set operations
  const std::string table_name_;      // of a table operator
  const std::string table_alias_;

  // Set up by the statement.
  bool is_top_level_ = false;          // set by Execute: the statement's result
  bool is_table_operator_ = false;
  bool star_keeps_hidden_ = false;     // "*" does not make links visible (grouping)
  bool live_requested_ = false;
  bool into_in_memory_ = false;
  bool distinct_ = false;
  std::unique_ptr<TTesselExpression> filter_;  // WHERE / HAVING pushed here
  std::int64_t top_count_ = -1;        // -1: no TOP; spent by the fill
  std::int64_t top_start_ = -1;        // first row, 1-based
  std::string into_table_name_;        // empty: temporary result
  std::string into_database_name_;
  std::vector<std::int32_t> projection_;  // link numbers in SELECT-list order
  std::vector<TTesselFieldLink> field_links_;
  std::vector<std::int32_t> distinct_links_;  // the links DISTINCT keys
  std::vector<TTesselOrderKey> order_keys_;   // the order, then DISTINCT's further links
  bool sort_all_fields_ = false;
  bool null_left_ = false;             // outer joins: the left input's columns read as null
  bool null_right_ = false;            // and the right input's
  bool has_expressions_ = false;
  bool has_aggregates_ = false;
  bool use_order_index_ = false;

  // Execution state.
  bool materialized_ = false;
  bool streamed_ = false;              // read row by row by the operator above
  bool empty_aggregate_row_ = false;   // grouping over no rows: only aggregates have values
  bool written_in_order_ = false;      // the result's rows are in its order, which has no index
  bool order_after_fill_ = false;      // the result fills unordered, then ReorderAfterFill
  std::unique_ptr<TTesselLocalCursor> result_cursor_;
  std::unique_ptr<TTesselRowSet> distinct_rows_;  // DISTINCT: the key rows already written
  std::vector<std::int32_t> distinct_key_links_;  // DISTINCT: the key's links
  std::vector<TTesselDataType> distinct_key_types_;  // and the types they are keyed in
  std::vector<bool> blob_literal_links_;          // per link: a BLOB literal, kept whole
  // Per result column: where its value stands in its source cursor's
  // record, when it is copied as stored (source null: it is not).
  struct TStoredCopy {
    TTesselCursor* source = nullptr;
    std::int32_t source_field_no = 0;
    std::int32_t source_offset = 0;
    std::int32_t target_offset = 0;
    std::int32_t size = 0;
    bool text = false;                           // copied up to its terminator
  };
  std::vector<TStoredCopy> stored_copies_;       // set by PlanStoredCopies
  std::unique_ptr<TTesselBestRows> best_rows_;  // set while an ordered TOP fills its sorted table
  std::unique_ptr<TTesselSortedRows> sorted_rows_;  // set while a DISTINCT or ordered result fills, see PrepareResultTable
  std::vector<TTesselSortColumn> after_fill_order_;  // the order ReorderAfterFill puts the rows in
  TTesselMemoOrderKeys memo_order_;    // the text columns a memo order column is keyed by
  std::vector<std::uint8_t> key_buffer_;          // DISTINCT: the current row's key, reused
  TTesselVariant row_value_;           // one value on its way into the result, reused
  TTesselMemoryPtr result_record_;     // the result cursor's record buffer
  std::unique_ptr<TTesselNameNotes> name_notes_;  // the binder's, see TTesselNameNotes
  std::vector<std::string> source_names_;  // per link, once asked; see SourceName
  // The names MakeFieldNamesUnique gave, for the join above to go on from
  // (it takes them); dropped with any change of the links here or below.
  std::unique_ptr<TUniqueNames> unique_names_;
  std::int32_t unique_names_links_ = 0;  // the links they name
  bool result_eof_ = true;             // navigation over the result
  bool links_mirror_inputs_ = false;      // see LinksMirrorInputs
  // Running its inputs (Execute), as is every operator above it: it and
  // they forget their notes when that ends.
  bool inputs_running_ = false;
  // The mirrored links (MirroredLinkCount): how many, how many of them are
  // the left input's, and per link whether it is shown here. field_links_
  // holds the links after them.
  std::int32_t mirrored_links_ = 0;
  std::int32_t mirrored_left_ = 0;
  std::vector<bool> mirrored_shown_;
  // The mirrored links shown here, in the order they were shown: a chain's
  // join shows a few of the many links below it.
  std::vector<std::int32_t> mirrored_shown_list_;
  // Whether every link but loose_links_ is settled: hidden, reading
  // nothing, with no expression or title, and its original name set. A
  // materialised join of a chain holds every link below it, of which only
  // its columns are not settled: the join above takes the links over and
  // finishes them looking at the loose ones alone. Any change of a link
  // drops it (ForgetNames, ShowLink, a link appended or retitled).
  bool links_settled_ = false;
  std::vector<std::int32_t> loose_links_;  // ascending
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_AO_H
