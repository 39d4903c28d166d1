// An account and its value column stand once in a row, whatever puts them
// there: the settings' account grid, "Добавяне" (an added "Дебит" is the
// column "ОБ Дебит"), changing an added account, a profile-settings file,
// a catalogue entry and the loader of a plain file. The database refuses
// the second line on every path and the person reads which account, which
// column and which row; nothing of a refused file stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/parts/difference_data.h"
#include "app/errors/error_text.h"
#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/reconcile/add_smetka_dialog.h"
#include "app/reconcile/distributions.h"
#include "app/reconcile/hand_values.h"
#include "app/report/save_report.h"
#include "app/settings/import_profile_settings.h"
#include "app/settings/profile_catalogue.h"
#include "app/settings/profile_settings_file.h"
#include "app/settings/url_download.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "platform/data/currency.h"
#include "platform/data/dataset.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"
#include "tests/app/support/file_contents.h"
#include "tests/app/support/loopback_http_server.h"
#include "tests/app/support/scripted_difference_dialogs.h"
#include "tests/app/support/started_module.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

std::string SecondTime(const std::string& code, const std::string& column, int row, bool added) {
  return "Сметка " + code + " с колона „" + column + "“ " +
         (added ? "вече е добавена към ред " : "вече е сред сметките на ред ") + std::to_string(row) +
         ". Редът би я преброил два пъти: изберете друга сметка или колона.";
}

// What a refused step says to the person; empty when it was not refused.
template <typename TStep>
std::string Refusal(TStep step) {
  try {
    step();
  } catch (const std::exception& error) {
    return ExceptionText(error);
  }
  return {};
}

class AccountOnceInRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = m_.ProfileId();
    period_ = m_.PeriodId();
    for (int number : {1, 2}) {
      rows_[number] = m_.Insert("insert into \"ROWS\" (profile_id, row_number, row_name) values (" + Id(profile_) +
                                ", " + std::to_string(number) + ", 'Ред " + std::to_string(number) +
                                "') returning row_id");
    }
    for (const char* code : {"2041", "2042"}) {
      chart_[code] = m_.Insert("insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values ('" +
                               std::string(code) + "', 'Сметка " + code + "', 'OBDT') returning sm_id");
      m_.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, kskt) values (" +
              Id(profile_) + ", " + Id(period_) + ", '" + code + "', 1, 0, 9999.99, 0, 1, 0)");
    }
    // Row 1 sums 2041 "ОБ Дебит" by its own settings.
    m_.Exec("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) values (" + Id(rows_[1]) +
            ", " + Id(chart_["2041"]) + ", 'OBDT', '+', 0)");
    Module().Transaction().CommitRetaining();
    Module().ReopenPeriodData();
    GoToRow(1);
  }

  static std::string Id(std::int64_t id) { return std::to_string(id); }
  TMainModule& Module() { return m_.Module(); }
  void GoToRow(int number) {
    ASSERT_TRUE(Module().RowData().ibdsRows().Locate("ROW_NUMBER", TVariant(std::int64_t{number}), {}));
  }

  // A flow of the add-account dialog ("Добавяне", or changing an added
  // line) whose first showing is `fill`. A refused line is told and the
  // dialog opens again holding what was chosen and typed; there the person
  // does `mend` (by default cancels). Gives the refusal read, empty when the
  // first line was stored.
  std::string AddDialogFlow(std::function<bool(TAddSmetkaDialog&)> fill, const std::function<void()>& flow,
                            std::function<bool(TAddSmetkaDialog&)> mend = {}) {
    using THeld = std::tuple<std::optional<std::int64_t>, std::string, std::optional<TCurrency>>;
    const auto held = [](const TAddSmetkaDialog& dialog) { return THeld{dialog.sm_id, dialog.val_col, dialog.value}; };
    THeld closed_with;
    bool reopened = false;
    dialogs_.QueueAddSmetka([&](TAddSmetkaDialog& dialog) {
      const bool ok = fill(dialog);
      closed_with = held(dialog);
      dialogs_.QueueAddSmetka([&](TAddSmetkaDialog& again) {
        reopened = true;
        EXPECT_EQ(held(again), closed_with);  // nothing chosen or typed is lost
        return mend ? mend(again) : false;
      });
      return ok;
    });
    m_.Port().ClearMessages();
    const std::string thrown = Refusal(flow);
    EXPECT_EQ(thrown, "");  // a refusal is told by the flow itself
    dialogs_.DropAddSmetka();
    std::string told;
    for (const TShownMessage& message : m_.Port().Messages()) {
      if (message.kind == TMessageKind::kError) told += message.text;
    }
    EXPECT_EQ(reopened, !told.empty());
    return told;
  }

  // "Добавяне" on the current row.
  std::string Add(const char* code, const char* column, const char* amount) {
    return AddDialogFlow(
        [&, code, column, amount](TAddSmetkaDialog& dialog) {
          dialog.sm_id = chart_[code];
          dialog.val_col = column;
          dialog.value = TCurrency::Parse(amount);
          return dialog.Accept();
        },
        [&] { AddAccount(Module(), dialogs_); });
  }

  // A line of the settings' account grid of the current row.
  std::string SetAccount(const char* code, const char* column) {
    TDataSet& accounts = Module().RowData().ibdsSmetki();
    accounts.Append();
    accounts.FieldByName("SM_ID").SetAsLargeInt(chart_[code]);
    accounts.FieldByName("SMETKI_VAL_COL").SetAsString(column);
    const std::string refusal = Refusal([&] { accounts.Post(); });
    if (!refusal.empty()) {
      EXPECT_EQ(accounts.State(), TDataSetState::dsInsert);  // left for the person to mend
      accounts.Cancel();
    }
    return refusal;
  }

  // The row's own accounts ("own") and its added ones (their amounts), by
  // row, code and column.
  TRows Lines() {
    TRows lines = m_.Query(
        "select r.row_number, s.sm_smetka, a.smetki_val_col, 'own' from smetki a join \"ROWS\" r on r.row_id = "
        "a.row_id join smetkoplan s on s.sm_id = a.sm_id");
    const TRows added = m_.Query(
        "select r.row_number, s.sm_smetka, d.sm_val_kol, d.r_value from razlika d join \"ROWS\" r on r.row_id = "
        "d.row_id join smetkoplan s on s.sm_id = d.sm_id");
    lines.insert(lines.end(), added.begin(), added.end());
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // A signed profile file whose one row names `code` "ОБ Дебит" twice.
  static void WriteTwiceFile(const std::string& name, const std::string& path, bool sign = true) {
    TXmlDocument document(TXmlEscaping::kEntities);
    TXmlNode& root = document.SetRoot("profile");
    root.AddAttribute("profile_name", Utf8ToAnsi(name));
    TXmlNode& row = root.AddElement("rows").AddElement("row");
    row.AddAttribute("number", "3");
    row.AddAttribute("name", "R");
    row.AddAttribute("den_add_smetki", "0");
    for (const char* address : {"G1", "G2"}) {
      TXmlNode& account = row.AddElement("smetka");
      account.AddAttribute("shif", "2041");
      account.AddAttribute("name", "N");
      account.AddAttribute("address", address);
      account.AddAttribute("value_col", "OBDT");
      account.AddAttribute("sign", "+");
      account.AddAttribute("smetki_id", "");
      account.AddAttribute("smetki_user", "0");
    }
    if (sign) root.AddElement("sign").SetText(CalcProfileSign(document));
    WriteReportFile(document, path);
  }

  TStartedModule m_;
  TScriptedDifferenceDialogs dialogs_;
  std::int64_t profile_ = 0;
  std::int64_t period_ = 0;
  std::map<int, std::int64_t> rows_;
  std::map<std::string, std::int64_t> chart_;
};

// Regression: "Добавяне" took 2041 "Дебит" twice into one row (0,50 and
// 100,00, "Добавени" 100,50) and into a row whose settings already sum 2041
// "ОБ Дебит" (9 999,99 counted twice), without a word.
TEST_F(AccountOnceInRowTest, TheRowsOwnAccountsAndItsAddedAccountsAreOneSet) {
  // "Добавяне": beside the row's own 2041 "ОБ Дебит", and a second time.
  EXPECT_EQ(Add("2041", kDebitTurnover, "1"), SecondTime("2041", "ОБ Дебит", 1, false));
  EXPECT_EQ(Add("2042", kDebitTurnover, "0,5"), "");
  EXPECT_EQ(Add("2042", kDebitTurnover, "100"), SecondTime("2042", "ОБ Дебит", 1, true));
  EXPECT_EQ(Add("2041", kCreditTurnover, "2"), "");  // another column is a line of its own
  EXPECT_EQ(Module().RowData().ibdsRows().FieldByName("DOBAVENI").AsCurrency(), TCurrency::Parse("2,5"));

  // Changing an added account into one the row has.
  Module().DifferenceData().ibdsSmetki_data().First();
  ASSERT_TRUE(Module().DifferenceData().ibdsSmetki_data().Locate("RAZLIKA_ID",
      TVariant(static_cast<std::int64_t>(std::stoll(m_.Scalar("select r_id from razlika where sm_val_kol = 'OBKT'")))),
      {}));
  EXPECT_EQ(AddDialogFlow(
                [&](TAddSmetkaDialog& dialog) {
                  dialog.val_col = kDebitTurnover;
                  return dialog.Accept();
                },
                [&] { EditAccountLine(Module(), dialogs_); }),
            SecondTime("2041", "ОБ Дебит", 1, false));

  // The settings' grid: the row's own account again, and one added to it.
  EXPECT_EQ(SetAccount("2041", "OBDT"), SecondTime("2041", "ОБ Дебит", 1, false));
  EXPECT_EQ(SetAccount("2042", "OBDT"), SecondTime("2042", "ОБ Дебит", 1, true));
  EXPECT_EQ(SetAccount("2042", "KSDT"), "");

  // Another row, or another period for an added account, is a place of its own.
  GoToRow(2);
  EXPECT_EQ(SetAccount("2041", "OBDT"), "");
  EXPECT_EQ(Add("2042", kDebitTurnover, "3"), "");
  m_.Exec("insert into period (period_type, period_year) values (12, 2023)");
  m_.Exec("insert into razlika (tip, row_id, sm_id, sm_val_kol, r_value, period_id) values (1, " + Id(rows_[2]) +
          ", " + Id(chart_["2042"]) + ", 'OBDT', 4, " + m_.Scalar("select max(period_id) from period") + ")");

  EXPECT_EQ(Lines(), (TRows{{"1", "2041", "OBDT", "own"},
                            {"1", "2041", "OBKT", "2"},
                            {"1", "2042", "KSDT", "own"},
                            {"1", "2042", "OBDT", "0,5"},
                            {"2", "2041", "OBDT", "own"},
                            {"2", "2042", "OBDT", "3"},
                            {"2", "2042", "OBDT", "4"}}));
}

// Regression: a line refused after the dialog closed lost the account, the
// side and the typed sum; the dialog now opens again holding them, and the
// person mends only what was refused.
TEST_F(AccountOnceInRowTest, ARefusedLineIsMendedInTheDialogThatOpensAgain) {
  const std::string refusal = AddDialogFlow(
      [&](TAddSmetkaDialog& dialog) {
        dialog.sm_id = chart_["2041"];
        dialog.val_col = kDebitTurnover;
        EXPECT_TRUE(dialog.SetTypedSum("1 234,56"));
        return dialog.Accept();
      },
      [&] { AddAccount(Module(), dialogs_); },
      [&](TAddSmetkaDialog& again) {
        again.val_col = kCreditTurnover;
        return again.Accept();
      });
  EXPECT_EQ(refusal, SecondTime("2041", "ОБ Дебит", 1, false));
  EXPECT_EQ(Lines(), (TRows{{"1", "2041", "OBDT", "own"}, {"1", "2041", "OBKT", "1234,56"}}));
  EXPECT_EQ(Module().RowData().ibdsRows().FieldByName("DOBAVENI").AsCurrency(), TCurrency::Parse("1234,56"));
}

// A profile file, from disk or from the catalogue, and the loader of a plain
// file took a row naming an account twice.
TEST_F(AccountOnceInRowTest, AProfileFileCannotNameAnAccountTwiceInARow) {
  const TRows before = Lines();
  const std::string profiles = m_.Scalar("select count(*) from profile");
  const std::string refusal = SecondTime("2041", "ОБ Дебит", 3, false);

  const std::string file = m_.Files() + "twice.mcf";
  WriteTwiceFile("Двойна", file);
  EXPECT_EQ(Refusal([&] { ImportProfileSettings(Module().Port(), Module(), file); }), refusal);
  EXPECT_EQ(m_.Scalar("select count(*) from profile"), profiles);

  ClearProxyEnvironment();
  TLoopbackHttpServer server;
  server.Serve("/twice.mcf", {200, ReadFile(file), {}, false, false});
  server.Serve("/profiles.xml",
               {200, "<c><p Name=\"Двойна\" url=\"" + server.Url("/twice.mcf") + "\"/></c>", {}, false, false});
  TStartedModule catalogue_module{TConfiguration{"0001", "Община Тест", "", server.Url("/profiles.xml")}};
  const std::string catalogue_profiles = catalogue_module.Scalar("select count(*) from profile");
  catalogue_module.Port().QueueChooseProfile([](TChooseProfileToDownload&) { return true; });
  TCurlDownload download;
  EXPECT_EQ(Refusal([&] {
              DownloadProfileSettings(catalogue_module.Module(), catalogue_module.Module(), catalogue_module.Port(),
                                      catalogue_module.Ui(), download);
            }),
            refusal);
  EXPECT_EQ(catalogue_module.Scalar("select count(*) from profile"), catalogue_profiles);

  // The plain file's loader replaces the current profile's rows.
  struct TAnswer : TProfileSettingsFilePort {
    std::string path;
    bool ChooseSaveFile(const std::string&, std::string&) override { return false; }
    bool ChooseOpenFile(const std::string&, std::string& file_name) override {
      file_name = path;
      return true;
    }
  } answer;
  answer.path = m_.Files() + "plain.xml";
  {
    TXmlDocument plain(TXmlEscaping::kEntities);
    plain.LoadFromString(
        "<profile><rows><row number=\"3\" name=\"R\">"
        "<smetka shif=\"2041\" address=\"G1\" value_col=\"OBDT\"/><smetka shif=\"2041\" address=\"G2\" "
        "value_col=\"OBDT\"/></row></rows></profile>");
    std::ofstream(answer.path) << plain.SaveToString();
  }
  EXPECT_EQ(Refusal([&] { LoadProfileSettings(Module(), Module(), Module(), answer); }), refusal);
  EXPECT_EQ(Lines(), before);
}

}  // namespace
