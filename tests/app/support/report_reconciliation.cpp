// The printable reconciliation; see report_reconciliation.h.
#include "tests/app/support/report_reconciliation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/module/main_module.h"
#include "app/inputs/read_data.h"
#include "platform/firebird/fb_transaction.h"

namespace {

std::string Fixture(const std::string& name) {
  return std::string(MIROL_SOURCE_DIR) + "/tests/app/fixtures/" + name;
}

}  // namespace

// The inserts go from parent to child, because later statements carry the row and account ids that
// earlier ones returned. The workbooks are read last, when the column layout and the accounts are
// in place.
TReportReconciliation::TReportReconciliation() {
  const std::string profile = std::to_string(m_.ProfileId());
  const std::string period = std::to_string(m_.PeriodId());
  // Records 5 to 15 of the balance sheet are read, so row 11, named in the message expected below,
  // lies inside the range.
  m_.Exec("update profile set b3_data_type = 'B3', balance_data_type = 'BALANCEMAKET', "
          "b3_sheet = 'ОТЧЕТ b3', balance_sheet = 'оборотна ВЕДОМОСТ', "
          "balance_smetka_col = 'A', balance_nsdt_col = 'C', balance_nskt_col = 'D', "
          "balance_obdt_col = 'E', balance_obkt_col = 'F', balance_ksdt_col = 'G', "
          "balance_kskt_col = 'H', balance_rec_begin = 5, balance_rec_end = 15 "
          "where profile_id = " + profile);
  // ROWS is a reserved word in Firebird, so the table name needs its quotes.
  const std::string row1 = std::to_string(m_.Insert(
      "insert into \"ROWS\" (profile_id, row_number, row_name) values (" + profile +
      ", 1, 'Приходи') returning row_id"));
  const std::string row2 = std::to_string(m_.Insert(
      "insert into \"ROWS\" (profile_id, row_number, row_name) values (" + profile +
      ", 2, 'Разходи') returning row_id"));
  // Row 1 gets two addresses with a plus sign, F10 and F12, and row 2 gets F11 with a minus sign,
  // so both signs occur.
  m_.Exec("insert into paragraf (row_id, pf_shif, pf_name, pf_address, pf_sign) values (" + row1 +
          ", '24-04', 'Приходи от такси', 'F10', '+')");
  m_.Exec("insert into paragraf (row_id, pf_shif, pf_name, pf_address, pf_sign) values (" + row1 +
          ", '24-05', 'Наеми', 'F12', '+')");
  m_.Exec("insert into paragraf (row_id, pf_shif, pf_name, pf_address, pf_sign) values (" + row2 +
          ", '10-16', 'Вода и горива', 'F11', '-')");
  const std::string a6010 = std::to_string(m_.Insert(
      "insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values "
      "('6010', 'Разходи за материали', 'OBDT') returning sm_id"));
  const std::string a6020 = std::to_string(m_.Insert(
      "insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values "
      "('6020', 'Разходи за външни услуги', 'OBDT') returning sm_id"));
  // The value column set here can differ from the one in smetkoplan: 6010 uses OBDT in both (sheet
  // column E), while 6020 has OBDT there but NSDT here (column C).
  m_.Exec("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) values (" + row1 +
          ", " + a6010 + ", 'OBDT', '+', 0)");
  m_.Exec("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) values (" + row2 +
          ", " + a6020 + ", 'NSDT', '+', 0)");
  // Only row 1 gets a difference and a note, which leaves row 2 as the case without them.
  m_.Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values (" + row1 + ", " +
          a6010 + ", 'OBDT', 10, " + period + ")");
  // The note holds an ampersand and angle brackets, which are special in XML. It must not hold an
  // apostrophe, which would end the SQL literal.
  m_.Exec("insert into osn_razlika_data (row_id, period_id, row_osn_razlika) values (" + row1 + ", " +
          period + ", '" + std::string(kNote) + "')");
  // A retaining commit makes the inserts permanent but keeps the transaction context, so cursors
  // open on it stay usable.
  m_.Module().Transaction().CommitRetaining();
  m_.Module().SetParagraphInputPath(Fixture("b3.xls"));
  m_.Module().SetBalanceInputPath(Fixture("trial_balance.xls"));
  ReadData(m_.Module(), m_.Ui());
  // Row 11 of the trial balance carries an amount without an account.
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{
                {TMessageKind::kInformation, "1 ред има суми, но няма сметка, и не е прочетен: ред 11."}}));
  // Cleared so that a test sees only the messages that follow the set-up.
  m_.Port().ClearMessages();
}

// copy_file without options throws when the target exists, so this works once per object, and not
// after AddTemplate has written the same name.
void TReportReconciliation::AddShippedTemplate() {
  std::filesystem::copy_file(std::string(MIROL_SOURCE_DIR) + "/templates/ravnenie.fr3",
                             Templates() + "ravnenie.fr3");
}

// Replaces a file of the same name. Binary mode writes the text byte for byte, without changing
// line ends.
void TReportReconciliation::AddTemplate(const std::string& file_name, const std::string& text) {
  std::ofstream(Templates() + file_name, std::ios::binary) << text;
}
