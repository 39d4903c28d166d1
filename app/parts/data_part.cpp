// The data parts' common sequences; see data_part.h.
#include "app/parts/data_part.h"

#include "app/data/data_set_helpers.h"
#include "platform/data/dataset.h"

void TDataPart::Open() {
  for (TDataSet* dataset : DataSets()) {
    if (!dataset->Active()) dataset->Open();
  }
}

void TDataPart::PostPendingEdits() {
  for (TDataSet* dataset : EditedDataSets()) PostPendingEdit(*dataset);
}
