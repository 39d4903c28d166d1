// TTestMemoryDataSet: the in-memory data set (platform/data/memory_dataset.h)
// with what the framework's tests add to it: counters of the descendant
// hooks, an error injected into the next post, a text filter of the form
// "NAME=value" (anything else is refused), and a master link (MasterSource,
// MasterFields, DetailFields) that shows only rows whose detail fields equal
// the master's fields and gives a new record the master's values.
#ifndef MIROL_TESTS_PLATFORM_SUPPORT_MEMORY_DATASET_H
#define MIROL_TESTS_PLATFORM_SUPPORT_MEMORY_DATASET_H

#include <string>
#include <utility>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/index_defs.h"
#include "platform/data/memory_dataset.h"

class TTestMemoryDataSet : public TMemoryDataSet {
 public:
  TTestMemoryDataSet() : master_link_(*this) {
    master_link_.OnMasterChange = [this]() {
      if (Active()) First();
    };
    master_link_.OnMasterDisable = [this]() {
      if (Active()) First();
    };
  }
  // Closes while the master link still exists.
  ~TTestMemoryDataSet() override {
    try {
      Close();
    } catch (...) {
      // Nothing can be reported from a destructor.
    }
  }

  //! Makes the next InternalPost raise EDatabaseError with this text.
  void FailNextPost(std::string message) { fail_next_post_ = std::move(message); }

  TDataSource* MasterSource() const { return master_link_.DataSource(); }
  //! Raises "Circular datalinks are not allowed" for a source leading back here.
  void SetMasterSource(TDataSource* source) {
    if (source != nullptr && IsLinkedTo(source)) DatabaseError(kMsgCircularDataLink, Name());
    master_link_.SetDataSource(source);
  }
  void SetMasterFields(std::string names) { master_link_.SetFieldNames(std::move(names)); }
  void SetDetailFields(std::string names) { detail_fields_ = std::move(names); }
  TDataSource* GetDataSource() const override { return master_link_.DataSource(); }

  //! How often the descendant hooks ran (reset by the test).
  int get_record_calls = 0;
  int internal_post_calls = 0;
  int internal_cancel_calls = 0;
  int internal_edit_calls = 0;
  int internal_delete_calls = 0;
  int filter_changed_calls = 0;

 protected:
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) override {
    ++get_record_calls;
    return TMemoryDataSet::GetRecord(buffer, mode);
  }
  void InternalEdit() override {
    ++internal_edit_calls;
    TMemoryDataSet::InternalEdit();
  }
  void InternalPost() override {
    ++internal_post_calls;
    if (!fail_next_post_.empty()) {
      std::string message = std::move(fail_next_post_);
      fail_next_post_.clear();
      DatabaseError(message, Name());
    }
    TMemoryDataSet::InternalPost();
  }
  void InternalCancel() override {
    ++internal_cancel_calls;
    TMemoryDataSet::InternalCancel();
  }
  void InternalDelete() override {
    ++internal_delete_calls;
    TMemoryDataSet::InternalDelete();
  }
  void FilterChanged() override { ++filter_changed_calls; }

  void SetFilterText(const std::string& text) override {
    if (text.empty()) {
      filter_field_.clear();
      filter_value_.clear();
      return;
    }
    const size_t equals = text.find('=');
    if (equals == std::string::npos || FieldDefs().IndexOf(text.substr(0, equals)) < 0) {
      DatabaseError("Filter '" + text + "' is not supported", Name());
    }
    filter_field_ = text.substr(0, equals);
    filter_value_ = text.substr(equals + 1);
  }

  void DoOnNewRecord() override {
    const std::vector<TField*>& master_fields = master_link_.Fields();
    if (master_link_.Active() && !master_fields.empty()) {
      std::vector<TField*> detail;
      GetFieldList(detail, detail_fields_);
      for (size_t i = 0; i < detail.size() && i < master_fields.size(); ++i) {
        detail[i]->Assign(*master_fields[i]);
      }
    }
    TMemoryDataSet::DoOnNewRecord();
  }

  bool RowVisible(int row_index) override {
    if (Filtered() && !filter_field_.empty()) {
      const int def_index = FieldDefs().IndexOf(filter_field_);
      if (VarToStr(RowValue(row_index, def_index)) != filter_value_) return false;
    }
    const std::vector<TField*>& master_fields = master_link_.Fields();
    if (master_link_.Active() && !master_fields.empty()) {
      const std::vector<std::string> names = SplitFieldNames(detail_fields_);
      for (size_t i = 0; i < names.size() && i < master_fields.size(); ++i) {
        const int def_index = FieldDefs().IndexOf(names[i]);
        if (def_index < 0 || !VarSameValue(RowValue(row_index, def_index), master_fields[i]->Value())) {
          return false;
        }
      }
    }
    return true;
  }

 private:
  std::string fail_next_post_;
  std::string filter_field_;  // parsed "NAME=value" filter
  std::string filter_value_;
  TMasterDataLink master_link_;
  std::string detail_fields_;
};

#endif  // MIROL_TESTS_PLATFORM_SUPPORT_MEMORY_DATASET_H
