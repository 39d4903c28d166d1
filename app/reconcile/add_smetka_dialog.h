// The dialog "Добавяне на сметка" (TFormAddSmetka): an account of the
// period's trial balance that can be added to a row (its drop-down lists
// ibqTBalance_d), the turnover side and a sum. Adding an account and
// editing an added one both use it; the caller sets the default button's
// caption ("Добавяне" or "Запис").
//
// Accept is the default button: with an account, a side and a sum it lets
// the dialog close with OK; otherwise it shows kFillAllFieldsMessage
// (error) and the dialog stays. The sum is typed text read by
// ReadTypedAmount (app/reconcile/typed_amount.h), from its digits: SetTypedSum
// refuses, naming it, a text that is no amount or one beyond the amount
// type, and the dialog stays with the text to be mended. "Отказ" closes with
// Cancel.
//
// ShowAddSmetkaUntilStored is the flow around it: a line the database
// refuses once the dialog has closed (an account twice in a row) is told,
// and the dialog opens again holding what was chosen and typed.
//
// Lifetime: the port and the account list must outlive the dialog.
#ifndef MIROL_APP_ADD_SMETKA_DIALOG_H
#define MIROL_APP_ADD_SMETKA_DIALOG_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/parts/trial_balance_queries.h"
#include "platform/data/currency.h"

class TDataSet;
class TDifferenceDialogs;
class TUiPort;

inline constexpr const char* kAddSmetkaCaption = "Добавяне на сметка";
// The dialog's line under the account list: why an account of the trial
// balance may be missing from it (the list is ibqTBalance_d).
inline constexpr const char* kAddSmetkaHint =
    "Списъкът съдържа сметките от оборотната ведомост на периода, които са в сметкоплана и имат и салдо "
    "(начално или крайно), и оборот.";
inline constexpr const char* kFillAllFieldsMessage = "Моля въведете стойност във всички полета.";
inline constexpr const char* kAddButtonCaption = "Добавяне";
inline constexpr const char* kSaveButtonCaption = "Запис";

// The two turnover sides the dialog offers ("Оборот").
inline constexpr const char* kDebitTurnover = "OBDT";   // "Дебит"
inline constexpr const char* kCreditTurnover = "OBKT";  // "Кредит"

class TAddSmetkaDialog {
 public:
  TAddSmetkaDialog(TUiPort& port, TDataSet& accounts) : port_(port), accounts_(accounts) {}

  // ibqTBalance_d: SM_ID, SM_SMETKA, SM_SMETKA_NAME, OBDT, OBKT.
  TDataSet& Accounts() { return accounts_; }
  // The accounts the drop-down offers, by code; sm_id takes a key of one.
  std::vector<TBalanceAccountChoice> Choices() { return BalanceAccountChoices(accounts_); }

  const std::string& ButtonCaption() const { return button_caption_; }
  void SetButtonCaption(std::string caption) { button_caption_ = std::move(caption); }

  // The in-memory record: the chart key, the side and the sum.
  std::optional<std::int64_t> sm_id;
  std::string val_col;          // kDebitTurnover, kCreditTurnover or empty
  std::optional<TCurrency> value;  // the sum, to four decimals

  void Clear();
  // REQUIRES: value.
  TCurrency Amount() const { return *value; }
  // The sum typed (UTF-8) into value: an empty text leaves no sum; false,
  // with the refusal shown (error), for a text that is no amount.
  bool SetTypedSum(std::string_view typed);

  bool Accept();

 private:
  TUiPort& port_;
  TDataSet& accounts_;
  std::string button_caption_ = kAddButtonCaption;
};

// Shows the dialog and runs `store` on what it holds until the line is
// stored (true) or the person cancels (false). A refusal by the database's
// own rules is shown on `port` and the dialog opens again as it was closed;
// any other failure goes to the caller.
bool ShowAddSmetkaUntilStored(TUiPort& port, TDifferenceDialogs& dialogs, TAddSmetkaDialog& dialog,
                              const std::function<void()>& store);

#endif  // MIROL_APP_ADD_SMETKA_DIALOG_H
