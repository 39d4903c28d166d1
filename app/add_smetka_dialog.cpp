// The dialog of an added account; see add_smetka_dialog.h.
#include "app/add_smetka_dialog.h"

#include "app/ui_port.h"

void TAddSmetkaDialog::Clear() {
  sm_id.reset();
  val_col.clear();
  value.reset();
}

bool TAddSmetkaDialog::Accept() {
  if (sm_id && !val_col.empty() && value) return true;
  port_.ShowMessage(TMessageKind::kError, kFillAllFieldsMessage);
  return false;
}
