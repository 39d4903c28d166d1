// The operator base's result table: the rows of an operator materialised
// into it (DISTINCT, TOP with and without an order, the order index, BLOB
// columns), the copy into a SELECT ... INTO target, and the links that
// read it afterwards.
#include "sqlengine/sql/operator/ao.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <iterator>
#include <limits>

#include "platform/io/scope_guard.h"
#include "platform/text/text_case.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/expression/expr_node_blob_function.h"
#include "sqlengine/sql/operator/best_rows.h"
#include "sqlengine/sql/operator/row_set.h"
#include "sqlengine/sql/operator/sorted_rows.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/text_utils.h"
#include "sqlengine/storage/interface/session.h"

namespace {

constexpr std::string_view kExprPrefix = "Expr";
constexpr std::string_view kIndexPrefix = "TEMPORARY_TABLE_INDEX_";

}  // namespace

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

// ---- Materialisation ---------------------------------------------------------------------------

void TTesselAO::MaterializeIntoResult() {
  OwnLinks();
  std::vector<std::string> result_names;
  std::vector<std::string> display_names;
  if (top_count_ >= 0 && HasOrderLists() && use_order_index_) {
    FillOrderedTop(result_names, display_names);
  } else {
    PrepareResultTable(result_names, display_names, true);
    TScopeGuard drop_sorted([this] { sorted_rows_.reset(); });
    FillResultTable();
    if (sorted_rows_ != nullptr) sorted_rows_->WriteTo(*result_cursor_, result_record_.get());
    if (order_after_fill_) ReorderAfterFill();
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
  // A join of a chain mirrors every link below it and shows few: of the
  // mirrored links only the shown ones are looked at, in link order.
  std::vector<std::int32_t> shown_mirrored = mirrored_shown_list_;
  std::sort(shown_mirrored.begin(), shown_mirrored.end());
  const std::int32_t first_own = mirrored_links_;
  std::size_t next_shown = 0;
  for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
    if (link_no < first_own) {
      if (next_shown == shown_mirrored.size()) {
        link_no = first_own - 1;
        continue;
      }
      link_no = shown_mirrored[next_shown++];
    }
    if (LinkHidden(link_no)) continue;
    const std::string name =
        taken.Add(FieldLink(link_no).Name.empty() ? AppendRandomNumber(kExprPrefix) : FieldLink(link_no).Name);
    if (FieldLink(link_no).Name != name) {
      // Those above that read this link by its place keep its old name.
      OwnLinks(true);
      field_links_[static_cast<std::size_t>(link_no)].Name = name;
    }
    const TTesselFieldLink& link = FieldLink(link_no);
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
  if (taken_ == nullptr) {
    if (!has_first_) {
      first_ = name;
      has_first_ = true;
      return name;
    }
    taken_ = std::make_unique<TTaken>();
    taken_->names.push_back(std::move(first_));
    taken_->set.Insert(taken_->names.back());
  }
  std::deque<std::string>& names = taken_->names;
  std::vector<std::int32_t>& next_number = taken_->next_number;
  names.push_back(name);
  const auto [first, added] = taken_->set.Insert(names.back());
  if (added) return name;
  // Taken: the suffixes go on from the last one given to this name, kept
  // under the number of the first name equal to it (case ignored), so no
  // upper-cased key is made per column. Only the try that is taken in is
  // kept by the set: the text may change until then.
  if (next_number.size() <= first) next_number.resize(first + 1, 1);
  std::int32_t& n = next_number[first];
  std::string& unique = names.back();
  unique += '_';
  const std::size_t stem = unique.size();
  do {
    unique.resize(stem);
    char digits[std::numeric_limits<std::int32_t>::digits10 + 2];
    const std::to_chars_result written = std::to_chars(std::begin(digits), std::end(digits), n++);
    unique.append(digits, written.ptr);
  } while (!taken_->set.Insert(unique).second);
  return unique;
}

void TTesselAO::ReorderAfterFill() {
  std::unique_ptr<TTesselLocalCursor> unordered = std::move(result_cursor_);
  TTesselMemoryPtr unordered_record = std::move(result_record_);
  // The rows' order from their records (the key columns hold no BLOB) and
  // their addresses, then each row copied in that order, BLOBs and all.
  std::vector<TTesselRecordID> ids;
  TTesselSortedRows rows(unordered->FieldDefs(), after_fill_order_, kIndexPrefix,
                         static_cast<std::size_t>(unordered->RecordBufferSize()), false);
  unordered->SetToBegin();
  while (unordered->GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    rows.AddIfNew(unordered_record.get());
    ids.push_back(unordered->CurrentRecordID());
  }
  std::vector<std::string> names;
  std::vector<std::string> display_names;
  PrepareResultTable(names, display_names, true);
  for (const std::uint32_t row : rows.Order()) {
    unordered->SetCurrentRecordID(ids[row]);
    unordered->SetAtBegin(false);
    unordered->SetAtEnd(false);
    // A row of the statement's own table cannot go; if it did, the result
    // must not lack it silently.
    if (unordered->GetRecord(TTesselGetRecordMode::grmCurrent) != TTesselGetRecordResult::grOK) {
      throw ETesselException::WithText(kResultRowRefused20960, "row not found");
    }
    WriteResultRow(unordered.get());
  }
  order_after_fill_ = false;
  written_in_order_ = true;
  // The cursor goes before the record buffer it reads into.
  unordered.reset();
  unordered_record.reset();
}

bool TTesselAO::OrderKeyFitsIndex() {
  TTesselFieldDefs fields;
  std::vector<std::string> names;
  std::vector<std::string> display_names;
  BuildResultFieldDefs(fields, names, display_names);
  return OrderKeySize(fields, OrderKeyColumns()) <= kTesselMaxKeySize;
}

std::int64_t TTesselAO::OrderKeySize(const TTesselFieldDefs& fields, const std::vector<std::int32_t>& key_columns) {
  // As the index lays its key out: each column's value and its null flag.
  std::int64_t size = 0;
  for (const std::int32_t column : key_columns) size += std::int64_t{fields.GetItem(column).DataSize()} + 1;
  return size;
}

std::vector<std::int32_t> TTesselAO::ColumnOfLinks() const {
  // The result's columns are the visible links, in link order.
  std::vector<std::int32_t> column_of(static_cast<std::size_t>(FieldLinkCount()), -1);
  std::int32_t column = 0;
  for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
    if (!LinkHidden(link_no)) column_of[static_cast<std::size_t>(link_no)] = column++;
  }
  return column_of;
}

std::vector<std::int32_t> TTesselAO::OrderKeyColumns() const {
  const std::vector<std::int32_t> column_of = ColumnOfLinks();
  std::vector<std::int32_t> columns;
  columns.reserve(order_keys_.size());
  for (const TTesselOrderKey& key : order_keys_) {
    const auto link_no = static_cast<std::size_t>(key.link);
    if (column_of[link_no] < 0) throw ETesselException(kIndexFieldNotFound20043, {FieldLink(key.link).Name});
    columns.push_back(column_of[link_no]);
  }
  return columns;
}

std::vector<TTesselSortColumn> TTesselAO::SortColumns(const std::vector<std::int32_t>& key_columns) const {
  std::vector<TTesselSortColumn> columns;
  columns.reserve(order_keys_.size());
  for (std::size_t i = 0; i < order_keys_.size(); ++i) {
    columns.push_back(TTesselSortColumn{key_columns[i], order_keys_[i].descending, order_keys_[i].no_case});
  }
  return columns;
}

void TTesselAO::AddOrderIndexDef(TTesselIndexDefs& indexes, const TTesselFieldDefs& fields,
                                 const std::vector<std::int32_t>& key_columns) const {
  std::string name;
  do {
    name = AppendRandomNumber(kIndexPrefix);
  } while (indexes.IndexOfName(name) >= 0);
  TTesselIndexDef& index = indexes.AddIndexDef();
  index.SetName(name);
  index.SetColumnCount(static_cast<std::int32_t>(order_keys_.size()));
  // An index def names its columns: the names this operator gave them.
  for (std::size_t i = 0; i < order_keys_.size(); ++i) {
    TTesselIndexColumn& column = index.GetColumn(static_cast<std::int32_t>(i));
    column.FieldName = fields.GetItem(key_columns[i]).Name();
    column.Descending = order_keys_[i].descending;
    column.CaseInsensitive = order_keys_[i].no_case;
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
    // Only this cursor (and whoever it is handed to) ever reads a
    // temporary result: a table no name finds spares listing, naming and
    // unlisting it in the database for every statement.
    cursor = std::make_unique<TTesselLocalCursor>(&environment_.TempSession());
    cursor->SetTemporary(true);
    cursor->CreateUnlistedTable(fields, indexes);
    return cursor;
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
  std::vector<std::int32_t> key_columns;
  if (HasOrderLists()) {
    // A memo is keyed by a text column beside it, which the projection
    // hides; an INTO target keeps the columns the statement gives it.
    const bool memo_keys = into_table_name_.empty() && !projection_.empty();
    key_columns = OrderKeyColumns();
    if (memo_keys) key_columns = memo_order_.Plan(fields, key_columns);
    AddOrderIndexDef(indexes, fields, key_columns);
  }
  result_cursor_.reset();
  result_record_.reset();
  sorted_rows_.reset();
  // An INTO target keeps its index: the table outlives the statement;
  // unless its key is wider than an index takes, when its rows are written
  // in order instead. The rows a TOP window skips are seen but not kept,
  // which the sorted rows do not tell apart.
  const bool index_fits = indexes.GetCount() == 1 && OrderKeySize(fields, key_columns) <= kTesselMaxKeySize;
  written_in_order_ = sort_in_memory && (distinct_ || (use_order_index_ && top_count_ < 0)) &&
                      indexes.GetCount() == 1 && (into_table_name_.empty() || !index_fits) && memo_order_.Empty() &&
                      top_start_ <= 1 && TTesselSortedRows::Keepable(fields);
  // Rows with BLOB values (kept in the table's streams, not in records)
  // ordered by a key wider than an index takes go in as they come and are
  // put in order once all are in (ReorderAfterFill).
  order_after_fill_ = sort_in_memory && !written_in_order_ && !distinct_ && use_order_index_ && top_count_ < 0 &&
                      top_start_ <= 1 && indexes.GetCount() == 1 && !index_fits && into_table_name_.empty();
  if (order_after_fill_) after_fill_order_ = SortColumns(key_columns);
  const TTesselIndexDefs no_indexes;
  std::unique_ptr<TTesselLocalCursor> cursor =
      CreateResultTable(fields, written_in_order_ || order_after_fill_ ? no_indexes : indexes);
  result_record_ = cursor->AllocRecordBuffer();
  cursor->SetRecordBuffer(result_record_.get());
  if (written_in_order_) {
    sorted_rows_ = std::make_unique<TTesselSortedRows>(cursor->FieldDefs(), SortColumns(key_columns),
                                                      indexes.GetIndexDef(0).Name(),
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
    if (source == nullptr && static_cast<std::size_t>(column) < stored_copies_.size()) {
      // A set operation turns its links to its second input part way
      // through the fill: the plan follows them.
      const TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no)];
      const TStoredCopy& copy = stored_copies_[static_cast<std::size_t>(column)];
      if (copy.source != nullptr && (copy.source != link.SourceCursor || copy.source_field_no != link.SourceFieldNo)) {
        PlanStoredCopies();
      }
    }
    if (source != nullptr) {
      source->GetFieldValue(row_value_, column, false, true);
    } else if (CopyStoredValue(column, record)) {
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

void TTesselAO::PlanStoredCopies() {
  OwnLinks();  // the plan reads the links in place, one per result column
  stored_copies_.clear();
  const TTesselFieldDefs& to_fields = result_cursor_->FieldDefs();
  for (const TTesselFieldLink& link : field_links_) {
    if (link.Hidden) continue;
    TStoredCopy& copy = stored_copies_.emplace_back();
    const auto column = static_cast<std::int32_t>(stored_copies_.size()) - 1;
    if (link.SourceCursor == nullptr || link.IsExpression || column >= to_fields.GetCount()) continue;
    const TTesselFieldDefs& from_fields = link.SourceCursor->FieldDefs();
    if (link.SourceFieldNo < 0 || link.SourceFieldNo >= from_fields.GetCount()) continue;
    const TTesselFieldDef& from = from_fields.GetItem(link.SourceFieldNo);
    const TTesselFieldDef& to = to_fields.GetItem(column);
    using D = TTesselDataType;
    const D type = to.DataType();
    const bool text = type == D::bdtChar || type == D::bdtVarchar;
    const bool number = IsNumericDataType(type) || type == D::bdtDate || type == D::bdtTime ||
                        type == D::bdtTimeStamp || type == D::bdtBoolean;
    // Only what SetFieldValue would store as it stands: no conversion, no
    // stream, no length word.
    if (from.DataType() != type || from.DataSize() != to.DataSize() || !(text || number)) continue;
    copy.source = link.SourceCursor;
    copy.source_field_no = link.SourceFieldNo;
    copy.source_offset = from.DataOffset();
    copy.target_offset = to.DataOffset();
    copy.size = to.DataSize();
    copy.text = text;
  }
}

bool TTesselAO::CopyStoredValue(std::int32_t column, std::uint8_t* record) {
  if (empty_aggregate_row_ || static_cast<std::size_t>(column) >= stored_copies_.size()) return false;
  const TStoredCopy& copy = stored_copies_[static_cast<std::size_t>(column)];
  if (copy.source == nullptr) return false;
  const std::uint8_t* source_record = copy.source->RecordBuffer();
  if (source_record == nullptr) return false;
  // The null bits lead the record: bit N is bit N mod 8 of byte N div 8.
  const auto null_mask = static_cast<std::uint8_t>(1u << (column % 8));
  std::uint8_t& null_byte = record[column / 8];
  if ((source_record[copy.source_field_no / 8] >> (copy.source_field_no % 8) & 1) != 0) {
    null_byte |= null_mask;
    return true;
  }
  const std::uint8_t* data = source_record + copy.source_offset;
  std::uint8_t* target = record + copy.target_offset;
  if (copy.text) {
    // Up to the terminator, as a text is written.
    const std::size_t length = strnlen(reinterpret_cast<const char*>(data), static_cast<std::size_t>(copy.size - 1));
    std::memcpy(target, data, length);
    target[length] = 0;
  } else {
    std::memcpy(target, data, static_cast<std::size_t>(copy.size));
  }
  null_byte &= static_cast<std::uint8_t>(~null_mask);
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
  std::vector<const TTesselFieldLink*> source_links;
  source.CollectFieldLinks(source_links);
  OwnLinks();
  for (std::int32_t link_no = 0; link_no < source.FieldLinkCount(); ++link_no) {
    TTesselFieldLink link = source_links[static_cast<std::size_t>(link_no)]->CopyWithoutExpression();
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
    const TTesselExpression* const expression = source->LinkExpression(link_no);
    if (source->LinkIsExpression(link_no) && expression != nullptr) {
      return dynamic_cast<const TTesselExprNodeBLOBFunction*>(expression->Root()) != nullptr;
    }
    TTesselAO* const below = source->LinkSourceOperator(link_no);
    if (source->LinkSourceCursor(link_no) != nullptr || below == nullptr || below == source) return false;
    link_no = source->LinkSourceFieldNo(link_no);
    source = below;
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
    // The key: the order keys (DISTINCT appended its links to them).
    distinct_key_links_.clear();
    distinct_key_types_.clear();
    for (const TTesselOrderKey& key : order_keys_) {
      const TTesselFieldLink& link = FieldLink(key.link);
      if (link.Hidden) continue;
      distinct_key_links_.push_back(key.link);
      distinct_key_types_.push_back(FieldTypeToDataType(link.FieldType));
    }
    distinct_rows_ = std::make_unique<TTesselRowSet>();
  }
  // Decided once: following a link back through the inputs costs a walk of
  // the operator tree.
  blob_literal_links_.assign(static_cast<std::size_t>(FieldLinkCount()), false);
  for (std::int32_t link_no = 0; link_no < FieldLinkCount(); ++link_no) {
    blob_literal_links_[static_cast<std::size_t>(link_no)] = IsBlobLiteralLink(link_no);
  }
  PlanStoredCopies();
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

void TTesselAO::PlanBestRowKeys() {
  TTesselBestRows& best = *best_rows_;
  for (std::int32_t key = 0; key < best.KeyColumnCount(); ++key) {
    // The visible link that gives the key's result column.
    std::int32_t link_no = -1;
    for (std::int32_t no = 0, column = 0; no < FieldLinkCount(); ++no) {
      if (LinkHidden(no)) continue;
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
      if (op->LinkIsExpression(link_no) || op->right_ != nullptr) return;
      if (op->LinkSourceCursor(link_no) != nullptr) {
        if (!best.ReadKeyFrom(key, *op->LinkSourceCursor(link_no), op->LinkSourceFieldNo(link_no))) return;
        break;
      }
      TTesselAO* const below = op->LinkSourceOperator(link_no);
      if (below == nullptr || below == op) return;
      link_no = op->LinkSourceFieldNo(link_no);
      op = below;
      if (link_no >= op->FieldLinkCount()) return;
    }
    if (link_no < 0) return;
  }
}

bool TTesselAO::EntersBestRows() {
  TTesselBestRows& best = *best_rows_;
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
    best_rows_ = std::make_unique<TTesselBestRows>(cursor, window_end);
    PlanBestRowKeys();
  };
  // An order key wider than an index takes is sorted in memory (whole
  // records only), every row kept.
  const bool sort_in_memory = !OrderKeyFitsIndex();
  if (sort_in_memory) records_whole = false;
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
    PrepareResultTable(sorted_names, sorted_display_names, sort_in_memory);
  }
  if (!written_in_order_) result_cursor_->SetIndexName(result_cursor_->IndexDefs().GetItem(0).Name());
  {
    TScopeGuard drop_best([this] { best_rows_.reset(); });
    TScopeGuard drop_sorted([this] { sorted_rows_.reset(); });
    if (records_whole) keep_best_rows(*result_cursor_);
    FillResultTable();
    if (best_rows_ != nullptr) best_rows_->WriteWindow(*result_cursor_, result_record_.get(), 0);
    if (sorted_rows_ != nullptr) sorted_rows_->WriteTo(*result_cursor_, result_record_.get());
  }
  std::unique_ptr<TTesselLocalCursor> sorted = std::move(result_cursor_);
  TTesselMemoryPtr sorted_record = std::move(result_record_);
  // The window goes in in order: with a key too wide for an index, the
  // result has none.
  PrepareResultTable(result_names, display_names, sort_in_memory);
  sorted_rows_.reset();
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
  if (!projection_.empty()) {
    // The table's columns are the visible links in link order, each under
    // the name BuildResultFieldDefs gave it: a projected link's column is
    // known, not looked up by its name.
    const std::vector<std::int32_t> column_of = ColumnOfLinks();
    std::vector<std::int32_t> columns;
    columns.reserve(projection_.size());
    for (const std::int32_t link_no : projection_) {
      const std::int32_t shown = column_of[static_cast<std::size_t>(link_no)];
      assert(AnsiSameText(cursor.FieldDefs().GetItem(shown).Name(), result_names[columns.size()]));
      columns.push_back(shown);
    }
    cursor.SetProjectionOfFields(columns, display_names);
  }
  // Every link reads the result now or nothing. Settled links read
  // nothing already (links_settled_): only the loose ones are looked at,
  // and those that stay loose are noted for the join above.
  const bool settled = links_settled_;
  std::vector<std::int32_t> loose = settled ? std::move(loose_links_) : std::vector<std::int32_t>();
  std::vector<std::int32_t> still_loose;
  std::int32_t column = 0;
  ForgetNames();
  const auto finish = [&](std::int32_t link_no) {
    TTesselFieldLink& link = field_links_[static_cast<std::size_t>(link_no)];
    link.Expression.reset();
    link.IsExpression = false;
    link.SourceOperator = nullptr;
    link.SourceCursor = nullptr;
    if (link.Hidden) {
      if (!link.DisplayName.empty() || link.OriginalName.empty()) still_loose.push_back(link_no);
      return;
    }
    link.SourceCursor = &cursor;
    link.SourceFieldNo = column++;
    still_loose.push_back(link_no);
  };
  if (settled) {
    for (const std::int32_t link_no : loose) finish(link_no);
  } else {
    for (std::int32_t link_no = 0; link_no < static_cast<std::int32_t>(field_links_.size()); ++link_no) finish(link_no);
  }
  filter_.reset();
  empty_aggregate_row_ = false;
  materialized_ = true;
  FreeInputs();
  loose_links_ = std::move(still_loose);
  links_settled_ = true;
}
