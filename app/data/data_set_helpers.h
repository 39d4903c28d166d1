// Small helpers for setting up the application's data sets: persistent
// fields declared from a table, lookup fields, named data sources, handlers
// added to an event that may already have one, and posting a pending edit.
//
// Labels are given in UTF-8 and stored in the data set's 8-bit text
// (WIN1251), as every text of a field is; a "|" in a label separates the two
// levels of a grid's column title.
#ifndef MIROL_APP_DATA_SET_HELPERS_H
#define MIROL_APP_DATA_SET_HELPERS_H

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/data/dataset.h"

class TDataSource;
class TFbDataSet;

struct TFieldSpec {
  std::string_view name;
  TFieldType type;
  int size = 0;                 // characters of text, decimals of ftBCD
  std::string_view label = {};  // UTF-8; empty: the field name is shown
  TFieldKind kind = TFieldKind::fkData;
  bool required = false;
  bool read_only = false;
};

// Adds the fields in order (the data set must be closed).
void AddFields(TDataSet& dataset, std::span<const TFieldSpec> defs);

struct TLookupSpec {
  std::string_view name;
  int size;                     // characters
  std::string_view label;       // UTF-8
  TDataSet* lookup_dataset;     // must outlive the data set's open time
  std::string_view key_fields;  // of this data set
  std::string_view lookup_key_fields;
  std::string_view result_field;
};

TField& AddLookupField(TDataSet& dataset, const TLookupSpec& lookup);

// A data source over `dataset` with the name the grids and the report know
// it by; the data set must outlive it.
std::unique_ptr<TDataSource> MakeDataSource(TDataSet& dataset, std::string_view name);

// Runs `handler` after whatever the event ran before.
void AddHandler(TDataSetNotifyEvent& event, TDataSetNotifyEvent handler);

// True while the record is being edited or inserted (dsEdit, dsInsert).
bool IsEditing(const TDataSet& dataset);

// Posts the record being edited or inserted; nothing in any other state.
void PostPendingEdit(TDataSet& dataset);

// Closes and opens the data set again (a closed one just opens).
void Reopen(TDataSet& dataset);

// Runs `visit` on every record of an open data set, first to last, with its
// controls disabled, then returns to the record that was current: a list
// read for a drop-down moves no grid. Nothing while the data set is closed.
void VisitRecords(TDataSet& dataset, const std::function<void()>& visit);

// The first `characters` characters of UTF-8 text.
std::string CutUtf8(std::string_view text, std::size_t characters);

// The class library's Trim: the text without the blanks and control
// characters (bytes up to 32) at both ends.
std::string TrimText(std::string_view text);

#endif  // MIROL_APP_DATA_SET_HELPERS_H
