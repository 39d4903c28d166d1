// TTesselAOJoin: the rows of two inputs combined. CROSS pairs every left
// row with every right row; INNER, LEFT, RIGHT and FULL pair the rows whose
// key columns are equal ("=" pairs of columns, one from each side; a null
// key matches nothing). Outer joins add the rows of the preserved side
// without partner, the other side's columns null; FULL adds the unmatched
// rows of both sides.
//
// Row order: one side drives and the other is looked up. LEFT is driven by
// the left, RIGHT by the right; INNER and FULL are driven by the side
// without an index on its first key column when only the other side has
// one, else by the side with fewer rows (the left on a tie). The rows come
// in the driving side's order, each driving row's partners in the lookup
// side's order; a FULL join then adds the unmatched lookup rows in their
// order.
//
// Lookup: both inputs are materialised first (the driving one unless it
// streams, below); the lookup side's rows are read once into a hash of
// their key images (each key converted to the pair's common type), so
// every driving row costs one probe and no
// allocation; its partners are then read back by RecordID. When a driving
// side of a few rows meets a lookup table many times larger with an index
// on its key (one pair, both members of one type, not FULL), the lookup
// side is not read whole: each driving row searches it through the index,
// walking the index directly (one descent, then the run of equal keys) when
// the lookup cursor sees its whole table in record order.
//
// Streaming: an INNER or LEFT join whose left input is a join that needs no
// result table of its own (no filter, DISTINCT, TOP, order or expression
// there) reads that input's rows as they are made, when the left drives:
// always for LEFT, for INNER when the right input has an index on its key
// (which, against a join's result table without one, made the left drive
// before). A chain of such joins runs as one nested loop, each row of the
// first input carried through the lookups of the others, instead of
// writing every step's rows into a table; the rows and their order are
// those the result tables gave. The streamed input counts no rows before
// it ran: the choice of probing takes the rows of the input that drives it.
//
// An outer join's match condition (the part of ON that is not a key pair)
// decides which candidate pairs match; it never removes a row of the
// preserved side. WHERE conditions pass into the inputs only where the join
// cannot null them: a LEFT join's left input, a RIGHT join's right input,
// neither for FULL, both for INNER and CROSS.
//
// Links: the left input's links, then the right input's, hidden until a
// name above the join (select list, WHERE, a later ON) shows them, so a
// key column used only here is not carried further; names are made
// unique ("X", "X_1") and a lone selected "X_1" is titled "X" again. A
// qualified "q.X" finds the right one; an unqualified "X" both inputs have
// is ambiguous, unless USING or NATURAL made the two one column (the left).
// Expressions bound to the join read each column from its input's cursor.
//
// Errors: 10333 no key pair, 10334 both columns of a pair from one side;
// the binder refuses key lists of different lengths (10330) and a key
// column missing or ambiguous (10331/10332).
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_AO_JOIN_H
#define MIROL_SQLENGINE_SQL_OPERATOR_AO_JOIN_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/fields.h"
#include "sqlengine/sql/operator/row_set.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/base/record_id.h"

class TTesselLocalCursor;

enum class TTesselJoinType : std::uint8_t { kCross = 0, kInner = 1, kLeft = 2, kRight = 3, kFull = 4 };

class TTesselAOJoin : public TTesselAO {
 public:
  // The links of both inputs; the binder (planner/binder.h) then resolves
  // the key pairs (for NATURAL, the columns of the same name) and hands
  // them to AddPair, and FinishPairs completes the set-up.
  TTesselAOJoin(std::unique_ptr<TTesselAO> left, bool natural, TTesselJoinType type, std::unique_ptr<TTesselAO> right);
  ~TTesselAOJoin() override;

  // A key pair of link numbers in either order; 10334 when both are of one
  // side.
  void AddPair(std::int32_t first, std::int32_t second);
  // A NATURAL join without a pair is CROSS; any other join but CROSS
  // without a pair is refused (10333); the links' names are made unique.
  void FinishPairs();
  bool Natural() const { return natural_; }
  bool MergesPairs() const override { return merge_pairs_; }
  // The links of pair `pair`'s members, 0 <= pair < PairCount().
  std::int32_t LeftKey(std::int32_t pair) const { return left_keys_[static_cast<std::size_t>(pair)]; }
  std::int32_t RightKey(std::int32_t pair) const { return right_keys_[static_cast<std::size_t>(pair)]; }

  // Outer joins: the rest of ON, ANDed with one set before.
  void SetMatchCondition(std::unique_ptr<TTesselExpression> condition);
  // USING: each pair's two columns are one column, named without qualifier
  // by the left member (as NATURAL's are).
  void MergePairColumns() { merge_pairs_ = true; }
  bool PassesConditionsTo(const TTesselAO& input) const override;
  // While the join runs, a column is read straight from the cursor that
  // holds it (see DoFirst), not link by link down the inputs.
  void GetFieldValue(TTesselVariant& value, std::int32_t link_no, bool allow_hidden, bool copy) override;
  // Whether the left input is read as it is made (see the header).
  bool LeftStreams() const { return Left() != nullptr && Left()->Streamed(); }
  // A column renamed for uniqueness keeps its own title while no other
  // shown column has it.
  void FinishProjection(bool distinct, std::size_t item_count) override;
  void Materialize() override;

  TTesselJoinType JoinType() const { return type_; }
  std::int32_t PairCount() const { return static_cast<std::int32_t>(left_keys_.size()); }
  // Set once the join ran.
  bool LeftDrives() const { return left_drives_; }

 protected:
  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override { return phase_ == TPhase::kDone; }
  std::int64_t DoGetRecordCount() override;
  void BindExpressions() override;
  void BindExpression(TTesselExpression& expression) override;
  void PrepareInputs() override;

 private:
  enum class TPhase : std::uint8_t { kDriving, kUnmatched, kDone };
  struct TEntry {
    TTesselRecordID id;  // the lookup row
    std::int32_t next;   // the next row of the same key; -1 at the last or without key
  };

  // Where a link's value lives: a field of the cursor holding the current
  // row of the input it comes from.
  struct TSource {
    TTesselCursor* cursor = nullptr;
    std::int32_t field_no = -1;
  };

  void LinkInput(TTesselAO& input);
  // Follows the link down the inputs to the cursor that holds its value;
  // false when none does yet. For the few links an expression or a key
  // names: a walk as deep as the link's table lies.
  bool FindSource(std::int32_t link_no, TSource& source) const;
  // Appends the source of every link, in link order (none: an expression,
  // a link no cursor holds, or, without `hidden_too`, a hidden link, which
  // is read only through GetFieldValue's walk down the inputs). Links that
  // read an input's links one for one, as a join's do, take that input's
  // sources as a block, so that a chain of N joins costs one step per link
  // of the top, not one per link of every join below it.
  void AppendSources(std::vector<TSource>& sources, bool hidden_too) const;
  // The sources of the shown links alone, ascending (shown_sources_), for
  // a join that mirrors its inputs' links and runs no join below it: a
  // join of a comma chain mirrors every link below it and shows few, and
  // a source per link made each join cost the whole chain's links.
  void CollectShownSources();
  // The links that are columns of the result, ascending, looking only at
  // the mirrored ones shown here.
  std::vector<std::int32_t> ShownLinks() const;
  // The source found for a link at the join's start; null for none.
  const TSource* LinkSource(std::int32_t link_no) const;
  // Binds the expression's columns to the cursors of the inputs.
  void BindToInputs(TTesselExpression& expression, bool must_bind);
  void ChooseDrivingSide();
  bool HasJoinIndex(const std::vector<TSource>& keys) const;
  // The key image of the current row of one side; false when a key is null.
  bool BuildKey(const std::vector<TSource>& keys);
  void BuildLookupHash();
  // Whether the lookup side is searched per driving row (see the header).
  bool ChooseProbing();
  // The driving side's rows, or, for a streamed input, those of the input
  // that drives it.
  std::int64_t DrivingRowEstimate() const;
  // The rows of `input`, or, for a streamed join, those of the input taken
  // as driving it, followed down; a join's answer is kept.
  static std::int64_t RowEstimateOf(TTesselAO& input);
  // The lookup rows of the current driving row's key, into entries_.
  void ProbeLookup();
  // The index a probe walks without a search plan, when the lookup cursor
  // sees every row of its table in record order; -1 when none serves.
  std::int32_t DirectProbeIndex() const;
  // The rows of key_value_ through that index into probe_rows_; false when
  // the value cannot stand in the key (the search decides then).
  bool ProbeIndex();
  // From entry_ on, the next lookup row that matches the current driving
  // row, read into the lookup cursor; entry_ is -1 when none is left.
  bool SeekPartner();
  // From the current driving row on, the first driving row with an output row.
  void StartDrivingRow();
  void SeekUnmatched();
  // The columns of one side read as null (also through the cursor's record,
  // which expressions bound to the join read).
  void NullSide(bool left_side, bool null);
  // Whether the join's rows go into the result table by FillJoinedRows:
  // no DISTINCT, TOP or BLOB column, which the general fill handles.
  bool FillsJoinedRows() const;
  // The rows, filtered, into the result table; a column held by a cursor
  // field of its own type and size is copied as its bytes.
  void FillJoinedRows();

  TTesselJoinType type_;  // set in the constructor: a NATURAL JOIN without a common column is CROSS
  const bool natural_;
  bool merge_pairs_ = false;              // NATURAL or USING
  std::vector<std::int32_t> left_keys_;   // link numbers of the pairs' left members
  std::vector<std::int32_t> right_keys_;  // and right members
  std::unique_ptr<TTesselExpression> match_condition_;

  // Execution state, made by DoFirst.
  bool left_drives_ = true;
  TTesselAO* driving_ = nullptr;
  std::vector<TSource> driving_keys_;       // per pair, the driving member
  std::vector<TSource> lookup_keys_;        // and the lookup member
  TTesselCursor* lookup_cursor_ = nullptr;
  std::vector<TTesselDataType> key_types_;  // per pair, the type both members are compared in
  std::unique_ptr<TTesselRowSet> lookup_hash_;  // key images of the lookup rows
  std::vector<std::int32_t> key_first_;     // per key number, its first entry
  std::vector<std::int32_t> key_last_;      // and its last
  std::vector<TEntry> entries_;             // every lookup row, in the lookup side's order
  std::vector<bool> matched_;               // FULL: per entry, matched at least once
  std::vector<std::uint8_t> key_;           // the key being built, reused
  TTesselVariant key_value_;                // one key value, reused
  TTesselLocalCursor* probe_cursor_ = nullptr;  // the lookup cursor when probing, else null
  std::string probe_field_;                  // its key column
  std::int32_t probe_index_id_ = -1;         // the index walked directly per probe; -1: a search
  TTesselMemoryPtr probe_key_;               // a record of the lookup cursor holding the key
  bool probe_key_copy_ = false;              // the driving key's bytes go into probe_key_ as they are
  std::vector<TTesselRecordID> probe_rows_;  // the rows one search found, reused
  // Per link, the cursor field holding its value (none: an expression);
  // empty while the join streams, since the join above reads the cursors
  // through its own.
  std::vector<TSource> link_sources_;
  // Or, when CollectShownSources made them, only the shown links' sources.
  std::vector<std::pair<std::int32_t, TSource>> shown_sources_;
  // RowEstimateOf this join while it streams; -1 until asked.
  std::int64_t streamed_row_estimate_ = -1;
  TPhase phase_ = TPhase::kDone;
  std::int32_t entry_ = -1;                 // the current or next candidate partner; -1 none
  std::int32_t unmatched_ = -1;             // FULL, second phase: the entry shown
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_AO_JOIN_H
