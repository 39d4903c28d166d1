// The table operator: a stored table read directly or copied.
#include "sqlengine/sql/operator/ao_table.h"

#include <algorithm>
#include <new>

#include "platform/io/scope_guard.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/text_utils.h"
#include "sqlengine/storage/interface/session.h"

// Gives an operator tree the columns of one table, or of a sub-query's result, and turns its rows
// into a result. A constructor obtains a cursor and links its columns; the access path has to be
// set between that and the materialisation. There NeedCopy chooses between handing the cursor
// itself over as the result and walking it with DoFirst and DoNext into a new table. The walk is a
// scan or a list of record IDs collected from an index. source_ is a plain pointer to the cursor:
// it stays set after a hand-over and turns null after a copy.
TTesselAOTable::TTesselAOTable(TTesselAOEnvironment& environment, std::string database_name, bool live,
                               bool in_memory, std::string table_name, std::string alias)
    : TTesselAO(environment, nullptr, nullptr, std::move(table_name), std::move(alias)),
      database_name_(std::move(database_name)) {
  SetIsTableOperator(true);
  SetLiveRequested(live);
  OpenSource(in_memory);
  LinkSourceColumns(false);
}

// The sub-query's tree is needed only while this runs: RunSubQuery takes the result cursor out of
// it, and the links then point at that cursor. `alias` is copied to the base, not moved, so the
// test below still sees its text.
TTesselAOTable::TTesselAOTable(std::unique_ptr<TTesselAO> sub_query, std::string alias, std::string sub_query_text)
    : TTesselAO(sub_query->Environment(), nullptr, nullptr, std::string(), alias),
      sub_query_text_(std::move(sub_query_text)),
      is_sub_query_(true) {
  // Tested before the run, so a sub-query without an alias fails without being executed.
  if (alias.empty()) {
    throw ETesselException::WithText(kSubQueryAlias11655,
                                     std::string(tessel_error::kMsgAOSubQueryAlias) + sub_query_text_);
  }
  SetIsTableOperator(true);
  RunSubQuery(*sub_query);
  LinkSourceColumns(true);
}

namespace {

// The order of an index column as the table's index search takes it.
constexpr std::string_view kAscending = "ASC";
constexpr std::string_view kDescending = "DESC";
constexpr std::string_view kCaseSensitive = "CASE";
constexpr std::string_view kCaseInsensitive = "NO_CASE";

// Running out of memory is said as itself, not as a table that could not
// be opened.
bool IsMemoryExhaustion(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return true;
  const auto* engine = dynamic_cast<const ETesselException*>(&error);
  return engine != nullptr &&
         (engine->NativeError() == kGetMemError30015 || engine->NativeError() == kMemoryLimitExceeded30004);
}

}  // namespace

// The new cursor is held in a local until the run has succeeded, so source_ stays null when the
// run throws.
void TTesselAOTable::RunSubQuery(TTesselAO& sub_query) {
  std::unique_ptr<TTesselLocalCursor> cursor;
  try {
    sub_query.BeginRead();
    {
      // Ends the read on both ways out of the block: before the result cursor is taken, and when
      // Execute throws.
      TScopeGuard end_read([&sub_query] { sub_query.EndRead(); });
      sub_query.Execute(true);
    }
    cursor = sub_query.TakeResultCursor(source_record_);
  } catch (const std::exception& error) {
    if (IsMemoryExhaustion(error)) throw;
    throw ETesselException(kCannotOpenTable10303, {std::string(), database_name_, std::string(), 0, sub_query_text_,
                                                   std::string(error.what())});
  }
  source_owner_ = std::move(cursor);
  source_ = source_owner_.get();
}

// Appends one link per shown column. The links keep source_ as a plain pointer, so the
// constructors must have set it before calling this.
void TTesselAOTable::LinkSourceColumns(bool projected) {
  std::vector<TTesselFieldLink>& links = MutableFieldLinks();
  const TTesselFieldDefs& shown = projected ? source_->ProjectedFieldDefs() : source_->FieldDefs();
  links.reserve(links.size() + static_cast<std::size_t>(shown.GetCount()));
  for (std::int32_t shown_no = 0; shown_no < shown.GetCount(); ++shown_no) {
    // A projected column knows its place in the full table. If shown column 0 has TableFieldNo 2,
    // the link takes its name from column 0 but its type, size and SourceFieldNo from field 2.
    const std::int32_t field_no = projected ? shown.GetItem(shown_no).TableFieldNo() : shown_no;
    const TTesselFieldDef& field = source_->FieldDefs().GetItem(field_no);
    TTesselFieldLink link;
    link.Name = shown.GetItem(shown_no).Name();
    link.OriginalName = link.Name;
    link.TableName = TableName();
    link.TableAlias = TableAlias();
    link.FieldType = field.FieldType();
    link.Size = static_cast<std::uint32_t>(field.Size());
    link.BlobCompressionAlgorithm = field.BlobCompressionAlgorithm();
    link.BlobCompressionMode = field.BlobCompressionMode();
    link.BlobBlockSize = static_cast<std::uint32_t>(field.BlobBlockSize());
    link.SourceCursor = source_;
    link.SourceFieldNo = field_no;
    links.push_back(std::move(link));
  }
}

TTesselAOTable::~TTesselAOTable() {
  try {
    // An exception leaving a destructor would terminate the program, hence the catch of
    // everything.
    EndRead();
  } catch (...) {
    // A read that cannot be ended leaves nothing to undo here.
  }
  search_condition_.reset();
}

// The cursor becomes the operator's only after the open and the buffer have succeeded; a failure
// releases it on the way out.
void TTesselAOTable::OpenSource(bool in_memory) {
  TTesselBaseSession& session = Environment().TableSession(database_name_, in_memory);
  auto cursor = std::make_unique<TTesselLocalCursor>(&session);
  cursor->SetTableName(TableName());
  try {
    // Opened as a cursor not in memory, the open only finds: a missing
    // table of "MEMORY" is not made from no definitions, and the one look-up
    // by name tells that it is missing.
    cursor->OpenTable(TTesselFieldDefs(), TTesselIndexDefs(), TTesselConstraintDefs());
    cursor->InitFieldDefs();
  } catch (const std::exception& error) {
    if (IsMemoryExhaustion(error)) throw;
    const auto* engine = dynamic_cast<const ETesselException*>(&error);
    // Only a missing in-memory table gets its own error. A missing table of another database falls
    // through to 10303, which carries the open's message.
    if (in_memory && engine != nullptr && engine->NativeError() == kTableNotFound10028) {
      throw ETesselException(kTableNotExists11505, {TableName()});
    }
    throw ETesselException(kCannotOpenTable10303, {TableName(), database_name_, std::string(), in_memory ? 1 : 0,
                                                   std::string(), std::string(error.what())});
  }
  cursor->SetInMemory(in_memory);
  source_record_ = cursor->AllocRecordBuffer();
  // The cursor gets a plain pointer to the buffer, while source_record_ owns it. Whoever takes
  // over the cursor must take the buffer too, as MaterializeDirect does.
  cursor->SetRecordBuffer(source_record_.get());
  source_owner_ = std::move(cursor);
  source_ = source_owner_.get();
}

TTesselCursor* TTesselAOTable::RowCursor() { return Materialized() ? TTesselAO::RowCursor() : source_; }

// The flag makes a second call do nothing. It is set only after the table read has begun, so a
// failed begin is not followed by an end.
void TTesselAOTable::BeginRead() {
  if (table_read_begun_ || source_ == nullptr || source_->Temporary()) return;
  source_->BeginTableRead();
  table_read_begun_ = true;
}

void TTesselAOTable::EndRead() {
  if (!table_read_begun_ || source_ == nullptr) return;
  // Cleared first, so that an end that throws is not tried again by the destructor.
  table_read_begun_ = false;
  source_->EndTableRead();
}

void TTesselAOTable::DoFirst() {
  if (access_path_.UsesIndex()) {
    // The record IDs are collected on the first walk and reused by later ones, which just start
    // again at candidate 0. A path set after that would not be collected.
    if (!candidates_collected_) {
      source_->TableData()->CollectIndexRanges(*source_, access_path_.IndexID(), access_path_.Ranges(), candidates_);
      candidates_collected_ = true;
    }
    next_candidate_ = 0;
    ReadNextCandidate();
    return;
  }
  // The cursor is placed before the first row, so reading the next record gives the first one; an
  // empty table ends the walk at once.
  source_->SetToBegin();
  source_eof_ = source_->GetRecord(TTesselGetRecordMode::grmNext) != TTesselGetRecordResult::grOK;
  if (!source_eof_) ++rows_read_;
}

void TTesselAOTable::DoNext() {
  if (source_eof_) return;
  if (access_path_.UsesIndex()) {
    ReadNextCandidate();
    return;
  }
  source_eof_ = source_->GetRecord(TTesselGetRecordMode::grmNext) != TTesselGetRecordResult::grOK;
  if (!source_eof_) ++rows_read_;
}

// A candidate whose record does not read is passed over and does not end the walk. With three
// candidates of which the second fails, DoFirst reads the first, the next call skips to the third,
// and the call after that sets source_eof_.
void TTesselAOTable::ReadNextCandidate() {
  while (next_candidate_ < candidates_.size()) {
    source_->SetCurrentRecordID(candidates_[next_candidate_++]);
    source_->SetAtBegin(false);
    source_->SetAtEnd(false);
    if (source_->GetRecord(TTesselGetRecordMode::grmCurrent) == TTesselGetRecordResult::grOK) {
      ++rows_read_;
      source_eof_ = false;
      return;
    }
  }
  source_eof_ = true;
}

std::int64_t TTesselAOTable::DoGetRecordCount() { return source_->GetRecordCount(); }

// More links than table fields means that columns were added which the table does not store: 4
// links over 3 fields force a copy. The order is examined even when a copy is already certain,
// because the source's index is set on the way.
bool TTesselAOTable::NeedCopy() {
  // A sub-query's rows are its own result table: only a copy can be
  // re-projected, ordered or restricted further.
  // An index path reads by record ID, which only the copy does; the rows
  // it copies are the few the index gave.
  bool copy = (IsTopLevel() && !LiveRequested()) || source_->FieldDefs().GetCount() < FieldLinkCount() ||
              Distinct() || is_sub_query_ || access_path_.UsesIndex();
  if (!HasOrderLists()) return copy;
  // An index of the table in the order asked: its columns are the
  // table's fields the keys' links read.
  std::vector<std::string> fields;
  std::vector<std::string> directions;
  std::vector<std::string> cases;
  // The three lists run in parallel, one entry per order key, most significant key first as
  // OrderKeys gives them.
  for (const TTesselOrderKey& key : OrderKeys()) {
    const TTesselFieldLink& link = FieldLink(key.link);
    // A key that is no field of this table cannot be matched to an index. The index name is
    // cleared so that the copy does not walk the source by an earlier choice.
    if (link.SourceCursor != source_ || link.IsExpression) {
      source_->SetIndexName(std::string());
      return true;
    }
    fields.push_back(source_->FieldDefs().GetItem(link.SourceFieldNo).Name());
    directions.emplace_back(key.descending ? kDescending : kAscending);
    cases.emplace_back(key.no_case ? kCaseInsensitive : kCaseSensitive);
  }
  std::string index_name;
  source_->FindIndexForFields(fields, directions, index_name, cases);
  source_->SetIndexName(index_name);
  // An empty name means that no index gives the order, so the rows have to be copied to be
  // ordered.
  return copy || index_name.empty();
}

void TTesselAOTable::Materialize() {
  if (Materialized()) return;
  copied_ = NeedCopy();
  if (copied_) {
    MaterializeCopy();
  } else {
    MaterializeDirect();
  }
}

// No row is read here: the projection, the filter and the start position are set on the source
// cursor, which then becomes the result. A table read begun earlier is left begun, unlike in the
// copy.
void TTesselAOTable::MaterializeDirect() {
  // Without a projection the cursor keeps showing its own columns.
  if (!Projection().empty()) {
    std::vector<std::string> names;
    std::vector<std::string> display_names;
    TUniqueNames titles;
    for (const std::int32_t link_no : Projection()) {
      const TTesselFieldLink& link = FieldLink(link_no);
      if (link.Hidden) {
        throw ETesselException(kHiddenFieldDirect11498, {TableName(), link.Name, link.DisplayName, link_no});
      }
      if (link.DisplayName.empty()) {
        throw ETesselException(kEmptyDisplayNameDirect11500, {TableName(), link.Name, link_no});
      }
      names.push_back(link.Name);
      display_names.push_back(titles.Add(link.DisplayName));
    }
    source_->SetProjection(JoinFieldNames(names), JoinFieldNames(display_names));
  }
  search_condition_ = TakeFilter();
  if (search_condition_ != nullptr) {
    // The expression has to read its columns from this cursor before the cursor evaluates it. The
    // operator keeps ownership, so search_condition_ must stay alive as long as the cursor uses
    // it.
    search_condition_->BindToCursor(source_);
    source_->SetSearchCondition(search_condition_.get());
  }
  source_->SetToBegin();
  // Cursor and buffer move together. source_ still points at the cursor, so Source and EndRead go
  // on working.
  SetResultCursor(std::move(source_owner_), std::move(source_record_));
  SetMaterialized(true);
}

void TTesselAOTable::MaterializeCopy() {
  SetLiveRequested(false);
  // A table of no columns cannot be made: a copy nobody reads a column of
  // (COUNT(*) over a sub-query) keeps the first one, and with it the rows.
  std::vector<TTesselFieldLink>& links = MutableFieldLinks();
  const auto hidden = [](const TTesselFieldLink& link) { return link.Hidden; };
  if (!links.empty() && std::all_of(links.begin(), links.end(), hidden)) links.front().Hidden = false;
  // Walks the source through DoFirst and DoNext, so the source may be released only afterwards.
  MaterializeIntoResult();
  // Must come before source_ is cleared: EndRead returns early on a null source, and the table
  // read would stay begun.
  EndRead();
  source_ = nullptr;
  // The cursor goes before the buffer it points to.
  source_owner_.reset();
  source_record_.reset();
}
