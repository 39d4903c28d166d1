// The dialogs of explained differences played from a script: each call
// takes the next script of its queue, which acts as the person (fills the
// dialog, presses buttons) and answers OK (true) or Cancel. An unexpected
// dialog fails the test and answers Cancel.
#ifndef MIROL_TESTS_APP_SUPPORT_SCRIPTED_DIFFERENCE_DIALOGS_H
#define MIROL_TESTS_APP_SUPPORT_SCRIPTED_DIFFERENCE_DIALOGS_H

#include <deque>
#include <functional>

#include "app/reconcile/difference_dialogs.h"

class TScriptedDifferenceDialogs : public TDifferenceDialogs {
 public:
  using TAddSmetkaScript = std::function<bool(TAddSmetkaDialog&)>;
  using TUserSmValueScript = std::function<bool(TUserSmValueDialog&)>;
  using TBlobEditScript = std::function<bool(TBlobEditDialog&)>;
  using TReferenceListScript = std::function<bool(TReferenceListDialog&)>;

  bool ShowAddSmetkaDialog(TAddSmetkaDialog& dialog) override;
  bool ShowUserSmValueDialog(TUserSmValueDialog& dialog) override;
  bool ShowBlobEditDialog(TBlobEditDialog& dialog) override;
  bool ShowReferenceListDialog(TReferenceListDialog& dialog) override;

  void QueueAddSmetka(TAddSmetkaScript script) { add_smetka_.push_back(std::move(script)); }
  // Drops the add-account scripts no dialog has played.
  void DropAddSmetka() { add_smetka_.clear(); }
  void QueueUserSmValue(TUserSmValueScript script) { user_sm_value_.push_back(std::move(script)); }
  void QueueBlobEdit(TBlobEditScript script) { blob_edit_.push_back(std::move(script)); }
  void QueueReferenceList(TReferenceListScript script) {
    reference_list_.push_back(std::move(script));
  }

 private:
  std::deque<TAddSmetkaScript> add_smetka_;
  std::deque<TUserSmValueScript> user_sm_value_;
  std::deque<TBlobEditScript> blob_edit_;
  std::deque<TReferenceListScript> reference_list_;
};

#endif  // MIROL_TESTS_APP_SUPPORT_SCRIPTED_DIFFERENCE_DIALOGS_H
