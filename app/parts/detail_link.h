// TDetailLink: makes a Firebird data set the detail of a master data source.
// The detail's select parameters named like fields of the master take those
// fields' values of the master's current record whenever the detail opens;
// the detail is read again (closed and opened) whenever the master opens or
// its current record becomes another one (a move, a re-read, a post that
// gives it a key); and before the master leaves its record, the detail's
// pending edit is posted once something was typed into it.
//
// A pass of a grid over the master (controls disabled, every record visited,
// the current one put back) ends with a change of the whole data set but
// leaves the master on the record the detail follows: the detail then stays
// as it is, so a paragraph or account being added or edited in a window is
// not dropped, nor its grid emptied, whenever a grid over the rows reads
// them. A record only just started (nothing typed) is likewise left open
// when the master asks for browse mode; if the master then really moves,
// reading the detail again drops it.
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
  // Whether the detail's parameters named like master fields hold those
  // fields' current values; false when no parameter names a master field.
  bool FollowsMasterRecord() const;

  TFbDataSet& detail_;
  bool reading_ = false;  // inside ReadDetailAgain: the master's echoes are ours
};

#endif  // MIROL_APP_DETAIL_LINK_H
