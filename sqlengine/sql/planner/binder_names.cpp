// Column resolution within one operator: which links of an operator, and of
// the inputs below it, a column name with an optional qualifier means, and
// what is kept of the answers in the operator's notes while its links stand.
#include "sqlengine/sql/planner/binder.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/text/format_settings.h"
#include "platform/text/text_case.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/ao_join.h"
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

using TIndexEntries = std::vector<std::pair<std::uint64_t, std::int32_t>>;

void IndexInsert(TIndexEntries& index, std::uint64_t hash, std::int32_t link_no) {
  const std::pair<std::uint64_t, std::int32_t> entry(hash, link_no);
  index.insert(std::lower_bound(index.begin(), index.end(), entry), entry);
}

void IndexErase(TIndexEntries& index, std::uint64_t hash, std::int32_t link_no) {
  const std::pair<std::uint64_t, std::int32_t> entry(hash, link_no);
  const auto at = std::lower_bound(index.begin(), index.end(), entry);
  if (at != index.end() && *at == entry) index.erase(at);
}

// The names of operators' trees by hash: a name no link of an operator's
// tree has (name, title or original name) is answered without a walk down
// the tree. A set of its own per operator would hold, in a chain of N
// joins, every name below each join once a join (N^2 in all), so an
// operator continues the set of its input with the most links, one level
// above that input, and each name is kept with the lowest level that has
// it: the tree of an operator at level L has the names kept at L or below.
// The other input's names are added at L one by one; as the set continued
// is the larger one, a name is added O(log N) times at most. Names are only
// added: one that went stays as a hint, which costs a search.
class TNameLevels {
 public:
  void Add(std::uint64_t hash, std::int32_t level) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    TSlot& slot = slots_[Place(hash)];
    if (slot.level < 0) {
      slot = TSlot{hash, level};
      ++used_;
    } else if (level < slot.level) {
      slot.level = level;
    }
  }
  bool Has(std::uint64_t hash, std::int32_t level) const {
    if (slots_.empty()) return false;
    const TSlot& slot = slots_[Place(hash)];
    return slot.level >= 0 && slot.level <= level;
  }
  // Every hash the tree at `level` has, to `add`.
  template <typename TAdd>
  void ForEach(std::int32_t level, const TAdd& add) const {
    for (const TSlot& slot : slots_) {
      if (slot.level >= 0 && slot.level <= level) add(slot.hash);
    }
  }

 private:
  // Open addressing in place: a tree of a few tables makes a set per
  // statement, which a node per name would make cost more than the walk
  // it saves.
  struct TSlot {
    std::uint64_t hash = 0;
    std::int32_t level = -1;  // the lowest level with the name; -1: a free slot
  };
  static constexpr std::size_t kMinSlots = 32;

  // The slot of `hash`, or the free one where it would go.
  std::size_t Place(std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash ^ (hash >> 31)) & mask;
    while (slots_[at].level >= 0 && slots_[at].hash != hash) at = (at + 1) & mask;
    return at;
  }
  void Grow() {
    std::vector<TSlot> old = std::move(slots_);
    slots_.assign(old.empty() ? kMinSlots : old.size() * 2, TSlot{});
    for (const TSlot& slot : old) {
      if (slot.level >= 0) slots_[Place(slot.hash)] = slot;
    }
  }

  std::vector<TSlot> slots_;  // a power of two of them, at most half used
  std::size_t used_ = 0;
};

// Own links by the hash of one of their names upper-cased, ascending by hash
// and then by link number; a hash is only a hint, the name decides. Made
// when first needed.
struct TNameIndex {
  bool built = false;
  TIndexEntries entries;
};

// What resolution keeps of one operator. Resolution asks each operator of a
// tree the same names again and again while a statement is planned (every
// join of a long FROM list asks the whole tree below it), so it keeps, until
// one of the operator's links or of the links below it changes: its answer
// per name and qualifier, its own links by name, title and source, and the
// names of its tree (TNameLevels).
class TOperatorNames final : public TTesselNameNotes {
 public:
  // One answer of FindNamed, replayed into any caller's list.
  struct TAnswer {
    std::int32_t input_count = 0;  // the inputs' counts
    // Own links reading what the inputs reported, in that order: `mapped`
    // entries of `mapped_links` from `mapped_at`.
    std::uint32_t mapped_at = 0;
    std::uint32_t mapped = 0;
    std::int32_t own_link = -1;  // the own link of that name (or title); -1 none
    bool own_by_title = false;
    bool inputs_shown = false;  // the inputs were asked to make their links visible
  };

  void OwnLinkChanged(const TTesselAO& op, std::int32_t link_no, const std::string* old_title) override {
    ForgetAnswers();
    const TTesselFieldLink& link = op.FieldLink(link_no);
    if (old_title != nullptr) {
      NoteName(link.DisplayName);
      if (!by_title.built) return;
      IndexErase(by_title.entries, AnsiUpperHash(*old_title), link_no);
      IndexInsert(by_title.entries, AnsiUpperHash(link.DisplayName), link_no);
      return;
    }
    for (const std::string* text : {&link.Name, &link.OriginalName, &link.DisplayName}) NoteName(*text);
    if (by_name.built) IndexInsert(by_name.entries, AnsiUpperHash(link.Name), link_no);
    if (by_original.built) IndexInsert(by_original.entries, AnsiUpperHash(link.OriginalName), link_no);
    if (by_title.built) IndexInsert(by_title.entries, AnsiUpperHash(link.DisplayName), link_no);
    if (!readers_built) return;
    next_reader.push_back(-1);
    const std::int32_t side = ReaderSide(op, link_no);
    if (side < 0) return;
    std::vector<std::int32_t>& first = first_reader[side];
    const auto input_link = static_cast<std::size_t>(op.LinkSourceFieldNo(link_no));
    if (first.size() <= input_link) first.resize(input_link + 1, -1);
    if (first[input_link] < 0) {
      first[input_link] = link_no;
      return;
    }
    // The highest link number: it ends the chain.
    std::int32_t last = first[input_link];
    while (next_reader[static_cast<std::size_t>(last)] >= 0) last = next_reader[static_cast<std::size_t>(last)];
    next_reader[static_cast<std::size_t>(last)] = link_no;
  }

  void NameAddedBelow(const std::string& name) override {
    ForgetAnswers();
    NoteName(name);
  }

  // 0 or 1 for a link reading a link of the left or right input; -1 else.
  static std::int32_t ReaderSide(const TTesselAO& op, std::int32_t link_no) {
    const TTesselAO* const source = op.LinkSourceOperator(link_no);
    if (op.LinkIsExpression(link_no) || source == nullptr || op.LinkSourceFieldNo(link_no) < 0) return -1;
    if (source == op.Left()) return 0;
    if (source == op.Right()) return 1;
    return -1;
  }

  std::unordered_map<std::string, TAnswer> answers;  // by upper-cased name, '\0', upper-cased qualifier
  std::vector<std::int32_t> mapped_links;             // of every answer, one after the other
  TNameIndex by_name;                                 // Name
  TNameIndex by_original;                             // OriginalName
  TNameIndex by_title;                                // DisplayName
  // Per input (left, right) and input link: the first own link reading it,
  // -1 none; per own link, the next one reading the same input link.
  bool readers_built = false;
  std::vector<std::int32_t> first_reader[2];
  std::vector<std::int32_t> next_reader;
  // Every name and title of the links here and below, in the set this
  // operator shares with those of its chain, at this operator's level.
  bool names_built = false;
  std::shared_ptr<TNameLevels> names;
  std::int32_t level = 0;

 private:
  void ForgetAnswers() {
    answers.clear();
    mapped_links.clear();
  }
  // Names are only added: a name gone stays a hint, which costs a search.
  void NoteName(const std::string& text) {
    if (names_built) names->Add(AnsiUpperHash(text), level);
  }
};

// The resolution of one operator, over its links and its notes.
class TOperatorResolver {
 public:
  explicit TOperatorResolver(TTesselAO& op) : op_(op) {}

  std::int32_t Find(std::string_view name, std::string_view qualifier, bool keep_hidden,
                    std::vector<std::int32_t>* found, bool make_visible);
  bool MayBeNamed(std::uint64_t hash);

 private:
  // The notes stay while the resolver asks: nothing it changes (a link
  // shown) drops them.
  TOperatorNames& Notes() {
    if (notes_ == nullptr) {
      if (op_.NameNotes() == nullptr) op_.SetNameNotes(std::make_unique<TOperatorNames>());
      notes_ = static_cast<TOperatorNames*>(op_.NameNotes());
    }
    return *notes_;
  }
  const TNameIndex& NameIndex(std::string TTesselFieldLink::*text);
  const TOperatorNames& Readers();
  // Whether op_ is a join whose links are its inputs' one for one
  // (LinksMirrorInputs) and still as many as theirs.
  bool MirrorsInputs() const;
  // The own link that reads link `input_link` of the input on `side` (0
  // left, 1 right) when op_ mirrors its inputs and that link reads it; -1
  // otherwise (the readers then tell).
  std::int32_t MirrorLink(int side, std::int32_t input_link) const;
  // The notes, with the names of op_'s tree made (names_built).
  const TOperatorNames& TreeNames();
  std::int32_t FindPlain(std::string_view name, std::string_view qualifier, bool keep_hidden,
                         std::vector<std::int32_t>* found, bool make_visible);
  // FindNamed's own part for an operator without inputs.
  std::int32_t FindOwnNamed(std::string_view name, std::string_view qualifier, std::vector<std::int32_t>* found,
                            bool show);
  // Find for one name, and for "*": each input first, then the own links
  // that read what it reported (`show`: make them visible).
  std::int32_t FindNamed(std::string_view name, std::string_view qualifier, std::vector<std::int32_t>* found,
                         bool make_visible, bool show);
  std::int32_t FindStar(std::string_view qualifier, std::vector<std::int32_t>* found, bool make_visible, bool show);

  TTesselAO& op_;
  TOperatorNames* notes_ = nullptr;  // op_'s, once asked
};

const TNameIndex& TOperatorResolver::NameIndex(std::string TTesselFieldLink::*text) {
  TOperatorNames& notes = Notes();
  TNameIndex& index = text == &TTesselFieldLink::Name           ? notes.by_name
                      : text == &TTesselFieldLink::OriginalName ? notes.by_original
                                                                : notes.by_title;
  if (index.built) return index;
  index.entries.clear();
  index.entries.reserve(static_cast<std::size_t>(op_.FieldLinkCount()));
  if (op_.LinksMirrorInputs() && text != &TTesselFieldLink::OriginalName) {
    // Every title is empty, and every name an input link's: the index is
    // the inputs' indexes side by side, made without a hash or a sort (a
    // chain of joins would hash and sort every link below once a join).
    if (text == &TTesselFieldLink::DisplayName) {
      const std::uint64_t hash = AnsiUpperHash("");
      for (std::int32_t link_no = 0; link_no < op_.FieldLinkCount(); ++link_no) {
        index.entries.emplace_back(hash, link_no);
      }
    } else {
      const TIndexEntries& left = TOperatorResolver(*op_.Left()).NameIndex(text).entries;
      const TIndexEntries& right = TOperatorResolver(*op_.Right()).NameIndex(text).entries;
      const std::int32_t shift = op_.Left()->FieldLinkCount();
      auto from_left = left.begin();
      for (const auto& [hash, link_no] : right) {
        const std::pair<std::uint64_t, std::int32_t> entry(hash, link_no + shift);
        for (; from_left != left.end() && *from_left < entry; ++from_left) index.entries.push_back(*from_left);
        index.entries.push_back(entry);
      }
      index.entries.insert(index.entries.end(), from_left, left.end());
    }
    index.built = true;
    return index;
  }
  for (std::int32_t link_no = 0; link_no < op_.FieldLinkCount(); ++link_no) {
    index.entries.emplace_back(AnsiUpperHash(op_.FieldLink(link_no).*text), link_no);
  }
  std::sort(index.entries.begin(), index.entries.end());
  index.built = true;
  return index;
}

bool TOperatorResolver::MirrorsInputs() const {
  return op_.LinksMirrorInputs() && op_.Left() != nullptr && op_.Right() != nullptr &&
         op_.FieldLinkCount() == op_.Left()->FieldLinkCount() + op_.Right()->FieldLinkCount();
}

std::int32_t TOperatorResolver::MirrorLink(int side, std::int32_t input_link) const {
  if (!MirrorsInputs()) return -1;
  const TTesselAO* input = side == 0 ? op_.Left() : op_.Right();
  if (input_link < 0 || input_link >= input->FieldLinkCount()) return -1;
  const std::int32_t link_no = input_link + (side == 0 ? 0 : op_.Left()->FieldLinkCount());
  if (op_.LinkIsExpression(link_no) || op_.LinkSourceOperator(link_no) != input ||
      op_.LinkSourceFieldNo(link_no) != input_link) {
    return -1;
  }
  return link_no;
}

const TOperatorNames& TOperatorResolver::Readers() {
  TOperatorNames& notes = Notes();
  if (notes.readers_built) return notes;
  for (const int side : {0, 1}) {
    const TTesselAO* input = side == 0 ? op_.Left() : op_.Right();
    notes.first_reader[side].assign(input != nullptr ? static_cast<std::size_t>(input->FieldLinkCount()) : 0, -1);
  }
  notes.next_reader.assign(static_cast<std::size_t>(op_.FieldLinkCount()), -1);
  // From the last link back, so that every chain runs in ascending order.
  for (std::int32_t link_no = op_.FieldLinkCount() - 1; link_no >= 0; --link_no) {
    const std::int32_t side = TOperatorNames::ReaderSide(op_, link_no);
    if (side < 0) continue;
    std::vector<std::int32_t>& first = notes.first_reader[side];
    const auto input_link = static_cast<std::size_t>(op_.LinkSourceFieldNo(link_no));
    if (first.size() <= input_link) first.resize(input_link + 1, -1);
    notes.next_reader[static_cast<std::size_t>(link_no)] = first[input_link];
    first[input_link] = link_no;
  }
  notes.readers_built = true;
  return notes;
}

const TOperatorNames& TOperatorResolver::TreeNames() {
  if (Notes().names_built) return Notes();
  TTesselAO* larger = op_.Left() != nullptr ? op_.Left() : op_.Right();
  TTesselAO* other = larger == op_.Left() ? op_.Right() : nullptr;
  if (other != nullptr && other->FieldLinkCount() > larger->FieldLinkCount()) std::swap(larger, other);
  std::shared_ptr<TNameLevels> names;
  std::int32_t level = 0;
  if (larger != nullptr) {
    const TOperatorNames& below = TOperatorResolver(*larger).TreeNames();
    names = below.names;
    level = below.level + 1;
  } else {
    names = std::make_shared<TNameLevels>();
  }
  const auto add = [&](const std::string& text) { names->Add(AnsiUpperHash(text), level); };
  // Links named as their inputs' links add no name but the empty title.
  const std::int32_t first_own = op_.LinksMirrorInputs() ? op_.FieldLinkCount() : op_.MirroredLinkCount();
  if (first_own > 0 || op_.FieldLinkCount() == 0) add("");
  for (std::int32_t link_no = first_own; link_no < op_.FieldLinkCount(); ++link_no) {
    const TTesselFieldLink& link = op_.FieldLink(link_no);
    const TTesselFieldLink* source = nullptr;
    const std::int32_t input_link = op_.LinkSourceFieldNo(link_no);
    const TTesselAO* const input = op_.LinkSourceOperator(link_no);
    if (TOperatorNames::ReaderSide(op_, link_no) >= 0 && input_link < input->FieldLinkCount()) {
      source = &input->FieldLink(input_link);
    }
    // A name the input link has is among the input's names already.
    for (const std::string* text : {&link.Name, &link.OriginalName, &link.DisplayName}) {
      if (source == nullptr ||
          (*text != source->Name && *text != source->OriginalName && *text != source->DisplayName)) {
        add(*text);
      }
    }
  }
  if (other != nullptr && other->Left() == nullptr && other->Right() == nullptr) {
    // A table's few names go in themselves, without a set of its own.
    std::vector<const TTesselFieldLink*> links;
    other->CollectFieldLinks(links);
    for (const TTesselFieldLink* link : links) {
      for (const std::string* text : {&link->Name, &link->OriginalName, &link->DisplayName}) add(*text);
    }
    if (links.empty()) add("");
  } else if (other != nullptr) {
    const TOperatorNames& beside = TOperatorResolver(*other).TreeNames();
    beside.names->ForEach(beside.level, [&](std::uint64_t hash) { names->Add(hash, level); });
  }
  TOperatorNames& notes = Notes();
  notes.names = std::move(names);
  notes.level = level;
  notes.names_built = true;
  return notes;
}

bool TOperatorResolver::MayBeNamed(std::uint64_t hash) {
  const TOperatorNames& notes = TreeNames();
  return notes.names->Has(hash, notes.level);
}

std::int32_t TOperatorResolver::Find(std::string_view name, std::string_view qualifier, bool keep_hidden,
                                     std::vector<std::int32_t>* found, bool make_visible) {
  if (!qualifier.empty() || name == "*" || !op_.MergesPairs()) {
    return FindPlain(name, qualifier, keep_hidden, found, make_visible);
  }
  const auto* join = static_cast<const TTesselAOJoin*>(&op_);
  // A name the two sides share is ambiguous unless it is a merged pair's.
  std::vector<std::int32_t> own;
  std::int32_t count = FindPlain(name, qualifier, keep_hidden, &own, make_visible);
  for (std::int32_t pair = 0; pair < join->PairCount() && count > 1; ++pair) {
    if (!Contains(own, join->LeftKey(pair)) || !Contains(own, join->RightKey(pair))) continue;
    own.erase(std::find(own.begin(), own.end(), join->RightKey(pair)));
    --count;
  }
  if (found != nullptr) {
    for (const std::int32_t link_no : own) {
      if (!Contains(*found, link_no)) found->push_back(link_no);
    }
  }
  return count;
}

std::int32_t TOperatorResolver::FindPlain(std::string_view name, std::string_view qualifier, bool keep_hidden,
                                          std::vector<std::int32_t>* found, bool make_visible) {
  if (op_.IsTableOperator() && !qualifier.empty() && !QualifierNames(op_.TableName(), op_.TableAlias(), qualifier)) {
    return 0;
  }
  const bool show = make_visible && !keep_hidden;
  if (name == "*") return FindStar(qualifier, found, make_visible, show);
  return FindNamed(name, qualifier, found, make_visible, show);
}

std::int32_t TOperatorResolver::FindNamed(std::string_view name, std::string_view qualifier,
                                          std::vector<std::int32_t>* found, bool make_visible, bool show) {
  if (op_.Left() == nullptr && op_.Right() == nullptr) return FindOwnNamed(name, qualifier, found, show);
  // A name no link of the tree has, the usual question while a long FROM
  // list is joined, is answered without asking the inputs.
  const std::uint64_t hash = AnsiUpperHash(name);
  if (!MayBeNamed(hash)) return 0;
  std::string key;
  key.reserve(name.size() + qualifier.size() + 1);
  AppendUpper(key, name);
  key += '\0';
  AppendUpper(key, qualifier);
  auto kept = Notes().answers.find(key);
  if (kept == Notes().answers.end() || (make_visible && !kept->second.inputs_shown)) {
    TOperatorNames::TAnswer answer;
    answer.inputs_shown = make_visible;
    // The links go straight to the end of the kept ones: the inputs asked
    // on the way keep theirs in their own notes.
    answer.mapped_at = static_cast<std::uint32_t>(Notes().mapped_links.size());
    std::vector<std::int32_t> reported;
    for (const int side : {0, 1}) {
      TTesselAO* input = side == 0 ? op_.Left() : op_.Right();
      if (input == nullptr) continue;
      reported.clear();
      // Asked for what the input reports also when only visibility is
      // wanted: the own link that carries a qualified column up may have
      // another name here (a join's second "X" is "X_1"), so the name alone
      // would miss it.
      answer.input_count += TOperatorResolver(*input).Find(name, qualifier, false, &reported, make_visible);
      // The own links that read what the input reported.
      const auto keep = [&](std::int32_t link_no) {
        std::vector<std::int32_t>& kept_links = Notes().mapped_links;
        if (std::find(kept_links.begin() + answer.mapped_at, kept_links.end(), link_no) == kept_links.end()) {
          kept_links.push_back(link_no);
        }
      };
      for (std::size_t at = 0; at < reported.size(); ++at) {
        const std::int32_t mirror = MirrorLink(side, reported[at]);
        if (mirror >= 0) {
          keep(mirror);
          continue;
        }
        const TOperatorNames& readers = Readers();
        const std::vector<std::int32_t>& first = readers.first_reader[side];
        const std::int32_t input_link = reported[at];
        if (input_link < 0 || static_cast<std::size_t>(input_link) >= first.size()) continue;
        for (std::int32_t link_no = first[static_cast<std::size_t>(input_link)]; link_no >= 0;
             link_no = readers.next_reader[static_cast<std::size_t>(link_no)]) {
          keep(link_no);
        }
      }
    }
    // Then the own link of that name, else the first one titled so (a
    // result column's alias, which ORDER BY may name). A qualified column is
    // also found under the name it had before a join made it unique, since
    // once the join's inputs are gone only the link tells.
    const auto first_of = [&](std::string TTesselFieldLink::*text) {
      const TIndexEntries& index = NameIndex(text).entries;
      const auto from = std::lower_bound(index.begin(), index.end(), std::make_pair(hash, std::int32_t{-1}));
      for (auto at = from; at != index.end() && at->first == hash; ++at) {
        const TTesselFieldLink& link = op_.FieldLink(at->second);
        if (!AnsiSameText(link.*text, name)) continue;
        if (qualifier.empty() || QualifierNames(link.TableName, link.TableAlias, qualifier)) return at->second;
      }
      return std::int32_t{-1};
    };
    // A join that mirrors its inputs has no link to find by a name of its
    // own: each of its links is named, qualified and titled as the input
    // link it reads, which that input reported already if it is meant.
    // Looking would index every link of a chain once a join.
    if (!MirrorsInputs() || name.empty()) {
      answer.own_link = first_of(&TTesselFieldLink::Name);
      if (!qualifier.empty()) {
        const std::int32_t by_original = first_of(&TTesselFieldLink::OriginalName);
        if (by_original >= 0 && (answer.own_link < 0 || by_original < answer.own_link)) {
          answer.own_link = by_original;
        }
      }
      if (answer.own_link < 0) {
        answer.own_link = first_of(&TTesselFieldLink::DisplayName);
        answer.own_by_title = answer.own_link >= 0;
      }
    }
    TOperatorNames& notes = Notes();
    answer.mapped = static_cast<std::uint32_t>(notes.mapped_links.size()) - answer.mapped_at;
    kept = notes.answers.insert_or_assign(std::move(key), answer).first;
  }
  const TOperatorNames::TAnswer& answer = kept->second;
  // An alias beside a column an input reported does not make the name
  // ambiguous: the column is meant.
  std::int32_t count = answer.input_count;
  const std::vector<std::int32_t>& mapped_links = Notes().mapped_links;
  for (std::uint32_t entry = 0; entry < answer.mapped; ++entry) {
    const std::int32_t link_no = mapped_links[answer.mapped_at + entry];
    if (found != nullptr && !Contains(*found, link_no)) found->push_back(link_no);
    if (show) op_.ShowLink(link_no);
  }
  if (answer.own_link >= 0) {
    if (found != nullptr && !Contains(*found, answer.own_link)) {
      found->push_back(answer.own_link);
      if (!answer.own_by_title || count == 0) ++count;
    }
    if (show) op_.ShowLink(answer.own_link);
  }
  return count;
}

std::int32_t TOperatorResolver::FindOwnNamed(std::string_view name, std::string_view qualifier,
                                             std::vector<std::int32_t>* found, bool show) {
  // An operator without inputs has few links and is asked each name once
  // or twice: a look at each costs less than keeping answers.
  std::int32_t count = 0;
  for (const bool by_title : {false, true}) {
    for (std::int32_t link_no = 0; link_no < op_.FieldLinkCount(); ++link_no) {
      const TTesselFieldLink& link = op_.FieldLink(link_no);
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
      if (show) op_.ShowLink(link_no);
      return count;
    }
  }
  return count;
}

std::int32_t TOperatorResolver::FindStar(std::string_view qualifier, std::vector<std::int32_t>* found,
                                         bool make_visible, bool show) {
  std::int32_t count = 0;
  std::vector<std::int32_t> reported;
  for (TTesselAO* input : {op_.Left(), op_.Right()}) {
    reported.clear();
    if (input != nullptr) TOperatorResolver(*input).Find("*", qualifier, false, &reported, make_visible);
    for (std::int32_t link_no = 0; link_no < op_.FieldLinkCount(); ++link_no) {
      const bool expression = op_.LinkIsExpression(link_no);
      bool counted = input == op_.Left() &&
                     (op_.IsTableOperator() || (expression && AnsiSameText(qualifier, op_.TableName())));
      counted = counted || (input != nullptr && op_.LinkSourceOperator(link_no) == input && !expression &&
                            Contains(reported, op_.LinkSourceFieldNo(link_no)));
      if (!counted) continue;
      ++count;
      if (found != nullptr) found->push_back(link_no);
      if (show && !op_.StarKeepsHidden()) op_.ShowLink(link_no);
    }
    if (op_.Left() == nullptr) break;  // a leaf counts its links once
  }
  return count;
}

}  // namespace

std::int32_t TTesselBinder::Find(TTesselAO& op, std::string_view name, std::string_view qualifier, bool keep_hidden,
                                 std::vector<std::int32_t>* found, bool make_visible) {
  return TOperatorResolver(op).Find(name, qualifier, keep_hidden, found, make_visible);
}

bool TTesselBinder::MayHaveColumn(TTesselAO& op, std::uint64_t name_hash) {
  return TOperatorResolver(op).MayBeNamed(name_hash);
}
