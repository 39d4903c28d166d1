// The operator base: column links and their resolution, the SELECT list,
// values, and the materialisation of rows into a result table.
#include "sqlengine/sql/operator/ao.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "platform/data/string_field.h"
#include "platform/io/scope_guard.h"
#include "platform/text/format_settings.h"
#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/expression/expr_node_blob_function.h"
#include "sqlengine/sql/expression/expr_node_boolean.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/operator/row_set.h"
#include "sqlengine/sql/operator/sorted_rows.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/name_set.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/base/unaligned.h"
#include "sqlengine/storage/btree/btree_index.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/table/index_manager.h"
#include "sqlengine/storage/table/table_data.h"

namespace {

constexpr std::string_view kExprPrefix = "Expr";
constexpr std::string_view kIndexPrefix = "TEMPORARY_TABLE_INDEX_";
constexpr std::string_view kAscending = "ASC";
constexpr std::string_view kDescending = "DESC";
constexpr std::string_view kCaseSensitive = "CASE";
constexpr std::string_view kCaseInsensitive = "NO_CASE";
constexpr std::int32_t kExpressionBlobBlockSize = 102400;

// The ";"-separated names, trimmed, without empty names.
std::vector<std::string> SplitNames(std::string_view list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    std::string_view item = list.substr(start, end - start);
    while (!item.empty() && static_cast<unsigned char>(item.front()) <= ' ') item.remove_prefix(1);
    while (!item.empty() && static_cast<unsigned char>(item.back()) <= ' ') item.remove_suffix(1);
    if (!item.empty()) names.emplace_back(item);
    start = end + 1;
  }
  return names;
}

bool ContainsName(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& item) { return AnsiSameText(item, name); });
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ';';
    joined += name;
  }
  return joined;
}

// Whether a qualifier names a table reference: its alias, or, without
// one, its table name (an alias hides the name, so that in a self-join
// "t" names only the reference written without an alias).
bool QualifierNames(std::string_view table_name, std::string_view table_alias, std::string_view qualifier) {
  return AnsiSameText(table_alias.empty() ? table_name : table_alias, qualifier);
}

// Appends the text upper-cased as AnsiUpperCase gives it, without a string
// of its own.
void AppendUpper(std::string& out, std::string_view text) {
  const std::uint8_t* table = CodePageUpperTable(FormatSettings().ansi_code_page);
  if (table == nullptr) {
    out += AnsiUpperCase(text);
    return;
  }
  for (const char c : text) out += static_cast<char>(table[static_cast<std::uint8_t>(c)]);
}

bool Contains(const std::vector<std::int32_t>& numbers, std::int32_t number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// Every column reference of the tree, in order.
void CollectFields(TTesselExprNode& node, std::vector<TTesselExprNodeField*>& fields) {
  if (auto* field = dynamic_cast<TTesselExprNodeField*>(&node)) fields.push_back(field);
  for (std::int32_t child = 0; child < node.ChildCount(); ++child) CollectFields(node.Child(child), fields);
}

// Two non-null values of a key column, ordered as the index orders them:
// the plain numbers here in their own type, the rest by the index's own
// comparison.
inline int CompareKeyValue(const TTesselBTreeKeyRef::TColumn& column, const std::uint8_t* a, const std::uint8_t* b,
                           std::int32_t size) {
  switch (column.DataType) {
    case TTesselDataType::bdtDouble:
    case TTesselDataType::bdtCurrency: {
      const double x = LoadUnaligned<double>(a);
      const double y = LoadUnaligned<double>(b);
      // Every not-a-number alike, after all numbers.
      if (std::isnan(x) || std::isnan(y)) return static_cast<int>(std::isnan(x)) - static_cast<int>(std::isnan(y));
      return CompareOrder(x, y);
    }
    case TTesselDataType::bdtInteger:
    case TTesselDataType::bdtDate:
    case TTesselDataType::bdtTime: return CompareOrder(LoadUnaligned<std::int32_t>(a), LoadUnaligned<std::int32_t>(b));
    case TTesselDataType::bdtLargeInt: return CompareOrder(LoadUnaligned<std::int64_t>(a), LoadUnaligned<std::int64_t>(b));
    case TTesselDataType::bdtSmallInt: return CompareOrder(LoadUnaligned<std::int16_t>(a), LoadUnaligned<std::int16_t>(b));
    default: return column.CompareValues(a, b, size, column.CaseInsensitive);
  }
}

}  // namespace

TTesselAO::TTesselAO(TTesselAOEnvironment& environment, std::unique_ptr<TTesselAO> left,
                     std::unique_ptr<TTesselAO> right, std::string table_name, std::string table_alias)
    : environment_(environment),
      left_(std::move(left)),
      right_(std::move(right)),
      table_name_(std::move(table_name)),
      table_alias_(std::move(table_alias)) {
  if (left_ != nullptr) left_->parent_ = this;
  if (right_ != nullptr) right_->parent_ = this;
}

TTesselAO::TTesselAO(std::unique_ptr<TTesselAO> left, std::unique_ptr<TTesselAO> right)
    : environment_(left->Environment()), left_(std::move(left)), right_(std::move(right)) {
  left_->parent_ = this;
  if (right_ != nullptr) right_->parent_ = this;
}

// Own links by the hash of one of their names upper-cased, ascending by hash
// and then by link number; a hash is only a hint, the name decides. Made
// when first needed.
struct TTesselAO::TNameIndex {
  bool built = false;
  std::vector<std::pair<std::uint64_t, std::int32_t>> entries;
};

// What column resolution keeps per operator (see the header).
struct TTesselAO::TNameCache {
  // One answer of FindNamed, replayed into any caller's list.
  struct TAnswer {
    std::int32_t input_count = 0;        // the inputs' counts
    // Own links reading what the inputs reported, in that order: `mapped`
    // entries of `mapped_links` from `mapped_at`.
    std::uint32_t mapped_at = 0;
    std::uint32_t mapped = 0;
    std::int32_t own_link = -1;          // the own link of that name (or title); -1 none
    bool own_by_title = false;
    bool inputs_shown = false;           // the inputs were asked to make their links visible
  };
  std::unordered_map<std::string, TAnswer> answers;  // by upper-cased name, '\0', upper-cased qualifier
  std::vector<std::int32_t> mapped_links;             // of every answer, one after the other
  TNameIndex by_name;      // Name
  TNameIndex by_original;  // OriginalName
  TNameIndex by_title;     // DisplayName
  // Per input (left, right) and input link: the first own link reading it,
  // -1 none; per own link, the next one reading the same input link.
  bool readers_built = false;
  std::vector<std::int32_t> first_reader[2];
  std::vector<std::int32_t> next_reader;
  std::vector<std::string> source_names;  // per link, once asked
  // A bit per name hash of every name and title of the links here and
  // below: a name whose bit is clear names no column of this tree.
  static constexpr std::size_t kMaskWords = 16;
  bool mask_built = false;
  std::array<std::uint64_t, kMaskWords> name_mask{};
};

namespace {

void IndexInsert(std::vector<std::pair<std::uint64_t, std::int32_t>>& index, std::uint64_t hash, std::int32_t link_no) {
  const std::pair<std::uint64_t, std::int32_t> entry(hash, link_no);
  index.insert(std::lower_bound(index.begin(), index.end(), entry), entry);
}

void IndexErase(std::vector<std::pair<std::uint64_t, std::int32_t>>& index, std::uint64_t hash, std::int32_t link_no) {
  const std::pair<std::uint64_t, std::int32_t> entry(hash, link_no);
  const auto at = std::lower_bound(index.begin(), index.end(), entry);
  if (at != index.end() && *at == entry) index.erase(at);
}

constexpr std::size_t kMaskBits = 64 * 16;

std::size_t MaskBit(std::uint64_t hash) { return static_cast<std::size_t>((hash ^ (hash >> 32)) % kMaskBits); }

}  // namespace

TTesselAO::~TTesselAO() {
  // The inputs go after this operator's members: nothing they do on the way
  // may reach back here.
  if (left_ != nullptr) left_->parent_ = nullptr;
  if (right_ != nullptr) right_->parent_ = nullptr;
  // The cursor goes before the record buffer it reads into.
  result_cursor_.reset();
  result_record_.reset();
}

void TTesselAO::ForgetNames() {
  for (TTesselAO* op = this; op != nullptr; op = op->parent_) op->name_cache_.reset();
}

void TTesselAO::ForgetAnswers() {
  for (TTesselAO* op = this; op != nullptr; op = op->parent_) {
    if (op->name_cache_ == nullptr) continue;
    op->name_cache_->answers.clear();
    op->name_cache_->mapped_links.clear();
  }
}

TTesselAO::TNameCache& TTesselAO::Cache() {
  if (name_cache_ == nullptr) name_cache_ = std::make_unique<TNameCache>();
  return *name_cache_;
}

const TTesselAO::TNameIndex& TTesselAO::NameIndex(std::string TTesselFieldLink::*text) {
  TNameCache& cache = Cache();
  TNameIndex& index =
      text == &TTesselFieldLink::Name ? cache.by_name : text == &TTesselFieldLink::OriginalName ? cache.by_original
                                                                                                : cache.by_title;
  if (index.built) return index;
  index.entries.clear();
  index.entries.reserve(field_links_.size());
  for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
    index.entries.emplace_back(AnsiUpperHash(field_links_[static_cast<std::size_t>(link_no)].*text), link_no);
  }
  std::sort(index.entries.begin(), index.entries.end());
  index.built = true;
  return index;
}

std::int32_t TTesselAO::ReaderSide(const TTesselFieldLink& link) const {
  if (link.IsExpression || link.SourceOperator == nullptr || link.SourceFieldNo < 0) return -1;
  if (link.SourceOperator == left_.get()) return 0;
  if (link.SourceOperator == right_.get()) return 1;
  return -1;
}

const TTesselAO::TNameCache& TTesselAO::Readers() {
  TNameCache& cache = Cache();
  if (cache.readers_built) return cache;
  for (const int side : {0, 1}) {
    const TTesselAO* input = side == 0 ? left_.get() : right_.get();
    cache.first_reader[side].assign(input != nullptr ? static_cast<std::size_t>(input->FieldLinkCount()) : 0, -1);
  }
  cache.next_reader.assign(field_links_.size(), -1);
  // From the last link back, so that every chain runs in ascending order.
  for (std::int32_t link_no = FieldLinkCount() - 1; link_no >= 0; --link_no) {
    const TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no)];
    const std::int32_t side = ReaderSide(link);
    if (side < 0) continue;
    std::vector<std::int32_t>& first = cache.first_reader[side];
    const auto input_link = static_cast<std::size_t>(link.SourceFieldNo);
    if (first.size() <= input_link) first.resize(input_link + 1, -1);
    cache.next_reader[static_cast<std::size_t>(link_no)] = first[input_link];
    first[input_link] = link_no;
  }
  cache.readers_built = true;
  return cache;
}

const std::array<std::uint64_t, 16>& TTesselAO::NameBits() {
  TNameCache& cache = Cache();
  if (cache.mask_built) return cache.name_mask;
  std::array<std::uint64_t, TNameCache::kMaskWords> bits{};
  const auto add = [&bits](const std::string& text) {
    const std::size_t bit = MaskBit(AnsiUpperHash(text));
    bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
  };
  for (const TTesselFieldLink& link : field_links_) {
    const TTesselFieldLink* source = nullptr;
    if (ReaderSide(link) >= 0 && link.SourceFieldNo < link.SourceOperator->FieldLinkCount()) {
      source = &link.SourceOperator->FieldLink(link.SourceFieldNo);
    }
    // A name the input link has is in the input's bits already.
    for (const std::string* text : {&link.Name, &link.OriginalName, &link.DisplayName}) {
      if (source == nullptr ||
          (*text != source->Name && *text != source->OriginalName && *text != source->DisplayName)) {
        add(*text);
      }
    }
  }
  for (TTesselAO* input : {left_.get(), right_.get()}) {
    if (input == nullptr) continue;
    const std::array<std::uint64_t, TNameCache::kMaskWords>& below = input->NameBits();
    for (std::size_t word = 0; word < bits.size(); ++word) bits[word] |= below[word];
  }
  TNameCache& current = Cache();
  current.name_mask = bits;
  current.mask_built = true;
  return current.name_mask;
}

bool TTesselAO::MayBeNamed(std::uint64_t hash) {
  const std::size_t bit = MaskBit(hash);
  return (NameBits()[bit / 64] >> (bit % 64) & 1U) != 0;
}

void TTesselAO::NoteNewName(const std::string& text) {
  // Bits are only added: a name gone leaves its bit, which costs a search.
  const std::size_t bit = MaskBit(AnsiUpperHash(text));
  for (TTesselAO* op = this; op != nullptr; op = op->parent_) {
    if (op->name_cache_ != nullptr && op->name_cache_->mask_built) {
      op->name_cache_->name_mask[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
}

void TTesselAO::LinkAppended() {
  ForgetAnswers();
  for (const std::string* text : {&field_links_.back().Name, &field_links_.back().OriginalName,
                                  &field_links_.back().DisplayName}) {
    NoteNewName(*text);
  }
  if (name_cache_ == nullptr) return;
  TNameCache& cache = *name_cache_;
  cache.source_names.clear();
  const std::int32_t link_no = FieldLinkCount() - 1;
  const TTesselFieldLink& link = field_links_.back();
  if (cache.by_name.built) IndexInsert(cache.by_name.entries, AnsiUpperHash(link.Name), link_no);
  if (cache.by_original.built) IndexInsert(cache.by_original.entries, AnsiUpperHash(link.OriginalName), link_no);
  if (cache.by_title.built) IndexInsert(cache.by_title.entries, AnsiUpperHash(link.DisplayName), link_no);
  if (!cache.readers_built) return;
  cache.next_reader.push_back(-1);
  const std::int32_t side = ReaderSide(link);
  if (side < 0) return;
  std::vector<std::int32_t>& first = cache.first_reader[side];
  const auto input_link = static_cast<std::size_t>(link.SourceFieldNo);
  if (first.size() <= input_link) first.resize(input_link + 1, -1);
  if (first[input_link] < 0) {
    first[input_link] = link_no;
    return;
  }
  // The highest link number: it ends the chain.
  std::int32_t last = first[input_link];
  while (cache.next_reader[static_cast<std::size_t>(last)] >= 0) last = cache.next_reader[static_cast<std::size_t>(last)];
  cache.next_reader[static_cast<std::size_t>(last)] = link_no;
}

void TTesselAO::TitleChanged(std::int32_t link_no, const std::string& old_title) {
  ForgetAnswers();
  NoteNewName(field_links_[static_cast<std::size_t>(link_no)].DisplayName);
  if (name_cache_ == nullptr || !name_cache_->by_title.built) return;
  std::vector<std::pair<std::uint64_t, std::int32_t>>& titles = name_cache_->by_title.entries;
  IndexErase(titles, AnsiUpperHash(old_title), link_no);
  IndexInsert(titles, AnsiUpperHash(field_links_[static_cast<std::size_t>(link_no)].DisplayName), link_no);
}

const std::string& TTesselAO::SourceName(std::int32_t link_no) {
  TNameCache& cache = Cache();
  if (cache.source_names.size() != field_links_.size()) {
    cache.source_names.clear();
    cache.source_names.reserve(field_links_.size());
    for (const TTesselFieldLink& link : field_links_) {
      if (link.SourceOperator == nullptr || link.SourceOperator == this) {
        cache.source_names.push_back(link.Name);
      } else {
        cache.source_names.push_back(link.SourceOperator->SourceName(link.SourceFieldNo));
      }
    }
  }
  return cache.source_names[static_cast<std::size_t>(link_no)];
}

// ---- Navigation ---------------------------------------------------------------------------

void TTesselAO::First() {
  if (!materialized_) {
    DoFirst();
    return;
  }
  result_cursor_->SetToBegin();
  result_eof_ = result_cursor_->GetRecord(TTesselGetRecordMode::grmNext) != TTesselGetRecordResult::grOK;
}

void TTesselAO::Next() {
  if (!materialized_) {
    DoNext();
    return;
  }
  if (result_eof_) return;
  result_eof_ = result_cursor_->GetRecord(TTesselGetRecordMode::grmNext) != TTesselGetRecordResult::grOK;
}

bool TTesselAO::Eof() { return materialized_ ? result_eof_ : DoEof(); }

std::int64_t TTesselAO::GetRecordCount() { return materialized_ ? result_cursor_->GetRecordCount() : DoGetRecordCount(); }

std::int64_t TTesselAO::CountRows() { return materialized_ ? result_cursor_->CountRecords() : DoGetRecordCount(); }

std::int64_t TTesselAO::DoGetRecordCount() { return 0; }

void TTesselAO::VisitRows(const std::function<void()>& visit) {
  if (!materialized_) {
    DoVisitRows(visit);
    return;
  }
  result_cursor_->SetToBegin();
  result_cursor_->VisitNextRecords(visit);
  result_eof_ = true;
}

void TTesselAO::DoVisitRows(const std::function<void()>& visit) {
  for (DoFirst(); !DoEof(); DoNext()) visit();
}

// ---- Set-up ---------------------------------------------------------------------------------

void TTesselAO::SetFilter(std::unique_ptr<TTesselExpression> filter) {
  if (filter == nullptr || filter->IsEmpty()) return;
  BindExpression(*filter);
  if (filter_ == nullptr || filter_->IsEmpty()) {
    filter_ = std::move(filter);
    return;
  }
  std::unique_ptr<TTesselExprNode> first = filter_->TakeRoot();
  std::unique_ptr<TTesselExprNode> second = filter->TakeRoot();
  if (first->Operator() != tessel_op::kAnd) {
    auto both = std::make_unique<TTesselExprNodeBoolean>(tessel_op::kAnd);
    both->AddChild(std::move(first));
    first = std::move(both);
  }
  first->AddChild(std::move(second));
  filter_ = std::make_unique<TTesselExpression>(std::move(first));
  // Through the links, as each part was: by its bare name a qualified
  // column could find another table's column of that name.
  BindExpression(*filter_);
}

void TTesselAO::SetIntoTable(bool in_memory, std::string table_name, std::string database_name) {
  into_in_memory_ = in_memory;
  into_table_name_ = std::move(table_name);
  into_database_name_ = std::move(database_name);
}

void TTesselAO::SetTopRows(std::int64_t start, std::int64_t count) {
  top_count_ = count;
  top_start_ = start >= 0 ? start : 1;
}

void TTesselAO::SetDistinct(std::string_view fields) {
  bool any = false;
  for (const std::string& name : SplitNames(fields)) {
    any = true;
    const std::string upper = AnsiUpperCase(name);
    if (ContainsName(order_fields_, upper)) continue;
    order_fields_.push_back(upper);
    order_directions_.emplace_back(kAscending);
    order_case_modes_.emplace_back(kCaseSensitive);
  }
  if (!any) return;
  distinct_ = true;
  distinct_fields_ = std::string(fields);
}

void TTesselAO::SplitOrderLists(std::string_view fields, std::string_view descending_fields,
                                std::string_view case_insensitive_fields) {
  const std::vector<std::string> descending = SplitNames(descending_fields);
  const std::vector<std::string> insensitive = SplitNames(case_insensitive_fields);
  for (const std::string& name : SplitNames(fields)) {
    order_fields_.push_back(AnsiUpperCase(name));
    order_directions_.emplace_back(ContainsName(descending, name) ? kDescending : kAscending);
    order_case_modes_.emplace_back(ContainsName(insensitive, name) ? kCaseInsensitive : kCaseSensitive);
  }
}

void TTesselAO::ClearOrderLists() {
  order_fields_.clear();
  order_directions_.clear();
  order_case_modes_.clear();
}

void TTesselAO::SetOrderBy(std::string_view fields, std::string_view descending_fields, bool use_order_index,
                           std::string_view case_insensitive_fields) {
  ClearOrderLists();
  use_order_index_ = use_order_index;
  SplitOrderLists(fields, descending_fields, case_insensitive_fields);
  if (distinct_) SetDistinct(distinct_fields_);
}

void TTesselAO::OrderByAllFields() {
  std::vector<std::string> names;
  for (const TTesselFieldLink& link : field_links_) {
    if (!link.Hidden) names.push_back(link.Name);
  }
  SetOrderBy(JoinNames(names), "", true, "");
}

void TTesselAO::AddExpressionLink(TTesselSelectListItem& item) {
  TTesselFieldLink link;
  link.Expression = std::move(item.Expression);
  BindExpression(*link.Expression);
  const auto taken = [this](const std::string& name) {
    return std::any_of(field_links_.begin(), field_links_.end(),
                       [&](const TTesselFieldLink& other) { return AnsiSameText(other.Name, name); });
  };
  if (!item.Alias.empty()) {
    // An alias that names a column of the inputs titles the item, but the
    // link keeps a name of its own: DISTINCT and ORDER BY key the result's
    // columns by name, and two links of one name would be one key.
    link.Name = item.Alias;
    for (std::int32_t n = 1; taken(link.Name); ++n) link.Name = item.Alias + "_" + std::to_string(n);
  } else {
    do {
      link.Name = AppendRandomNumber(kExprPrefix);
    } while (taken(link.Name));
  }
  link.DisplayName = item.Alias.empty() ? link.Name : item.Alias;
  link.OriginalName = link.DisplayName;
  link.FieldType = link.Expression->GetFieldType();
  link.Size = static_cast<std::uint32_t>(link.Expression->GetSize());
  // An empty text constant (or a concatenation of them) is 0 characters
  // wide, and a text column of no width cannot be made.
  if (IsStringFieldType(link.FieldType) && link.Size == 0) link.Size = 1;
  // Declared sizes add up through || (five VARCHAR(2000) columns declare
  // 10000), while the values are often short: the column takes the widest
  // text a string field holds instead of failing the statement when the
  // data set makes its fields.
  if (IsStringFieldType(link.FieldType) && link.Size > static_cast<std::uint32_t>(TStringField::kMaxSize)) {
    link.Size = TStringField::kMaxSize;
  }
  link.Precision = static_cast<std::uint32_t>(link.Expression->Root()->GetPrecision());
  if (IsBlobFieldType(link.FieldType)) link.BlobBlockSize = kExpressionBlobBlockSize;
  link.SourceOperator = this;
  link.Hidden = false;
  link.IsExpression = true;
  link.HasAggregate = link.Expression->HasAggregate();
  has_expressions_ = true;
  if (link.HasAggregate) has_aggregates_ = true;
  field_links_.push_back(std::move(link));
  LinkAppended();
  projection_.push_back(FieldLinkCount() - 1);
}

void TTesselAO::ProjectLink(std::int32_t link_no, const TTesselSelectListItem& item) {
  if (Contains(projection_, link_no)) {
    TTesselFieldLink copy = field_links_[static_cast<std::size_t>(link_no)].CopyWithoutExpression();
    if (copy.IsExpression) {
      // The copy reads the original, which keeps the expression.
      copy.IsExpression = false;
      copy.SourceOperator = this;
      copy.SourceCursor = nullptr;
      copy.SourceFieldNo = link_no;
    }
    copy.Hidden = false;
    field_links_.push_back(std::move(copy));
    link_no = FieldLinkCount() - 1;
    LinkAppended();
  }
  TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no)];
  const std::string old_title = link.DisplayName;
  if (!item.Alias.empty()) {
    link.DisplayName = item.Alias;
  } else if (!item.IsStar) {
    link.DisplayName = AnsiSameText(item.FieldName, link.Name) ? item.FieldName : link.Name;
  }
  if (link.DisplayName != old_title) TitleChanged(link_no, old_title);
  projection_.push_back(link_no);
}

void TTesselAO::SetProjection(std::span<TTesselSelectListItem> items, bool distinct) {
  if (items.empty()) {
    FindFields("*", "", false, &projection_, true);
  }
  std::vector<std::int32_t> found;
  for (TTesselSelectListItem& item : items) {
    if (item.IsExpression && item.Expression != nullptr) {
      AddExpressionLink(item);
      continue;
    }
    const std::string name = item.IsStar ? std::string("*") : item.FieldName;
    found.clear();
    const std::int32_t count = FindFields(name, item.TableName, false, &found, true);
    if (found.empty()) throw ETesselException(kCannotFindField10305, {name});
    if (!item.IsStar) {
      // A name two inputs have is not taken from either of them.
      if (count > 1) RaiseAmbiguousField(item.TableName, name);
      found.resize(1);
    }
    for (const std::int32_t link_no : found) ProjectLink(link_no, item);
  }
  std::vector<std::string> names;
  for (const std::int32_t link_no : projection_) {
    TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no)];
    if (link.DisplayName.empty()) {
      link.DisplayName = link.Name;
      TitleChanged(link_no, std::string());
    }
    names.push_back(link.Name);
  }
  if (distinct) SetDistinct(JoinNames(names));
}

// ---- Columns --------------------------------------------------------------------------------

std::int32_t TTesselAO::FindFields(std::string_view name, std::string_view qualifier, bool keep_hidden,
                                   std::vector<std::int32_t>* found, bool make_visible) {
  if (is_table_operator_ && !qualifier.empty() && !QualifierNames(table_name_, table_alias_, qualifier)) return 0;
  const bool show = make_visible && !keep_hidden;
  if (name == "*") return FindStar(qualifier, found, make_visible, show);
  return FindNamed(name, qualifier, found, make_visible, show);
}

std::int32_t TTesselAO::FindNamed(std::string_view name, std::string_view qualifier, std::vector<std::int32_t>* found,
                                  bool make_visible, bool show) {
  if (left_ == nullptr && right_ == nullptr) return FindOwnNamed(name, qualifier, found, show);
  // A name no link of the tree has, the usual question while a long FROM
  // list is joined, is answered without asking the inputs.
  const std::uint64_t hash = AnsiUpperHash(name);
  if (!MayBeNamed(hash)) return 0;
  std::string key;
  key.reserve(name.size() + qualifier.size() + 1);
  AppendUpper(key, name);
  key += '\0';
  AppendUpper(key, qualifier);
  auto kept = Cache().answers.find(key);
  if (kept == Cache().answers.end() || (make_visible && !kept->second.inputs_shown)) {
    TNameCache::TAnswer answer;
    answer.inputs_shown = make_visible;
    // The links go straight to the end of the kept ones: the inputs asked
    // on the way keep theirs in their own caches.
    answer.mapped_at = static_cast<std::uint32_t>(Cache().mapped_links.size());
    std::vector<std::int32_t> reported;
    for (const int side : {0, 1}) {
      TTesselAO* input = side == 0 ? left_.get() : right_.get();
      if (input == nullptr) continue;
      reported.clear();
      // Asked for what the input reports also when only visibility is
      // wanted: the own link that carries a qualified column up may have
      // another name here (a join's second "X" is "X_1"), so the name alone
      // would miss it.
      answer.input_count += input->FindFields(name, qualifier, false, &reported, make_visible);
      // The own links that read what the input reported.
      const TNameCache& readers = Readers();
      const std::vector<std::int32_t>& first = readers.first_reader[side];
      for (const std::int32_t input_link : reported) {
        if (input_link < 0 || static_cast<std::size_t>(input_link) >= first.size()) continue;
        for (std::int32_t link_no = first[static_cast<std::size_t>(input_link)]; link_no >= 0;
             link_no = readers.next_reader[static_cast<std::size_t>(link_no)]) {
          std::vector<std::int32_t>& kept_links = Cache().mapped_links;
          if (std::find(kept_links.begin() + answer.mapped_at, kept_links.end(), link_no) == kept_links.end()) {
            kept_links.push_back(link_no);
          }
        }
      }
    }
    // Then the own link of that name, else the first one titled so (a
    // result column's alias, which ORDER BY may name). A qualified column is
    // also found under the name it had before a join made it unique, since
    // once the join's inputs are gone only the link tells.
    const auto first_of = [&](std::string TTesselFieldLink::*text) {
      const std::vector<std::pair<std::uint64_t, std::int32_t>>& index = NameIndex(text).entries;
      const auto from = std::lower_bound(index.begin(), index.end(), std::make_pair(hash, std::int32_t{-1}));
      for (auto at = from; at != index.end() && at->first == hash; ++at) {
        const TTesselFieldLink& link = field_links_[static_cast<std::size_t>(at->second)];
        if (!AnsiSameText(link.*text, name)) continue;
        if (qualifier.empty() || QualifierNames(link.TableName, link.TableAlias, qualifier)) return at->second;
      }
      return std::int32_t{-1};
    };
    answer.own_link = first_of(&TTesselFieldLink::Name);
    if (!qualifier.empty()) {
      const std::int32_t by_original = first_of(&TTesselFieldLink::OriginalName);
      if (by_original >= 0 && (answer.own_link < 0 || by_original < answer.own_link)) answer.own_link = by_original;
    }
    if (answer.own_link < 0) {
      answer.own_link = first_of(&TTesselFieldLink::DisplayName);
      answer.own_by_title = answer.own_link >= 0;
    }
    TNameCache& cache = Cache();
    answer.mapped = static_cast<std::uint32_t>(cache.mapped_links.size()) - answer.mapped_at;
    kept = cache.answers.insert_or_assign(std::move(key), answer).first;
  }
  const TNameCache::TAnswer& answer = kept->second;
  // An alias beside a column an input reported does not make the name
  // ambiguous: the column is meant.
  std::int32_t count = answer.input_count;
  const std::vector<std::int32_t>& mapped_links = Cache().mapped_links;
  for (std::uint32_t entry = 0; entry < answer.mapped; ++entry) {
    const std::int32_t link_no = mapped_links[answer.mapped_at + entry];
    if (found != nullptr && !Contains(*found, link_no)) found->push_back(link_no);
    if (show) field_links_[static_cast<std::size_t>(link_no)].Hidden = false;
  }
  if (answer.own_link >= 0) {
    if (found != nullptr && !Contains(*found, answer.own_link)) {
      found->push_back(answer.own_link);
      if (!answer.own_by_title || count == 0) ++count;
    }
    if (show) field_links_[static_cast<std::size_t>(answer.own_link)].Hidden = false;
  }
  return count;
}

std::int32_t TTesselAO::FindOwnNamed(std::string_view name, std::string_view qualifier, std::vector<std::int32_t>* found,
                                     bool show) {
  // An operator without inputs has few links and is asked each name once
  // or twice: a look at each costs less than keeping answers.
  std::int32_t count = 0;
  for (const bool by_title : {false, true}) {
    for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
      TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no)];
      if (by_title) {
        if (!AnsiSameText(link.DisplayName, name)) continue;
      } else if (!AnsiSameText(link.Name, name) && (qualifier.empty() || !AnsiSameText(link.OriginalName, name))) {
        continue;
      }
      if (!qualifier.empty() && !QualifierNames(link.TableName, link.TableAlias, qualifier)) continue;
      if (found != nullptr && !Contains(*found, link_no)) {
        found->push_back(link_no);
        if (!by_title || count == 0) ++count;
      }
      if (show) link.Hidden = false;
      return count;
    }
  }
  return count;
}

std::int32_t TTesselAO::FindStar(std::string_view qualifier, std::vector<std::int32_t>* found, bool make_visible,
                                 bool show) {
  std::int32_t count = 0;
  std::vector<std::int32_t> reported;
  for (TTesselAO* input : {left_.get(), right_.get()}) {
    reported.clear();
    if (input != nullptr) input->FindFields("*", qualifier, false, &reported, make_visible);
    for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
      TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no)];
      bool counted = input == left_.get() &&
                     (is_table_operator_ || (link.IsExpression && AnsiSameText(qualifier, table_name_)));
      counted = counted || (input != nullptr && link.SourceOperator == input && !link.IsExpression &&
                            Contains(reported, link.SourceFieldNo));
      if (!counted) continue;
      ++count;
      if (found != nullptr) found->push_back(link_no);
      if (show && !star_keeps_hidden_) link.Hidden = false;
    }
    if (left_ == nullptr) break;  // a leaf counts its links once
  }
  return count;
}

void TTesselAO::GetFieldValue(TTesselVariant& value, std::int32_t link_no, bool allow_hidden, bool copy) {
  if (link_no < 0 || link_no >= FieldLinkCount()) {
    throw ETesselException(kFieldValueNumber10307, {link_no, FieldLinkCount()});
  }
  TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no)];
  value.Clear(FieldTypeToDataType(link.FieldType));
  if (empty_aggregate_row_ && !link.HasAggregate) return;
  if (link.SourceCursor == nullptr && link.SourceOperator == nullptr) {
    throw ETesselException(kInvalidFieldLink10309, {table_name_, link_no});
  }
  if (link.Hidden && !allow_hidden) {
    throw ETesselException(kHiddenFieldValue10310, {table_name_, link.Name, link.DisplayName, link_no});
  }
  if (link.IsExpression && link.Expression != nullptr) {
    value.Assign(*link.Expression->Evaluate(true), false);
    return;
  }
  if (link.SourceCursor != nullptr) {
    link.SourceCursor->GetFieldValue(value, link.SourceFieldNo, copy, true);
    return;
  }
  if ((null_left_ && link.SourceOperator == left_.get()) || (null_right_ && link.SourceOperator == right_.get())) {
    return;
  }
  link.SourceOperator->GetFieldValue(value, link.SourceFieldNo, allow_hidden, copy);
}

std::string TTesselAO::GetFieldName(std::int32_t link_no, bool own_name) const {
  if (link_no < 0 || link_no >= FieldLinkCount()) {
    throw ETesselException(kFieldNameNumber10306, {link_no, FieldLinkCount()});
  }
  const TTesselFieldLink& link = FieldLink(link_no);
  if (own_name || link.SourceOperator == nullptr || link.SourceOperator == this) return link.Name;
  return link.SourceOperator->GetFieldName(link.SourceFieldNo, false);
}

std::string TTesselAO::GetOrderByColumnName(std::int32_t number) const {
  if (number < 1 || number > static_cast<std::int32_t>(projection_.size())) {
    throw ETesselException(kOrderByColumnNumber11395, {number});
  }
  return FieldLink(projection_[static_cast<std::size_t>(number - 1)]).Name;
}

TTesselFieldType TTesselAO::GetFieldType(std::int32_t link_no) const {
  if (link_no < 0 || link_no >= FieldLinkCount()) {
    throw ETesselException(kFieldTypeNumber10376, {link_no, FieldLinkCount()});
  }
  return FieldLink(link_no).FieldType;
}

std::int32_t TTesselAO::GetFieldSize(std::int32_t link_no) const {
  if (link_no < 0 || link_no >= FieldLinkCount()) {
    throw ETesselException(kFieldSizeNumber10377, {link_no, FieldLinkCount()});
  }
  return static_cast<std::int32_t>(FieldLink(link_no).Size);
}

std::int32_t TTesselAO::GetFieldPrecision(std::int32_t link_no) const {
  if (link_no < 0 || link_no >= FieldLinkCount()) {
    throw ETesselException(kFieldPrecisionNumber10378, {link_no, FieldLinkCount()});
  }
  return static_cast<std::int32_t>(FieldLink(link_no).Precision);
}

bool TTesselAO::CanEvaluate(const TTesselExprNode& condition) {
  if (condition.HasAggregate() && !EvaluatesAggregates()) return false;
  std::vector<TTesselExprNodeField*> fields;
  CollectFields(const_cast<TTesselExprNode&>(condition), fields);
  std::vector<std::int32_t> found;
  for (TTesselExprNodeField* field : fields) {
    found.clear();
    if (FindFields(field->FieldName(), field->TableName(), true, &found, false) != 1) return false;
  }
  return true;
}

void TTesselAO::RefuseAmbiguousColumns(TTesselExprNode& condition) {
  std::vector<TTesselExprNodeField*> fields;
  CollectFields(condition, fields);
  std::vector<std::int32_t> found;
  for (TTesselExprNodeField* field : fields) {
    found.clear();
    if (FindFields(field->FieldName(), field->TableName(), true, &found, false) > 1) {
      RaiseAmbiguousField(field->TableName(), field->FieldName());
    }
  }
}

void TTesselAO::MakeFieldNamesUnique() {
  // The names as their sources give them (GetFieldName without the own
  // name), through the kept names of the inputs: following every link down
  // a left-deep tree of joins was quadratic in the tables per join.
  for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
    std::string name = SourceName(link_no);
    TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no)];
    link.Name = name.empty() ? AppendRandomNumber(kExprPrefix) : std::move(name);
  }
  ForgetNames();
  // A join of many tables repeats each name once a table: the names taken
  // so far and the last suffix each name was given keep the renaming linear,
  // where a scan of the earlier names per try took seconds for a statement
  // of a few hundred bytes.
  // The set holds the links' names as each is final (the links stay put).
  TTesselNameSet taken(field_links_.size());
  std::unordered_map<std::string, std::int32_t> last_suffix;
  for (TTesselFieldLink& link : field_links_) {
    if (taken.Insert(link.Name).second) continue;
    // Names only join the set, so the suffixes below the last one given
    // for this name are still taken.
    std::int32_t& n = last_suffix[AnsiUpperCase(link.Name)];
    std::string unique;
    do {
      unique = link.Name + "_" + std::to_string(++n);
    } while (taken.Contains(unique));
    link.Name = std::move(unique);
    taken.Insert(link.Name);
  }
  ForgetNames();
}

bool TTesselAO::PassesConditionsTo(const TTesselAO& /*input*/) const { return true; }

// ---- Binding ----------------------------------------------------------------------------------

TTesselCursor* TTesselAO::RowCursor() { return materialized_ ? result_cursor_.get() : nullptr; }

void TTesselAO::BindExpression(TTesselExpression& expression) {
  if (expression.IsEmpty()) return;
  std::vector<TTesselExprNodeField*> fields;
  CollectFields(*expression.Root(), fields);
  std::vector<std::int32_t> found;
  for (TTesselExprNodeField* field : fields) {
    // The inputs must keep the columns the expression reads.
    for (TTesselAO* input : {left_.get(), right_.get()}) {
      if (input != nullptr) input->FindFields(field->FieldName(), field->TableName(), false, nullptr, true);
    }
  }
  TTesselCursor* cursor = RowCursor();
  BindThroughLinks(expression, cursor);
  if (cursor != nullptr) expression.SetRecordBuffer(cursor->RecordBuffer());
}

bool TTesselAO::FindLinkSource(std::int32_t link_no, TTesselCursor*& cursor, std::int32_t& field_no) const {
  const TTesselAO* op = this;
  while (true) {
    const TTesselFieldLink& link = op->FieldLink(link_no);
    if (link.SourceCursor != nullptr) {
      cursor = link.SourceCursor;
      field_no = link.SourceFieldNo;
      return true;
    }
    if (link.SourceOperator == nullptr || link.SourceOperator == op || link.IsExpression) return false;
    op = link.SourceOperator;
    link_no = link.SourceFieldNo;
  }
}

void TTesselAO::BindThroughLinks(TTesselExpression& expression, TTesselCursor* cursor) {
  if (expression.IsEmpty()) return;
  std::vector<TTesselExprNodeField*> fields;
  CollectFields(*expression.Root(), fields);
  std::vector<std::int32_t> found;
  for (TTesselExprNodeField* field : fields) {
    found.clear();
    TTesselCursor* source = nullptr;
    std::int32_t field_no = -1;
    const std::int32_t count = FindFields(field->FieldName(), field->TableName(), true, &found, false);
    if (count > 1) RaiseAmbiguousField(field->TableName(), field->FieldName());
    // By its link, a column is found under the name its cursor gives it
    // (a join's second "X" is "X_1" there). A column selected twice has a
    // copied link beside the first; both read the same source.
    if (count == 1 && !found.empty() && FindLinkSource(found.front(), source, field_no) &&
        (cursor == nullptr || source == cursor)) {
      field->BindToField(source, field_no);
    } else if (cursor != nullptr) {
      // By its bare name a qualified column could find another table's
      // column of that name.
      if (!field->TableName().empty()) RaiseFieldNotFound(*field);
      field->BindToCursor(cursor);
    }
  }
  expression.FieldsRebound();
}

void TTesselAO::RaiseFieldNotFound(const TTesselExprNodeField& field) {
  throw ETesselException(kOperatorFieldNotFound30197, {JoinText({field.TableName(), ".", field.FieldName()})});
}

void TTesselAO::RaiseAmbiguousField(const std::string& table_name, const std::string& field_name) {
  throw ETesselException(kOperatorFieldAmbiguous30197,
                         {table_name.empty() ? field_name : JoinText({table_name, ".", field_name})});
}

void TTesselAO::BindExpressions() {
  TTesselCursor* cursor = RowCursor();
  if (cursor == nullptr) return;
  for (TTesselFieldLink& link : field_links_) {
    if (link.Expression == nullptr) continue;
    BindThroughLinks(*link.Expression, cursor);
    link.Expression->SetRecordBuffer(cursor->RecordBuffer());
  }
  if (filter_ != nullptr) {
    BindThroughLinks(*filter_, cursor);
    filter_->SetRecordBuffer(cursor->RecordBuffer());
  }
}

void TTesselAO::SetExpressionRecordBuffer(std::uint8_t* record_buffer) {
  for (TTesselFieldLink& link : field_links_) {
    if (link.Expression != nullptr) link.Expression->SetRecordBuffer(record_buffer);
  }
  if (filter_ != nullptr) filter_->SetRecordBuffer(record_buffer);
}

// ---- Execution -------------------------------------------------------------------------------

void TTesselAO::Execute(bool is_top_level) {
  is_top_level_ = is_top_level;
  PrepareInputs();
  if (left_ != nullptr) left_->Execute(false);
  if (right_ != nullptr) right_->Execute(false);
  ForgetNames();
  TScopeGuard clear([this] { ClearOrderLists(); });
  BindExpressions();
  if (sort_all_fields_) OrderByAllFields();
  if (streamed_) return;
  if (into_table_name_.empty() || projection_.empty()) {
    Materialize();
    return;
  }
  // A SELECT ... INTO: the rows are made as for any query, and then go, as
  // the result shows them (its columns, titles and order), into the new
  // table. Made straight into it, the table would take the operator's own
  // columns instead: the inputs' first and under their own names, and any
  // column only an ORDER BY reads.
  std::string into_table_name = std::move(into_table_name_);
  into_table_name_.clear();
  {
    TScopeGuard restore_into([&] { into_table_name_ = std::move(into_table_name); });
    Materialize();
  }
  CopyResultIntoTable();
}

void TTesselAO::CopyResultIntoTable() {
  TTesselLocalCursor& result = *result_cursor_;
  const TTesselFieldDefs& shown = result.ProjectedFieldDefs();
  TTesselFieldDefs fields;
  std::vector<std::int32_t> from;  // per column of the table, its field in the result
  for (std::int32_t shown_no = 0; shown_no < shown.GetCount(); ++shown_no) {
    const std::int32_t field_no = shown.GetItem(shown_no).TableFieldNo();
    const TTesselFieldDef& source = result.FieldDefs().GetItem(field_no);
    TTesselFieldDef& field = fields.AddFieldDef();
    field.SetName(shown.GetItem(shown_no).Name());
    field.SetFieldType(source.FieldType(), source.Size());
    field.SetBlobCompressionAlgorithm(source.BlobCompressionAlgorithm());
    field.SetBlobCompressionMode(source.BlobCompressionMode());
    field.SetBlobBlockSize(source.BlobBlockSize());
    from.push_back(field_no);
  }
  std::unique_ptr<TTesselLocalCursor> target = CreateResultTable(fields, TTesselIndexDefs());
  // All or nothing: a table that did not take every row is dropped.
  TScopeGuard drop_target([&target] {
    try {
      target->CloseTable();
      target->DeleteTable(true);
    } catch (...) {
      // The copy's own failure is the one to report.
    }
  });
  TTesselMemoryPtr target_record = target->AllocRecordBuffer();
  target->SetRecordBuffer(target_record.get());
  TTesselVariant value;
  result.SetToBegin();
  while (result.GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    target->InitRecord(target_record.get(), false);
    for (std::size_t column = 0; column < from.size(); ++column) {
      const auto to = static_cast<std::int32_t>(column);
      result.GetFieldValue(value, from[column], false, true);
      const TTesselDataType type = target->FieldDefs().GetItem(to).DataType();
      if (!IsBlobDataType(type)) {
        target->SetFieldValue(value, to, target_record.get(), true);
      } else if (!value.IsNull()) {
        // Read whole with a terminator that is not part of the data.
        TTesselCursor::DropBlobTerminator(value);
        TStream* stream = target->OpenBlob(true, to, 0);
        TScopeGuard free_blobs([&target] { target->FreeBlobs(true); });
        if (!value.IsNull()) stream->WriteBuffer(value.Data(), value.DataSize());
        free_blobs.Dismiss();
        target->CloseBlob(to);
      }
    }
    target->Insert();
    target->Post(true);
    if (target->LastResult() < 0) throw ETesselException::WithText(kResultRowRefused20960, target->LastError());
  }
  drop_target.Dismiss();
  target->CloseTable();
}

bool TTesselAO::RowsNeedNoResultTable() const {
  return filter_ == nullptr && !distinct_ && top_count_ < 0 && order_fields_.empty() && !sort_all_fields_ &&
         projection_.empty() && into_table_name_.empty() && !has_expressions_ && !has_aggregates_ && !live_requested_ &&
         !is_top_level_;
}

void TTesselAO::Materialize() {
  if (materialized_) return;
  MaterializeIntoResult();
}

void TTesselAO::BeginRead() {
  if (left_ != nullptr) left_->BeginRead();
  if (right_ != nullptr) right_->BeginRead();
}

void TTesselAO::EndRead() {
  if (left_ != nullptr) left_->EndRead();
  if (right_ != nullptr) right_->EndRead();
}

std::unique_ptr<TTesselLocalCursor> TTesselAO::TakeResultCursor(TTesselMemoryPtr& record_buffer) {
  ForgetNames();
  for (TTesselFieldLink& link : field_links_) {
    if (link.SourceCursor == result_cursor_.get()) link.SourceCursor = nullptr;
  }
  record_buffer = std::move(result_record_);
  return std::move(result_cursor_);
}

void TTesselAO::SetResultCursor(std::unique_ptr<TTesselLocalCursor> cursor, TTesselMemoryPtr record_buffer) {
  result_cursor_ = std::move(cursor);
  result_record_ = std::move(record_buffer);
}

void TTesselAO::FreeInputs() {
  left_.reset();
  right_.reset();
  ForgetNames();
}

// ---- Materialisation ---------------------------------------------------------------------------

void TTesselAO::MaterializeIntoResult() {
  std::vector<std::string> result_names;
  std::vector<std::string> display_names;
  if (top_count_ >= 0 && HasOrderLists() && use_order_index_) {
    FillOrderedTop(result_names, display_names);
  } else {
    PrepareResultTable(result_names, display_names, true);
    TScopeGuard drop_sorted([this] { sorted_rows_.reset(); });
    FillResultTable();
    if (sorted_rows_ != nullptr) sorted_rows_->WriteTo(*result_cursor_, result_record_.get());
  }
  FinishResultTable(result_names, display_names);
}

void TTesselAO::BuildResultFieldDefs(TTesselFieldDefs& fields, std::vector<std::string>& result_names,
                                     std::vector<std::string>& display_names) {
  // The names given so far: a lookup in the growing field list per column
  // made a wide join's result quadratic in its columns, and a search for a
  // free suffix from "_1" each time made a column selected n times so.
  TUniqueNames taken;
  for (std::int32_t index = 0; index < fields.GetCount(); ++index) taken.Add(fields.GetItem(index).Name());
  ForgetNames();  // links are renamed below
  for (TTesselFieldLink& link : field_links_) {
    if (link.Hidden) continue;
    const std::string name = taken.Add(link.Name.empty() ? AppendRandomNumber(kExprPrefix) : link.Name);
    link.Name = name;
    TTesselFieldType type = link.FieldType;
    if (projection_.empty() && IsAutoIncFieldType(type)) type = DataTypeToFieldType(FieldTypeToDataType(type));
    TTesselFieldDef& field = fields.AddFieldDef();
    field.SetName(name);
    field.SetFieldType(type, static_cast<std::int32_t>(link.Size));
    field.SetBlobCompressionAlgorithm(link.BlobCompressionAlgorithm);
    field.SetBlobCompressionMode(link.BlobCompressionMode);
    field.SetBlobBlockSize(static_cast<std::int32_t>(link.BlobBlockSize));
    if (projection_.empty()) {
      result_names.push_back(name);
      display_names.emplace_back();
    }
  }
  TUniqueNames titles;
  for (const std::int32_t link_no : projection_) {
    const TTesselFieldLink& link = FieldLink(link_no);
    if (link.Hidden) {
      throw ETesselException(kHiddenFieldResult10312, {table_name_, link.Name, link.DisplayName, link_no});
    }
    if (link.DisplayName.empty()) {
      throw ETesselException(kEmptyDisplayName11499, {table_name_, link.Name, link_no});
    }
    result_names.push_back(link.Name);
    display_names.push_back(titles.Add(link.DisplayName));
  }
}

std::string TTesselAO::TUniqueNames::Add(const std::string& name) {
  std::string unique = name;
  if (taken_.Contains(unique)) {
    std::int32_t& n = next_number_[AnsiUpperCase(name)];
    if (n == 0) n = 1;
    for (unique = name + "_" + std::to_string(n); taken_.Contains(unique); unique = name + "_" + std::to_string(n)) {
      ++n;
    }
    ++n;
  }
  names_.push_back(unique);
  taken_.Insert(names_.back());
  return unique;
}

void TTesselAO::AddOrderIndexDef(TTesselIndexDefs& indexes, const std::vector<std::string>& key_names) const {
  std::string name;
  do {
    name = AppendRandomNumber(kIndexPrefix);
  } while (indexes.IndexOfName(name) >= 0);
  TTesselIndexDef& index = indexes.AddIndexDef();
  index.SetName(name);
  index.SetColumnCount(static_cast<std::int32_t>(order_fields_.size()));
  for (std::size_t i = 0; i < order_fields_.size(); ++i) {
    TTesselIndexColumn& column = index.GetColumn(static_cast<std::int32_t>(i));
    column.FieldName = key_names[i];
    column.Descending = order_directions_[i] == kDescending;
    column.CaseInsensitive = order_case_modes_[i] == kCaseInsensitive;
  }
}

std::unique_ptr<TTesselLocalCursor> TTesselAO::CreateResultTable(const TTesselFieldDefs& fields,
                                                                 const TTesselIndexDefs& indexes) {
  std::unique_ptr<TTesselLocalCursor> cursor;
  if (!into_table_name_.empty()) {
    TTesselBaseSession& session = environment_.TableSession(into_database_name_, into_in_memory_);
    // An existing table is never replaced by a SELECT INTO.
    if (session.TableExists(into_table_name_)) {
      throw ETesselException(kCreateTableExists30247, {into_table_name_});
    }
    cursor = std::make_unique<TTesselLocalCursor>(&session);
    cursor->SetInMemory(into_in_memory_ || session.DatabaseName() == "MEMORY");
    cursor->SetTableName(into_table_name_);
  } else {
    cursor = std::make_unique<TTesselLocalCursor>(&environment_.TempSession());
    cursor->SetTemporary(true);
  }
  cursor->CreateTable(fields, indexes, TTesselConstraintDefs());
  cursor->OpenTable(TTesselFieldDefs(), TTesselIndexDefs(), TTesselConstraintDefs());
  cursor->InitFieldDefs();
  return cursor;
}

void TTesselAO::PrepareResultTable(std::vector<std::string>& result_names, std::vector<std::string>& display_names,
                                   bool sort_in_memory) {
  TTesselFieldDefs fields;
  BuildResultFieldDefs(fields, result_names, display_names);
  TTesselIndexDefs indexes;
  memo_order_.Clear();
  if (HasOrderLists()) {
    // A memo is keyed by a text column beside it, which the projection
    // hides; an INTO target keeps the columns the statement gives it.
    const bool memo_keys = into_table_name_.empty() && !projection_.empty();
    AddOrderIndexDef(indexes, memo_keys ? memo_order_.Plan(fields, order_fields_) : order_fields_);
  }
  result_cursor_.reset();
  result_record_.reset();
  sorted_rows_.reset();
  // An INTO target keeps its index: the table outlives the statement. The
  // rows a TOP window skips are seen but not kept, which the sorted rows
  // do not tell apart.
  written_in_order_ = sort_in_memory && (distinct_ || (use_order_index_ && top_count_ < 0)) &&
                      indexes.GetCount() == 1 && into_table_name_.empty() && memo_order_.Empty() && top_start_ <= 1 &&
                      TTesselSortedRows::Keepable(fields);
  const TTesselIndexDefs no_indexes;
  std::unique_ptr<TTesselLocalCursor> cursor = CreateResultTable(fields, written_in_order_ ? no_indexes : indexes);
  result_record_ = cursor->AllocRecordBuffer();
  cursor->SetRecordBuffer(result_record_.get());
  if (written_in_order_) {
    sorted_rows_ = std::make_unique<TTesselSortedRows>(cursor->FieldDefs(), indexes.GetIndexDef(0),
                                                      static_cast<std::size_t>(cursor->RecordBufferSize()), distinct_);
  } else if (distinct_) {
    if (cursor->IndexDefs().GetCount() != 1) {
      throw ETesselException(kDistinctIndexCount11388, {cursor->IndexDefs().GetCount()});
    }
    cursor->SetIndexName(cursor->IndexDefs().GetItem(0).Name());
  }
  result_cursor_ = std::move(cursor);
}

bool TTesselAO::IsNewDistinctRow() {
  key_buffer_.clear();
  for (std::size_t key = 0; key < distinct_key_links_.size(); ++key) {
    GetFieldValue(row_value_, distinct_key_links_[key], true, false);
    // A column's values may come in other types and text sizes (the second
    // input of a set operation): each is keyed as the column stores it.
    const TTesselDataType type = distinct_key_types_[key];
    if (!row_value_.IsNull() && row_value_.DataType() != type) row_value_.ConvertTo(type);
    AppendTextKeyValue(key_buffer_, row_value_);
  }
  return distinct_rows_->FindOrAdd(key_buffer_).second;
}

void TTesselAO::WriteResultRow(TTesselCursor* source) {
  ComposeResultRow(source);
  PostResultRow();
}

void TTesselAO::ComposeResultRow(TTesselCursor* source, const std::vector<bool>* only_columns) {
  std::uint8_t* const record = result_record_.get();
  TTesselLocalCursor& cursor = *result_cursor_;
  cursor.InitRecord(record, false);
  std::int32_t column = 0;
  for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
    if (field_links_[static_cast<std::size_t>(link_no)].Hidden) continue;
    if (only_columns != nullptr && !(*only_columns)[static_cast<std::size_t>(column)]) {
      ++column;
      continue;
    }
    if (source != nullptr) {
      source->GetFieldValue(row_value_, column, false, true);
    } else if (CopyStoredValue(field_links_[static_cast<std::size_t>(link_no)], column, record)) {
      ++column;
      continue;
    } else {
      GetFieldValue(row_value_, link_no, true, false);
    }
    const TTesselDataType type = cursor.FieldDefs().GetItem(column).DataType();
    if (IsBlobDataType(type)) {
      memo_order_.Write(column, row_value_, cursor, record);
      // A BLOB read back from a table carries a terminator like any other.
      WriteBlob(column, type, source == nullptr && blob_literal_links_[static_cast<std::size_t>(link_no)]);
    } else {
      cursor.SetFieldValue(row_value_, column, record, true);
    }
    ++column;
    row_value_.Clear(TTesselDataType::bdtNone);
  }
}

bool TTesselAO::CopyStoredValue(const TTesselFieldLink& link, std::int32_t column, std::uint8_t* record) {
  if (link.SourceCursor == nullptr || link.IsExpression || empty_aggregate_row_) return false;
  const TTesselFieldDefs& from_fields = link.SourceCursor->FieldDefs();
  if (link.SourceFieldNo < 0 || link.SourceFieldNo >= from_fields.GetCount()) return false;
  const TTesselFieldDef& from = from_fields.GetItem(link.SourceFieldNo);
  const TTesselFieldDef& to = result_cursor_->FieldDefs().GetItem(column);
  using D = TTesselDataType;
  const D type = to.DataType();
  const bool text = type == D::bdtChar || type == D::bdtVarchar;
  const bool number = IsNumericDataType(type) || type == D::bdtDate || type == D::bdtTime ||
                      type == D::bdtTimeStamp || type == D::bdtBoolean;
  // Only what SetFieldValue would store as it stands: no conversion, no
  // stream, no length word.
  if (from.DataType() != type || from.DataSize() != to.DataSize() || !(text || number)) return false;
  const std::uint8_t* source_record = link.SourceCursor->RecordBuffer();
  if (source_record == nullptr) return false;
  if (GetBit(link.SourceFieldNo, source_record)) {
    SetBit(true, column, record);
    return true;
  }
  const std::uint8_t* data = source_record + from.DataOffset();
  std::uint8_t* target = record + to.DataOffset();
  if (text) {
    // Up to the terminator, as a text is written.
    const std::size_t length = strnlen(reinterpret_cast<const char*>(data), static_cast<std::size_t>(to.DataSize() - 1));
    std::memcpy(target, data, length);
    target[length] = 0;
  } else {
    std::memcpy(target, data, static_cast<std::size_t>(to.DataSize()));
  }
  SetBit(false, column, record);
  return true;
}

void TTesselAO::PostResultRow() {
  TTesselLocalCursor& cursor = *result_cursor_;
  cursor.Insert();
  cursor.Post(true);
  // A refused row must not leave a result that silently lacks it.
  if (cursor.LastResult() < 0) throw ETesselException::WithText(kResultRowRefused20960, cursor.LastError());
}

void TTesselAO::LinkEveryColumnOf(TTesselAO& source) {
  for (std::int32_t link_no = 0; link_no < source.FieldLinkCount(); ++link_no) {
    TTesselFieldLink link = source.FieldLink(link_no).CopyWithoutExpression();
    link.DisplayName.clear();
    link.SourceOperator = &source;
    link.SourceCursor = nullptr;
    link.SourceFieldNo = link_no;
    link.Hidden = true;
    link.IsExpression = false;
    field_links_.push_back(std::move(link));
  }
  ForgetNames();
}

bool TTesselAO::IsBlobLiteralLink(std::int32_t link_no) const {
  const TTesselAO* source = this;
  while (link_no >= 0 && link_no < source->FieldLinkCount()) {
    const TTesselFieldLink& link = source->FieldLink(link_no);
    if (link.IsExpression && link.Expression != nullptr) {
      return dynamic_cast<const TTesselExprNodeBLOBFunction*>(link.Expression->Root()) != nullptr;
    }
    if (link.SourceCursor != nullptr || link.SourceOperator == nullptr || link.SourceOperator == source) return false;
    source = link.SourceOperator;
    link_no = link.SourceFieldNo;
  }
  return false;
}

void TTesselAO::WriteBlob(std::int32_t column, TTesselDataType type, bool whole) {
  if (row_value_.IsNull()) return;
  // A text (a concatenation with a memo, say) is stored in the column's own
  // width, as a terminated text.
  if (!IsBlobDataType(row_value_.DataType())) row_value_.ConvertTo(type);
  // A BLOB read whole and a text carry a terminator that is not part of the
  // data; only a terminator really there is dropped, so bytes an expression
  // made (a BLOB literal) all stay.
  const std::int32_t terminator = row_value_.DataType() == TTesselDataType::bdtWideMemo ? 2 : 1;
  std::int32_t size = row_value_.DataSize();
  if (!whole && size >= terminator &&
      std::all_of(row_value_.Data() + size - terminator, row_value_.Data() + size,
                  [](std::uint8_t byte) { return byte == 0; })) {
    size -= terminator;
  }
  constexpr std::uint8_t kBlobWriteMode = 0;
  TStream* stream = result_cursor_->OpenBlob(true, column, kBlobWriteMode);
  {
    TScopeGuard free_blobs([this] { result_cursor_->FreeBlobs(true); });
    if (size > 0) stream->WriteBuffer(row_value_.Data(), size);
    free_blobs.Dismiss();
  }
  result_cursor_->CloseBlob(column);
}

void TTesselAO::FillResultTable() {
  if (distinct_ && sorted_rows_ == nullptr) {
    // The key: the order columns (DISTINCT appended its columns to them).
    distinct_key_links_.clear();
    distinct_key_types_.clear();
    for (const std::string& name : order_fields_) {
      for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
        const TTesselFieldLink& link = FieldLink(link_no);
        if (link.Hidden || !AnsiSameText(link.Name, name)) continue;
        distinct_key_links_.push_back(link_no);
        distinct_key_types_.push_back(FieldTypeToDataType(link.FieldType));
        break;
      }
    }
    distinct_rows_ = std::make_unique<TTesselRowSet>();
  }
  // Decided once: following a link back through the inputs costs a walk of
  // the operator tree.
  blob_literal_links_.assign(static_cast<std::size_t>(FieldLinkCount()), false);
  for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
    blob_literal_links_[static_cast<std::size_t>(link_no)] = IsBlobLiteralLink(link_no);
  }
  if (best_rows_ != nullptr) {
    // The window is chosen from every row (TOP is spent), and no row is
    // written before the last is read.
    VisitRows([this] {
      if (filter_ != nullptr && !filter_->EvaluateAsBoolean()) return;
      if (distinct_ && !IsNewDistinctRow()) return;
      if (!EntersBestRows()) return;
      ComposeResultRow();
      best_rows_->Take(result_record_.get());
    });
    distinct_rows_.reset();
    return;
  }
  std::int64_t entered = 0;  // rows that passed the filter and DISTINCT
  std::int64_t written = 0;
  for (First(); !Eof(); Next()) {
    if (top_count_ >= 0 && written >= top_count_) break;
    if (filter_ != nullptr && !filter_->EvaluateAsBoolean()) continue;
    if (sorted_rows_ != nullptr) {
      // The row's values are read once, into the record, and DISTINCT
      // looks at them there.
      ComposeResultRow();
      if (!sorted_rows_->AddIfNew(result_record_.get())) continue;
      ++entered;
      ++written;
      continue;
    }
    if (distinct_ && !IsNewDistinctRow()) continue;
    ++entered;
    if (top_start_ > 0 && entered < top_start_) continue;
    WriteResultRow();
    ++written;
  }
  if (top_count_ >= 0) top_count_ = -1;
  distinct_rows_.reset();
}

// ---- The best rows of an ordered TOP -------------------------------------------------------------

TTesselAO::TBestRows::TBestRows(TTesselLocalCursor& cursor, std::int64_t keep)
    : key_ref_(
          dynamic_cast<TTesselBTreeIndex&>(cursor.TableData()->IndexManager()->GetIndex(cursor.IndexID())).KeyRef()),
      record_size_(static_cast<std::size_t>(cursor.RecordBufferSize())),
      keep_(static_cast<std::size_t>(keep)) {
  key_columns_.assign(static_cast<std::size_t>(cursor.FieldDefs().GetCount()), false);
  for (std::int32_t key = 0; key < key_ref_.GetColumnCount(); ++key) {
    const std::int32_t column = key_ref_.Column(key).FieldNo;
    if (column >= 0 && column < cursor.FieldDefs().GetCount()) key_columns_[static_cast<std::size_t>(column)] = true;
  }
  key_sources_.resize(static_cast<std::size_t>(key_ref_.GetColumnCount()));
  candidate_key_.resize(static_cast<std::size_t>(key_ref_.KeySize()));
}

bool TTesselAO::TBestRows::ReadKeyFrom(std::int32_t key, const TTesselCursor& cursor, std::int32_t field_no) {
  if (field_no < 0 || field_no >= cursor.FieldDefs().GetCount()) return false;
  const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(key);
  const TTesselFieldDef& field = cursor.FieldDefs().GetItem(field_no);
  // The same type and size: the bytes are those the result column would
  // hold, so the index's own comparison applies to them.
  if (field.DataType() != column.DataType || field.DataSize() != column.Width - 1) return false;
  std::int32_t compare_size = column.Width - 1;
  // A text is written to the result up to its terminator and cut before
  // the field's last character place; read in place it is cut there too.
  const TTesselDataType type = field.DataType();
  if (type == TTesselDataType::bdtChar || type == TTesselDataType::bdtVarchar) compare_size -= 1;
  if (IsWideStringDataType(type)) compare_size -= 2;
  key_sources_[static_cast<std::size_t>(key)] = TKeySource{&cursor, field_no, field.DataOffset(), compare_size};
  key_read_in_place_ = std::all_of(key_sources_.begin(), key_sources_.end(),
                                   [](const TKeySource& source) { return source.Cursor != nullptr; });
  return true;
}

bool TTesselAO::TBestRows::ImprovesInPlace() const {
  if (rows_.size() < keep_) return true;
  if (keep_ == 0) return false;
  const std::uint8_t* const last = KeyOf(0);
  for (std::int32_t key = 0; key < key_ref_.GetColumnCount(); ++key) {
    const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(key);
    const TKeySource& source = key_sources_[static_cast<std::size_t>(key)];
    const std::uint8_t* const record = source.Cursor->RecordBuffer();
    const std::uint8_t* const segment = last + column.KeyOffset;
    // As the index orders keys: a null first, two nulls alike.
    const bool null = (record[source.FieldNo / 8] >> (source.FieldNo % 8) & 1) != 0;
    int order;
    if (null || segment[0] != 0) {
      order = static_cast<int>(segment[0] != 0) - static_cast<int>(null);
    } else {
      order = CompareKeyValue(column, record + source.DataOffset, segment + 1, source.CompareSize);
    }
    if (order != 0) return column.Descending ? order > 0 : order < 0;
  }
  // A tie: the row kept came first and stays.
  return false;
}

bool TTesselAO::TBestRows::Improves(const std::uint8_t* record) {
  if (rows_.size() < keep_) return true;
  if (keep_ == 0) return false;
  key_ref_.MakeKey(record, candidate_key_.data());
  return key_ref_.Compare(candidate_key_.data(), KeyOf(0)) < 0;
}

bool TTesselAO::TBestRows::Before(std::size_t first, std::size_t second) const {
  const int order = key_ref_.Compare(KeyOf(first), KeyOf(second));
  // Rows of one key keep the order they came in: the earlier one first.
  return order != 0 ? order < 0 : first_seen_[first] < first_seen_[second];
}

void TTesselAO::TBestRows::Take(const std::uint8_t* record) {
  if (keep_ == 0) return;
  // Until the heap is full a row joins as its last leaf; then it replaces
  // the top, the last of the rows kept.
  const bool joins = rows_.size() < keep_;
  if (joins) {
    rows_.emplace_back(record_size_ + static_cast<std::size_t>(key_ref_.KeySize()));
    first_seen_.push_back(0);
  }
  const std::size_t row = joins ? rows_.size() - 1 : 0;
  std::uint8_t* const kept = rows_[row].data();
  std::copy(record, record + record_size_, kept);
  key_ref_.MakeKey(kept, kept + record_size_);
  first_seen_[row] = seen_++;
  if (joins) {
    SiftUp(row);
  } else {
    SiftDown(row);
  }
}

void TTesselAO::TBestRows::Swap(std::size_t first, std::size_t second) {
  rows_[first].swap(rows_[second]);
  std::swap(first_seen_[first], first_seen_[second]);
}

void TTesselAO::TBestRows::SiftUp(std::size_t row) {
  while (row > 0) {
    const std::size_t parent = (row - 1) / 2;
    if (!Before(parent, row)) return;
    Swap(parent, row);
    row = parent;
  }
}

void TTesselAO::TBestRows::SiftDown(std::size_t row) {
  for (;;) {
    std::size_t last = row;
    for (const std::size_t child : {2 * row + 1, 2 * row + 2}) {
      if (child < rows_.size() && Before(last, child)) last = child;
    }
    if (last == row) return;
    Swap(row, last);
    row = last;
  }
}

void TTesselAO::TBestRows::WriteWindow(TTesselLocalCursor& cursor, std::uint8_t* record, std::int64_t skip) {
  // The window is counted in the order, rows of one key in the order they
  // came; the table's order index then places each row it is given (rows of
  // one key as it finds room for them).
  std::vector<std::size_t> order(rows_.size());
  for (std::size_t row = 0; row < rows_.size(); ++row) order[row] = row;
  std::sort(order.begin(), order.end(), [&](std::size_t first, std::size_t second) { return Before(first, second); });
  for (std::size_t place = 0; place < order.size(); ++place) {
    if (static_cast<std::int64_t>(place) < skip) continue;
    const std::vector<std::uint8_t>& kept = rows_[order[place]];
    std::copy(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(record_size_), record);
    cursor.Insert();
    cursor.Post(true);
    if (cursor.LastResult() < 0) throw ETesselException::WithText(kResultRowRefused20960, cursor.LastError());
  }
}

void TTesselAO::PlanBestRowKeys() {
  TBestRows& best = *best_rows_;
  for (std::int32_t key = 0; key < best.KeyColumnCount(); ++key) {
    // The visible link that gives the key's result column.
    std::int32_t link_no = -1;
    for (std::int32_t no = 0, column = 0; no < FieldLinkCount(); ++no) {
      if (field_links_[static_cast<std::size_t>(no)].Hidden) continue;
      if (column++ == best.KeyResultColumn(key)) {
        link_no = no;
        break;
      }
    }
    // Followed as GetFieldValue follows it. The inputs are materialised:
    // their links read their result cursors. A join nulls one input's
    // columns for some rows, so a join's own links are not followed.
    const TTesselAO* op = this;
    while (link_no >= 0) {
      const TTesselFieldLink& link = op->FieldLink(link_no);
      if (link.IsExpression || op->right_ != nullptr) return;
      if (link.SourceCursor != nullptr) {
        if (!best.ReadKeyFrom(key, *link.SourceCursor, link.SourceFieldNo)) return;
        break;
      }
      if (link.SourceOperator == nullptr || link.SourceOperator == op) return;
      op = link.SourceOperator;
      link_no = link.SourceFieldNo;
      if (link_no >= op->FieldLinkCount()) return;
    }
    if (link_no < 0) return;
  }
}

bool TTesselAO::EntersBestRows() {
  TBestRows& best = *best_rows_;
  if (!best.Full()) return true;
  // A grouping over no rows has values only in its aggregates.
  if (!empty_aggregate_row_ && best.KeyReadInPlace()) return best.ImprovesInPlace();
  // The order columns alone tell whether the row is among the best.
  ComposeResultRow(nullptr, &best.KeyColumns());
  return best.Improves(result_record_.get());
}

void TTesselAO::FillOrderedTop(std::vector<std::string>& result_names, std::vector<std::string>& display_names) {
  const std::int64_t count = top_count_;
  // A first row of 0 is the first row, as in the fill loop.
  const std::int64_t start = std::max<std::int64_t>(top_start_, 1);
  top_count_ = -1;
  top_start_ = -1;
  const std::int64_t window_end = count > std::numeric_limits<std::int64_t>::max() - start ? -1 : start - 1 + count;
  // Only the rows up to the window's end are kept while reading, unless a
  // BLOB column (whose value goes to a stream, not into the record; a memo
  // is keyed by a text beside it) is in the row.
  bool records_whole = window_end >= 0;
  for (const TTesselFieldLink& link : field_links_) {
    if (!link.Hidden && IsBlobDataType(FieldTypeToDataType(link.FieldType))) records_whole = false;
  }
  const auto keep_best_rows = [&](TTesselLocalCursor& cursor) {
    best_rows_ = std::make_unique<TBestRows>(cursor, window_end);
    PlanBestRowKeys();
  };
  if (records_whole && into_table_name_.empty()) {
    // The rows kept go straight into the result.
    PrepareResultTable(result_names, display_names);
    result_cursor_->SetIndexName(result_cursor_->IndexDefs().GetItem(0).Name());
    TScopeGuard drop_best([this] { best_rows_.reset(); });
    keep_best_rows(*result_cursor_);
    FillResultTable();
    best_rows_->WriteWindow(*result_cursor_, result_record_.get(), start - 1);
    return;
  }
  // Every row (or every row kept), sorted, in a temporary table of the
  // result's columns: an INTO target receives only the rows of the window.
  std::string into_table_name = std::move(into_table_name_);
  into_table_name_.clear();
  std::vector<std::string> sorted_names;
  std::vector<std::string> sorted_display_names;
  {
    TScopeGuard restore_into([&] { into_table_name_ = std::move(into_table_name); });
    PrepareResultTable(sorted_names, sorted_display_names);
  }
  result_cursor_->SetIndexName(result_cursor_->IndexDefs().GetItem(0).Name());
  {
    TScopeGuard drop_best([this] { best_rows_.reset(); });
    if (records_whole) keep_best_rows(*result_cursor_);
    FillResultTable();
    if (best_rows_ != nullptr) best_rows_->WriteWindow(*result_cursor_, result_record_.get(), 0);
  }
  std::unique_ptr<TTesselLocalCursor> sorted = std::move(result_cursor_);
  TTesselMemoryPtr sorted_record = std::move(result_record_);
  PrepareResultTable(result_names, display_names);
  std::int64_t row = 0;
  std::int64_t written = 0;
  sorted->SetToBegin();
  while (written < count && sorted->GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    if (++row < start) continue;
    WriteResultRow(sorted.get());
    ++written;
  }
  // The cursor goes before the record buffer it reads into.
  sorted.reset();
  sorted_record.reset();
}

bool TTesselAO::MaterializeOnto(TTesselAO& input) {
  if (materialized_ || filter_ != nullptr || distinct_ || top_count_ >= 0 || HasOrderLists() || sort_all_fields_ ||
      !projection_.empty() || !into_table_name_.empty() || has_expressions_ || has_aggregates_ || live_requested_) {
    return false;
  }
  const TTesselLocalCursor* existing = input.ResultCursor();
  if (existing == nullptr || !input.Materialized() || !existing->Temporary() || !input.Projection().empty() ||
      existing->IndexDefs().GetCount() != 0) {
    return false;
  }
  // The columns the input shows must be its table's, in order.
  const TTesselFieldDefs& shown = existing->ProjectedFieldDefs();
  if (shown.GetCount() != 0) {
    if (shown.GetCount() != existing->FieldDefs().GetCount()) return false;
    for (std::int32_t column = 0; column < shown.GetCount(); ++column) {
      if (shown.GetItem(column).TableFieldNo() != column) return false;
    }
  }
  std::vector<std::string> result_names;
  std::vector<std::string> display_names;
  TTesselFieldDefs fields;
  BuildResultFieldDefs(fields, result_names, display_names);
  const TTesselFieldDefs& there = existing->FieldDefs();
  if (there.GetCount() != fields.GetCount()) return false;
  for (std::int32_t column = 0; column < fields.GetCount(); ++column) {
    const TTesselFieldDef& mine = fields.GetItem(column);
    const TTesselFieldDef& theirs = there.GetItem(column);
    if (!AnsiSameText(mine.Name(), theirs.Name()) || mine.FieldType() != theirs.FieldType() ||
        mine.Size() != theirs.Size() || mine.BlobCompressionAlgorithm() != theirs.BlobCompressionAlgorithm() ||
        mine.BlobCompressionMode() != theirs.BlobCompressionMode() || mine.BlobBlockSize() != theirs.BlobBlockSize()) {
      return false;
    }
  }
  TTesselMemoryPtr record;
  std::unique_ptr<TTesselLocalCursor> cursor = input.TakeResultCursor(record);
  memo_order_.Clear();
  sorted_rows_.reset();
  written_in_order_ = false;
  result_cursor_ = std::move(cursor);
  result_record_ = std::move(record);
  result_cursor_->SetRecordBuffer(result_record_.get());
  FillResultTable();
  FinishResultTable(result_names, display_names);
  return true;
}

void TTesselAO::FinishResultTable(const std::vector<std::string>& result_names,
                                  const std::vector<std::string>& display_names) {
  TTesselLocalCursor& cursor = *result_cursor_;
  if (HasOrderLists() && use_order_index_ && !written_in_order_) {
    if (cursor.IndexDefs().GetCount() != 1) {
      throw ETesselException(kOrderIndexCount11385, {cursor.IndexDefs().GetCount()});
    }
    cursor.SetIndexName(cursor.IndexDefs().GetItem(0).Name());
  }
  if (!projection_.empty()) cursor.SetProjection(JoinNames(result_names), JoinNames(display_names));
  std::int32_t column = 0;
  ForgetNames();
  for (TTesselFieldLink& link : field_links_) {
    link.Expression.reset();
    link.IsExpression = false;
    link.SourceOperator = nullptr;
    link.SourceCursor = nullptr;
    if (link.Hidden) continue;
    link.SourceCursor = &cursor;
    link.SourceFieldNo = column++;
  }
  filter_.reset();
  empty_aggregate_row_ = false;
  materialized_ = true;
  FreeInputs();
}
