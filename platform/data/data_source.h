// Data sources and data links: how windows, grids and detail data sets
// follow a data set.
//
// A TDataSource names one data set; any number of TDataLinks attach to the
// source. The data set sends every notification (TDataEvent) to its sources,
// which pass it to their links; a link turns it into the virtual calls below
// (ActiveChanged, RecordChanged, DataSetChanged, ...). A disabled source, or
// a data set whose controls are disabled, sends nothing.
//
// A link that asks for BufferCount > 1 (a grid showing several rows) makes
// the data set keep that many records buffered; the link then sees them as
// rows 0 .. RecordCount() - 1 and ActiveRecord() is the current one among
// them. Setting ActiveRecord lets a caller read the fields of another
// buffered row; the caller puts it back afterwards.
//
// TMasterDataLink lets a detail data set follow a master: when the master
// opens, closes, scrolls or changes one of the named master fields, the
// detail's OnMasterChange / OnMasterDisable handler runs; before the master
// leaves edit mode or scrolls, the detail leaves edit mode.
//
// Lifetimes: a source and its links unregister themselves when destroyed,
// and a data set detaches its sources when destroyed, so any of them may go
// first. A link's data set pointer is only valid while its source names one.
#ifndef MIROL_PLATFORM_DATA_SOURCE_H
#define MIROL_PLATFORM_DATA_SOURCE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/db_types.h"

class TDataLink;
class TDataSet;
class TField;

class TDataSource {
 public:
  explicit TDataSource(TDataSet* dataset = nullptr);
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;
  ~TDataSource();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TDataSet* DataSet() const { return dataset_; }
  //! Raises "Circular datalinks are not allowed" when dataset's masters
  //! lead back to this source.
  void SetDataSet(TDataSet* dataset);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  //! Whether Edit (from a link, e.g. an editor being typed into) puts the
  //! data set in edit mode.
  bool AutoEdit() const { return auto_edit_; }
  void SetAutoEdit(bool auto_edit) { auto_edit_ = auto_edit; }
  //! The data set's state, dsInactive without one or while disabled.
  TDataSetState State() const;
  //! Puts a browsing data set into edit mode when AutoEdit is on.
  void Edit();
  //! Whether dataset's chain of masters reaches this source.
  bool IsLinkedTo(const TDataSet* dataset) const;

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnUpdateData;

 private:
  friend class TDataLink;
  friend class TDataSet;

  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  //! Called by the data set.
  void NotifyLinks(TDataEvent event, intptr_t info);
  //! The data set is being destroyed.
  void DataSetDestroyed();

  std::string name_;
  TDataSet* dataset_ = nullptr;  // unregisters itself from it when changed
  bool enabled_ = true;
  bool auto_edit_ = true;
  TDataSetState last_state_ = TDataSetState::dsInactive;
  std::vector<TDataLink*> links_;  // they unregister themselves
};

class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  //! The source's data set, or null.
  TDataSet* DataSet() const;
  //! The source is enabled and its data set open.
  bool Active() const { return active_; }
  //! The data set is in edit or insert state.
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only);
  //! Puts the data set in edit mode through the source (AutoEdit); returns
  //! whether it is editing afterwards.
  bool Edit();
  //! Asks this link to write its pending edit (UpdateData).
  void UpdateRecord();

  int BufferCount() const { return buffer_count_; }
  //! Rows this link wants buffered (1 or more).
  void SetBufferCount(int count);
  //! Buffered rows visible to this link.
  int RecordCount() const;
  //! The current row among them, 0 .. RecordCount() - 1.
  int ActiveRecord() const;
  //! Makes another buffered row the data set's active buffer (REQUIRES:
  //! 0 <= row < RecordCount()); restore it before anything else moves the
  //! data set.
  void SetActiveRecord(int row);

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  //! Default: RecordChanged(nullptr).
  virtual void DataSetChanged();
  //! Default: DataSetChanged.
  virtual void DataSetScrolled(int distance);
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* field) {}
  //! Default: DataSetChanged.
  virtual void LayoutChanged();
  //! A field (or, for null, the whole record) changed.
  virtual void RecordChanged(TField* field) {}
  //! Write a pending edit into the field(s) now.
  virtual void UpdateData() {}

 private:
  friend class TDataSource;

  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  void UpdateRange();

  TDataSource* source_ = nullptr;  // unregisters itself when changed
  bool active_ = false;
  bool editing_ = false;
  bool read_only_ = false;
  bool updating_ = false;  // inside UpdateRecord: our own field writes are not echoed
  int buffer_count_ = 1;
  int first_record_ = 0;  // index in the data set's window of this link's row 0
};

//! A link whose data set is the detail of another (the master).
class TDetailDataLink : public TDataLink {
 public:
  virtual TDataSet* DetailDataSet() const { return nullptr; }
};

//! The link of a detail data set to its master: resolves the master fields
//! named in FieldNames ("A;B") whenever the master opens or changes layout,
//! and calls OnMasterChange when the master's record (or one of those
//! fields) changes while the detail is open, OnMasterDisable when the master
//! closes or names no fields.
class TMasterDataLink : public TDetailDataLink {
 public:
  //! The detail must outlive the link.
  explicit TMasterDataLink(TDataSet& detail) : detail_(detail) {}

  TDataSet* DetailDataSet() const override { return &detail_; }
  const std::string& FieldNames() const { return field_names_; }
  //! Re-resolves the fields when the link is active.
  void SetFieldNames(std::string names);
  //! The master's fields, resolved while active.
  const std::vector<TField*>& Fields() const { return fields_; }

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  TDataSet& detail_;
  std::string field_names_;
  std::vector<TField*> fields_;
};

#endif  // MIROL_PLATFORM_DATA_SOURCE_H
