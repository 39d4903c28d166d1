// The dialog of an added account; see add_smetka_dialog.h.
#include "app/reconcile/add_smetka_dialog.h"

#include "app/errors/error_text.h"
#include "app/ports/ui_port.h"
#include "app/reconcile/difference_dialogs.h"
#include "app/reconcile/typed_amount.h"

void TAddSmetkaDialog::Clear() {
  sm_id.reset();
  val_col.clear();
  value.reset();
}

bool TAddSmetkaDialog::SetTypedSum(std::string_view typed) {
  TCurrency amount;
  const TTypedAmount read = ReadTypedAmount(typed, amount);
  switch (read) {
    case TTypedAmount::kEmpty:
      value.reset();
      return true;
    case TTypedAmount::kAmount:
      value = amount;
      return true;
    case TTypedAmount::kNotAnAmount:
    case TTypedAmount::kOutOfRange:
      break;
  }
  // Taken as no sum or as another one, the typed text would be gone or
  // wrong once the dialog had closed.
  value.reset();
  port_.ShowMessage(TMessageKind::kError, TypedAmountError(read, typed));
  return false;
}

bool TAddSmetkaDialog::Accept() {
  if (sm_id && !val_col.empty() && value) return true;
  port_.ShowMessage(TMessageKind::kError, kFillAllFieldsMessage);
  return false;
}

bool ShowAddSmetkaUntilStored(TUiPort& port, TDifferenceDialogs& dialogs, TAddSmetkaDialog& dialog,
                              const std::function<void()>& store) {
  while (dialogs.ShowAddSmetkaDialog(dialog)) {
    try {
      store();
      return true;
    } catch (const std::exception& error) {
      if (!IsDatabaseRuleRefusal(error)) throw;
      ShowException(port, error);
    }
  }
  return false;
}
