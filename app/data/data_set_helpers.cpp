// Data-set set-up helpers; see data_set_helpers.h.
#include "app/data/data_set_helpers.h"
#include "app/data/stored_text.h"

#include <utility>

#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/text/trim.h"

// Sets up data sets from tables of specifications and gives the small operations on records and
// text that the set-up code shares. AddFields creates each field in the table's order and leaves
// the label alone when it is empty, so the field keeps its own. Posting relies on IsEditing, so a
// data set in any other state is left untouched.
void AddFields(TDataSet& dataset, std::span<const TFieldSpec> defs) {
  for (const TFieldSpec& def : defs) {
    TField& field = dataset.CreateField(std::string(def.name), def.type, def.size, def.kind);
    if (!def.label.empty()) SetFieldLabel(field, def.label);
    field.SetRequired(def.required);
    field.SetReadOnly(def.read_only);
  }
}

TField& AddLookupField(TDataSet& dataset, const TLookupSpec& lookup) {
  TField& field =
      dataset.CreateField(std::string(lookup.name), TFieldType::ftString, lookup.size, TFieldKind::fkLookup);
  SetFieldLabel(field, lookup.label);
  field.SetLookupDataSet(lookup.lookup_dataset);
  field.SetKeyFields(std::string(lookup.key_fields));
  field.SetLookupKeyFields(std::string(lookup.lookup_key_fields));
  field.SetLookupResultField(std::string(lookup.result_field));
  return field;
}

std::unique_ptr<TDataSource> MakeDataSource(TDataSet& dataset, std::string_view name) {
  auto source = std::make_unique<TDataSource>(&dataset);
  source->SetName(std::string(name));
  return source;
}

void AddHandler(TDataSetNotifyEvent& event, TDataSetNotifyEvent handler) {
  if (!event) {
    event = std::move(handler);
    return;
  }
  // Both handlers are moved into the new closure before the event is assigned, so repeated calls
  // nest: adding A, B and C runs them in that order. If an earlier one throws, the later ones do
  // not run.
  event = [before = std::move(event), handler = std::move(handler)](TDataSet& dataset) {
    before(dataset);
    handler(dataset);
  };
}

bool IsEditing(const TDataSet& dataset) {
  const TDataSetState state = dataset.State();
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

void PostPendingEdit(TDataSet& dataset) {
  if (IsEditing(dataset)) dataset.Post();
}

void Reopen(TDataSet& dataset) {
  dataset.Close();
  dataset.Open();
}

void VisitRecords(TDataSet& dataset, const std::function<void()>& visit) {
  if (!dataset.Active()) return;
  const TBookmark current = dataset.GetBookmark();
  dataset.DisableControls();
  try {
    for (dataset.First(); !dataset.Eof(); dataset.Next()) visit();
    if (!current.empty()) dataset.GotoBookmark(current);
  } catch (...) {
    // Controls are enabled again on this path too, so each DisableControls has its match when a
    // visit throws; the exception then goes on to the caller.
    dataset.EnableControls();
    throw;
  }
  dataset.EnableControls();
}

std::string CutUtf8(std::string_view text, std::size_t characters) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // Continuation bytes are not counted, so the cut falls only before a lead byte. For "абв" and
    // 2, the third letter is met at byte 4 with count 2, and bytes 0 to 3 are returned.
    if ((byte & 0xC0) == 0x80) continue;
    if (count == characters) return std::string(text.substr(0, pos));
    ++count;
  }
  return std::string(text);
}

std::string TrimText(std::string_view text) { return std::string(TrimControls(text)); }
