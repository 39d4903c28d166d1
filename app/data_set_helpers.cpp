// Data-set set-up helpers; see data_set_helpers.h.
#include "app/data_set_helpers.h"

#include <utility>

#include "platform/codepage.h"
#include "platform/field.h"

// Helpers that create a data set's fields from specs, chain its event handlers, settle or refresh
// its state, and shorten UTF-8 text by characters.
void AddFields(TDataSet& dataset, std::span<const TFieldSpec> specs) {
  for (const TFieldSpec& spec : specs) {
    TField& field = dataset.CreateField(std::string(spec.name), spec.type, spec.size, spec.kind);
    // An empty label leaves the field's caption untouched.
    if (!spec.label.empty()) field.SetDisplayLabel(Utf8ToAnsi(spec.label));
    field.SetRequired(spec.required);
    field.SetReadOnly(spec.read_only);
  }
}

TField& AddLookupField(TDataSet& dataset, const TLookupSpec& spec) {
  TField& field =
      dataset.CreateField(std::string(spec.name), TFieldType::ftString, spec.size, TFieldKind::fkLookup);
  field.SetDisplayLabel(Utf8ToAnsi(spec.label));
  field.SetLookupDataSet(spec.lookup_dataset);
  field.SetKeyFields(std::string(spec.key_fields));
  field.SetLookupKeyFields(std::string(spec.lookup_key_fields));
  field.SetLookupResultField(std::string(spec.result_field));
  return field;
}

void AddHandler(TDataSetNotifyEvent& event, TDataSetNotifyEvent handler) {
  if (!event) {
    event = std::move(handler);
    return;
  }
  // The earlier handler is moved into the new closure and runs first; if it throws, the added one
  // is not called.
  event = [before = std::move(event), handler = std::move(handler)](TDataSet& dataset) {
    before(dataset);
    handler(dataset);
  };
}

void PostPendingEdit(TDataSet& dataset) {
  const TDataSetState state = dataset.State();
  // Post is called only while a row is being edited or inserted; in other states nothing happens.
  if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) dataset.Post();
}

void Reopen(TDataSet& dataset) {
  dataset.Close();
  dataset.Open();
}

std::string CutUtf8(std::string_view text, std::size_t characters) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // Continuation bytes (10xxxxxx) are not counted, so only the first byte of a character
    // advances the count.
    if ((byte & 0xC0) == 0x80) continue;
    // The cut falls where the first surplus character starts, so none is split: "Да!" cut to 2
    // stops at byte 4 and gives "Да".
    if (count == characters) return std::string(text.substr(0, pos));
    ++count;
  }
  return std::string(text);
}
