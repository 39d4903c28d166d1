// TGridMemoryDataSet: the in-memory data set (platform/data/memory_dataset.h)
// with what the grid's tests add to it: an error injected into the next
// post.
#ifndef MIROL_TESTS_APP_UI_SUPPORT_GRID_MEMORY_DATASET_H
#define MIROL_TESTS_APP_UI_SUPPORT_GRID_MEMORY_DATASET_H

#include <string>
#include <utility>

#include "platform/data/memory_dataset.h"

class TGridMemoryDataSet : public TMemoryDataSet {
 public:
  //! Makes the next InternalPost raise EDatabaseError with this text.
  void FailNextPost(std::string message) { fail_next_post_ = std::move(message); }

 protected:
  void InternalPost() override {
    if (!fail_next_post_.empty()) {
      std::string message = std::move(fail_next_post_);
      fail_next_post_.clear();
      DatabaseError(message, Name());
    }
    TMemoryDataSet::InternalPost();
  }

 private:
  std::string fail_next_post_;
};

#endif  // MIROL_TESTS_APP_UI_SUPPORT_GRID_MEMORY_DATASET_H
