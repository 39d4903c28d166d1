// Fields of TDataSet: persistent and default fields, binding, field access
// through the state's record buffer, calculated and lookup fields; filters,
// column filters, Locate and Lookup.
#include <cstring>

#include "platform/data/dataset.h"
#include "platform/data/numeric_fields.h"

namespace {

// Decides how ScanForKeys compares a field: these types go through TextMatches and its options,
// the others through VarSameValue.
bool IsTextType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString || type == TFieldType::ftMemo ||
         type == TFieldType::ftFmtMemo;
}

// Field classes that can serve a definition of another type.
bool CompatibleTypes(TFieldType field_type, TFieldType def_type) {
  if (field_type == def_type) return true;
  auto is_fixed_or_string = [](TFieldType type) {
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar;
  };
  // String and fixed-char fields may stand in for each other. A wide string must match exactly.
  return is_fixed_or_string(field_type) && is_fixed_or_string(def_type);
}

// For these types BindFields takes the size from the definition and rejects a field larger than
// its column.
bool HasSizeInRecord(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString ||
         type == TFieldType::ftBytes || type == TFieldType::ftVarBytes;
}

// Text comparison of Locate: exact, without regard to case, or by beginning.
bool TextMatches(std::string_view value, std::string_view key, TLocateOptions options) {
  // The value is cut to the key's length, so both options can share the comparison below. "Smith"
  // with key "Smi" compares "Smi" with "Smi". A longer key cannot match, and an empty key matches
  // every value.
  if (options.Contains(TLocateOption::loPartialKey)) {
    if (key.size() > value.size()) return false;
    value = value.substr(0, key.size());
  }
  if (options.Contains(TLocateOption::loCaseInsensitive)) return SameName(value, key);
  return value == key;
}

}  // namespace

// ---- Persistent and default fields ----------------------------------------

TField& TDataSet::AddField(std::unique_ptr<TField> field) {
  // The data set must be closed, because the bound field numbers and calculated offsets depend on
  // the list. Both name checks come before the move, so a rejected field never enters the list.
  // Afterwards the data set owns the field, and the returned reference lasts until the field is
  // removed.
  CheckInactive();
  if (field->FieldName().empty()) DatabaseError(kMsgFieldNameMissing, name_);
  if (fields_.FindField(field->FieldName()) != nullptr) {
    DatabaseError(FormatMessage(kMsgDuplicateFieldName, {field->FieldName()}), name_);
  }
  field->dataset_ = this;
  field->index_ = fields_.Count();
  fields_.items_.push_back(std::move(field));
  fields_.Appended();
  return *fields_.items_.back();
}

TField& TDataSet::CreateField(std::string name, TFieldType type, int size, TFieldKind kind) {
  std::unique_ptr<TField> field = CreateFieldForType(type, size, name);
  field->field_kind_ = kind;
  return AddField(std::move(field));
}

void TDataSet::ClearFields() {
  CheckInactive();
  fields_.items_.clear();
  fields_.Forget();
}

void TDataSet::InitFieldDefs() {
  // Definitions are read once and kept until they are marked as not updated; an open data set
  // keeps those it has.
  if (Active() || field_defs_.Updated()) return;
  InternalInitFieldDefs();
  field_defs_.SetUpdated(true);
}

void TDataSet::BindFields() {
  // Gives each field its place in the record: a column number for data fields, an offset into the
  // calculated area for the others. An empty list is first filled with default fields made from
  // the visible definitions. The bound flag is set only at the end, so after a failure the next
  // call binds again.
  if (fields_bound_) return;
  if (fields_.items_.empty()) {
    for (int i = 0; i < field_defs_.Count(); ++i) {
      const TFieldDef& def = field_defs_[i];
      if (def.Attributes().Contains(TFieldAttribute::faHiddenCol)) continue;
      // Other types get size 0, as their definition's size plays no part in creating the field.
      int size = HasSizeInRecord(def.DataType()) || def.DataType() == TFieldType::ftBCD ? def.Size() : 0;
      std::unique_ptr<TField> field = CreateFieldForType(def.DataType(), size, def.Name());
      field->required_ = def.Required();
      field->read_only_ = def.Attributes().Contains(TFieldAttribute::faReadonly);
      if (auto* bcd = dynamic_cast<TBCDField*>(field.get())) bcd->SetPrecision(def.Precision());
      field->dataset_ = this;
      field->index_ = fields_.Count();
      fields_.items_.push_back(std::move(field));
      fields_.Appended();
    }
    default_fields_ = true;
  }
  calc_fields_size_ = 0;
  has_lookup_fields_ = false;
  fields_.Forget();  // numbers change below, and a failure leaves them half set
  // Fields mostly stand in the order of their definitions: the definition
  // after the last one bound is taken when it bears the field's name as it
  // stands (Add keeps a list's names unique), and looked up otherwise.
  int next_def = 0;
  for (const auto& field : fields_.items_) {
    // The element's distance from the start of the vector is its position, so the loop needs no
    // counter.
    field->index_ = static_cast<int>(&field - fields_.items_.data());
    if (field->InCalcArea()) {
      if (field->IsBlob()) DatabaseError(FormatMessage(kMsgInvalidCalcType, {field->DisplayName()}), name_);
      if (field->Lookup()) {
        // A lookup field needs all four settings, since CalculateLookups uses them without
        // checking the names again.
        if (field->lookup_dataset_ == nullptr || field->key_fields_.empty() ||
            field->lookup_key_fields_.empty() || field->lookup_result_field_.empty()) {
          DatabaseError(FormatMessage(kMsgLookupInfoError, {field->DisplayName()}), name_);
        }
        has_lookup_fields_ = true;
      }
      field->field_no_ = 0;
      // Each calculated value takes one flag byte plus its data. Two fields of 4 and 8 bytes get
      // offsets 0 and 5, and the area is 14 bytes long.
      field->calc_offset_ = calc_fields_size_;
      calc_fields_size_ += 1 + field->DataSize();
      continue;
    }
    const TFieldDef* def = next_def < field_defs_.Count() && field_defs_[next_def].Name() == field->FieldName()
                               ? &field_defs_[next_def]
                               : field_defs_.FindDef(field->FieldName());
    if (def == nullptr) DatabaseError(FormatMessage(kMsgFieldNotFound, {field->FieldName()}), name_);
    // Field numbers count from 1, so the number of this definition is the index of the next: index
    // 2 has number 3.
    next_def = def->FieldNo();
    if (!CompatibleTypes(field->DataType(), def->DataType())) {
      DatabaseError(FormatMessage(kMsgFieldTypeMismatch,
                                  {field->DisplayName(), FieldTypeName(field->DataType()),
                                   FieldTypeName(def->DataType())}),
                    name_);
    }
    // A field may be shorter than its column but not longer.
    if (HasSizeInRecord(def->DataType()) && field->Size() > def->Size()) {
      DatabaseError(FormatMessage(kMsgFieldSizeMismatch, {field->DisplayName(),
                                                          IntToStr(def->Size()),
                                                          IntToStr(field->Size())}),
                    name_);
    }
    field->field_no_ = def->FieldNo();
  }
  fields_.Forget();
  fields_bound_ = true;
}

void TDataSet::GetFieldList(std::vector<TField*>& list, std::string_view names) const {
  // The list keeps the order of the names; the callers pair it with values by position.
  list.clear();
  for (const std::string& name : SplitFieldNames(names)) list.push_back(&FieldByName(name));
}

TVariant TDataSet::FieldValues(std::string_view names) const {
  std::vector<TField*> list;
  GetFieldList(list, names);
  // One name yields the plain value, several yield an array in the order of the names.
  // SetFieldValues accepts the same two forms.
  if (list.size() == 1) return list[0]->Value();
  std::vector<TVariant> values;
  values.reserve(list.size());
  for (TField* field : list) values.push_back(field->Value());
  return TVariant::Array(std::move(values));
}

void TDataSet::SetFieldValues(std::string_view names, const TVariant& values) {
  std::vector<TField*> list;
  GetFieldList(list, names);
  if (list.size() == 1 && !values.IsArray()) {
    list[0]->SetValue(values);
    return;
  }
  // Values are matched by position. Two elements for three fields set the first two and clear the
  // third; surplus elements are ignored. A plain value given for several fields clears them all.
  for (size_t i = 0; i < list.size(); ++i) {
    if (values.IsArray() && static_cast<int>(i) < values.ArrayCount()) {
      list[i]->SetValue(values.Element(static_cast<int>(i)));
    } else {
      list[i]->Clear();
    }
  }
}

// ---- Field access ---------------------------------------------------------

// The record of the states other than browsing (see GetActiveRecordBuffer).
TRecordBuffer TDataSet::StateRecordBuffer() const {
  switch (state_) {
    case TDataSetState::dsBrowse:
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsCurValue:
      return ActiveBuffer();
    case TDataSetState::dsCalcFields:
    // GetCalcFields puts the record being calculated here, which need not be the active one.
    case TDataSetState::dsInternalCalc:
      return calc_buffer_;
    case TDataSetState::dsFilter:
      return filter_buffer_;
    case TDataSetState::dsOldValue:
      // The state before the temporary switch decides. An edited record has the copy made by Edit,
      // an inserted one has no earlier values and yields null, and otherwise the active record
      // itself holds the old values.
      if (temp_saved_state_ == TDataSetState::dsEdit) return old_buffer_;
      if (temp_saved_state_ == TDataSetState::dsInsert) return nullptr;
      return ActiveBuffer();
    default:
      return nullptr;
  }
}

bool TDataSet::ReadCalcField(const TField& field, const std::byte* record, void* dest) const {
  // A negative offset means the field has no place in the calculated area yet, so it reads as
  // null. Passing a null dest only asks whether there is a value.
  if (field.calc_offset_ < 0) return false;
  // The calculated area follows the record's own bytes. With record_size_ 100 and offset 5, the
  // flag is at byte 105 and the value starts at 106.
  const std::byte* value = record + record_size_ + field.calc_offset_;
  if (value[0] == std::byte{0}) return false;
  if (dest != nullptr) std::memcpy(dest, value + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

bool TDataSet::ReadCalcText(const TField& field, const std::byte* record, std::string& out) const {
  // Read in place: the calculated area keeps the zero-terminated text.
  const std::byte* value = field.calc_offset_ >= 0 ? record + record_size_ + field.calc_offset_ : nullptr;
  if (value == nullptr || value[0] == std::byte{0}) {
    out.clear();
    return false;
  }
  const char* text = reinterpret_cast<const char*>(value + 1);
  // The search for the zero stops at the field's size, so text without an earlier terminator
  // cannot run on into the next value.
  out.assign(text, strnlen(text, static_cast<size_t>(field.Size())));
  return true;
}

bool TDataSet::GetFieldText(const TField& field, const std::byte* record, std::string& out) {
  std::byte* buffer = field.ValueBuffer();
  // On null, out keeps its former content, whereas ReadCalcText empties it; callers must go by the
  // result.
  if (!GetFieldData(field, record, buffer)) return false;
  const char* text = reinterpret_cast<const char*>(buffer);
  out.assign(text, strnlen(text, static_cast<size_t>(field.Size())));
  return true;
}

void TDataSet::WriteField(TField& field, const void* source) {
  // A null source stores null. The order matters: state and read-only checks come first, then
  // OnValidate, then the write, then the event, so a refused value leaves the record as it was.
  bool editing = state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert;
  bool calculating = state_ == TDataSetState::dsCalcFields || state_ == TDataSetState::dsInternalCalc;
  bool writable_state = editing || calculating || state_ == TDataSetState::dsSetKey ||
                        state_ == TDataSetState::dsFilter || state_ == TDataSetState::dsNewValue;
  if (!writable_state) DatabaseError(TDatabaseErrorKind::kNotEditing, {}, name_);
  // While calculating, only fields of the calculated area may be written, so a calculation cannot
  // alter stored data.
  if (calculating && !field.InCalcArea()) DatabaseError(TDatabaseErrorKind::kNotEditing, {}, name_);
  // Read-only counts only while editing; calculations can still fill a read-only calculated field.
  if (editing && field.ReadOnly()) {
    DatabaseError(TDatabaseErrorKind::kFieldReadOnly, {field.DisplayName()}, name_);
  }
  TRecordBuffer record = GetActiveRecordBuffer();
  if (record == nullptr) DatabaseError(TDatabaseErrorKind::kNotEditing, {}, name_);
  if (editing && field.OnValidate) {
    // The proposed value is exposed only while the handler runs. The flag is cleared on both ways
    // out, and an exception from the handler prevents the write.
    field.validating_ = true;
    field.validating_value_ = source;
    try {
      field.OnValidate(field);
    } catch (...) {
      field.validating_ = false;
      throw;
    }
    field.validating_ = false;
  }
  if (field.InCalcArea()) {
    if (field.calc_offset_ < 0) DatabaseError(TDatabaseErrorKind::kNotEditing, {}, name_);
    std::byte* value = record + record_size_ + field.calc_offset_;
    // The flag byte alone decides whether there is a value. Writing null leaves the old data bytes
    // in place behind it.
    value[0] = source != nullptr ? std::byte{1} : std::byte{0};
    if (source != nullptr) std::memcpy(value + 1, source, static_cast<size_t>(field.DataSize()));
  } else {
    if (field.field_no_ <= 0) DatabaseError(FormatMessage(kMsgFieldNotFound, {field.FieldName()}), name_);
    SetFieldData(field, record, source);
  }
  // Writes made while calculating or filtering raise no change event, since they are not edits of
  // the record.
  if (editing || state_ == TDataSetState::dsSetKey) {
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
  }
}

// ---- Calculated and lookup fields -----------------------------------------

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  // Nothing is done when there are no calculated fields. Otherwise the given buffer takes the
  // place of the active record while lookups and the handler run. The previous buffer and state
  // are put back even after an exception, so calls can nest.
  if (calc_fields_size_ == 0 || buffer == nullptr) return;
  ClearCalcFields(buffer);
  TRecordBuffer saved_buffer = calc_buffer_;
  TDataSetState saved_state = SetTempState(TDataSetState::dsCalcFields);
  calc_buffer_ = buffer;
  try {
    // Lookups are computed first, so OnCalcFields can use their results.
    if (has_lookup_fields_) CalculateLookups();
    if (OnCalcFields) OnCalcFields(*this);
  } catch (...) {
    calc_buffer_ = saved_buffer;
    RestoreState(saved_state);
    throw;
  }
  calc_buffer_ = saved_buffer;
  RestoreState(saved_state);
}

void TDataSet::CalculateLookups() {
  for (const auto& field : fields_.items_) {
    if (!field->Lookup()) continue;
    TDataSet* lookup = field->lookup_dataset_;
    // Without an open lookup data set the field is left as ClearCalcFields made it.
    if (lookup == nullptr || !lookup->Active()) continue;
    TVariant keys = FieldValues(field->key_fields_);
    // Lookup starts with CheckBrowseMode, so an edit pending in the lookup data set is posted or
    // cancelled by this call.
    field->SetValue(lookup->Lookup(field->lookup_key_fields_, keys, field->lookup_result_field_));
  }
}

// ---- Filters --------------------------------------------------------------

void TDataSet::SetFilterText(const std::string& text) {
  // The base class takes only an empty filter text. SetFilter calls this before storing the text,
  // so a refused filter leaves the previous one in force.
  if (!text.empty()) DatabaseError(kMsgFilterNotSupported, name_);
}

void TDataSet::SetFilter(std::string text) {
  if (Active()) CheckBrowseMode();
  if (text == filter_text_) {
    // Even an unchanged text moves an active, filtered data set to its first record.
    if (Active() && filtered_) First();
    return;
  }
  SetFilterText(text);
  filter_text_ = std::move(text);
  FilterChanged();
  if (Active() && filtered_) First();
}

void TDataSet::SetFiltered(bool filtered) {
  if (Active()) CheckBrowseMode();
  if (filtered != filtered_) {
    filtered_ = filtered;
    FilterChanged();
  }
  // Unlike the other filter setters, this goes to the first record whether or not filtering is now
  // on, because switching it off also changes which records are seen.
  if (Active()) First();
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  if (Active()) CheckBrowseMode();
  if (options != filter_options_) {
    filter_options_ = options;
    FilterChanged();
  }
  if (Active() && filtered_) First();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (Active()) CheckBrowseMode();
  bool was_assigned = static_cast<bool>(on_filter_record_);
  on_filter_record_ = std::move(handler);
  // Only gaining or losing a handler is reported. Replacing one handler with another just returns
  // to the first record when filtering is on.
  if (was_assigned != static_cast<bool>(on_filter_record_)) FilterChanged();
  if (Active() && filtered_) First();
}

bool TDataSet::FilterRecord(TRecordBuffer buffer) {
  if (!on_filter_record_) return true;
  TRecordBuffer saved_buffer = filter_buffer_;
  TDataSetState saved_state = SetTempState(TDataSetState::dsFilter);
  filter_buffer_ = buffer;
  // A record passes unless the handler says otherwise, so a handler only has to reject.
  bool accept = true;
  try {
    on_filter_record_(*this, accept);
  } catch (...) {
    filter_buffer_ = saved_buffer;
    RestoreState(saved_state);
    throw;
  }
  filter_buffer_ = saved_buffer;
  RestoreState(saved_state);
  return accept;
}

// ---- Locate and Lookup ----------------------------------------------------

bool TDataSet::ScanForKeys(const std::vector<TField*>& fields, const TVariant& key_values,
                           TLocateOptions options) {
  std::vector<const TVariant*> keys;
  // A single field takes a plain value or an array of one; several fields need an array of exactly
  // as many elements. The pointers refer into key_values, which must stay unchanged during the
  // scan.
  if (fields.size() == 1 && !key_values.IsArray()) {
    keys.push_back(&key_values);
  } else if (key_values.IsArray() && key_values.ArrayCount() == static_cast<int>(fields.size())) {
    for (int i = 0; i < key_values.ArrayCount(); ++i) keys.push_back(&key_values.Element(i));
  } else {
    return false;  // the values do not fit the fields
  }
  // The scan moves the cursor away from the active record, so the recorded position no longer
  // holds.
  CursorPosChanged();
  TRecordBuffer saved_buffer = filter_buffer_;
  TDataSetState saved_state = SetTempState(TDataSetState::dsFilter);
  // In dsFilter state the fields read from this buffer, so records can be tested without touching
  // the window.
  filter_buffer_ = temp_buffer_;
  bool found = false;
  auto restore = [&]() {
    filter_buffer_ = saved_buffer;
    RestoreState(saved_state);
  };
  try {
    InternalFirst();
    std::string text;
    while (!found && FetchRecord(temp_buffer_, TGetMode::gmNext) == TGetResult::grOK) {
      // A match is assumed until one field differs, and the first difference ends the inner loop.
      // With no fields at all, the first record fetched matches.
      found = true;
      for (size_t i = 0; i < fields.size() && found; ++i) {
        const TField& field = *fields[i];
        const TVariant& key = *keys[i];
        if (key.IsClear()) {
          // A clear key finds only null fields.
          found = field.IsNull();
        } else if (IsTextType(field.DataType())) {
          text = field.AsString();
          // The null test is needed because the text of a null field could otherwise equal an
          // empty key.
          found = !field.IsNull() && TextMatches(text, VarToStr(key), options);
        } else {
          found = VarSameValue(field.Value(), key);
        }
      }
    }
  } catch (...) {
    restore();
    CursorPosChanged();
    throw;
  }
  restore();
  // After a hit the cursor stays on the found record, where Locate needs it, so the caller must
  // deal with the position. After a miss it has run to the end and is reported here.
  if (!found) CursorPosChanged();
  return found;
}

bool TDataSet::Locate(std::string_view key_fields, const TVariant& key_values,
                      TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  GetFieldList(fields, key_fields);
  // Runs before the search, so it is called even when nothing is found; DoAfterScroll follows only
  // a hit.
  DoBeforeScroll();
  if (!ScanForKeys(fields, key_values, options)) return false;
  // Rebuilds the window from the cursor position ScanForKeys left, so nothing may move the cursor
  // in between.
  Resync({TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
  DoAfterScroll();
  return true;
}

TVariant TDataSet::Lookup(std::string_view key_fields, const TVariant& key_values,
                          std::string_view result_fields) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  GetFieldList(fields, key_fields);
  // No options means exact, case-sensitive comparison. A miss gives a single null, even when
  // several result fields were asked for.
  if (!ScanForKeys(fields, key_values, {})) return TVariant::Null();
  // The found record is in the temporary buffer, its calculated fields
  // computed; the window and the current record are untouched.
  TRecordBuffer saved_buffer = filter_buffer_;
  TDataSetState saved_state = SetTempState(TDataSetState::dsFilter);
  // ScanForKeys has already restored its own state, so the switch is made again to read the result
  // fields from the found record.
  filter_buffer_ = temp_buffer_;
  TVariant result;
  try {
    result = FieldValues(result_fields);
  } catch (...) {
    filter_buffer_ = saved_buffer;
    RestoreState(saved_state);
    CursorPosChanged();
    throw;
  }
  filter_buffer_ = saved_buffer;
  RestoreState(saved_state);
  // The cursor stands on the found record while the active record is another one, so the position
  // must be reported as changed before the next operation relies on it.
  CursorPosChanged();
  return result;
}

// The base class applies no column filters, and the false result tells the caller so.
bool TDataSet::ApplyColumnFilters(std::span<const TColumnFilter> filters) { return false; }
