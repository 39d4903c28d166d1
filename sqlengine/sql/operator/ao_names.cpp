// Column resolution of the operators: which links of an operator, and of
// the inputs below it, a column name with an optional qualifier means, and
// what is kept of the answers while the links stand (see TNameCache in
// ao.h). The binder (planner/binder.h) asks here for each operator of a
// scope.
#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/ao_name_cache.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/text/format_settings.h"
#include "platform/text/text_case.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/storage/base/name_set.h"

namespace {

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
