// The windows of profiles, periods and rows offscreen after a start-up on a
// temporary database: the main window's row grid with its two-level titles,
// footer sums and computed cells that its edit-permission hook refuses; the
// paragraph-value grid; the profile actions; the new-profile, period and
// profile-settings dialogs.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/schema/database_file.h"
#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/profiles/new_profile_dialog.h"
#include "app/profiles/period_dialog.h"
#include "app/settings/profile_catalogue.h"
#include "app/settings/profile_settings_dialog.h"
#include "app/report/save_report.h"
#include "app/desktop/startup.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/main/main_window.h"
#include "app/ui/profiles/new_profile_dialog_widget.h"
#include "app/ui/profiles/period_dialog_widget.h"
#include "app/ui/profiles/profile_settings_widget.h"
#include "app/ui/inputs/progress_dialog_widget.h"
#include "app/ui/inputs/qt_read_data_port.h"
#include "app/ui/main/qt_ui_port.h"
#include "app/user/user_settings.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "app/util/zlib_stream.h"
#include "platform/text/codepage.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/settings_store.h"
#include "platform/io/memory_stream.h"
#include "platform/io/temp_files.h"
#include "platform/text/text_format.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

// A Qt port whose boxes and modal dialogs are answered by the test.
class TScriptedQtPort : public TQtUiPort {
 public:
  using TQtUiPort::ShowMessage;
  // Boxes are recorded and not shown, so a test runs through without waiting for a person. The
  // title and kind are dropped; tests compare the text alone.
  void ShowMessage(TMessageKind, const std::string& text, const std::string&) override { messages.push_back(text); }
  // Records the question, then takes one answer from the front of the queue. With the queue empty
  // the answer is No, so a question the test did not expect neither blocks nor agrees to a
  // deletion, yet still shows up in `messages`.
  bool Confirm(TMessageKind, const std::string& text) override {
    messages.push_back(text);
    const bool answer = !answers.empty() && answers.front();
    // The answer is read before it is popped, and both steps are guarded because front() and
    // pop_front() on an empty deque are undefined.
    if (!answers.empty()) answers.pop_front();
    return answer;
  }
  // Shares the queue and the record with Confirm, so a test queues its answers in the order the
  // questions come, whichever of the two calls asks them.
  bool AskYesNo(TMessageKind kind, const std::string& text) override { return Confirm(kind, text); }
  // When the dialog may not close yet, a nine-month period of 2024 is added before choosing. The
  // period test below relies on this: it expects exactly that one row in the grid of a fresh
  // database.
  void ShowPeriodDialog(TPeriodDialog& dialog) override {
    if (!dialog.CanClose()) dialog.AddPeriod(9, 2024);
    dialog.Choose();
  }
  // Without a handler the dialog counts as cancelled. A handler plays the person: it works on the
  // dialog object directly and returns what Add() gave.
  bool ShowNewProfileDialog(TNewProfileDialog& dialog) override {
    return new_profile ? new_profile(dialog) : false;
  }

  std::vector<std::string> messages;
  std::deque<bool> answers;
  std::function<bool(TNewProfileDialog&)> new_profile;
};

// Gives each test its own database, settings file and started module. A test therefore begins with
// the profile and period made at start-up and no rows; those that need rows call AddRows first.
class ProfileWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The application object has to exist before any widget is constructed, and this runs once,
    // ahead of the first test of the suite.
    EnsureOffscreenApplication();
    // A lock folder of this process: test processes may run in parallel.
    const std::string lock = PrivateTempFolder() + "firebird-lock";
    std::filesystem::create_directories(lock);
    // Set before the first database is created or opened, because the Firebird client takes its
    // lock folder from the environment of the process. The last argument replaces a value
    // inherited from the shell.
    setenv("FIREBIRD_LOCK", lock.c_str(), 1);
  }

  void SetUp() override {
    CreateDatabaseFile(Path("test.mldb"));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before RunStartup reads the database path from it.
    std::ofstream(Path("user.ini")) << "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" << Path("test.mldb") << "\n";
    // A fatal assertion in SetUp keeps the test body from running, so the pointers to the current
    // profile and period are dereferenced only after a start-up that succeeded.
    ASSERT_EQ(RunStartup(module_, port_, {}, TSettingsStore(Path("user.ini"), "")), TStartupOutcome::kReady);
    // Both keys are kept as text because they are used for splicing into SQL strings.
    profile_key_ = std::to_string(module_.CurrentProfile()->id);
    period_key_ = std::to_string(module_.CurrentPeriod()->id);
  }

  std::string Path(const std::string& name) const { return files_.Path() + name; }

  // Runs one statement in the module's own transaction, so the module sees the change without a
  // commit. The SQL is converted because the literals here are UTF-8 while the database side works
  // with ANSI text. Data sets already open may need ReopenCurrentProfile afterwards, as AddRows
  // does.
  void Execute(const std::string& sql) {
    TFbStatement statement(module_.Transaction());
    statement.SetSQL(Utf8ToAnsi(sql));
    statement.ExecQuery();
    statement.Close();
  }

  // Two rows: row 1 with paragraphs of 1234.50 and 100, an account of 34
  // and a distribution of 1000.25 on OBKT; row 2 with a paragraph of 0.50.
  void AddRows() {
    // Each string holds the first five column values in the order of the insert below; the profile
    // key is appended as the sixth. The row ids are fixed at 1 and 2 so that the paragraphs,
    // accounts and distribution can refer to them.
    for (const char* row : {"1, 1, 'Приходи', 'P_Minis_S', 'RAZL_Minis_RSUMA'",
                            "2, 2, 'Разходи', 'P_Minis_S', 'RAZL_Minis_RSUMA'"}) {
      Execute("insert into \"ROWS\" (row_id, row_number, row_name, difference_calc_alg, rest_calc_alg, "
              "profile_id) values (" + std::string(row) + ", " + profile_key_ + ")");
    }
    Execute("insert into smetkoplan (sm_id, sm_smetka, sm_smetka_value_col) values (1, '4011', 'KSDT')");
    for (const char* paragraph : {"11, 1, '1-01', 'Данъци', '+', 1234.50", "12, 1, '2-01', 'Такси', '-', 100",
                                  "21, 2, '5-01', 'Заплати', '+', 0.5"}) {
      // One string feeds two tables, split at its last comma. For "11, 1, '1-01', 'Данъци', '+',
      // 1234.50" the part before it is the five values of `paragraf`, and the part two characters
      // after it, 1234.50, is the amount for `paragraf_data`.
      const std::string text(paragraph);
      const size_t amount = text.rfind(", ");
      Execute("insert into paragraf (pf_id, row_id, pf_shif, pf_name, pf_sign) values (" +
              text.substr(0, amount) + ")");
      // The first two characters are the paragraph id, "11" in the first string, so ids in this
      // list must have exactly two digits.
      Execute("insert into paragraf_data (pf_id, pd_value, period_id) values (" + text.substr(0, 2) + ", " +
              text.substr(amount + 2) + ", " + period_key_ + ")");
    }
    Execute("insert into smetki (smetki_id, row_id, sm_id) values (1, 1, 1)");
    Execute("insert into smetki_data (smetki_id, period_id, sm_value) values (1, " + period_key_ + ", 34)");
    // The distribution is stored as a positive 1000.25, while the grid shows it as -1000.25 in the
    // distributed-sum column.
    Execute("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values (1, 1, 'OBKT', 1000.25, " +
            period_key_ + ")");
    // Comes last so that the module reads the rows just inserted behind its back.
    module_.ReopenCurrentProfile();
  }

  // Expected amounts go through FormatFloat with a fixed mask, so the tests compare numbers to two
  // decimals without spelling out separators. The result is ANSI and is converted to match the
  // UTF-8 text taken from the grid.
  static std::string Amount(double value) { return AnsiToUtf8(FormatFloat("### ### ##0.00", value)); }

  // The order of these members matters. The settings path and the database lie in this folder, and
  // the module is built from the port and the settings, so they must be constructed first;
  // destruction in reverse order ends the module before the folder goes.
  TTempFolder files_{""};
  TScriptedQtPort port_;
  TUserSettings settings_{files_.Path() + "Mirol.xml"};
  TMainModule module_{port_, settings_, {"0001", "Тест", "", ""}};
  std::string profile_key_;
  std::string period_key_;
};

TEST_F(ProfileWindowsTest, TheRowGridShowsTwoLevelTitlesFooterSumsAndRefusesComputedCells) {
  AddRows();
  TFormMain window(module_, port_);
  window.Refresh();
  auto* grid = window.findChild<TDBGridEh*>("DBGridRows");
  ASSERT_NE(grid, nullptr);
  TGridModel& model = grid->Model();
  // Brings the model up to date with its data set at once. Tests repeat this after the data
  // changes and before they read cell or footer text.
  model.Synchronize();

  QStringList bands;
  QStringList titles;
  for (int column = 0; column < model.columnCount(); ++column) {
    bands << model.headerData(column, Qt::Horizontal, TGridModel::kTitleBandRole).toString();
    titles << model.headerData(column, Qt::Horizontal).toString();
  }
  // Two neighbouring columns with the same band text form the upper title level; an empty band
  // means a column with a single title.
  EXPECT_EQ(bands, QStringList({"", "", "СУМИ", "СУМИ", "", "", ""}));
  EXPECT_EQ(titles, QStringList({"РЕД №", "Наименование", "Параграфи", "Сметки", "Разлика",
                                 "Разпределена сума", "Остатък"}));

  // Row 1: P = 1334.50, S = 34, D = 1300.50, R = -1000.25, O = 2300.75;
  // row 2: P = 0.50, D = 0.50, O = 0.50.
  ASSERT_EQ(model.rowCount(), 2);
  // The paragraph sum adds the stored values as they are: 1234.50 + 100 = 1334.50, although the
  // second paragraph carries a minus sign. The rest then follows as 1334.50 - 34 + 1000.25 =
  // 2300.75.
  EXPECT_EQ(model.CellText(0, 2).toStdString(), Amount(1334.5));
  EXPECT_EQ(model.CellText(0, 6).toStdString(), Amount(2300.75));
  EXPECT_EQ(model.FooterText(0, 0), QString::fromUtf8("Общо:"));
  // Footers add up the rows: 1334.50 + 0.50 = 1335, and for the rest 2300.75 + 0.50 = 2301.25. The
  // accounts footer stays at 34 because the second row has no account.
  EXPECT_EQ(model.FooterText(0, 2).toStdString(), Amount(1335));
  EXPECT_EQ(model.FooterText(0, 3).toStdString(), Amount(34));
  EXPECT_EQ(model.FooterText(0, 4).toStdString(), Amount(1301));
  EXPECT_EQ(model.FooterText(0, 5).toStdString(), Amount(-1000.25));
  EXPECT_EQ(model.FooterText(0, 6).toStdString(), Amount(2301.25));

  // The distributed sum and the rest are not read-only columns, but the
  // edit-permission hook refuses them before anything is edited, even
  // where everything else would allow it.
  ASSERT_TRUE(grid->OnCanEdit);
  for (int column = 0; column < grid->ColumnCount(); ++column) {
    // Starts as true so that a refusal can come only from the hook. Just the first two columns,
    // number and name, keep it.
    bool can_edit = true;
    grid->OnCanEdit(*grid, grid->Column(column), can_edit);
    EXPECT_EQ(can_edit, column <= 1) << column;
  }
  for (int column : {5, 6}) {
    grid->setCurrentIndex(model.index(0, column));
    // Shows that the refusals below do not come from a read-only flag, so the hook is what holds
    // these cells closed.
    EXPECT_FALSE(grid->Column(column).ReadOnly());
    EXPECT_FALSE(grid->CanEditShow()) << column;
    EXPECT_FALSE(grid->CanEditModify(false, false)) << column;
  }
  // Asking for permission must not itself switch the data set to editing, or merely moving over a
  // computed cell would leave an edit pending.
  EXPECT_EQ(module_.RowData().ibdsRows().State(), TDataSetState::dsBrowse);
  // Writing through the model skips the cell editor, so this path has to refuse as well; the next
  // line confirms that the field kept its value.
  EXPECT_FALSE(model.setData(model.index(0, 6), "5", Qt::EditRole));
  EXPECT_EQ(module_.RowData().ibdsRows().FieldByName("CALC_OST").AsFloat(), 2300.75);
  EXPECT_TRUE(port_.messages.empty());

  // The paragraph-value grid shows the current row's values and their sum.
  auto* values = window.findChild<TDBGridEh*>("DBGridParagrafiData");
  ASSERT_NE(values, nullptr);
  values->Model().Synchronize();
  ASSERT_EQ(values->Model().rowCount(), 2);
  EXPECT_EQ(values->Model().CellText(0, 1), QString::fromUtf8("Данъци"));
  EXPECT_EQ(values->Model().FooterText(0, 1), QString::fromUtf8("Общо:"));
  EXPECT_EQ(values->Model().FooterText(0, 2).toStdString(), Amount(1334.5));
  // Moving the row data set to row 2 makes the value grid follow: it then holds the single
  // paragraph of 0.50.
  module_.RowData().ibdsRows().Next();
  values->Model().Synchronize();
  ASSERT_EQ(values->Model().rowCount(), 1);
  EXPECT_EQ(values->Model().FooterText(0, 2).toStdString(), Amount(0.5));
  window.close();
}

TEST_F(ProfileWindowsTest, ReadingDataFromTheWindowFillsTheRowGridAndErasingEmptiesIt) {
  AddRows();
  // Gives each paragraph the cell its amount is read from: 11 takes B2, 12 takes B3 and 21 takes
  // B4.
  Execute("update paragraf set pf_address = case pf_id when 11 then 'B2' when 12 then 'B3' "
          "else 'B4' end");
  // The sheet name is in lower case here and capitalised in the workbook, so the successful read
  // also shows that letter case does not matter. With no balance data type, the read works without
  // a balance file.
  Execute("update profile set b3_data_type = 'B3', b3_sheet = 'лист', balance_data_type = null");
  const std::string b3 = Path("b3.xlsx");
  lxw_workbook* workbook = workbook_new(b3.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Лист");
  worksheet_write_number(sheet, CELL("B2"), 2000, nullptr);
  worksheet_write_number(sheet, CELL("B3"), 500, nullptr);
  worksheet_write_number(sheet, CELL("B4"), 7.25, nullptr);
  // libxlsxwriter writes the file only on closing, and the workbook and sheet pointers are invalid
  // afterwards.
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

  TFormMain window(module_, port_);
  window.Refresh();
  window.show();
  const struct {
    const char* action;
    const char* hint;
  } hints[] = {{"acPathB3", "Път до B3"},
               {"acPathBalance", "Път до TRIAL-BALANCE"},
               {"acOpenB3", "Отваряне на отчет B3"},
               {"acOpenBalance", "Отваряне на отчет TRIAL-BALANCE"}};
  for (const auto& hint : hints) {
    EXPECT_TRUE(window.Action(hint.action)->isEnabled()) << hint.action;
    EXPECT_EQ(window.Action(hint.action)->toolTip().toStdString(), hint.hint);
  }
  TGridModel& rows = window.findChild<TDBGridEh*>("DBGridRows")->Model();
  // Returns the paragraph sum of row 1 and the footer over both rows, so a change in row 2 shows
  // as the difference between the two.
  const auto paragraph_sums = [&] {
    rows.Synchronize();
    return std::vector<std::string>{rows.CellText(0, 2).toStdString(),
                                    rows.FooterText(0, 2).toStdString()};
  };
  ASSERT_EQ(paragraph_sums(), (std::vector<std::string>{Amount(1334.5), Amount(1335)}));

  module_.SetParagraphInputPath(b3);
  ASSERT_TRUE(window.Action("acReadData")->isEnabled());
  window.Action("acReadData")->trigger();
  EXPECT_TRUE(port_.messages.empty());
  // Here the minus sign of the second paragraph does count: 2000 - 500 = 1500 for row 1, and with
  // 7.25 from row 2 the footer is 1507.25. Since the grid adds stored values as they are, the sign
  // must be applied while reading.
  EXPECT_EQ(paragraph_sums(), (std::vector<std::string>{Amount(1500), Amount(1507.25)}));
  // The window is itself again and the progress dialog gone.
  EXPECT_EQ(window.ReadPort().BusyDepth(), 0);
  EXPECT_TRUE(window.updatesEnabled());
  // Qt returns null when no override cursor is left, so this catches a wait cursor that was set
  // and not restored.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The dialog object outlives the read and is merely hidden, hence the check for existence before
  // the one for visibility.
  ASSERT_NE(window.ReadPort().ProgressDialog(), nullptr);
  EXPECT_FALSE(window.ReadPort().ProgressDialog()->isVisible());

  // A read that cannot start says why and changes nothing.
  module_.SetParagraphInputPath(Path("няма.xlsx"));
  window.Action("acReadData")->trigger();
  EXPECT_EQ(port_.messages,
            std::vector<std::string>{"Не са избрани или не съществуват файловете с отчети.\nФайлът за касовия "
                                     "отчет „" + Path("няма.xlsx") + "“ не съществува или не е файл."});
  EXPECT_EQ(paragraph_sums(), (std::vector<std::string>{Amount(1500), Amount(1507.25)}));

  // A sheet that is not there ends the read with its message, the window
  // restored all the same.
  module_.SetParagraphInputPath(b3);
  // The file exists this time, so the read gets past the check of the paths and fails later, at
  // the sheet. That is the path on which the busy state has to be undone.
  Execute("update profile set b3_sheet = 'Друг'");
  window.Action("acReadData")->trigger();
  ASSERT_EQ(port_.messages.size(), 2u);
  EXPECT_EQ(port_.messages.back(),
            "Листът „Друг“ липсва в работната книга „" + b3 + "“.\n\nМоля изберете валиден файл за форма B3.");
  EXPECT_EQ(window.ReadPort().BusyDepth(), 0);
  EXPECT_TRUE(window.updatesEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Queued before the action, because the question is asked and answered while trigger() runs.
  port_.answers.push_back(true);
  window.Action("acEraseData")->trigger();
  EXPECT_EQ(port_.messages.back(),
            "Сигурни ли сте че искате да изтриете данните за текущия период?");
  EXPECT_EQ(paragraph_sums(), (std::vector<std::string>{Amount(0), Amount(0)}));
  window.close();
}

// Answers the save dialog that the next action opens: the file named, or
// Cancel for an empty name. What the dialog proposed comes back in
// `proposed`.
void AnswerSaveDialog(const std::string& file_name, QString& proposed) {
  // Must be called before the action is triggered. The modal dialog blocks in its own event loop,
  // and the zero timer fires inside that loop. The file name is copied into the lambda, but
  // `proposed` is held by reference and must still exist when the timer fires.
  QTimer::singleShot(0, [file_name, &proposed] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      ADD_FAILURE() << "no save dialog is open";
      // Closing whatever other modal window is open lets its event loop return, so the test fails
      // here and does not hang.
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    proposed = dialog->selectedFiles().value(0);
    if (file_name.empty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(QString::fromUtf8(file_name));
    // QFileDialog makes accept() protected while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
}

TEST_F(ProfileWindowsTest, SavingTheReportFromTheWindowWritesASignedFileWhereThePersonChose) {
  AddRows();
  TFormMain window(module_, port_);
  window.Refresh();
  window.show();
  ASSERT_TRUE(window.Action("acSaveReport")->isEnabled());

  const std::string target = Path("отчет.mrf");
  QString proposed;
  AnswerSaveDialog("", proposed);
  window.Action("acSaveReport")->trigger();
  // Compares the ending only, since the dialog gives a full path and the proposal is a file name.
  EXPECT_TRUE(proposed.endsWith(QString::fromUtf8(ProposedReportFileName(module_, module_)))) << proposed.toStdString();
  EXPECT_FALSE(std::filesystem::exists(target));
  auto* saved = window.findChild<QLabel*>("ReportSavedLabel");
  ASSERT_NE(saved, nullptr);
  EXPECT_TRUE(saved->text().isEmpty());  // cancelled: nothing to confirm

  AnswerSaveDialog(target, proposed);
  window.Action("acSaveReport")->trigger();
  EXPECT_TRUE(port_.messages.empty());
  // Confirmed without a box, in the status bar, where the period stays.
  EXPECT_EQ(saved->text(), QString::fromUtf8("Отчетът е записан: ") + QString::fromStdString(target));
  EXPECT_FALSE(window.findChild<QLabel*>("PeriodLabel")->text().isEmpty());
  std::ifstream file(target, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  // Undoes the saving step by step: the bytes are decompressed, parsed as XML, and the signature
  // is checked on the parsed document. This proves that the file on disk can be read back, not
  // just that it exists.
  TMemoryStream source;
  source.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TMemoryStream text;
  ZDecompressStream(source, text);
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  document.LoadFromString(std::string_view(text.Memory(), static_cast<std::size_t>(text.Size())));
  EXPECT_TRUE(CheckReportSign(document));
  window.close();
}

TEST_F(ProfileWindowsTest, TheProfileActionsAddAndDeleteTabs) {
  TFormMain window(module_, port_);
  window.Refresh();
  auto* tabs = window.findChild<QTabBar*>("TabBar");
  ASSERT_NE(tabs, nullptr);
  EXPECT_TRUE(window.Action("acNewProfile")->isEnabled());
  EXPECT_TRUE(window.Action("acDeleteProfile")->isEnabled());
  // Runs inside the action in place of the real dialog; the window then adds the tab according to
  // the result returned.
  port_.new_profile = [](TNewProfileDialog& dialog) {
    dialog.SetName("Втори");
    return dialog.Add();
  };
  window.Action("acNewProfile")->trigger();
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("Втори"));
  // The new profile's tab is the one shown, and its profile is open.
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(module_.CurrentProfile()->name, "Втори");

  // The profile just added is the current one, so it is the one deleted. The exact message list at
  // the end also shows that adding it raised no box.
  port_.answers = {true};
  window.Action("acDeleteProfile")->trigger();
  ASSERT_EQ(tabs->count(), 1);
  EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("Профил 1"));
  EXPECT_EQ(module_.CurrentProfile()->name, "Профил 1");
  EXPECT_EQ(port_.messages, std::vector<std::string>{"Сигурни ли сте, че искате да изтриете профил: Втори"});
  window.close();
}

TEST_F(ProfileWindowsTest, AProfileFileFromTheMenuAddsItsTabAndTheCatalogueNeedsItsAddress) {
  TXmlDocument document(TXmlEscaping::kEntities);
  TXmlNode& root = document.SetRoot("profile");
  // Text inside the document is ANSI, so Cyrillic values are converted on the way in.
  root.AddAttribute("profile_name", Utf8ToAnsi("Внесен"));
  TXmlNode& row = root.AddElement("rows").AddElement("row");
  row.AddAttribute("number", "1");
  row.AddAttribute("name", Utf8ToAnsi("Приходи"));
  // Added after the name and the rows, because the signature is calculated from the document as it
  // stands at this point.
  root.AddElement("sign").SetText(CalcProfileSign(document));
  WriteReportFile(document, Path("внесен.mcf"));

  TFormMain window(module_, port_);
  window.Refresh();
  window.show();
  auto* tabs = window.findChild<QTabBar*>("TabBar");
  ASSERT_NE(tabs, nullptr);
  ASSERT_TRUE(window.Action("acAddProfileFromFile")->isEnabled());
  QString proposed;
  // The helper serves the open dialog too, as both are QFileDialog; `proposed` is needed for the
  // call but not checked here.
  AnswerSaveDialog(Path("внесен.mcf"), proposed);
  window.Action("acAddProfileFromFile")->trigger();
  EXPECT_EQ(port_.messages, std::vector<std::string>{"Профилът „Внесен“ е успешно добавен."});
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QString::fromUtf8("Внесен"));
  EXPECT_EQ(module_.CurrentProfile()->name, "Внесен");
  EXPECT_EQ(module_.RowData().ibdsRows().RecordCount(), 1);

  port_.messages.clear();
  ASSERT_TRUE(window.Action("acDownloadProfileSettings")->isEnabled());
  // The action stays enabled without a catalogue address and explains itself when used; the single
  // message shows that it stops there.
  window.Action("acDownloadProfileSettings")->trigger();
  EXPECT_EQ(port_.messages, std::vector<std::string>{kNoCatalogueAddressMessage});
  window.close();
}

// The blocks share one module and build on each other: the profile "Трети" added in the first is
// the taken name in the last. Blocks that check messages clear the list first where earlier ones
// could remain.
TEST_F(ProfileWindowsTest, DialogsKeepTheirRulesOnTheScreen) {
  {
    SCOPED_TRACE("new profile");
    TNewProfileDialog dialog(module_.Port(), module_, module_);
    TNewProfileDialogWidget widget(dialog, nullptr);
    // Start-up already made "Профил 1", so the next free number is proposed.
    EXPECT_EQ(widget.NameBox()->text(), QString::fromUtf8("Профил 2"));
    EXPECT_EQ(widget.NameBox()->maxLength(), 10);
    // Comes before the hint is checked, because isVisible() is false for any child of a window
    // that is not shown.
    widget.show();
    // The name was cut at 10 characters without a word: the window now says
    // so while the box is full, and no longer once there is room.
    EXPECT_FALSE(widget.NameLimit()->isVisible());
    widget.NameBox()->clear();
    // Typed key by key (the test keyboard knows Latin letters only).
    QTest::keyClicks(widget.NameBox(), QStringLiteral("Obshtinska administratsia"));
    EXPECT_EQ(widget.NameBox()->text(), QStringLiteral("Obshtinska"));
    EXPECT_TRUE(widget.NameLimit()->isVisible());
    EXPECT_TRUE(widget.NameLimit()->text().contains("10"));
    // The dialog grew with the hint: it was cut to its first line.
    QCoreApplication::processEvents();
    const QLabel& hint = *widget.NameLimit();
    // For wrapped text heightForWidth() gives the height needed at the present width, so a smaller
    // label would cut lines off. The next check maps the label into the dialog's coordinates to
    // see that it lies wholly inside.
    EXPECT_GE(hint.height(), hint.heightForWidth(hint.width()));
    EXPECT_TRUE(widget.rect().contains(QRect(hint.mapTo(&widget, QPoint(0, 0)), hint.size())));
    // Nine of ten characters remain, so there is room again.
    QTest::keyClick(widget.NameBox(), Qt::Key_Backspace);
    EXPECT_FALSE(widget.NameLimit()->isVisible());
    widget.NameBox()->setText(QString::fromUtf8("Профил 1"));
    widget.Add();
    EXPECT_TRUE(widget.isVisible());
    EXPECT_EQ(port_.messages, std::vector<std::string>{"Вече има профил с име: Профил 1"});
    widget.NameBox()->setText(QString::fromUtf8("Трети"));
    // Escape with a name typed asks first; "Не" keeps the dialog.
    port_.messages.clear();
    port_.answers = {false};
    QTest::keyClick(widget.NameBox(), Qt::Key_Escape);
    EXPECT_TRUE(widget.isVisible());
    EXPECT_EQ(port_.messages, std::vector<std::string>{kDiscardChangesQuestion});
    port_.messages.clear();
    widget.Add();
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(widget.result(), QDialog::Accepted);
    EXPECT_EQ(module_.ProfileTabs().back(), "Трети");
  }
  {
    SCOPED_TRACE("new profile left untouched");
    TNewProfileDialog dialog(module_.Port(), module_, module_);
    TNewProfileDialogWidget widget(dialog, nullptr);
    widget.show();
    // The proposed name does not count as typed text, so Escape closes without asking. Had it
    // asked, the empty answer queue would have said No and the dialog would still be open.
    QTest::keyClick(widget.NameBox(), Qt::Key_Escape);
    EXPECT_FALSE(widget.isVisible());
    EXPECT_TRUE(port_.messages.empty());
  }
  {
    SCOPED_TRACE("periods");
    TPeriodDialog dialog(module_.Port(), module_, module_, module_, port_);
    TPeriodDialogWidget widget(dialog, nullptr);
    TGridModel& model = widget.Grid()->Model();
    model.Synchronize();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.CellText(0, 0), QString::fromUtf8("Деветмесечен отчет (01.01 - 30.09)"));
    EXPECT_EQ(model.CellText(0, 1), "2024");
    // A type chosen in the grid is stored by its number.
    EXPECT_TRUE(model.setData(model.index(0, 0), QString::fromUtf8("Годишен отчет (01.01 - 31.12)"),
                              Qt::EditRole));
    EXPECT_EQ(dialog.Periods().FieldByName("PERIOD_TYPE").AsInteger(), 12);
    widget.show();
    // The type is one of the list: other text typed into it is refused as
    // such, not read as a number of months.
    port_.messages.clear();
    TDBGridEh* grid = widget.Grid();
    grid->setFocus();
    grid->setCurrentIndex(model.index(0, 0));
    // F2 opens the cell editor as a person would, so the text passes through the editor's own
    // check and not straight through setData as above.
    QTest::keyClick(grid, Qt::Key_F2);
    auto* list = qobject_cast<QComboBox*>(grid->CellEditor());
    ASSERT_NE(list, nullptr);
    list->setEditText("Materiali");
    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(port_.messages, std::vector<std::string>{"„Materiali“ не е от списъка. Изберете стойност от списъка."});
    EXPECT_EQ(dialog.Periods().FieldByName("PERIOD_TYPE").AsInteger(), 12);
    // Removes the editor with the refused text before the period is chosen.
    grid->DropCellEditor();
    widget.ChooseCurrent();
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(module_.CurrentPeriod()->type, 12);
  }
  {
    SCOPED_TRACE("profile settings");
    // The profile added above took the tab; the rest is the first profile's.
    module_.SelectTab(0);
    // The inserts below use the key saved at start-up, so this makes sure that the selected tab is
    // that same profile.
    ASSERT_EQ(module_.ProfileTabKey(0), std::stoll(profile_key_));
    // This test did not call AddRows, so the profile has no row yet for the appended paragraph to
    // belong to.
    Execute("insert into \"ROWS\" (row_id, row_number, profile_id) values (5, 1, " + profile_key_ + ")");
    Execute("insert into paragraf_list (profile_id, pl_shif, pl_name, pl_type, pl_address) values (" +
            profile_key_ + ", '1-01', 'Данък', 'Приход', 'E12')");
    module_.ReopenCurrentProfile();
    port_.messages.clear();
    TProfileSettingsDialog dialog(module_, module_.Settings());
    TProfileSettingsWidget widget(dialog, port_, nullptr);
    EXPECT_EQ(widget.Pages()->tabText(widget.Pages()->currentIndex()), QString::fromUtf8("Сметки и параграфи"));
    // The code column's drop-down picks the list entry with its name and
    // address.
    module_.RowData().ibdsParagrafi().Append();
    TGridModel& paragraphs = widget.ParagraphGrid()->Model();
    paragraphs.Synchronize();
    ASSERT_EQ(paragraphs.rowCount(), 1);
    // The drop-down entry joins the code and the type, "1-01" and "Приход". Choosing it fills the
    // name and address fields from the same list record.
    ASSERT_TRUE(paragraphs.setData(paragraphs.index(0, 0), QString::fromUtf8("1-01 Приход"), Qt::EditRole));
    EXPECT_EQ(AnsiToUtf8(module_.RowData().ibdsParagrafi().FieldByName("PF_NAME").AsString()), "Данък");
    EXPECT_EQ(module_.RowData().ibdsParagrafi().FieldByName("PF_ADDRESS").AsString(), "E12");
    // "Запис" with a taken name stays open.
    widget.findChild<QLineEdit*>("PROFILE_NAME")->setText(QString::fromUtf8("Трети"));
    widget.show();
    widget.Save();
    EXPECT_TRUE(widget.isVisible());
    EXPECT_EQ(port_.messages, std::vector<std::string>{"Вече има профил с име: Трети"});
    widget.findChild<QLineEdit*>("PROFILE_NAME")->setText(QString::fromUtf8("Четвърти"));
    widget.Save();
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(widget.result(), QDialog::Accepted);
    // The paragraph appended above was still pending, so the browse state shows that saving left
    // no unfinished record behind.
    EXPECT_EQ(module_.RowData().ibdsParagrafi().State(), TDataSetState::dsBrowse);
  }
}

}  // namespace
