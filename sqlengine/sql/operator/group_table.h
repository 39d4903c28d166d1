// TTesselGroupTable: the groups of one hash grouping (ao_group_by.cpp, the
// only file that includes this), with the scan's plan for each aggregate
// (TNativePlan) and the part of a group's first record it keeps
// (TKeptFields).
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_GROUP_TABLE_H
#define MIROL_SQLENGINE_SQL_OPERATOR_GROUP_TABLE_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sqlengine/sql/expression/expr_node_aggregated.h"
#include "sqlengine/sql/operator/group_keys.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/value/data_types.h"

using TState = TTesselExprNodeAggregated::TState;
using D = TTesselDataType;

// How the scan feeds an aggregate. The common ones (COUNT(*), and COUNT,
// SUM, MIN and MAX of a plain numeric column of the input's cursor,
// without DISTINCT) are computed on the record itself, in the same order,
// comparisons and arithmetic as the aggregate node would (a double sum
// starts from its first value; integer sums in 64 bits; MIN and MAX keep
// the first of equal values), and handed to the node's state when the
// group is shown; the others go through the expression tree.
struct TNativePlan {
  enum class TKind : std::uint8_t {
    kTree, kCountStar, kCount, kSumDouble, kSumInteger, kMinDouble, kMaxDouble, kMinInteger, kMaxInteger
  };
  TKind kind = TKind::kTree;
  std::int32_t field_no = -1;  // in the input cursor's FieldDefs
  std::int32_t offset = 0;     // of the field in the record
  D type = D::bdtNone;
};

// One word a group and aggregate, as each kind uses one of a count, an
// integer or a double, and one bit whether a sum, MIN or MAX has taken a
// value: a grouping of many small groups is mostly these.
struct TNative {
  std::int64_t& word;   // the count, the integer, or the bits of the double
  std::uint8_t& flags;  // the group's bits, this aggregate's at `mask`
  std::uint8_t mask;
  bool Any() const { return (flags & mask) != 0; }
  void SetAny() const { flags = static_cast<std::uint8_t>(flags | mask); }
  double Real() const { return std::bit_cast<double>(word); }
  void SetReal(double value) const { word = std::bit_cast<std::int64_t>(value); }
};

// Which bytes of a group's first input record are kept: the whole record,
// or, when every reader of a shown group is known, only the fields they
// read (their null bits and data), put back into one full record when the
// group is shown. Most groupings read nothing of the record but the group
// columns, a few bytes of a record that may hold many columns.
struct TKeptFields {
  struct TField {
    std::int32_t field_no;  // in the input cursor's FieldDefs
    std::int32_t offset;    // in the full record
    std::int32_t size;
  };
  bool whole = true;
  std::vector<TField> fields;  // when not whole: in field order, no repeats
  std::size_t null_bytes = 0;  // a bit per kept field, before their data
  std::size_t size = 0;        // of the kept image
};

// The groups of one run: their keys, the kept part of each group's first
// input record, and each group's accumulator states: a node's state for
// the aggregates fed through their trees, the scan's own sums and counts
// for the others (made into a state only when the group is shown).
// Records and states are kept in chunks that never move, so memory grows
// with the groups without a copy of all of them at each growth.
class TTesselGroupTable {
 public:
  TTesselGroupTable(TTesselCursor& cursor, TKeptFields kept, std::vector<TNativePlan> plans)
      : plans(std::move(plans)),
        kept_(std::move(kept)),
        record_size_(kept_.whole ? static_cast<std::size_t>(cursor.RecordBufferSize()) : kept_.size),
        records_per_chunk_(std::max<std::size_t>(1, kChunkBytes / std::max<std::size_t>(1, record_size_))) {
    for (const TNativePlan& plan : this->plans) {
      const bool tree = plan.kind == TNativePlan::TKind::kTree;
      slots.push_back(tree ? state_count_++ : native_count_++);
    }
    flag_bytes_ = (native_count_ + 7) / 8;
    shown.resize(this->plans.size());
    if (!kept_.whole) {
      // The fields not kept read as null; nothing reads them.
      full_record_ = cursor.AllocRecordBuffer();
      cursor.InitRecord(full_record_.get(), false);
    }
  }

  std::size_t Count() const { return count_; }
  // The group of the key; a new group keeps its part of `record` and
  // starts its states.
  std::size_t Find(std::span<const std::uint8_t> key, const std::uint8_t* record, bool& added) {
    const auto [group, is_new] = keys_->FindOrAdd(key);
    added = is_new;
    if (is_new) {
      count_ = group + 1;
      if (group % records_per_chunk_ == 0) {
        chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(records_per_chunk_ * record_size_));
      }
      Keep(record, Stored(group));
      states_.resize(states_.size() + state_count_);
      words_.resize(words_.size() + native_count_);
      flags_.resize(flags_.size() + flag_bytes_);
    }
    return group;
  }
  // Once every row is in, a group is found by its number only: its key
  // values are in its record, and the keys' table goes.
  void ForgetKeys() { keys_.reset(); }
  // The group's first input record as the input's cursor reads it; a kept
  // part is put into one shared record, valid until the next call.
  std::uint8_t* Record(std::size_t group) {
    std::uint8_t* stored = Stored(group);
    if (kept_.whole) return stored;
    std::uint8_t* full = full_record_.get();
    const std::uint8_t* data = stored + kept_.null_bytes;
    for (std::size_t i = 0; i < kept_.fields.size(); ++i) {
      const TKeptFields::TField& field = kept_.fields[i];
      SetBit(GetBit(static_cast<std::int64_t>(i), stored), field.field_no, full);
      std::memcpy(full + field.offset, data, static_cast<std::size_t>(field.size));
      data += field.size;
    }
    return full;
  }
  // The state of a tree-fed aggregate, by its slot.
  TState& State(std::size_t group, std::size_t slot) { return states_[(group - released_) * state_count_ + slot]; }
  // The scan's own result of another, by its slot.
  TNative Native(std::size_t group, std::size_t slot) {
    return TNative{words_[(group - released_) * native_count_ + slot],
                   flags_[(group - released_) * flag_bytes_ + slot / 8], static_cast<std::uint8_t>(1u << (slot % 8))};
  }
  // Moves every group to its output position: `from(at)` tells the group
  // for position `at`, until `done(at)` makes it `at` itself. The groups are
  // then shown in their numbers' order, and those shown can be let go.
  template <class TFrom, class TDone>
  void PutInOrder(TFrom from_of, TDone done) {
    // Each cycle of the permutation is walked once, one group held aside.
    std::vector<std::uint8_t> record(record_size_);
    std::vector<std::int64_t> words(native_count_);
    std::vector<std::uint8_t> flags(flag_bytes_);
    std::vector<TState> states(state_count_);
    for (std::size_t start = 0; start < count_; ++start) {
      if (from_of(start) == start) continue;
      Move(start, record.data(), words.data(), flags.data(), states.data(), true);
      std::size_t at = start;
      for (;;) {
        const std::size_t from = from_of(at);
        done(at);
        if (from == start) {
          Move(at, record.data(), words.data(), flags.data(), states.data(), false);
          break;
        }
        std::memcpy(Stored(at), Stored(from), record_size_);
        for (std::size_t i = 0; i < native_count_; ++i) words_[at * native_count_ + i] = words_[from * native_count_ + i];
        for (std::size_t i = 0; i < flag_bytes_; ++i) flags_[at * flag_bytes_ + i] = flags_[from * flag_bytes_ + i];
        for (std::size_t i = 0; i < state_count_; ++i) {
          states_[at * state_count_ + i] = std::move(states_[from * state_count_ + i]);
        }
        at = from;
      }
    }
  }
  // Lets go of the groups before `group`, once shown: the result they went
  // to holds them now.
  void ReleaseBefore(std::size_t group) {
    for (; released_ < group; ++released_) {
      for (std::size_t i = 0; i < state_count_; ++i) states_.pop_front();
      for (std::size_t i = 0; i < native_count_; ++i) words_.pop_front();
      for (std::size_t i = 0; i < flag_bytes_; ++i) flags_.pop_front();
      if ((released_ + 1) % records_per_chunk_ == 0) chunks_[released_ / records_per_chunk_].reset();
    }
  }

  const std::vector<TNativePlan> plans;  // per aggregate
  std::vector<std::size_t> slots;        // per aggregate, its slot among the states or the natives
  std::vector<TState> shown;             // per aggregate fed by the scan, the state of the group shown

 private:
  static constexpr std::size_t kChunkBytes = 64 * 1024;

  std::uint8_t* Stored(std::size_t group) {
    return chunks_[group / records_per_chunk_].get() + (group % records_per_chunk_) * record_size_;
  }
  // Copies the group at `at` to the one held aside (`out`), or that one
  // back to `at`.
  void Move(std::size_t at, std::uint8_t* record, std::int64_t* words, std::uint8_t* flags, TState* states, bool out) {
    std::uint8_t* stored = Stored(at);
    if (out) {
      std::memcpy(record, stored, record_size_);
    } else {
      std::memcpy(stored, record, record_size_);
    }
    for (std::size_t i = 0; i < native_count_; ++i) {
      std::int64_t& word = words_[at * native_count_ + i];
      if (out) words[i] = word; else word = words[i];
    }
    for (std::size_t i = 0; i < flag_bytes_; ++i) {
      std::uint8_t& flag = flags_[at * flag_bytes_ + i];
      if (out) flags[i] = flag; else flag = flags[i];
    }
    for (std::size_t i = 0; i < state_count_; ++i) {
      TState& state = states_[at * state_count_ + i];
      if (out) states[i] = std::move(state); else state = std::move(states[i]);
    }
  }
  void Keep(const std::uint8_t* record, std::uint8_t* stored) const {
    if (kept_.whole) {
      std::memcpy(stored, record, record_size_);
      return;
    }
    std::memset(stored, 0, kept_.null_bytes);
    std::uint8_t* data = stored + kept_.null_bytes;
    for (std::size_t i = 0; i < kept_.fields.size(); ++i) {
      const TKeptFields::TField& field = kept_.fields[i];
      if (GetBit(field.field_no, record)) SetBit(true, static_cast<std::int64_t>(i), stored);
      std::memcpy(data, record + field.offset, static_cast<std::size_t>(field.size));
      data += field.size;
    }
  }

  const TKeptFields kept_;
  const std::size_t record_size_;  // bytes kept a group
  const std::size_t records_per_chunk_;
  TTesselMemoryPtr full_record_;  // the record a kept part is shown in
  std::size_t state_count_ = 0;
  std::size_t native_count_ = 0;
  std::size_t flag_bytes_ = 0;  // a bit per native aggregate
  std::size_t count_ = 0;  // groups
  std::size_t released_ = 0;  // groups let go, the first of the states, words and flags held
  std::optional<TTesselGroupKeys> keys_{std::in_place};
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;  // records_per_chunk_ records each
  std::deque<TState> states_;                            // state_count_ per group
  std::deque<std::int64_t> words_;                       // native_count_ per group
  std::deque<std::uint8_t> flags_;                       // flag_bytes_ per group
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_GROUP_TABLE_H
