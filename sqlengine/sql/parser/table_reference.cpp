// Join nodes of table references.
#include "sqlengine/sql/parser/table_reference.h"

// Grows a join tree in place and words it for messages. AddJoin moves the node's present content
// into a new left child and makes the node itself the join, so a pointer to the tree's root stays
// valid as joins are added. Adding b and then c to a gives ((a join b) join c).
void TTesselTableReference::AddJoin(std::unique_ptr<TTesselTableReference> right, TTesselJoinKind join_kind,
                                    std::unique_ptr<TTesselExpression> on_condition,
                                    std::vector<std::string> using_columns, bool natural) {
  auto left = std::make_unique<TTesselTableReference>();
  left->Kind = Kind;
  left->SessionName = std::move(SessionName);
  left->DatabaseName = std::move(DatabaseName);
  left->TableName = std::move(TableName);
  left->SubQueryText = std::move(SubQueryText);
  left->Params = Params;
  left->Alias = std::move(Alias);
  left->Password = std::move(Password);
  left->InMemory = InMemory;
  left->Natural = Natural;
  left->JoinKind = JoinKind;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->UsingColumns = std::move(UsingColumns);
  left->OnCondition = std::move(OnCondition);

  // Moved-from strings hold unspecified text, so each is cleared; a field added to the class needs
  // both its move above and its reset here.
  Kind = TTesselTableReferenceKind::kJoin;
  SessionName.clear();
  DatabaseName.clear();
  TableName.clear();
  SubQueryText.clear();
  Params = nullptr;
  Alias.clear();
  Password.clear();
  InMemory = false;
  Natural = natural;
  JoinKind = join_kind;
  Left = std::move(left);
  Right = std::move(right);
  UsingColumns = std::move(using_columns);
  OnCondition = std::move(on_condition);
}

// Recurses through both sides, which a join node must have; nesting is not shown, so three tables
// read "a JOIN b JOIN c".
std::string TTesselTableReference::DescribeForMessage() const {
  switch (Kind) {
    case TTesselTableReferenceKind::kJoin:
      return Left->DescribeForMessage() + " JOIN " + Right->DescribeForMessage();
    case TTesselTableReferenceKind::kSubQuery:
      return Alias.empty() ? std::string("(sub-query)") : Alias;
    case TTesselTableReferenceKind::kTable:
      break;
  }
  return TableName;
}
