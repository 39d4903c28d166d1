// The profile-settings dialog played headless against a fresh database: the
// main road from an empty profile to a read with sums, OK and Cancel, the
// pages of the input kinds, row numbering, the audit header and the stored
// import descriptions.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/parts/audit_fields.h"
#include "app/errors/error_text.h"
#include "app/module/main_module.h"
#include "app/parts/profile_data.h"
#include "app/parts/reference_data.h"
#include "app/settings/profile_settings.h"
#include "app/settings/profile_settings_dialog.h"
#include "app/settings/profile_settings_file.h"
#include "app/inputs/import_description.h"
#include "app/inputs/read_data.h"
#include "app/parts/row_data.h"
#include "app/ports/ui_port.h"
#include "app/util/rtf_text.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/text/codepage.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/test_database.h"

namespace {

using TKindPage = TProfileSettingsDialog::TKindPage;

std::string Fixture(const std::string& name) {
  return std::string(MIROL_SOURCE_DIR) + "/tests/app/fixtures/" + name;
}

void SetText(TDataSet& dataset, const char* field, const std::string& utf8) {
  dataset.FieldByName(field).SetAsString(Utf8ToAnsi(utf8));
}

// Answers the dialog's file choosers from a queue; an unexpected one fails.
class TScriptedFiles : public TProfileSettingsFiles {
 public:
  bool ChooseOpenFile(const std::string& filter, std::string& file_name) override {
    return Next(filter, file_name);
  }
  bool ChooseSaveFile(const std::string& filter, std::string& file_name) override {
    return Next(filter, file_name);
  }
  std::vector<std::optional<std::string>> answers;
  std::vector<std::string> filters;

 private:
  bool Next(const std::string& filter, std::string& file_name) {
    filters.push_back(filter);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected file chooser";
      return false;
    }
    std::optional<std::string> answer = answers.front();
    answers.erase(answers.begin());
    if (!answer) return false;
    file_name = *answer;
    return true;
  }
};

class ProfileSettingsTest : public ::testing::Test {
 protected:
  TMainModule& Module() { return m_.Module(); }
  std::string Profile() { return std::to_string(m_.ProfileId()); }

  // Everything the dialog may change, as the database holds it.
  std::vector<std::vector<std::string>> Stored() {
    auto rows = m_.Query("select profile_name, b3_data_type, b3_sheet, balance_data_type, balance_round "
                         "from profile order by profile_id");
    for (auto& row : m_.Query("select row_number, row_name from \"ROWS\" order by row_number")) rows.push_back(row);
    for (auto& row : m_.Query("select pf_shif, pf_address from paragraf order by pf_id")) rows.push_back(row);
    for (auto& row : m_.Query("select af_file_number from audit_fields order by af_id")) rows.push_back(row);
    return rows;
  }

  // Rows 1..count named "Р1".."Рcount", read into the rows data set.
  void AddRows(int count) {
    for (int number = 1; number <= count; ++number) {
      m_.Exec("insert into \"ROWS\" (profile_id, row_number, row_name) values (" + Profile() + ", " +
              std::to_string(number) + ", 'Р" + std::to_string(number) + "')");
    }
    Module().ReopenCurrentProfile();
  }

  std::vector<std::string> Numbering() {
    std::vector<std::string> rows;
    for (auto& row : m_.Query("select row_number || ':' || coalesce(row_name, '') from \"ROWS\" where profile_id = " + Profile() +
                              " order by row_number, row_id")) {
      rows.push_back(row[0]);
    }
    return rows;
  }

  void GoToRow(int number) {
    ASSERT_TRUE(Module().RowData().ibdsRows().Locate("ROW_NUMBER", TVariant(std::int64_t{number}), {}));
  }

  TStartedModule m_;
};

// What a person does on a fresh database: the settings of both inputs, a row
// with two paragraphs and an account, OK, the two committed workbooks, and
// "Прочитане на данни" gives the row its sums.
TEST_F(ProfileSettingsTest, AFreshProfileSetUpInTheDialogReadsBothWorkbooks) {
  m_.Port().QueueProfileSettingsDialog([&](TProfileSettingsDialog& dialog) {
    dialog.SetParagraphKind(TPDataType::B3);
    EXPECT_EQ(dialog.ParagraphPage(), TKindPage::kExcel);
    const std::pair<const char*, const char*> b3[] = {
        {"B3_SHEET", "Отчет B3"},       {"B3_PARAGRAF_COL", "B"},      {"B3_NAME_COL", "C"},
        {"B3_VALUE_COL", "F"},          {"B3_ROW_PRIHOD_BEGIN", "10"}, {"B3_ROW_PRIHOD_END", "12"},
        {"B3_ROW_TRANS_BEGIN", "13"},   {"B3_ROW_TRANS_END", "14"},    {"B3_ROW_FIN_BEGIN", "15"},
        {"B3_ROW_FIN_END", "16"},       {"B3_ROW_RAZH_BEGIN", "17"},   {"B3_ROW_RAZH_END", "24"}};
    for (const auto& [field, text] : b3) dialog.SetProfileText(field, text);
    dialog.SetBalanceKind(TSDataType::BALANCEMAKET);
    const std::pair<const char*, const char*> balance[] = {
        {"BALANCE_SHEET", "Оборотна ведомост"}, {"BALANCE_REC_BEGIN", "5"}, {"BALANCE_REC_END", "15"},
        {"BALANCE_SMETKA_COL", "A"}, {"BALANCE_NAME_COL", "B"},  {"BALANCE_NSDT_COL", "C"},
        {"BALANCE_NSKT_COL", "D"},   {"BALANCE_OBDT_COL", "E"},  {"BALANCE_OBKT_COL", "F"},
        {"BALANCE_KSDT_COL", "G"},   {"BALANCE_KSKT_COL", "H"}};
    for (const auto& [field, text] : balance) dialog.SetProfileText(field, text);
    dialog.SetRoundBalance(false);

    dialog.SetAutoNumber(true);
    dialog.AppendRow();
    TDataSet& rows = Module().RowData().ibdsRows();
    EXPECT_EQ(rows.FieldByName("ROW_NUMBER").AsInteger(), 1);
    SetText(rows, "ROW_NAME", "Приходи");
    TDataSet& paragraphs = Module().RowData().ibdsParagrafi();
    for (const char* address : {"F10", "F11"}) {
      paragraphs.Append();  // posts the row first
      SetText(paragraphs, "PF_SHIF", address[2] == '0' ? "101" : "102");
      SetText(paragraphs, "PF_ADDRESS", address);
      SetText(paragraphs, "PF_SIGN", "+");
      paragraphs.Post();
    }
    TDataSet& chart = Module().ReferenceData().ibdsSMETKOPLAN();
    chart.Append();
    SetText(chart, "SM_SMETKA", "6010");
    SetText(chart, "SM_SMETKA_VALUE_COL", "OBDT");
    chart.Post();
    TDataSet& accounts = Module().RowData().ibdsSmetki();
    accounts.Append();
    SetText(accounts, "SMETKI__ADDRESS", "Z1");
    accounts.FieldByName("SM_ID").SetAsLargeInt(chart.FieldByName("SM_ID").AsLargeInt());
    // The chosen entry gives the account its value column; the old address goes.
    EXPECT_EQ(accounts.FieldByName("SMETKI_VAL_COL").AsString(), "OBDT");
    EXPECT_TRUE(accounts.FieldByName("SMETKI__ADDRESS").IsNull());
    // The paragraphs still show what the row has.
    EXPECT_EQ(paragraphs.RecordCount(), 2);
    return dialog.Save();
  });
  EditProfileSettings(Module(), Module(), m_.Port());

  // OK committed: another connection sees the settings.
  TDbProbe probe(m_.DatabasePath());
  EXPECT_EQ(probe.Query("select b3_data_type, b3_sheet, b3_row_razh_end, balance_data_type, balance_rec_end, "
                        "balance_obdt_col, balance_round from profile"),
            (std::vector<std::vector<std::string>>{{"B3", "Отчет B3", "24", "BALANCEMAKET", "15", "E", "False"}}));
  EXPECT_EQ(probe.Scalar("select count(*) from paragraf"), "2");
  EXPECT_EQ(probe.Scalar("select count(*) from smetki"), "1");

  Module().SetParagraphInputPath(Fixture("b3.xls"));
  Module().SetBalanceInputPath(Fixture("trial_balance.xls"));
  ReadData(Module(), m_.Ui());
  // Row 11 of the trial balance carries an amount without an account.
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{
                {TMessageKind::kInformation, "1 ред има суми, но няма сметка, и не е прочетен: ред 11."}}));
  TDataSet& rows = Module().RowData().ibdsRows();
  rows.First();
  // F10 holds -1234.5 and F11 1234.5, both taken positive; 6010 turns over
  // 250 on the debit side.
  EXPECT_DOUBLE_EQ(rows.FieldByName("SUM_PAR").AsFloat(), 2469);
  EXPECT_DOUBLE_EQ(rows.FieldByName("SUM_SMETKA").AsFloat(), 250);
  EXPECT_DOUBLE_EQ(rows.FieldByName("RAZLIKA").AsFloat(), 2219);
}

TEST_F(ProfileSettingsTest, CancelLeavesTheDatabaseAsItWas) {
  AddRows(2);
  m_.Module().Transaction().CommitRetaining();
  const auto before = Stored();
  m_.Port().QueueProfileSettingsDialog([&](TProfileSettingsDialog& dialog) {
    dialog.SetProfileText("PROFILE_NAME", "Друго");
    dialog.SetParagraphKind(TPDataType::BO3);
    dialog.SetRoundBalance(true);
    GoToRow(1);
    dialog.InsertRow();
    dialog.DeleteRow();
    m_.Port().QueueConfirm(true);
    GoToRow(1);
    dialog.DeleteRow();
    Module().RowData().ibdsParagrafi().Append();
    SetText(Module().RowData().ibdsParagrafi(), "PF_SHIF", "101");
    EXPECT_TRUE(Module().AuditFields().SetText("AF_FILE_NUMBER", "7"));
    EXPECT_TRUE(dialog.Save());
    return false;
  });
  m_.Port().QueueConfirm(true);
  EditProfileSettings(Module(), Module(), m_.Port());
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Module().CurrentProfile()->name, "Профил 1");
}

TEST_F(ProfileSettingsTest, EachKindShowsItsPage) {
  TProfileSettingsDialog dialog(Module(), Module().Settings());
  dialog.Begin();
  dialog.SetProfileText("B3_DATA_TYPE", "");
  dialog.SetProfileText("BALANCE_DATA_TYPE", "");
  EXPECT_EQ(dialog.ParagraphPage(), TKindPage::kOther);  // no kind
  EXPECT_EQ(dialog.BalancePage(), TKindPage::kOther);
  const std::pair<TPDataType, TKindPage> paragraph_kinds[] = {
      {TPDataType::B3, TKindPage::kExcel},        {TPDataType::BO3, TKindPage::kExcel},
      {TPDataType::PFSDDBF, TKindPage::kOther},   {TPDataType::PBcomS2001, TKindPage::kOther},
      {TPDataType::PSMI, TKindPage::kDescription}, {TPDataType::PFSDDBF2, TKindPage::kOther}};
  for (const auto& [kind, page] : paragraph_kinds) {
    dialog.SetParagraphKind(kind);
    EXPECT_EQ(dialog.ParagraphPage(), page) << StoredName(kind);
  }
  const std::pair<TSDataType, TKindPage> balance_kinds[] = {
      {TSDataType::BALANCEMAKET, TKindPage::kExcel}, {TSDataType::SFSDDBF, TKindPage::kOther},
      {TSDataType::SBcomS2001, TKindPage::kOther},   {TSDataType::SSMI, TKindPage::kDescription}};
  for (const auto& [kind, page] : balance_kinds) {
    dialog.SetBalanceKind(kind);
    EXPECT_EQ(dialog.BalancePage(), page) << StoredName(kind);
  }
  // A stored name from elsewhere that no kind has shows the DBF page.
  dialog.SetProfileText("B3_DATA_TYPE", "XLS");
  EXPECT_EQ(dialog.ParagraphPage(), TKindPage::kOther);
  // Integer fields refuse text they cannot take.
  EXPECT_ANY_THROW(dialog.SetProfileText("BALANCE_REC_BEGIN", "пет"));
}

TEST_F(ProfileSettingsTest, AddingAndDeletingRowsKeepTheNumbersWhole) {
  TProfileSettingsDialog dialog(Module(), Module().Settings());
  {
    SCOPED_TRACE("add after row 3 of 5");
    AddRows(5);
    GoToRow(3);
    dialog.InsertRow();
    EXPECT_EQ(Numbering(), (std::vector<std::string>{"1:Р1", "2:Р2", "3:Р3", "4:", "5:Р4", "6:Р5"}));
    EXPECT_EQ(Module().RowData().ibdsRows().FieldByName("ROW_NUMBER").AsInteger(), 4);
    GoToRow(6);
    dialog.InsertRow();  // after the last: one above it
    EXPECT_EQ(Numbering().back(), "7:");
  }
  struct Case {
    int deleted;
    std::vector<std::string> left;
  };
  const Case cases[] = {{2, {"1:Р1", "2:Р3", "3:Р4"}}, {4, {"1:Р1", "2:Р2", "3:Р3"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("delete row " + std::to_string(c.deleted) + " of 4");
    m_.Exec("delete from \"ROWS\"");
    AddRows(4);
    GoToRow(c.deleted);
    m_.Port().QueueConfirm(true);
    dialog.DeleteRow();
    EXPECT_EQ(Numbering(), c.left);
  }
  {
    SCOPED_TRACE("a failure part-way takes the renumbering back");
    // The key the next new row takes is already used.
    m_.Exec("insert into \"ROWS\" (row_id, profile_id, row_number, row_name) values "
            "(gen_id(GEN_ROWS_ID, 0) + 1, " + Profile() + ", 4, 'Р4')");
    Module().ReopenCurrentProfile();
    GoToRow(2);
    EXPECT_ANY_THROW(dialog.InsertRow());
    EXPECT_EQ(Numbering(), (std::vector<std::string>{"1:Р1", "2:Р2", "3:Р3", "4:Р4"}));
    m_.Exec("delete from \"ROWS\" where row_number = 4");
    Module().ReopenCurrentProfile();
  }
  {
    SCOPED_TRACE("the question answered with Cancel");
    GoToRow(2);
    m_.Port().QueueConfirm(false);
    // Refused quietly, as every abandoned deletion.
    EXPECT_FALSE(RunGuarded(m_.Port(), [&] { dialog.DeleteRow(); }));
    EXPECT_EQ(Numbering(), (cases[1].left));
  }
  {
    SCOPED_TRACE("F9 with and without auto-numbering, and on an empty profile");
    dialog.SetAutoNumber(true);
    dialog.AppendRow();
    EXPECT_EQ(Module().RowData().ibdsRows().FieldByName("ROW_NUMBER").AsInteger(), 4);
    Module().RowData().ibdsRows().Cancel();
    dialog.SetAutoNumber(false);
    dialog.AppendRow();
    EXPECT_TRUE(Module().RowData().ibdsRows().FieldByName("ROW_NUMBER").IsNull());
    Module().RowData().ibdsRows().Cancel();
    m_.Exec("delete from \"ROWS\"");
    Module().ReopenCurrentProfile();
    dialog.SetAutoNumber(true);
    dialog.AppendRow();
    EXPECT_EQ(Module().RowData().ibdsRows().FieldByName("ROW_NUMBER").AsInteger(), 1);
    Module().RowData().ibdsRows().Cancel();
    dialog.InsertRow();
    EXPECT_EQ(Numbering(), std::vector<std::string>{"1:"});
  }
}

TEST_F(ProfileSettingsTest, TheAuditHeaderIsOneLinePerProfileAndPeriod) {
  TAuditFields& audit = Module().AuditFields();
  const auto lines = [&] {
    return m_.Query("select profile_id, period_id, af_file_number, af_created_date from audit_fields order by af_id");
  };
  m_.Port().QueueProfileSettingsDialog([&](TProfileSettingsDialog&) {
    EXPECT_TRUE(audit.SetText("AF_FILE_NUMBER", "12"));
    EXPECT_TRUE(audit.SetText("AF_CREATED_DATE", "05.02.2025"));
    EXPECT_TRUE(audit.SetText("AF_FILE_NUMBER", "12/А"));
    return true;
  });
  EditProfileSettings(Module(), Module(), m_.Port());
  const std::string period = std::to_string(m_.PeriodId());
  EXPECT_EQ(lines(), (std::vector<std::vector<std::string>>{{Profile(), period, "12/А", "05.02.2025"}}));
  // No second line: inserting when one exists is refused.
  EXPECT_ANY_THROW(audit.ibdsAuditFields().Append());

  // Another period shows its own, empty header.
  const std::int64_t first_period = m_.PeriodId();
  Module().AddPeriod(12, 2024);
  ASSERT_NE(Module().CurrentPeriod()->id, first_period);
  EXPECT_TRUE(audit.ibdsAuditFields().IsEmpty());
  m_.Port().QueueProfileSettingsDialog([&](TProfileSettingsDialog&) {
    EXPECT_TRUE(audit.SetText("AF_FILE_NUMBER", "13"));
    return false;
  });
  EditProfileSettings(Module(), Module(), m_.Port());
  EXPECT_EQ(lines().size(), 1u);
  Module().SetCurrentPeriod(0);
  EXPECT_EQ(AnsiToUtf8(audit.ibdsAuditFields().FieldByName("AF_FILE_NUMBER").AsString()), "12/А");

  // Rich text stored by another program is shown as its text.
  m_.Exec("update audit_fields set af_final_conclusion = "
          "'{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\''c4\\''e0 \\par Ред 2\\par}'");
  audit.Reopen();
  EXPECT_EQ(audit.ConclusionText(), "Да \r\nРед 2");

  // Without a current period nothing can be typed, so no line without keys.
  m_.Exec("delete from audit_fields");
  m_.Exec("delete from period");
  Module().OpenPeriods();
  EXPECT_FALSE(audit.CanEdit());
  EXPECT_FALSE(audit.SetText("AF_FILE_NUMBER", "1"));
  EXPECT_EQ(m_.Scalar("select count(*) from audit_fields"), "0");
}

TEST_F(ProfileSettingsTest, DescriptionsGoToAndComeFromFilesByteForByte) {
  TProfileSettingsDialog dialog(Module(), Module().Settings());
  TScriptedFiles files;
  dialog.SetFiles(&files);
  dialog.Begin();
  // An empty description opens no dialog.
  dialog.SaveDescription(TImportSide::kParagraphs);
  EXPECT_TRUE(files.filters.empty());

  // A description as the readers take it, its comment in Windows-1251 and
  // its lines ending in CR LF, kept byte for byte.
  const std::string bytes = Utf8ToAnsi("; описание\r\n") +
                            "[Common]\r\nFormat=MirolImport\r\nVersion=1\r\nSourceType=Text\r\n"
                            "[Mappings]\r\nsmetka=A\r\n";
  const std::string source = m_.Files() + "описание.smi";
  std::ofstream(source, std::ios::binary) << bytes;
  for (int load = 0; load < 2; ++load) {  // right away, and again over a loaded one
    files.answers.push_back(source);
    dialog.LoadDescription(TImportSide::kTrialBalance);
  }
  EXPECT_EQ(m_.Scalar("select octet_length(balance_smi) from profile"), std::to_string(bytes.size()));
  EXPECT_EQ(files.filters.front(), kDescriptionFileFilter);

  const std::string target = m_.Files() + "копие.smi";
  files.answers.push_back(target);
  dialog.SaveDescription(TImportSide::kTrialBalance);
  std::ifstream copy(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), bytes);
  for (const auto& entry : std::filesystem::directory_iterator(m_.Files())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }

  // A name without an extension gets the descriptions' own.
  files.answers.push_back(m_.Files() + "без разширение");
  dialog.SaveDescription(TImportSide::kTrialBalance);
  std::ifstream named(m_.Files() + "без разширение.smi", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(named), {}), bytes);

  // A file that cannot be read leaves the description as it was.
  files.answers.push_back(m_.Files() + "няма.smi");
  EXPECT_ANY_THROW(dialog.LoadDescription(TImportSide::kTrialBalance));
  EXPECT_EQ(m_.Scalar("select octet_length(balance_smi) from profile"), std::to_string(bytes.size()));

  // Regression: a description with equal separators was taken without a
  // word, and refused only by the next read. It is refused now with the
  // read's own message, and the stored one stays.
  const std::string equal_separators =
      "[Common]\r\nFormat=MirolImport\r\nVersion=1\r\n[Mappings]\r\nsmetka=A\r\n"
      "[DataFormat]\r\nDecimalSeparator=,\r\nThousandSeparator=,\r\n";
  std::ofstream(m_.Files() + "равни.smi", std::ios::binary) << equal_separators;
  std::string read_message;
  try {
    ParseImportDescription(equal_separators);
  } catch (const std::exception& error) {
    read_message = error.what();
  }
  ASSERT_FALSE(read_message.empty());
  files.answers.push_back(m_.Files() + "равни.smi");
  try {
    dialog.LoadDescription(TImportSide::kTrialBalance);
    ADD_FAILURE() << "taken";
  } catch (const std::exception& error) {
    EXPECT_EQ(error.what(), read_message);
  }
  EXPECT_EQ(m_.Scalar("select octet_length(balance_smi) from profile"), std::to_string(bytes.size()));

  // Until the import wizard arrives, "Настройка" says so.
  dialog.EditDescription(TImportSide::kParagraphs);
  EXPECT_EQ(m_.Port().Messages(), (std::vector<TShownMessage>{{TMessageKind::kInformation, kImportWizardMissing}}));
}

TEST_F(ProfileSettingsTest, TheWizardEditsTheSidesStoredDescription) {
  // Answers OK with a new description, or Cancel, and keeps what it was given.
  class TScriptedWizard : public TImportWizard {
   public:
    bool EditDescription(TImportSide side, std::string& description) override {
      sides.push_back(side);
      given.push_back(description);
      if (!ok) return false;
      description = Utf8ToAnsi("[Common]\r\nописание " + std::to_string(given.size()) + "\r\n");
      return true;
    }
    bool ok = true;
    std::vector<TImportSide> sides;
    std::vector<std::string> given;
  };
  TProfileSettingsDialog dialog(Module(), Module().Settings());
  TScriptedWizard wizard;
  dialog.SetImportWizard(&wizard);
  dialog.Begin();
  dialog.EditDescription(TImportSide::kParagraphs);
  dialog.EditDescription(TImportSide::kParagraphs);
  wizard.ok = false;
  dialog.EditDescription(TImportSide::kTrialBalance);
  EXPECT_EQ(wizard.sides, (std::vector<TImportSide>{TImportSide::kParagraphs, TImportSide::kParagraphs,
                                                    TImportSide::kTrialBalance}));
  const std::string first = Utf8ToAnsi("[Common]\r\nописание 1\r\n");
  EXPECT_EQ(wizard.given, (std::vector<std::string>{"", first, ""}));
  EXPECT_EQ(m_.Scalar("select b3_smi from profile"), "[Common]\r\nописание 2\r\n");
  EXPECT_EQ(m_.Scalar("select coalesce(balance_smi, 'null') from profile"), "null");
  EXPECT_TRUE(m_.Port().Messages().empty());
}

TEST_F(ProfileSettingsTest, ThePlacementAndTheAutoNumberingAreKeptWithTheUserSettings) {
  TProfileSettingsDialog dialog(Module(), Module().Settings());
  EXPECT_FALSE(dialog.StoredPlacement());
  EXPECT_FALSE(dialog.AutoNumber());
  dialog.StorePlacement({10, 20, 800, 600, true});
  dialog.SetAutoNumber(true);
  const std::optional<TWindowPlacement> placement = TProfileSettingsDialog(Module(), Module().Settings()).StoredPlacement();
  ASSERT_TRUE(placement);
  EXPECT_EQ(placement->left, 10);
  EXPECT_EQ(placement->top, 20);
  EXPECT_EQ(placement->width, 800);
  EXPECT_EQ(placement->height, 600);
  EXPECT_TRUE(placement->maximized);

  // The next opening numbers F9's row as this one would have.
  AddRows(2);
  TProfileSettingsDialog next(Module(), Module().Settings());
  EXPECT_TRUE(next.AutoNumber());
  next.AppendRow();
  EXPECT_EQ(Module().RowData().ibdsRows().FieldByName("ROW_NUMBER").AsInteger(), 3);
  Module().RowData().ibdsRows().Cancel();
  next.SetAutoNumber(false);
  EXPECT_FALSE(TProfileSettingsDialog(Module(), Module().Settings()).AutoNumber());
}

// A command of another feature runs on the dialog's data; one that is not
// connected does nothing.
TEST_F(ProfileSettingsTest, AConnectedCommandRunsOnTheDialogsData) {
  TProfileSettingsDialog dialog(Module(), Module().Settings());
  std::vector<TDataContext*> runs;
  dialog.hooks.load_addresses = [&](TDataContext& context) { runs.push_back(&context); };
  dialog.RunHook(&TProfileSettingsHooks::take_addresses);
  EXPECT_TRUE(runs.empty());
  dialog.RunHook(&TProfileSettingsHooks::load_addresses);
  EXPECT_EQ(runs, std::vector<TDataContext*>{&Module()});
}

// A save dialog the person cancels.
class TCancelledSaveDialog : public TProfileSettingsFilePort {
 public:
  bool ChooseSaveFile(const std::string&, std::string&) override { return false; }
  bool ChooseOpenFile(const std::string&, std::string&) override { return false; }
};

// What leaving without "Запис" would drop: whatever the dialog wrote since
// it opened, or a value changed in a pending edit; a record only put into
// editing, or a line added and never written into, is nothing.
TEST_F(ProfileSettingsTest, LeavingAsksOnlyWhenSomethingWouldBeDropped) {
  AddRows(1);
  Module().Transaction().CommitRetaining();
  TDataSet& paragraphs = Module().RowData().ibdsParagrafi();
  TDataSet& chart = Module().ReferenceData().ibdsSMETKOPLAN();
  struct Case {
    const char* what;
    std::function<void(TProfileSettingsDialog&)> act;
    bool changed;
  };
  const Case cases[] = {
      {"nothing done", [](TProfileSettingsDialog&) {}, false},
      {"the profile put into editing", [](TProfileSettingsDialog& dialog) { dialog.Begin(); }, false},
      {"a letter added to the name",
       [](TProfileSettingsDialog& dialog) { dialog.SetProfileText("PROFILE_NAME", "Профил 1X"); }, true},
      {"a paragraph added and left untouched", [&](TProfileSettingsDialog&) { paragraphs.Append(); }, false},
      {"a paragraph's code typed",
       [&](TProfileSettingsDialog&) {
         paragraphs.Append();
         SetText(paragraphs, "PF_SHIF", "101");
       },
       true},
      {"a row added after the first", [](TProfileSettingsDialog& dialog) { dialog.InsertRow(); }, true},
      // Ctrl+Shift+F9 posted the unchanged profile before its save dialog,
      // and "Отказ" then asked to drop changes there were none of.
      {"the export's save dialog cancelled",
       [&](TProfileSettingsDialog& dialog) {
         dialog.Begin();
         TCancelledSaveDialog files;
         SaveProfileSettings(Module(), files);
       },
       false},
      {"a letter added to the name, then the export's save dialog cancelled",
       [&](TProfileSettingsDialog& dialog) {
         dialog.Begin();
         dialog.SetProfileText("PROFILE_NAME", "Профил 1X");
         TCancelledSaveDialog files;
         SaveProfileSettings(Module(), files);
       },
       true},
      {"a chart line stored",
       [&](TProfileSettingsDialog&) {
         chart.Append();
         SetText(chart, "SM_SMETKA", "6010");
         chart.Post();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GoToRow(1);
    TProfileSettingsDialog dialog(Module(), Module().Settings());
    c.act(dialog);
    EXPECT_EQ(dialog.HasChanges(), c.changed);
    // Nothing to drop: no question. Something: asked, and "Не" keeps it.
    if (c.changed) m_.Port().QueueConfirm(false);
    EXPECT_EQ(dialog.MayDiscard(), !c.changed);
    if (c.changed) {
      ASSERT_EQ(m_.Port().Messages().size(), 1u);
      EXPECT_EQ(m_.Port().Messages()[0].text, kDiscardChangesQuestion);
    } else {
      EXPECT_TRUE(m_.Port().Messages().empty());
    }
    m_.Port().ClearMessages();
    // Text still being typed in the window counts as well.
    m_.Port().QueueConfirm(true);
    EXPECT_TRUE(dialog.MayDiscard(true));
    m_.Port().ClearMessages();
    for (TDataSet* dataset :
         std::initializer_list<TDataSet*>{&Module().ProfileData().ibdsProfile(), &paragraphs, &chart})
      dataset->Cancel();
    Module().Transaction().RollbackRetaining();
    Module().ReopenCurrentProfile();
  }
}

// An account line needs its chart account: posting one without it is
// refused with a word of why and stores nothing, and "Запис" drops a line
// added and never written into instead of storing it empty.
TEST_F(ProfileSettingsTest, AnAccountLineWithoutItsChartAccountIsNeverStored) {
  AddRows(1);
  GoToRow(1);
  TProfileSettingsDialog dialog(Module(), Module().Settings());
  dialog.Begin();
  TDataSet& accounts = Module().RowData().ibdsSmetki();
  accounts.Append();
  EXPECT_TRUE(dialog.Save());
  EXPECT_EQ(accounts.State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(m_.Port().Messages().empty());

  accounts.Append();
  SetText(accounts, "SMETKI_SIGN", "-");
  EXPECT_FALSE(dialog.Save());
  EXPECT_EQ(m_.Port().Messages(), (std::vector<TShownMessage>{{TMessageKind::kWarning, kNoChartAccountMessage}}));
  EXPECT_EQ(accounts.State(), TDataSetState::dsInsert);  // left for the person to mend
  EXPECT_EQ(m_.Scalar("select count(*) from smetki"), "0");

  // Chosen from the chart, the same line is stored.
  const std::int64_t key =
      m_.Insert("insert into smetkoplan (sm_smetka, sm_smetka_value_col) values ('6010', 'KSDT') returning sm_id");
  accounts.FieldByName("SM_ID").SetAsLargeInt(key);
  EXPECT_TRUE(dialog.Save());
  EXPECT_EQ(m_.Scalar("select count(*) from smetki where sm_id is not null"), "1");
}

// Regression: 6021, 6022 and 6021 again in one row gave "Сметки" 78 000,00
// against 48 000,00 in the trial balance, without a word. A second line of
// the same account and column in a row is refused naming both and the row;
// the same account from another column, or in another row, is a line of its
// own. (Every other path: account_once_in_row_test.cpp.)
TEST_F(ProfileSettingsTest, TheSameAccountFromTheSameColumnIsRefusedInOneRow) {
  AddRows(2);
  const std::int64_t first =
      m_.Insert("insert into smetkoplan (sm_smetka, sm_smetka_value_col) values ('6021', 'KSDT') returning sm_id");
  const std::int64_t second =
      m_.Insert("insert into smetkoplan (sm_smetka, sm_smetka_value_col) values ('6022', 'KSDT') returning sm_id");
  Module().ReferenceData().ibdsSMETKOPLAN().Close();
  Module().ReferenceData().ibdsSMETKOPLAN().Open();
  TProfileSettingsDialog dialog(Module(), Module().Settings());
  dialog.Begin();
  TDataSet& accounts = Module().RowData().ibdsSmetki();
  const auto add = [&](std::int64_t sm_id, const char* column) {
    accounts.Append();
    accounts.FieldByName("SM_ID").SetAsLargeInt(sm_id);
    SetText(accounts, "SMETKI_VAL_COL", column);
    return dialog.Save();
  };
  GoToRow(1);
  EXPECT_TRUE(add(first, "KSDT"));
  EXPECT_TRUE(add(second, "KSDT"));
  EXPECT_TRUE(m_.Port().Messages().empty());

  EXPECT_FALSE(add(first, "KSDT"));
  const std::string refusal =
      "Сметка 6021 с колона „КС Дебит“ вече е сред сметките на ред 1. Редът би я преброил два пъти: изберете "
      "друга сметка или колона.";
  ASSERT_EQ(m_.Port().Messages().size(), 1u);
  EXPECT_EQ(m_.Port().Messages()[0].kind, TMessageKind::kError);
  EXPECT_EQ(m_.Port().Messages()[0].text, refusal);
  EXPECT_EQ(accounts.State(), TDataSetState::dsInsert);  // left for the person to mend
  EXPECT_EQ(m_.Scalar("select count(*) from smetki"), "2");

  // Another column of the same account is a line of its own.
  SetText(accounts, "SMETKI_VAL_COL", "OBDT");
  EXPECT_TRUE(dialog.Save());
  // A line changed into a repeat is refused as well.
  m_.Port().ClearMessages();
  ASSERT_TRUE(accounts.Locate("SM_ID", TVariant(second), {}));
  accounts.Edit();
  accounts.FieldByName("SM_ID").SetAsLargeInt(first);
  EXPECT_FALSE(dialog.Save());
  EXPECT_EQ(m_.Port().Messages().size(), 1u);
  accounts.Cancel();
  // Another row may hold the account from the same column.
  GoToRow(2);
  m_.Port().ClearMessages();
  EXPECT_TRUE(add(first, "KSDT"));
  EXPECT_TRUE(m_.Port().Messages().empty());
  EXPECT_EQ(m_.Scalar("select count(*) from smetki where sm_id = " + std::to_string(first)), "3");
}

}  // namespace
