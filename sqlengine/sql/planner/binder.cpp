// Column names bound over a scope of operators, and handed to them.
#include "sqlengine/sql/planner/binder.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <utility>

#include "platform/text/text_case.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/ao_group_by.h"
#include "sqlengine/sql/operator/field_link.h"
#include "sqlengine/sql/operator/fields.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/name_set.h"

TTesselBinder::TTesselBinder(std::vector<TTesselAO*> scope) : scope_(std::move(scope)) {}

const std::vector<std::int32_t>* TTesselBinder::InputsNamed(std::uint64_t hash) const {
  if (!indexed_) {
    // Every name a resolution in an input can meet: the names, titles and
    // former names of the links of each operator of its tree.
    std::vector<const TTesselAO*> pending;
    for (std::size_t input = 0; input < scope_.size(); ++input) {
      const auto input_no = static_cast<std::int32_t>(input);
      pending.assign(1, scope_[input]);
      while (!pending.empty()) {
        const TTesselAO* op = pending.back();
        pending.pop_back();
        // A mirrored link is named as the input link it repeats, met below.
        for (std::int32_t link_no = op->MirroredLinkCount(); link_no < op->FieldLinkCount(); ++link_no) {
          const TTesselFieldLink& link = op->FieldLink(link_no);
          for (const std::string* text : {&link.Name, &link.OriginalName, &link.DisplayName}) {
            std::vector<std::int32_t>& inputs = inputs_by_name_[AnsiUpperHash(*text)];
            if (inputs.empty() || inputs.back() != input_no) inputs.push_back(input_no);
          }
        }
        for (const TTesselAO* below : {op->Left(), op->Right()}) {
          if (below != nullptr) pending.push_back(below);
        }
      }
    }
    indexed_ = true;
  }
  const auto found = inputs_by_name_.find(hash);
  return found == inputs_by_name_.end() ? nullptr : &found->second;
}

TTesselBoundColumn TTesselBinder::Resolve(std::string_view name, std::string_view qualifier) const {
  TTesselBoundColumn bound;
  std::vector<std::int32_t> found;
  // Most inputs of a long FROM list lack most names: the hash test spares
  // them the resolution, and a long list asks only the inputs its index
  // gives for the name.
  const std::uint64_t hash = AnsiUpperHash(name);
  const std::vector<std::int32_t>* named = nullptr;
  if (scope_.size() >= kIndexedScope && name != "*") {
    named = InputsNamed(hash);
    if (named == nullptr) return bound;
  }
  const std::size_t candidates = named != nullptr ? named->size() : scope_.size();
  for (std::size_t candidate = 0; candidate < candidates; ++candidate) {
    const std::size_t input = named != nullptr ? static_cast<std::size_t>((*named)[candidate]) : candidate;
    if (!MayHaveColumn(*scope_[input], hash)) continue;
    found.clear();
    const std::int32_t count = Find(*scope_[input], name, qualifier, true, &found, false);
    if (count == 0) continue;
    bound.matches += count;
    if (bound.matches > 1) {
      bound.input = -1;
      bound.link = -1;
      return bound;
    }
    bound.input = static_cast<std::int32_t>(input);
    bound.link = found.empty() ? -1 : found.front();
  }
  return bound;
}

std::int32_t TTesselBinder::OwningInput(const TTesselExprNode& node) const {
  const auto* field = node.AsField();
  if (field == nullptr) return -1;
  const TTesselBoundColumn bound = Resolve(field->FieldName(), field->TableName());
  return bound.matches == 1 ? bound.input : -1;
}

std::int32_t TTesselBinder::ResolveIn(TTesselAO& op, std::string_view name, std::string_view qualifier,
                                      bool make_visible, std::vector<std::int32_t>& found) {
  return Find(op, name, qualifier, false, &found, make_visible);
}

bool TTesselBinder::BindsWholly(TTesselAO& op, const TTesselExprNode& condition) {
  if (condition.HasAggregate() && !op.EvaluatesAggregates()) return false;
  std::vector<const TTesselExprNodeField*> fields;
  CollectFieldNodes(condition, fields);
  std::vector<std::int32_t> found;
  for (const TTesselExprNodeField* field : fields) {
    found.clear();
    if (Find(op, field->FieldName(), field->TableName(), true, &found, false) != 1) return false;
  }
  return true;
}

void TTesselBinder::RefuseAmbiguousColumns(TTesselAO& op, const TTesselExprNode& condition) {
  std::vector<const TTesselExprNodeField*> fields;
  CollectFieldNodes(condition, fields);
  std::vector<std::int32_t> found;
  for (const TTesselExprNodeField* field : fields) {
    found.clear();
    if (Find(op, field->FieldName(), field->TableName(), true, &found, false) > 1) {
      TTesselAO::RaiseAmbiguousField(field->TableName(), field->FieldName());
    }
  }
}

void TTesselBinder::BindExpression(TTesselAO& op, TTesselExpression& expression) {
  if (expression.IsEmpty()) return;
  std::vector<TTesselExprNodeField*> fields;
  CollectFieldNodes(*expression.Root(), fields);
  for (const TTesselExprNodeField* field : fields) {
    // The inputs must keep the columns the expression reads.
    for (TTesselAO* input : {op.Left(), op.Right()}) {
      if (input != nullptr) Find(*input, field->FieldName(), field->TableName(), false, nullptr, true);
    }
  }
  std::vector<std::int32_t> found;
  for (TTesselExprNodeField* field : fields) {
    found.clear();
    const std::int32_t count = Find(op, field->FieldName(), field->TableName(), true, &found, false);
    if (count > 1) TTesselAO::RaiseAmbiguousField(field->TableName(), field->FieldName());
    field->SetLink(count == 1 && !found.empty() ? found.front() : -1);
  }
}

void TTesselBinder::Filter(TTesselAO& op, std::unique_ptr<TTesselExpression> condition) {
  if (condition == nullptr || condition->IsEmpty()) return;
  BindExpression(op, *condition);
  op.SetFilter(std::move(condition));
}

bool TTesselBinder::FilterOwnCondition(TTesselAO& op, TTesselExpression& condition) {
  assert(op.Left() == nullptr && op.Right() == nullptr && !condition.IsEmpty());
  TTesselExprNode& root = *condition.Root();
  std::vector<TTesselExprNodeField*> fields;
  CollectFieldNodes(root, fields);
  // Every column is looked at, so that a name several columns have is
  // refused whether or not an earlier one is missing.
  bool wholly = !root.HasAggregate() || op.EvaluatesAggregates();
  std::vector<std::int32_t> links(fields.size(), -1);
  std::vector<std::int32_t> found;
  for (std::size_t field_idx = 0; field_idx < fields.size(); ++field_idx) {
    const TTesselExprNodeField& field = *fields[field_idx];
    found.clear();
    const std::int32_t count = Find(op, field.FieldName(), field.TableName(), true, &found, false);
    if (count > 1) TTesselAO::RaiseAmbiguousField(field.TableName(), field.FieldName());
    if (count == 1 && !found.empty()) {
      links[field_idx] = found.front();
    } else {
      wholly = false;
    }
  }
  if (!wholly) return false;
  for (std::size_t field_idx = 0; field_idx < fields.size(); ++field_idx) fields[field_idx]->SetLink(links[field_idx]);
  op.SetFilter(std::make_unique<TTesselExpression>(condition.TakeRoot()));
  return true;
}

void TTesselBinder::MatchCondition(TTesselAOJoin& join, std::unique_ptr<TTesselExpression> condition) {
  if (condition == nullptr || condition->IsEmpty()) return;
  BindExpression(join, *condition);
  join.SetMatchCondition(std::move(condition));
}

void TTesselBinder::Project(TTesselAO& op, std::span<TTesselSelectListItem> items, bool distinct) {
  if (items.empty()) {
    std::vector<std::int32_t> all;
    Find(op, "*", "", false, &all, true);
    op.ProjectLinks(all);
  }
  op.ReserveProjection(items.size());
  std::vector<std::int32_t> found;
  for (TTesselSelectListItem& item : items) {
    if (item.IsExpression && item.Expression != nullptr) {
      // Each item in turn: an alias titling an expression is a name the
      // items after it may mean.
      BindExpression(op, *item.Expression);
      op.ProjectExpression(std::move(item.Expression), item.Alias);
      continue;
    }
    const std::string name = item.IsStar ? std::string("*") : item.FieldName;
    found.clear();
    const std::int32_t count = Find(op, name, item.TableName, false, &found, true);
    if (found.empty()) throw ETesselException(kCannotFindField10305, {name});
    if (!item.IsStar) {
      // A name two inputs have is not taken from either of them.
      if (count > 1) TTesselAO::RaiseAmbiguousField(item.TableName, name);
      found.resize(1);
    }
    for (const std::int32_t link_no : found) {
      // Titled by the alias, else by the name as written when it differs
      // from the column's only in case, else by the column's name; a star's
      // columns keep their titles.
      std::string title;
      if (!item.Alias.empty()) {
        title = item.Alias;
      } else if (!item.IsStar) {
        const std::string& name = op.FieldLink(link_no).Name;
        title = AnsiSameText(item.FieldName, name) ? item.FieldName : name;
      }
      op.ProjectLink(link_no, item.Alias.empty() && item.IsStar ? nullptr : &title);
    }
  }
  op.FinishProjection(distinct, items.size());
  // Only a grouping evaluates aggregates: asked first, the class tree is
  // searched only for one.
  if (items.empty() || !op.EvaluatesAggregates()) return;
  auto* group = dynamic_cast<TTesselAOGroupBy*>(&op);
  if (group == nullptr) return;
  const std::vector<std::int32_t>& grouped = group->GroupFields();
  for (const TTesselSelectListItem& item : items) {
    if (item.IsExpression) continue;
    const std::string name = item.IsStar ? std::string("*") : item.FieldName;
    found.clear();
    Find(op, name, item.TableName, false, &found, false);
    if (found.empty()) {
      throw ETesselException(kGroupSelectFieldNotFound10341, {name, item.TableName});
    }
    for (const std::int32_t link_no : found) {
      // A copy made for a column projected twice reads what its original
      // reads: the original's link (an expression's copy) or the input's
      // link, whose number the grouping's own links repeat.
      const TTesselAO* const source = op.LinkSourceOperator(link_no);
      const bool reads_source = source == &op || (source == op.Left() && !op.LinkIsExpression(link_no));
      const std::int32_t source_no = reads_source ? op.LinkSourceFieldNo(link_no) : link_no;
      if (std::find(grouped.begin(), grouped.end(), source_no) != grouped.end()) continue;
      throw ETesselException(kGroupSelectFieldNotGrouped10342,
                             {item.TableName, name, link_no, op.FieldLink(link_no).Name});
    }
  }
}

std::unique_ptr<TTesselAOGroupBy> TTesselBinder::GroupBy(std::unique_ptr<TTesselAO> input,
                                                         const TTesselFields* group_fields) {
  auto group = std::make_unique<TTesselAOGroupBy>(std::move(input));
  if (group_fields == nullptr) return group;
  std::vector<std::int32_t> found;
  for (std::int32_t item_no = 0; item_no < group_fields->Count(); ++item_no) {
    const TTesselSelectListItem& item = group_fields->Item(item_no);
    found.clear();
    const std::int32_t count = Find(*group, item.FieldName, item.TableName, false, &found, true);
    // A name two inputs have is refused as in every other clause.
    if (count > 1) TTesselAO::RaiseAmbiguousField(item.TableName, item.FieldName);
    if (count != 1) {
      throw ETesselException(kGroupFieldNotFound10343, {item.TableName, item.FieldName, item_no, count});
    }
    for (const std::int32_t link_no : found) group->AddGroupLink(link_no);
  }
  return group;
}

std::unique_ptr<TTesselAOJoin> TTesselBinder::Join(std::unique_ptr<TTesselAO> left, const TTesselFields* first,
                                                   const TTesselFields* second, bool natural, TTesselJoinType type,
                                                   std::unique_ptr<TTesselAO> right) {
  const bool cross = type == TTesselJoinType::kCross;
  const std::int32_t first_count = first == nullptr ? 0 : first->Count();
  const std::int32_t second_count = second == nullptr ? 0 : second->Count();
  if (!cross && !natural && first_count != second_count) {
    throw ETesselException(kJoinListLengths10330, {second_count, first_count});
  }
  auto join = std::make_unique<TTesselAOJoin>(std::move(left), natural, type, std::move(right));
  if (natural) {
    // The columns of one name on both sides, each shown with its inputs.
    const std::int32_t left_count = join->Left()->FieldLinkCount();
    // A copy: showing the columns below may add links, which moves them.
    std::vector<std::string> names;
    {
      std::vector<const TTesselFieldLink*> links;
      join->CollectFieldLinks(links);
      for (const TTesselFieldLink* link : links) names.push_back(link->Name);
    }
    for (std::int32_t right_no = left_count; right_no < join->FieldLinkCount(); ++right_no) {
      for (std::int32_t left_no = 0; left_no < left_count; ++left_no) {
        if (!AnsiSameText(names[static_cast<std::size_t>(left_no)], names[static_cast<std::size_t>(right_no)])) {
          continue;
        }
        const std::string& name = names[static_cast<std::size_t>(left_no)];
        join->AddPair(left_no, right_no);
        join->ShowLink(left_no);
        join->ShowLink(right_no);
        Find(*join->Left(), name, "", false, nullptr, true);
        Find(*join->Right(), name, "", false, nullptr, true);
      }
    }
  } else if (!cross && first != nullptr && second != nullptr) {
    std::vector<std::int32_t> second_links;
    std::vector<std::int32_t> first_links;
    std::vector<std::int32_t> found;
    const auto resolve = [&](const TTesselFields& list, const TTesselError& code, std::vector<std::int32_t>& links) {
      for (std::int32_t item_no = 0; item_no < list.Count(); ++item_no) {
        const TTesselSelectListItem& item = list.Item(item_no);
        found.clear();
        // The inputs must deliver a key column; the join's own copy of it
        // is shown only when something above names it, so that a chain of
        // joins does not carry every earlier key up to its end.
        const std::int32_t count = Find(*join, item.FieldName, item.TableName, true, &found, true);
        if (count != 1 || found.size() != 1) {
          throw ETesselException(code, {item.TableName, item.FieldName, item_no, count});
        }
        links.push_back(found.front());
      }
    };
    resolve(*second, kJoinSecondField10331, second_links);
    resolve(*first, kJoinFirstField10332, first_links);
    for (std::size_t pair = 0; pair < second_links.size(); ++pair) join->AddPair(second_links[pair], first_links[pair]);
  }
  join->FinishPairs();
  return join;
}
