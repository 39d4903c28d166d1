// The dialog "Редакция" of an account value entered by hand
// (TFormUserSMValue): the account ("code name"), the value being entered
// (eValue) and, per value column, what the trial balance says
// ("ВЕДОМОСТ": all six, empty when the period's trial balance has no line
// for the account), what the profile's rows already hold by hand for the
// same chart account ("РАЗНЕСЕНИ": the four turnover and closing columns)
// and their difference ("РАЗЛИКА" = ВЕДОМОСТ, empty as 0, - РАЗНЕСЕНИ).
// Amounts are shown "#,##0.00;-#,##0.00;-" (zero as "-"), grouped every
// three digits as the grids and the report show them. All of them are
// fixed-point amounts, so the largest keep their cents. The value is typed
// text read by ReadTypedAmount (app/reconcile/typed_amount.h). "Запис"
// closes with OK, "Отказ" with Cancel.
#ifndef MIROL_APP_USER_SM_VALUE_DIALOG_H
#define MIROL_APP_USER_SM_VALUE_DIALOG_H

#include <array>
#include <optional>
#include <string>

#include "platform/data/currency.h"

inline constexpr const char* kUserSmValueCaption = "Редакция";
inline constexpr const char* kUserSmValueFormat = "#,##0.00;-#,##0.00;-";

class TUserSmValueDialog {
 public:
  // Column indexes: NSDT, NSKT, OBDT, OBKT, KSDT, KSKT.
  static constexpr int kColumns = 6;
  static constexpr int kFirstEntered = 2;  // OBDT: the first column of РАЗНЕСЕНИ

  std::string account;  // "code name", UTF-8
  TCurrency value;       // eValue

  std::array<std::optional<TCurrency>, kColumns> balance;  // vNSDT .. vKSKT
  std::array<TCurrency, kColumns> entered{};               // rOBDT .. rKSKT (first two unused)

  // CALC_OBDT .. CALC_KSKT. REQUIRES: column >= kFirstEntered.
  TCurrency Difference(int column) const { return balance[column].value_or(TCurrency()) - entered[column]; }
};

#endif  // MIROL_APP_USER_SM_VALUE_DIALOG_H
