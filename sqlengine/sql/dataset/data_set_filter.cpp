// TTesselDataSet: filters, the record-filter event, FindFirst and its
// family, Locate and Lookup, all done by the cursor rather than by walking
// the data set's buffers: the filter text becomes an engine expression the
// cursor applies while it moves, OnFilterRecord is asked by the cursor for
// each candidate row, and Locate is the cursor's search over its rows.
#include "platform/io/scope_guard.h"
#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/dataset/data_set.h"
#include "sqlengine/storage/base/exception.h"

void TTesselDataSet::ActivateFilters() {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10269);
  if (!Filter().empty()) {
    cursor.SetFilter(Filter(), FilterOptions().Contains(TFilterOption::foCaseInsensitive),
                     !FilterOptions().Contains(TFilterOption::foNoPartialCompare));
  } else {
    cursor.CancelFilter();
  }
  if (OnFilterRecord()) {
    cursor.SetFilterCallback([this](const std::uint8_t* record) { return FilterCallback(record); });
  } else {
    cursor.SetFilterCallback(nullptr);
  }
}

void TTesselDataSet::DeactivateFilters() {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10270);
  cursor.CancelFilter();
  cursor.SetFilterCallback(nullptr);
}

bool TTesselDataSet::FilterCallback(const std::uint8_t* record) {
  if (!OnFilterRecord() || (!Filtered() && !finding_)) return true;
  TDataSetState saved_state = SetTempState(TDataSetState::dsFilter);
  TRecordBuffer saved_buffer = SetFilterBuffer(reinterpret_cast<TRecordBuffer>(const_cast<std::uint8_t*>(record)));
  bool accept = true;
  try {
    OnFilterRecord()(*this, accept);
  } catch (const std::exception& error) {
    // A handler's failure must not end the cursor's scan: it is reported
    // and the row keeps the verdict it had.
    HandleException(error);
  }
  SetFilterBuffer(saved_buffer);
  RestoreState(saved_state);
  return accept;
}

void TTesselDataSet::SetFilterText(const std::string& text) {
  // A text is parsed when the filter is activated: on an open, filtered
  // data set now, so that a text that does not parse is refused before it
  // is stored, and the filter in force stays as it was.
  if (!Active() || !Filtered() || cursor_ == nullptr) return;
  TTesselCursor& cursor = *cursor_;
  const bool case_insensitive = FilterOptions().Contains(TFilterOption::foCaseInsensitive);
  const bool partial = !FilterOptions().Contains(TFilterOption::foNoPartialCompare);
  // A text that does not parse leaves the filter in force as it was.
  TScopeGuard restore([&] {
    if (!Filter().empty()) cursor.SetFilter(Filter(), case_insensitive, partial);
  });
  if (text.empty()) {
    cursor.CancelFilter();
  } else {
    cursor.SetFilter(text, case_insensitive, partial);
  }
  restore.Dismiss();
}

void TTesselDataSet::FilterChanged() {
  if (!Active() || cursor_ == nullptr) return;
  if (Filtered()) {
    ActivateFilters();
  } else {
    DeactivateFilters();
  }
}

bool TTesselDataSet::FindRecord(bool restart, bool go_forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  TTesselCursor& cursor = CheckedCursor(kNilPointer10268);
  UpdateCursorPos();
  CursorPosChanged();
  const bool filtered = Filtered();
  TGetResult result = TGetResult::grEOF;
  finding_ = true;
  auto finish = [&]() {
    finding_ = false;
    if (!filtered) DeactivateFilters();
  };
  {
    TScopeGuard finish_find([&] {
      cursor.SetRecordBuffer(nullptr);
      finish();
    });
    if (!filtered) ActivateFilters();
    TTesselMemoryPtr scratch = cursor.AllocRecordBuffer();
    auto* buffer = reinterpret_cast<TRecordBuffer>(scratch.get());
    if (go_forward) {
      if (restart) InternalFirst();
      result = GetRecord(buffer, TGetMode::gmNext);
    } else {
      if (restart) InternalLast();
      result = GetRecord(buffer, TGetMode::gmPrior);
    }
    cursor.SetRecordBuffer(nullptr);
    finish_find.Dismiss();
  }
  finish();
  if (result != TGetResult::grOK) return false;
  Resync({TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
  DoAfterScroll();
  return true;
}

bool TTesselDataSet::LocateRecord(std::string_view key_fields, const TVariant& key_values, TLocateOptions options) {
  TTesselCursor& cursor = CheckedCursor(kNilPointer10271);
  CheckBrowseMode();
  CursorPosChanged();
  TDataSetState saved_state = SetTempState(TDataSetState::dsFilter);
  TRecordBuffer saved_buffer = SetFilterBuffer(TempBuffer());
  cursor.SetRecordBuffer(CursorBuffer(TempBuffer()));
  bool found = false;
  {
    TScopeGuard restore([&] {
      SetFilterBuffer(saved_buffer);
      RestoreState(saved_state);
    });
    found = cursor.Locate(key_fields, key_values, options.Contains(TLocateOption::loPartialKey),
                          options.Contains(TLocateOption::loCaseInsensitive));
  }
  return found;
}

bool TTesselDataSet::Locate(std::string_view key_fields, const TVariant& key_values, TLocateOptions options) {
  DoBeforeScroll();
  if (!LocateRecord(key_fields, key_values, options)) return false;
  Resync({TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
  DoAfterScroll();
  return true;
}

TVariant TTesselDataSet::Lookup(std::string_view key_fields, const TVariant& key_values,
                                std::string_view result_fields) {
  if (!LocateRecord(key_fields, key_values, {})) return TVariant::Null();
  // The found row is in the temporary buffer; the window and the current
  // record stay as they were.
  TTesselCursor& cursor = *cursor_;
  cursor.SetRecordBuffer(CursorBuffer(TempBuffer()));
  if (cursor.GetRecord(TTesselGetRecordMode::grmCurrent) != TTesselGetRecordResult::grOK) {
    CursorPosChanged();
    return TVariant::Null();
  }
  GetCalcFields(TempBuffer());
  TDataSetState saved_state = SetTempState(TDataSetState::dsFilter);
  TRecordBuffer saved_buffer = SetFilterBuffer(TempBuffer());
  TVariant result;
  {
    TScopeGuard restore([&] {
      SetFilterBuffer(saved_buffer);
      RestoreState(saved_state);
      CursorPosChanged();
    });
    result = FieldValues(result_fields);
  }
  return result;
}
