// Set operations between two query results.
#include "sqlengine/sql/operator/ao_union.h"

#include <algorithm>

#include "platform/text/text_case.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/value/value_convert.h"

// Combines two query results into one by a set operation. The constructor runs both inputs, since
// the pairing needs the names their results show, and makes one link per usable pair. UNION then
// walks the left and the right in turn, pointing the same links at whichever side is being read.
// EXCEPT and INTERSECT first gather the keys of one side and then walk the other, stopping at rows
// whose key is absent or present. DoFirst must therefore run before DoNext: it chooses the side
// and builds the keys.
TTesselAOUnion::TTesselAOUnion(std::unique_ptr<TTesselAO> left, const TTesselColumnPairing& pairing, bool distinct,
                               TTesselSetOperation operation, std::unique_ptr<TTesselAO> right)
    : TTesselAO(std::move(left), std::move(right)), operation_(operation) {
  // EXCEPT returns left rows, so no other side can be scanned.
  if (operation == TTesselSetOperation::kExcept) {
    scans_left_ = true;
  } else if (operation == TTesselSetOperation::kIntersect) {
    // INTERSECT ALL keeps the scanned side's duplicates, so that side is
    // always the left: chosen by the plan (a clause that wraps the left's
    // table operator), the rows would change with it. Without ALL either
    // side gives the same rows.
    scans_left_ = !distinct || Left()->IsTableOperator();
  }
  scanned_ = scans_left_ ? Left() : Right();
  for (TTesselAO* input : {Left(), Right()}) {
    input->BeginRead();
    input->Execute(false);
  }
  const std::vector<TColumn> left_columns = ResultColumns(*Left());
  const std::vector<TColumn> right_columns = ResultColumns(*Right());
  const auto names = [](const std::vector<TColumn>& columns) {
    std::vector<std::string> shown;
    shown.reserve(columns.size());
    for (const TColumn& column : columns) shown.push_back(column.name);
    return shown;
  };
  // The pairs are positions among the shown columns, not field numbers; at() throws on a position
  // outside them.
  for (const TTesselColumnPair& pair : pairing(names(left_columns), names(right_columns))) {
    AddColumnPair(left_columns.at(pair.left), right_columns.at(pair.right));
  }
  // Tests what AddColumnPair kept, not what the pairing gave: pairs may exist and all have been
  // dropped.
  if (left_fields_.empty()) throw ETesselException(kNoColumnPair10339, {0});
  // A left SELECT that names one column twice gives two columns, each
  // found by a name of its own.
  std::vector<TTesselFieldLink>& links = MutableFieldLinks();
  // Each name is compared with the earlier links only, ignoring case. A, a, A_1 become A, a_1,
  // A_1_1: the second clashes with the first, and the third with the new name of the second.
  for (std::size_t link_no = 1; link_no < links.size(); ++link_no) {
    const auto taken = [&](const std::string& name) {
      return std::any_of(links.begin(), links.begin() + static_cast<std::ptrdiff_t>(link_no),
                         [&](const TTesselFieldLink& earlier) { return AnsiSameText(earlier.Name, name); });
    };
    std::string name = links[link_no].Name;
    for (std::int32_t n = 1; taken(name); ++n) name = links[link_no].Name + "_" + std::to_string(n);
    links[link_no].Name = name;
  }
  if (distinct) {
    // Every column, each by its link.
    std::vector<std::int32_t> columns(static_cast<std::size_t>(FieldLinkCount()));
    for (std::size_t link_no = 0; link_no < columns.size(); ++link_no) columns[link_no] = static_cast<std::int32_t>(link_no);
    SetDistinct(columns);
  }
}

// The input must have been executed, as its result cursor is read here. Where the result has a
// projection, field_no is the field behind the shown column, so it can be used on the full record.
std::vector<TTesselAOUnion::TColumn> TTesselAOUnion::ResultColumns(TTesselAO& input) {
  std::vector<TColumn> columns;
  const TTesselLocalCursor& cursor = *input.ResultCursor();
  const TTesselFieldDefs& shown = cursor.ProjectedFieldDefs().GetCount() > 0 ? cursor.ProjectedFieldDefs()
                                                                             : cursor.FieldDefs();
  const bool projected = cursor.ProjectedFieldDefs().GetCount() > 0;
  for (std::int32_t shown_no = 0; shown_no < shown.GetCount(); ++shown_no) {
    const TTesselFieldDef& field = shown.GetItem(shown_no);
    columns.push_back({projected ? field.TableFieldNo() : shown_no, field.Name()});
  }
  return columns;
}

// The links, left_fields_, right_fields_ and key_types_ share one index per pair. Both early
// returns come before the first of them grows, so a dropped pair leaves no gap.
void TTesselAOUnion::AddColumnPair(const TColumn& left, const TColumn& right) {
  TTesselLocalCursor& left_cursor = *Left()->ResultCursor();
  const TTesselFieldDef& left_def = left_cursor.FieldDefs().GetItem(left.field_no);
  const TTesselFieldDef& right_def = Right()->ResultCursor()->FieldDefs().GetItem(right.field_no);
  const TTesselDataType common = CommonDataType(left_def.DataType(), right_def.DataType());
  if (common == TTesselDataType::bdtNone) return;
  if (operation_ != TTesselSetOperation::kUnion && !IsSimpleFieldType(left_def.FieldType())) return;
  TTesselFieldLink link;
  link.Name = left.name;
  link.DisplayName = left.name;
  link.OriginalName = left.name;
  link.FieldType = left_def.FieldType();
  // The result must hold values of either side: sizes 10 and 20 give 20.
  std::int32_t size = std::max(left_def.Size(), right_def.Size());
  if (IsStringFieldType(left_def.FieldType()) && !IsTextDataType(right_def.DataType())) {
    // A number or date under a text is its text: as wide as that can be,
    // or a VARCHAR(2) would keep "-2" of -2147483648.
    size = std::max(size, MaxTextLength(right_def.DataType()));
  }
  link.Size = static_cast<std::uint32_t>(size);
  link.BlobCompressionAlgorithm = left_def.BlobCompressionAlgorithm();
  link.BlobCompressionMode = left_def.BlobCompressionMode();
  link.BlobBlockSize = static_cast<std::uint32_t>(std::max(left_def.BlobBlockSize(), right_def.BlobBlockSize()));
  link.Hidden = false;
  link.SourceCursor = &left_cursor;
  link.SourceFieldNo = left.field_no;
  MutableFieldLinks().push_back(std::move(link));
  left_fields_.push_back(left.field_no);
  right_fields_.push_back(right.field_no);
  key_types_.push_back(common);
}

// Only the place a link reads from changes; name, type and size stay those set from the pair. If
// pair 0 joins left field 0 with right field 2, link 0 reads field 2 once the right is being read.
void TTesselAOUnion::ReadFrom(bool left_side) {
  TTesselLocalCursor* cursor = (left_side ? Left() : Right())->ResultCursor();
  const std::vector<std::int32_t>& fields = left_side ? left_fields_ : right_fields_;
  std::vector<TTesselFieldLink>& links = MutableFieldLinks();
  for (std::size_t i = 0; i < links.size(); ++i) {
    links[i].SourceCursor = cursor;
    links[i].SourceFieldNo = fields[i];
  }
}

// Leaves the key of the cursor's current row in key_, overwriting the previous one. Values are
// brought to the pair's common type first, so that equal values of an integer and a wider integer
// column give equal keys. Nulls are not converted.
bool TTesselAOUnion::BuildKey(TTesselCursor& cursor, const std::vector<std::int32_t>& fields) {
  key_.clear();
  for (std::size_t pair = 0; pair < fields.size(); ++pair) {
    cursor.GetFieldValue(key_value_, fields[pair], false, true);
    if (!key_value_.IsNull() && key_value_.DataType() != key_types_[pair]) key_value_.ConvertTo(key_types_[pair]);
    AppendTextKeyValue(key_, key_value_);
  }
  return true;
}

void TTesselAOUnion::BuildLookupKeys() {
  // Only the paired columns make the key: an unpaired column of the other
  // side must not decide whether rows are equal.
  lookup_keys_ = std::make_unique<TTesselRowSet>();
  TTesselLocalCursor& cursor = *(scans_left_ ? Right() : Left())->ResultCursor();
  const std::vector<std::int32_t>& fields = scans_left_ ? right_fields_ : left_fields_;
  // Moves the cursor of the side that is not scanned, so the scanned side keeps the position
  // DoFirst gave it. The keys are built anew on each DoFirst.
  cursor.SetToBegin();
  while (cursor.GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    BuildKey(cursor, fields);
    lookup_keys_->FindOrAdd(key_);
  }
}

// Stays on the current row if it qualifies, so DoNext must advance before calling. With 1, 2, 3
// scanned and 2 as the only key, EXCEPT stops at 1 and 3, INTERSECT at 2.
void TTesselAOUnion::SeekQualifyingRow() {
  TTesselLocalCursor& cursor = *scanned_->ResultCursor();
  const std::vector<std::int32_t>& fields = scans_left_ ? left_fields_ : right_fields_;
  for (; !scanned_->Eof(); scanned_->Next()) {
    BuildKey(cursor, fields);
    const bool exists = lookup_keys_->Find(key_) != TTesselRowSet::kNotFound;
    if (exists == (operation_ == TTesselSetOperation::kIntersect)) return;
  }
}

void TTesselAOUnion::Materialize() {
  if (Materialized()) return;
  if (operation_ == TTesselSetOperation::kUnion && !Distinct()) {
    // Set before the attempt, because DoFirst and DoEof consult it to leave the left's rows out.
    // When the left's table cannot be extended it is cleared again, and the base copies both
    // sides.
    appending_ = true;
    if (MaterializeOnto(*Left())) return;
    appending_ = false;
  }
  TTesselAO::Materialize();
}

void TTesselAOUnion::DoFirst() {
  // While appending, the left's result belongs to this operator already.
  if (!appending_) Left()->First();
  // For UNION this puts the right on its first row in advance; DoNext relies on it when it changes
  // sides.
  Right()->First();
  if (operation_ == TTesselSetOperation::kUnion) {
    // An empty left starts the walk on the right at once.
    on_left_side_ = !appending_ && !Left()->Eof();
    ReadFrom(on_left_side_);
    return;
  }
  ReadFrom(scans_left_);
  BuildLookupKeys();
  SeekQualifyingRow();
}

void TTesselAOUnion::DoNext() {
  if (DoEof()) return;
  if (operation_ != TTesselSetOperation::kUnion) {
    scanned_->Next();
    SeekQualifyingRow();
    return;
  }
  if (!on_left_side_) {
    Right()->Next();
    return;
  }
  Left()->Next();
  // The right already stands on its first row, so only the links are redirected; advancing it here
  // would lose that row.
  if (Left()->Eof()) {
    on_left_side_ = false;
    ReadFrom(false);
  }
}

bool TTesselAOUnion::DoEof() {
  if (operation_ != TTesselSetOperation::kUnion) return scanned_->Eof();
  // The end of the left alone does not end a UNION, and while appending the left is not asked at
  // all.
  return (appending_ || Left()->Eof()) && Right()->Eof();
}
