/*
 * Plays the person's part in four kinds of dialog with callbacks queued by the test. The Show
 * methods hand their own queue to Play, which runs the front script on the dialog and returns its
 * answer. Order therefore matters within one kind of dialog, not between kinds.
 */
#include "tests/app/support/scripted_difference_dialogs.h"

#include <gtest/gtest.h>

#include "app/reconcile/add_smetka_dialog.h"
#include "app/reconcile/blob_edit_dialog.h"
#include "app/reconcile/reference_list_dialog.h"
#include "app/reconcile/user_sm_value_dialog.h"

namespace {

template <typename Script, typename Dialog>
bool Play(std::deque<Script>& scripts, Dialog& dialog, const char* what) {
  if (scripts.empty()) {
    ADD_FAILURE() << "unexpected " << what;
    return false;
  }
  const Script script = std::move(scripts.front());
  // Removed before it runs, so a script that opens the same dialog again gets the next entry.
  scripts.pop_front();
  return script(dialog);
}

}  // namespace

bool TScriptedDifferenceDialogs::ShowAddSmetkaDialog(TAddSmetkaDialog& dialog) {
  return Play(add_smetka_, dialog, "add-account dialog");
}

bool TScriptedDifferenceDialogs::ShowUserSmValueDialog(TUserSmValueDialog& dialog) {
  return Play(user_sm_value_, dialog, "hand-value dialog");
}

bool TScriptedDifferenceDialogs::ShowBlobEditDialog(TBlobEditDialog& dialog) {
  return Play(blob_edit_, dialog, "note editor");
}

bool TScriptedDifferenceDialogs::ShowReferenceListDialog(TReferenceListDialog& dialog) {
  return Play(reference_list_, dialog, "reference-list editor");
}
