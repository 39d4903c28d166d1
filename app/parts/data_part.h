// What every data part of the main module does with its own data sets, so
// the module opens, posts and reads them again by calling the parts in its
// order and a new data set is added in its part alone: the part lists it
// in DataSets (and EditedDataSets when the main window edits it).
//
// The lists hold the part's data sets in a fixed order, masters before
// details for opening and details before masters for posting; a data set
// that its user opens itself (a query read for one dialog) is in neither.
//
// Thread safety: the user-interface thread only.
#ifndef MIROL_APP_DATA_PART_H
#define MIROL_APP_DATA_PART_H

#include <vector>

class TDataSet;

class TDataPart {
 public:
  virtual ~TDataPart() = default;

  // The data sets the main window shows, in the order they open.
  virtual std::vector<TDataSet*> DataSets() = 0;
  // The data sets the main window edits, in the order their pending edits
  // are posted: a detail before its master, because a master's post posts
  // its details and a detail's post may read the master again.
  virtual std::vector<TDataSet*> EditedDataSets() { return {}; }

  // Opens the data sets that are closed, in the order of DataSets; an open
  // one (read by its master already) stays as it is.
  void Open();
  // Posts the pending edit (insert or edit state) of every edited data set;
  // a post that is refused stops here, the later ones not posted.
  void PostPendingEdits();
};

#endif  // MIROL_APP_DATA_PART_H
