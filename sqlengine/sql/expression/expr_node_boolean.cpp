// Boolean operators and predicates.
#include "sqlengine/sql/expression/expr_node_boolean.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "sqlengine/sql/expression/expr_node_comparison.h"
#include "sqlengine/sql/expression/expr_node_const.h"
#include "sqlengine/sql/expression/expr_node_field.h"

#include "platform/text/collation.h"
#include "platform/text/format_settings.h"
#include "platform/text/text_case.h"
#include "sqlengine/storage/base/byte_hash.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/text_utils.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using R = TTesselCompareResult;
using namespace tessel_op;

// Below this many items a list is compared item by item.
constexpr std::int32_t kInSetItems = 8;
// Integers up to this size are exact in a double (2^53).
constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;

// A constant, or the negation of one ("-3"): its value is the same for
// every row.
bool IsFixedItem(TTesselExprNode& item) {
  if (item.AsConst() != nullptr) return true;
  // Looks through one negation at most: a negated negation or a sum is not a fixed item, and its
  // list or OR is then evaluated item by item.
  return item.Operator() == kNegate && item.ChildCount() == 1 &&
         item.Child(0).AsConst() != nullptr;
}

// The text of an ANSI or wide value as the comparison reads it: up to its
// first terminator within its data.
std::string_view StoredAnsi(const TTesselVariant& value) {
  // The returned view points into the value's own storage, so it ends when that value changes.
  const auto* chars = reinterpret_cast<const char*>(value.Data());
  if (chars == nullptr || value.DataSize() <= 0) return {};
  const auto size = static_cast<std::size_t>(value.DataSize());
  // The data need not hold a terminator; without one the view runs to the end of the data.
  const void* zero = std::memchr(chars, 0, size);
  return std::string_view(chars, zero != nullptr ? static_cast<const char*>(zero) - chars : size);
}

// The units are copied into `aligned`, because the stored bytes need not be aligned for char16_t.
// The returned view refers to that string, so the caller must keep it alive.
std::u16string_view StoredWide(const TTesselVariant& value, std::u16string& aligned) {
  const std::uint8_t* bytes = value.Data();
  // A single byte cannot hold a unit; in longer data an odd last byte is dropped by the halving
  // below.
  if (bytes == nullptr || value.DataSize() <= 1) return {};
  const auto limit = static_cast<std::size_t>(value.DataSize() / 2);
  std::size_t units = 0;
  while (units < limit && (bytes[units * 2] != 0 || bytes[units * 2 + 1] != 0)) ++units;
  aligned.resize(units);
  if (units > 0) std::memcpy(aligned.data(), bytes, units * 2);
  return aligned;
}

// The key of a text under the comparison's case rule, appended to `out`.
// Two texts compare equal exactly when their keys are equal: with case,
// their bytes or units are; without, their upper cases are (byte by byte
// on a single-byte page, through the page's upper case on a multi-byte one,
// unit by unit for UTF-16).
void AppendTextKey(const TTesselVariant& value, bool wide, bool case_insensitive, int code_page,
                   std::string& out) {
  if (wide) {
    std::u16string units;
    const std::u16string_view text = StoredWide(value, units);
    for (char16_t unit : text) {
      const char16_t key = case_insensitive ? WideUpperChar(unit) : unit;
      // A unit always takes two bytes, low byte first, so different unit sequences cannot produce
      // the same key bytes.
      out.push_back(static_cast<char>(key & 0xFF));
      out.push_back(static_cast<char>(key >> 8));
    }
    return;
  }
  const std::string_view text = StoredAnsi(value);
  if (!case_insensitive) {
    out.append(text);
  } else if (const TByteCollation* collation = TByteCollation::ForCodePage(code_page)) {
    for (char c : text) out.push_back(static_cast<char>(collation->Fold(static_cast<std::uint8_t>(c))));
  } else {
    out.append(CodePageUpperCase(code_page, text));
  }
}

}  // namespace

TTesselExprNodeBoolean::TTesselExprNodeBoolean(std::uint8_t op, bool case_insensitive) : TTesselExprNode(op) {
  SetCaseInsensitive(case_insensitive);
  value_.Clear(TTesselDataType::bdtBoolean);
}

// Clearing first removes what the previous row left, a null included, before the new answer is
// stored.
TTesselVariant& TTesselExprNodeBoolean::SetResult(bool result) {
  value_.Clear(TTesselDataType::bdtBoolean);
  value_.SetAsBoolean(result);
  return value_;
}

// Leaves a null as it is, so the negated forms of IN, BETWEEN and LIKE are null wherever the plain
// forms are.
TTesselVariant& TTesselExprNodeBoolean::Negated(bool negate) {
  if (negate && !value_.IsNull()) value_.SetAsBoolean(!value_.GetAsBoolean());
  return value_;
}

TTesselVariant& TTesselExprNodeBoolean::Evaluate() {
  switch (Operator()) {
    case kNot: {
      const TTesselVariant& child = Child(0).Evaluate();
      if (child.IsNull()) {
        value_.Clear(TTesselDataType::bdtBoolean);
        return value_;
      }
      return SetResult(!child.GetAsBoolean());
    }
    case kAnd: return EvaluateAnd();
    case kOr: return EvaluateOr();
    // EvaluateIn leaves its answer in value_, and Negated then flips it there; the same holds for
    // the two cases below.
    case kIn: case kNotIn: EvaluateIn(); return Negated(Operator() == kNotIn);
    case kBetween: case kNotBetween: EvaluateBetween(); return Negated(Operator() == kNotBetween);
    case kLike: case kNotLike: EvaluateLike(); return Negated(Operator() == kNotLike);
    case kIsNull: return SetResult(Child(0).Evaluate().IsNull());
    case kIsNotNull: return SetResult(!Child(0).Evaluate().IsNull());
    case kIsTrue: case kIsFalse: {
      const TTesselVariant& child = Child(0).Evaluate();
      // IS TRUE and IS FALSE never answer null: a null child makes both of them false.
      if (child.IsNull()) return SetResult(false);
      return SetResult(child.GetAsBoolean() == (Operator() == kIsTrue));
    }
    default:
      throw ETesselException(kBooleanUnknownOperator30116, {OperatorName(Operator())});
  }
}

// A null does not end the loop, because a later false still decides: null AND false is false, null
// AND true is null. The children after the first false are not evaluated.
TTesselVariant& TTesselExprNodeBoolean::EvaluateAnd() {
  bool unknown = false;
  for (std::int32_t i = 0; i < ChildCount(); ++i) {
    const TTesselVariant& child = Child(i).Evaluate();
    if (child.IsNull()) {
      unknown = true;
    } else if (!child.GetAsBoolean()) {
      return SetResult(false);
    }
  }
  if (unknown) {
    value_.Clear(TTesselDataType::bdtBoolean);
    return value_;
  }
  return SetResult(true);
}

// Tries a prepared set over one column first and falls back to evaluating the branches one by one.
// As in EvaluateAnd, a null is only remembered: null OR true is true, null OR false is null.
TTesselVariant& TTesselExprNodeBoolean::EvaluateOr() {
  // Happens on the first evaluation only, as PrepareOrSet leaves kUnknown at once, even when it
  // then finds no usable set.
  if (set_kind_ == TValueSet::kUnknown) PrepareOrSet();
  if (or_column_ != nullptr) {
    const TTesselVariant& tested = or_column_->Evaluate();
    // Every "=" with a null column is false, every BETWEEN null.
    if (tested.IsNull()) {
      // or_ranges_ means that at least one branch is a BETWEEN; its null together with the false
      // of the "=" branches makes the whole OR null.
      if (!or_ranges_) return SetResult(false);
      value_.Clear(TTesselDataType::bdtBoolean);
      return value_;
    }
    bool searched = false;
    const bool found = FindInSet(tested, searched);
    // When `searched` is false, the set cannot judge a value of this type, and the loop below
    // gives the answer.
    if (searched) return SetResult(found);
  }
  bool unknown = false;
  for (std::int32_t i = 0; i < ChildCount(); ++i) {
    const TTesselVariant& child = Child(i).Evaluate();
    if (child.IsNull()) {
      unknown = true;
    } else if (child.GetAsBoolean()) {
      return SetResult(true);
    }
  }
  if (unknown) {
    value_.Clear(TTesselDataType::bdtBoolean);
    return value_;
  }
  return SetResult(false);
}

// The integers must arrive in ascending order, since EvaluateIntegerIn searches them by halving.
// Afterwards EvaluateIn uses this list alone; the null flag serves ToString only.
void TTesselExprNodeBoolean::SetListIntegers(std::vector<std::int64_t> sorted, bool null_item) {
  list_integers_ = std::move(sorted);
  list_null_item_ = null_item;
  integer_list_ = true;
}

TTesselVariant& TTesselExprNodeBoolean::EvaluateIntegerIn(const TTesselVariant& tested) {
  // An integer is found by its value whatever its width; a null item never
  // matches, so the null among the items changes no answer.
  if (IsIntegerDataType(tested.DataType())) {
    return SetResult(std::binary_search(list_integers_.begin(), list_integers_.end(), tested.GetAsLargeInt()));
  }
  // Any other value is compared with each item as the item's constant
  // would be (a LARGEINT), in the wider type of the two.
  for (const std::int64_t item : list_integers_) {
    // One member value is reused for the items, so that a long list does not build a new value for
    // each comparison.
    list_item_.Clear(TTesselDataType::bdtLargeInt);
    list_item_.SetAsLargeInt(item);
    if (tested.Compare(list_item_, true, true, false) == R::crSame) return SetResult(true);
  }
  return SetResult(false);
}

// Decides once whether the list can be searched as a set. The kind becomes kNone first, so an
// early return settles the matter and later rows go straight to the item loops.
void TTesselExprNodeBoolean::PrepareInSet() {
  set_kind_ = TValueSet::kNone;
  std::vector<const TTesselVariant*> items;
  if (HasListValues()) {
    if (list_values_.size() < static_cast<std::size_t>(kInSetItems)) return;
    items.reserve(list_values_.size());
    for (const TTesselVariant& item : list_values_) {
      // Only pointers are gathered here; BuildValueSet takes what it needs from the values, so
      // they have to last no longer than that call.
      if (!item.IsNull()) items.push_back(&item);
    }
  } else {
    // Child 0 is the tested value, so a list of 8 items means 9 children.
    if (ChildCount() - 1 < kInSetItems) return;
    items.reserve(static_cast<std::size_t>(ChildCount() - 1));
    for (std::int32_t i = 1; i < ChildCount(); ++i) {
      // One item that can differ from row to row rules out the set for the whole list.
      if (!IsFixedItem(Child(i))) return;
      const TTesselVariant& item = Child(i).Evaluate();
      if (!item.IsNull()) items.push_back(&item);
    }
  }
  // The loops in EvaluateIn compare without regard to case, and the set has to give the same
  // answers.
  set_case_insensitive_ = true;
  BuildValueSet(items, true);
}

// Recognizes an OR whose branches compare one column with fixed items, by "=" or BETWEEN. A single
// branch of another shape leaves the kind at kNone and or_column_ null, so EvaluateOr keeps to its
// loop.
void TTesselExprNodeBoolean::PrepareOrSet() {
  set_kind_ = TValueSet::kNone;
  if (ChildCount() < kInSetItems) return;
  std::vector<const TTesselVariant*> items;  // every constant
  std::vector<const TTesselVariant*> lows;   // per branch its range
  std::vector<const TTesselVariant*> highs;
  const TTesselExprNodeField* column = nullptr;
  bool equal_case_insensitive = false;  // the "=" comparisons' case rule
  bool equals = false;
  bool betweens = false;
  // The column a branch compares, which must be every branch's.
  const auto same_column = [&column](TTesselExprNode& node) {
    auto* field = node.AsField();
    if (field == nullptr || field->Cursor() == nullptr) return false;
    // The first branch sets the column; later branches must refer to the same cursor and field
    // number, even though their field nodes are different objects.
    if (column == nullptr) column = field;
    return field->Cursor() == column->Cursor() && field->FieldNo() == column->FieldNo();
  };
  for (std::int32_t i = 0; i < ChildCount(); ++i) {
    TTesselExprNode& branch = Child(i);
    // The operator alone is a number, so the cast confirms that the node really is of this class.
    // NOT BETWEEN has its own operator and does not enter here.
    if (branch.Operator() == kBetween && dynamic_cast<TTesselExprNodeBoolean*>(&branch) != nullptr) {
      // A null bound makes the BETWEEN null, which the loop keeps apart.
      if (branch.ChildCount() != 3 || !same_column(branch.Child(0)) || !IsFixedItem(branch.Child(1)) ||
          !IsFixedItem(branch.Child(2))) {
        return;
      }
      const TTesselVariant& low = branch.Child(1).Evaluate();
      const TTesselVariant& high = branch.Child(2).Evaluate();
      if (low.IsNull() || high.IsNull()) return;
      betweens = true;
      // The bounds go into `items` so that BuildValueSet can judge their types, and into lows and
      // highs, which keep them paired for BuildRanges.
      items.push_back(&low);
      items.push_back(&high);
      lows.push_back(&low);
      highs.push_back(&high);
      continue;
    }
    // Two-valued, whole-value "=" only: a null column then matches no item,
    // as the set finds nothing for it.
    const auto* comparison = dynamic_cast<TTesselExprNodeComparison*>(&branch);
    if (comparison == nullptr || comparison->Operator() != kEqual || !comparison->DistinctNulls() ||
        comparison->PartialCompare()) {
      return;
    }
    // The column may stand on either side, so both "column = 5" and "5 = column" are accepted.
    const bool field_left = IsFixedItem(branch.Child(1));
    if (!same_column(field_left ? branch.Child(0) : branch.Child(1)) ||
        !IsFixedItem(field_left ? branch.Child(1) : branch.Child(0))) {
      return;
    }
    // The set has one case rule for all its items, so "=" branches with different rules cannot
    // share it.
    if (equals && comparison->CaseInsensitive() != equal_case_insensitive) return;
    equals = true;
    equal_case_insensitive = comparison->CaseInsensitive();
    const TTesselVariant& item = (field_left ? branch.Child(1) : branch.Child(0)).Evaluate();
    // An "=" with a null constant matches no row and adds no item, yet its column and case rule
    // have been checked like the others.
    if (item.IsNull()) continue;
    items.push_back(&item);
    // An "=" counts as a range from the item to itself, so that "column = 5 OR column BETWEEN 10
    // AND 20" becomes [5, 5] and [10, 20] in one search.
    lows.push_back(&item);
    highs.push_back(&item);
  }
  // BETWEEN compares texts without regard to case; "=" beside it must too.
  set_case_insensitive_ = betweens || equal_case_insensitive;
  if (betweens && equals && !equal_case_insensitive) {
    for (const TTesselVariant* item : items) {
      if (IsTextDataType(item->DataType())) return;
    }
  }
  // A hash can find equal texts but not those between two bounds, so it is ruled out as soon as a
  // BETWEEN takes part.
  BuildValueSet(items, !betweens);
  if (set_kind_ == TValueSet::kNone) return;
  if (betweens) BuildRanges(lows, highs);
  // Set last, because EvaluateOr takes a non-null column as the sign that the set is complete. The
  // cast is needed since the column is evaluated for each row.
  or_column_ = const_cast<TTesselExprNodeField*>(column);
}

// Sorts the ranges by low bound and notes for each position which range so far reaches highest.
// For [1, 9], [3, 4], [6, 7] that is the first range at all three positions, so one comparison
// with 9 answers for the value 8.
void TTesselExprNodeBoolean::BuildRanges(const std::vector<const TTesselVariant*>& lows,
                                         const std::vector<const TTesselVariant*>& highs) {
  const bool case_insensitive = set_case_insensitive_;
  const auto less = [case_insensitive](const TTesselVariant& a, const TTesselVariant& b) {
    return a.Compare(b, true, case_insensitive, false) == R::crLess;
  };
  // Positions are sorted instead of values, so that a low bound and its high bound stay together.
  std::vector<std::uint32_t> order(lows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return less(*lows[a], *lows[b]); });
  range_lows_ = std::vector<TTesselVariant>(order.size());
  range_highs_ = std::vector<TTesselVariant>(order.size());
  range_reach_.assign(order.size(), 0);
  for (std::size_t at = 0; at < order.size(); ++at) {
    range_lows_[at].Assign(*lows[order[at]], true);
    range_highs_[at].Assign(*highs[order[at]], true);
    range_reach_[at] = static_cast<std::uint32_t>(at);
    // Keeps the earlier range when it reaches higher than this one, so range_reach_ never points
    // to a range that ends below one before it.
    if (at > 0 && less(range_highs_[at], range_highs_[range_reach_[at - 1]])) range_reach_[at] = range_reach_[at - 1];
  }
  // The ranges now answer alone, so the lists for equality are dropped. set_kind_ and set_type_
  // stay, because FindInSet still reads them.
  set_values_.clear();
  set_integers_.clear();
  set_doubles_.clear();
  text_hashed_ = false;
  text_slots_.clear();
  text_hashes_.clear();
  text_key_ends_.clear();
  text_key_bytes_.clear();
  or_ranges_ = true;
}

bool TTesselExprNodeBoolean::InSomeRange(const TTesselVariant& tested) const {
  const bool case_insensitive = set_case_insensitive_;
  // Finds the first low bound above the tested value; the ranges before it start at or below the
  // value.
  const auto after = std::upper_bound(range_lows_.begin(), range_lows_.end(), tested,
                                      [case_insensitive](const TTesselVariant& value, const TTesselVariant& low) {
                                        return value.Compare(low, true, case_insensitive, false) == R::crLess;
                                      });
  if (after == range_lows_.begin()) return false;
  const std::size_t reach = range_reach_[static_cast<std::size_t>(after - range_lows_.begin()) - 1];
  // Among those ranges the highest high bound decides: if the value lies above it, it lies above
  // the others too. A BETWEEN 9 AND 1 matches nothing here, as a value from 9 up is above its high
  // bound of 1.
  return tested.Compare(range_highs_[reach], true, case_insensitive, false) != R::crGreater;
}

// Looks for one kind under which the items keep a single order: integers, numbers with one
// fractional type, texts of one type, or dates, times and Booleans of one type. Another mix stays
// kNone, and the callers then compare item by item.
void TTesselExprNodeBoolean::BuildValueSet(const std::vector<const TTesselVariant*>& items, bool hash_texts) {
  set_kind_ = TValueSet::kNone;
  using D = TTesselDataType;
  const auto is_ansi = [](D type) { return type == D::bdtChar || type == D::bdtVarchar; };
  const auto is_wide = [](D type) { return type == D::bdtWideChar || type == D::bdtWideVarchar; };
  bool integers = true;
  bool same_type = true;
  bool numbers = true;
  bool exact_integers = true;  // every integer item is exact in a double
  D fraction_type = D::bdtNone;
  for (const TTesselVariant* item : items) {
    const D type = item->DataType();
    same_type = same_type && type == items.front()->DataType();
    if (IsIntegerDataType(type)) {
      const std::int64_t value = item->GetAsLargeInt();
      // 2^53 + 1 has no double of its own and would fall together with a neighbour, so one such
      // integer rules out the numbers kind.
      exact_integers = exact_integers && value >= -kExactInDouble && value <= kExactInDouble;
      continue;
    }
    integers = false;
    // The fractional items must share one type; a Double beside a Currency, or a text or date in
    // the list, ends the numbers kind.
    if (!IsNumericDataType(type) || (fraction_type != D::bdtNone && type != fraction_type)) numbers = false;
    fraction_type = type;
  }
  // Also taken for an empty list, when the items were all null: the set is then empty and finds
  // nothing. Widths do not matter, as the values are kept in 64 bits.
  if (integers) {
    std::vector<std::int64_t> values;
    values.reserve(items.size());
    for (const TTesselVariant* item : items) values.push_back(item->GetAsLargeInt());
    std::sort(values.begin(), values.end());
    set_integers_ = std::move(values);
    set_kind_ = TValueSet::kIntegers;
    return;
  }
  // There is a first item here, because an empty list has returned above.
  const D first = items.front()->DataType();
  TValueSet kind = TValueSet::kNone;
  if (numbers && exact_integers &&
      (fraction_type == D::bdtDouble || fraction_type == D::bdtCurrency || fraction_type == D::bdtExtended)) {
    kind = TValueSet::kNumbers;
    set_type_ = fraction_type;
  } else if (same_type && is_ansi(first)) {
    kind = TValueSet::kAnsiTexts;
  } else if (same_type && is_wide(first)) {
    kind = TValueSet::kWideTexts;
  } else if (same_type && (IsDateTimeDataType(first) || first == D::bdtBoolean)) {
    kind = TValueSet::kSameType;
  }
  if (kind == TValueSet::kNone) return;
  // For numbers set_type_ already holds the fractional type; the first item may be an integer, as
  // in (1, 2.5), and must not replace it.
  if (kind != TValueSet::kNumbers) set_type_ = first;
  set_kind_ = kind;
  if (hash_texts && (kind == TValueSet::kAnsiTexts || kind == TValueSet::kWideTexts)) {
    // The hash answers for every text it can take a key of; the item loop
    // for the rest, so the texts need no sorted copy.
    BuildTextHash(items);
    return;
  }
  // The set needs copies of its own, since `items` points at values that belong to other nodes or
  // lists.
  std::vector<TTesselVariant> values(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) values[i].Assign(*items[i], true);
  const bool case_insensitive = set_case_insensitive_;
  std::sort(values.begin(), values.end(), [case_insensitive](const TTesselVariant& a, const TTesselVariant& b) {
    return a.Compare(b, true, case_insensitive, false) == R::crLess;
  });
  set_values_ = std::move(values);
  set_kind_ = kind;
  set_doubles_.clear();
  if (kind == TValueSet::kNumbers && set_type_ == D::bdtDouble) {
    // The integers among them are exact in a double, so the doubles keep
    // the items' order and a Double tested value is searched by value.
    set_doubles_.reserve(set_values_.size());
    for (const TTesselVariant& value : set_values_) set_doubles_.push_back(value.GetAsDouble());
  }
}

// Builds an open-addressing table. The keys lie end to end in text_key_bytes_, and text_key_ends_
// says where each one stops: "AB" and "CDE" give the ends 2 and 5, so the second key covers bytes
// 2 to 5.
void TTesselExprNodeBoolean::BuildTextHash(const std::vector<const TTesselVariant*>& items) {
  const bool wide = set_kind_ == TValueSet::kWideTexts;
  // The page and the seed are kept because FindTextByKey must fold and hash a tested text exactly
  // as the items were.
  text_code_page_ = FormatSettings().ansi_code_page;
  text_seed_ = NewHashSeed();
  // The slot count is a power of two, so a mask can replace the division, and at least twice the
  // item count: 20 items get 64 slots. Some slots thus stay empty, which is what ends the probing.
  std::size_t slots = 16;
  while (slots < items.size() * 2) slots *= 2;
  text_slots_.assign(slots, 0);
  text_hashes_.reserve(items.size());
  text_key_ends_.reserve(items.size());
  for (const TTesselVariant* item : items) {
    const std::size_t start = text_key_bytes_.size();
    AppendTextKey(*item, wide, set_case_insensitive_, text_code_page_, text_key_bytes_);
    const std::string_view key(text_key_bytes_.data() + start, text_key_bytes_.size() - start);
    const std::uint64_t hash =
        HashBytes({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()}, text_seed_);
    // Equal keys are one text: the first stands for them all.
    std::size_t slot = hash & (slots - 1);
    bool known = false;
    for (; text_slots_[slot] != 0; slot = (slot + 1) & (slots - 1)) {
      // A slot holds the key's number plus 1, so that 0 can mean an empty slot.
      const std::uint32_t other = text_slots_[slot] - 1;
      const std::size_t other_start = other == 0 ? 0 : text_key_ends_[other - 1];
      if (text_hashes_[other] == hash &&
          std::string_view(text_key_bytes_.data() + other_start, text_key_ends_[other] - other_start) == key) {
        known = true;
        break;
      }
    }
    if (known) {
      // The key was appended before it was looked up, so the bytes of a repeated one are taken off
      // again.
      text_key_bytes_.resize(start);
      continue;
    }
    text_hashes_.push_back(hash);
    text_key_ends_.push_back(static_cast<std::uint32_t>(text_key_bytes_.size()));
    // The size after the push is the new key's number plus 1, the form the slots use.
    text_slots_[slot] = static_cast<std::uint32_t>(text_hashes_.size());
  }
  text_hashed_ = true;
}

// With `hashed` false the result says nothing, and the caller has to compare item by item; with
// `hashed` true, false means that the text is not in the set.
bool TTesselExprNodeBoolean::FindTextByKey(const TTesselVariant& tested, bool& hashed) {
  hashed = false;
  const bool wide = set_kind_ == TValueSet::kWideTexts;
  // Keys folded by another page than the current one would not match.
  if (!wide && set_case_insensitive_ && FormatSettings().ansi_code_page != text_code_page_) return false;
  // A text of the other type of its width is converted into the set's
  // type for the comparison, which refuses an empty text: the search
  // raises that as the comparison does.
  if (tested.DataType() != set_type_) {
    std::u16string units;
    if (wide ? StoredWide(tested, units).empty() : StoredAnsi(tested).empty()) return false;
  }
  // The buffer is a member, so its memory is reused from row to row; it must be emptied because
  // AppendTextKey only adds.
  row_key_.clear();
  AppendTextKey(tested, wide, set_case_insensitive_, text_code_page_, row_key_);
  hashed = true;
  const std::uint64_t hash =
      HashBytes({reinterpret_cast<const std::uint8_t*>(row_key_.data()), row_key_.size()}, text_seed_);
  const std::size_t mask = text_slots_.size() - 1;
  // The first empty slot ends the search, since an equal key would have been stored there or
  // earlier on the same path.
  for (std::size_t slot = hash & mask; text_slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::uint32_t key = text_slots_[slot] - 1;
    // The hash is a quick filter; only the comparison of the key bytes below proves a match.
    if (text_hashes_[key] != hash) continue;
    const std::size_t start = key == 0 ? 0 : text_key_ends_[key - 1];
    if (std::string_view(text_key_bytes_.data() + start, text_key_ends_[key] - start) == row_key_) return true;
  }
  return false;
}

bool TTesselExprNodeBoolean::SearchesValues(const TTesselVariant& tested) const {
  using D = TTesselDataType;
  const D type = tested.DataType();
  // A tested value of another type is converted into the items' type, each
  // item compared as it stands; a common type other than theirs would
  // convert the items, which need not keep their order.
  const bool converts_alike = type == set_type_ || CommonDataType(type, set_type_) == set_type_;
  switch (set_kind_) {
    case TValueSet::kNumbers:
      if (IsIntegerDataType(type)) {
        const std::int64_t value = tested.GetAsLargeInt();
        // An integer beyond 2^53 either way could round onto an item once it is converted, so it
        // is left to the item loop.
        return value >= -kExactInDouble && value <= kExactInDouble && converts_alike;
      }
      return type == set_type_;
    case TValueSet::kAnsiTexts:
      return (type == D::bdtChar || type == D::bdtVarchar) && converts_alike;
    case TValueSet::kWideTexts:
      return (type == D::bdtWideChar || type == D::bdtWideVarchar) && converts_alike;
    case TValueSet::kSameType:
      return type == set_type_;
    // A non-integer value tested against a set of integers comes here, as does a set that was
    // never built.
    default:
      return false;
  }
}

// `searched` tells whether the set could judge the value at all. When it is false, the returned
// false is no answer, and the caller must run its loop.
bool TTesselExprNodeBoolean::FindInSet(const TTesselVariant& tested, bool& searched) {
  searched = true;
  if (or_ranges_) {
    // Integers compare by value whatever their widths.
    searched = set_kind_ == TValueSet::kIntegers ? IsIntegerDataType(tested.DataType()) : SearchesValues(tested);
    return searched && InSomeRange(tested);
  }
  if (set_kind_ == TValueSet::kIntegers && IsIntegerDataType(tested.DataType())) {
    return std::binary_search(set_integers_.begin(), set_integers_.end(), tested.GetAsLargeInt());
  }
  if (!SearchesValues(tested)) {
    searched = false;
    return false;
  }
  // The list of doubles is filled only for Double sets. An integer tested against such a set goes
  // on to the search by Compare below.
  if (!set_doubles_.empty() && tested.DataType() == TTesselDataType::bdtDouble) {
    const double value = tested.GetAsDouble();
    // Not-a-number takes the comparison of the loop.
    if (!std::isnan(value)) return std::binary_search(set_doubles_.begin(), set_doubles_.end(), value);
  }
  if (text_hashed_) {
    bool hashed = false;
    const bool found = FindTextByKey(tested, hashed);
    // The hash can decline a text that SearchesValues accepted, after a change of code page for
    // instance, so its own verdict is passed on.
    searched = hashed;
    return found;
  }
  const bool case_insensitive = set_case_insensitive_;
  // Finds the first item not below the tested value. If that one is not equal, none is, because
  // the items are in order.
  const auto at = std::lower_bound(set_values_.begin(), set_values_.end(), tested,
                                   [case_insensitive](const TTesselVariant& item, const TTesselVariant& value) {
                                     return item.Compare(value, true, case_insensitive, false) == R::crLess;
                                   });
  return at != set_values_.end() && tested.Compare(*at, true, case_insensitive, false) == R::crSame;
}

TTesselVariant& TTesselExprNodeBoolean::EvaluateIn() {
  const TTesselVariant& tested = Child(0).Evaluate();
  // A null tested value gives null for IN and, as Negated leaves a null alone, for NOT IN too.
  if (tested.IsNull()) {
    value_.Clear(TTesselDataType::bdtBoolean);
    return value_;
  }
  if (integer_list_) return EvaluateIntegerIn(tested);
  if (set_kind_ == TValueSet::kUnknown) PrepareInSet();
  bool searched = false;
  const bool found = FindInSet(tested, searched);
  if (searched) return SetResult(found);
  // Reached when no set could judge the value. The loops follow the list's own order and stop at
  // the first match.
  for (const TTesselVariant& item : list_values_) {
    if (tested.Compare(item, true, true, false) == R::crSame) return SetResult(true);
  }
  for (std::int32_t i = 1; i < ChildCount(); ++i) {
    if (tested.Compare(Child(i).Evaluate(), true, true, false) == R::crSame) return SetResult(true);
  }
  // No match is false, not null, even when the list holds a null; NOT IN is then true.
  return SetResult(false);
}

TTesselVariant& TTesselExprNodeBoolean::EvaluateBetween() {
  const TTesselVariant& tested = Child(0).Evaluate();
  const TTesselVariant& lower = Child(1).Evaluate();
  const TTesselVariant& upper = Child(2).Evaluate();
  // One null is enough, even when the other bound already excludes the value: 5 BETWEEN 10 AND
  // NULL is null here, not false.
  if (tested.IsNull() || lower.IsNull() || upper.IsNull()) {
    value_.Clear(TTesselDataType::bdtBoolean);
    return value_;
  }
  const R from = tested.Compare(lower, true, true, false);
  const R to = tested.Compare(upper, true, true, false);
  // Both bounds belong to the range. If the lower bound is above the upper one, no value meets
  // both conditions.
  return SetResult((from == R::crSame || from == R::crGreater) && (to == R::crSame || to == R::crLess));
}

TTesselVariant& TTesselExprNodeBoolean::EvaluateLike() {
  TTesselVariant text;
  TTesselVariant pattern;
  text.Assign(Child(0).Evaluate(), false);
  pattern.Assign(Child(1).Evaluate(), false);
  if (text.IsNull() || pattern.IsNull()) {
    value_.Clear(TTesselDataType::bdtBoolean);
    return value_;
  }
  // Two ANSI strings, the usual case, are matched where they are stored,
  // up to their terminators (as GetAsString reads them), without a copy.
  const auto ansi_view = [](const TTesselVariant& value, std::string_view& view) {
    // For another type the view stays empty and false sends the pair on to the conversion below.
    if (value.DataType() != TTesselDataType::bdtChar && value.DataType() != TTesselDataType::bdtVarchar) return false;
    const auto* chars = reinterpret_cast<const char*>(value.Data());
    // The last byte is left out as the place of the terminator; strnlen stops sooner if one comes
    // earlier in the data.
    const std::size_t limit = value.DataSize() > 0 ? static_cast<std::size_t>(value.DataSize() - 1) : 0;
    view = std::string_view(chars, chars == nullptr ? 0 : strnlen(chars, limit));
    return true;
  };
  std::string_view text_view;
  std::string_view pattern_view;
  if (ansi_view(text, text_view) && ansi_view(pattern, pattern_view)) {
    return SetResult(MatchLikePattern(text_view, pattern_view, CaseInsensitive()));
  }
  const TTesselDataType common = CommonDataType(text.DataType(), pattern.DataType());
  // The common type is tested rather than the two operands, so the refusal depends on what the
  // pair would be converted to.
  if (!IsTextDataType(common)) throw ETesselException(kLikeNotString30120, {"LIKE"});
  if (IsWideTextDataType(common)) {
    return SetResult(MatchLikePatternWide(text.GetAsWideString(), pattern.GetAsWideString(), CaseInsensitive()));
  }
  return SetResult(MatchLikePattern(text.GetAsString(), pattern.GetAsString(), CaseInsensitive()));
}

std::string TTesselExprNodeBoolean::ToString() const {
  switch (Operator()) {
    case kNot: return JoinText({"NOT ", Child(0).ToString()});
    case kAnd: case kOr: return InfixString(OperatorName(Operator()));
    case kIn: case kNotIn: {
      std::string out = JoinText({"(", Child(0).ToString(), Operator() == kIn ? " IN (" : " NOT IN ("});
      // The items can come from literal values, from the integer list or from the children, so all
      // three sources are written out.
      for (std::size_t i = 0; i < list_values_.size(); ++i) {
        if (i > 0) out += ", ";
        out += TTesselExprNodeConst::Text(list_values_[i]);
      }
      for (std::size_t i = 0; i < list_integers_.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(list_integers_[i]);
      }
      // The integer list does not record where its null stood, so NULL is written after the
      // integers.
      if (list_null_item_) out += list_integers_.empty() ? "NULL" : ", NULL";
      for (std::int32_t i = 1; i < ChildCount(); ++i) {
        if (i > 1) out += ", ";
        out += Child(i).ToString();
      }
      return out + "))";
    }
    case kBetween: case kNotBetween:
      return JoinText({"(", Child(0).ToString(), Operator() == kBetween ? " BETWEEN " : " NOT BETWEEN ",
                       Child(1).ToString(), " AND ", Child(2).ToString(), ")"});
    case kIsNull: case kIsNotNull:
      return JoinText({"(", Child(0).ToString(), " ", OperatorName(Operator()), ")"});
    case kIsTrue: return JoinText({"(", Child(0).ToString(), " IS TRUE)"});
    case kIsFalse: return JoinText({"(", Child(0).ToString(), " IS FALSE)"});
    default: return InfixString(OperatorName(Operator()));
  }
}
