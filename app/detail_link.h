// TDetailLink: makes a Firebird data set the detail of a master data source.
// The detail's select parameters named like fields of the master take those
// fields' values of the master's current record whenever the detail opens;
// the detail is read again (closed and opened) whenever the master opens or
// its record changes as a whole (a move, a re-read, a post); and before the
// master leaves its record, the detail's pending edit is posted.
//
// It does what a master data source set on the data set does, with one
// difference that matters to everything that shows a detail: the detail is
// reopened with its notifications on, so the grids over it and the details
// of the detail see it close and open again and follow it, however deep the
// chain of details goes.
//
// Lifetime: the detail and the master source must outlive the link.
#ifndef MIROL_APP_DETAIL_LINK_H
#define MIROL_APP_DETAIL_LINK_H

#include "platform/data/data_source.h"

class TFbDataSet;

class TDetailLink : public TDetailDataLink {
 public:
  TDetailLink(TFbDataSet& detail, TDataSource& master);
  ~TDetailLink() override;

  TDataSet* DetailDataSet() const override;

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;
  void CheckBrowseMode() override;

 private:
  void TakeMasterValues();
  void ReadDetailAgain();

  TFbDataSet& detail_;
  bool reading_ = false;  // inside ReadDetailAgain: the master's echoes are ours
};

#endif  // MIROL_APP_DETAIL_LINK_H
