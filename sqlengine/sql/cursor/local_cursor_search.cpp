// The local cursor's filters, search condition, ranges, key search and
// projection (local_cursor.h). The cursor only records a restriction; the
// storage applies it from the record bitmap when the cursor next moves.
#include <cassert>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/name_set.h"
#include "sqlengine/storage/table/table_data.h"

namespace {

// The names of a ";"-separated list, the inverse of joining them with ";":
// an empty text is one empty name, as a list of one empty display name is.
std::vector<std::string_view> SplitNames(std::string_view list) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(';', start);
    names.push_back(list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return names;
    start = end + 1;
  }
}

}  // namespace

void TTesselLocalCursor::ResetFilteredRecords() {
  if (RecordBitmap() != nullptr) RecordBitmap()->SetActive(false);
}

void TTesselLocalCursor::SetFilter(std::string_view filter_text, bool case_insensitive, bool partial) {
  // The old filter goes first: a text that does not parse leaves the cursor
  // unfiltered rather than silently keeping a condition the caller replaced.
  SetFilterExpression(nullptr);
  auto filter = std::make_unique<TTesselExpression>();
  filter->ParseFilter(this, filter_text, partial, case_insensitive);
  SetFilterExpression(std::move(filter));
  ResetFilteredRecords();
}

void TTesselLocalCursor::CancelFilter() {
  // A pushed-down condition keeps the filter in force with it.
  if (SearchCondition() != nullptr) return;
  SetFilterExpression(nullptr);
  ResetFilteredRecords();
}

void TTesselLocalCursor::CollectRecords(TTesselBaseExpression& condition, std::vector<TTesselRecordID>& rows) {
  TTesselTableData& table = OpenedTable();
  TTesselRecordBitmap bitmap(&table);
  table.CollectRecords(*this, &condition, bitmap);
  rows.resize(static_cast<std::size_t>(bitmap.GetCount()));
  for (std::int64_t number = 1; number <= bitmap.GetCount(); ++number) {
    bitmap.GetRecordID(number, rows[static_cast<std::size_t>(number - 1)]);
  }
}

void TTesselLocalCursor::SetSearchCondition(TTesselBaseExpression* condition) {
  SetSearchConditionExpression(condition);
}

void TTesselLocalCursor::SetRange(std::uint8_t* start_key, std::uint8_t* end_key, bool end_exclusive,
                                  bool start_exclusive, std::int32_t end_field_count,
                                  std::int32_t start_field_count) {
  SetRangeStartKey(start_key);
  SetRangeEndKey(end_key);
  SetRangeEndExclusive(end_exclusive);
  SetRangeStartExclusive(start_exclusive);
  SetRangeEndFieldCount(end_field_count);
  SetRangeStartFieldCount(start_field_count);
  ResetFilteredRecords();
}

void TTesselLocalCursor::CancelRange() {
  SetRangeStartKey(nullptr);
  SetRangeEndKey(nullptr);
  ResetFilteredRecords();
}

bool TTesselLocalCursor::Locate(std::string_view field_names, const TVariant& key_values, bool partial_key,
                                bool case_insensitive) {
  // The condition lives only for this search; the storage picks an index
  // for it and keeps the position when no row matches.
  TTesselExpression condition;
  condition.BuildLocateCondition(this, field_names, partial_key, case_insensitive, key_values);
  return OpenedTable().Locate(*this, &condition);
}

bool TTesselLocalCursor::GotoKey(std::uint8_t search_operator) { return OpenedTable().GotoKey(*this, search_operator); }

void TTesselLocalCursor::SetProjection(std::string_view field_names, std::string_view display_names) {
  const std::vector<std::string_view> fields = SplitNames(field_names);
  const std::vector<std::string_view> displays = SplitNames(display_names);
  if (fields.size() != displays.size()) {
    throw ETesselException(kProjectionLengths10321,
                           {static_cast<std::int64_t>(fields.size()), static_cast<std::int64_t>(displays.size())});
  }
  if (field_names.empty()) throw ETesselException(kProjectionEmpty10322);
  ProjectedFieldDefs().Clear();
  // A wide select list names thousands of columns: each is looked up in a
  // set of the table's names instead of walking them all, which made the
  // projection quadratic. The first field of a name answers, as the walk.
  constexpr std::size_t kWide = 16;
  const bool wide = fields.size() > kWide;
  TTesselNameSet names(wide ? static_cast<std::size_t>(FieldDefs().GetCount()) : 0);
  std::vector<std::int32_t> first_field;  // by the name's number in `names`
  if (wide) {
    for (std::int32_t field_no = 0; field_no < FieldDefs().GetCount(); ++field_no) {
      if (names.Insert(FieldDefs().GetItem(field_no).Name()).second) first_field.push_back(field_no);
    }
  }
  for (std::size_t item = 0; item < fields.size(); ++item) {
    std::int32_t field_no = -1;
    if (wide) {
      const auto [number, added] = names.Insert(fields[item]);
      if (!added) field_no = first_field[number];
    } else {
      field_no = FieldDefs().IndexOfName(fields[item]);
    }
    if (field_no < 0) throw ETesselException(kProjectionField10323, {fields[item]});
    AddProjectedField(field_no, displays[item]);
  }
}

void TTesselLocalCursor::SetProjectionOfFields(std::span<const std::int32_t> field_nos,
                                               std::span<const std::string> display_names) {
  assert(field_nos.size() == display_names.size() && !field_nos.empty());
  // The list the open made (every field once) is written over in place: a
  // wide result would free thousands of definitions and make as many anew.
  TTesselFieldDefs& projected = ProjectedFieldDefs();
  const auto count = static_cast<std::int32_t>(field_nos.size());
  while (projected.GetCount() > count) projected.Delete(projected.GetCount() - 1);
  for (std::int32_t item = 0; item < count; ++item) {
    const std::int32_t field_no = field_nos[static_cast<std::size_t>(item)];
    assert(field_no >= 0 && field_no < FieldDefs().GetCount());
    if (item == projected.GetCount()) {
      AddProjectedField(field_no, display_names[static_cast<std::size_t>(item)]);
      continue;
    }
    TTesselFieldDef& def = projected.GetItem(item);
    def.Assign(FieldDefs().GetItem(field_no));
    def.SetTableFieldNo(field_no);
    if (!display_names[static_cast<std::size_t>(item)].empty()) def.SetName(display_names[static_cast<std::size_t>(item)]);
  }
}

void TTesselLocalCursor::AddProjectedField(std::int32_t field_no, std::string_view display_name) {
  TTesselFieldDef& projected = ProjectedFieldDefs().AddFieldDef();
  projected.Assign(FieldDefs().GetItem(field_no));
  projected.SetTableFieldNo(field_no);
  if (!display_name.empty()) projected.SetName(display_name);
}
