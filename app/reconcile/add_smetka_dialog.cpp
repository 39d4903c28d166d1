// The dialog of an added account; see add_smetka_dialog.h.
#include "app/reconcile/add_smetka_dialog.h"

#include "app/data/ui_port.h"

void TAddSmetkaDialog::Clear() {
  sm_id.reset();
  val_col.clear();
  value.reset();
}

bool TAddSmetkaDialog::Accept() {
  // A sum the amount type cannot hold (not a number, infinite, too large)
  // counts as no sum: taken, it would fail only once the dialog had closed
  // and what was typed was gone.
  TCurrency amount;
  if (sm_id && !val_col.empty() && value && TCurrency::TryFromDouble(*value, amount)) return true;
  port_.ShowMessage(TMessageKind::kError, kFillAllFieldsMessage);
  return false;
}
