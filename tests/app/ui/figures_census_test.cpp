// Where figures live, and that each shows the exact figure: the main window
// at 1280x900 and 1000x750 takes extreme amounts typed into every editor
// that takes one, then every place a figure is shown is read back and
// compared with the figure worked here in whole cents from what was typed
// (never through the program's currency or formulas). The two tables below
// are the census: a grid column that shows an amount and is in neither
// fails the test, so a new grid or footer joins it.
//
// With MIROL_SHOTS set to a folder, the window at each size and the first
// page of the report's PDF are saved there as pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/data/configuration.h"
#include "app/parts/difference_data.h"
#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/user/user_settings.h"
#include "app/desktop/startup.h"
#include "app/report/report_export.h"
#include "app/report/report_file_view.h"
#include "app/report/report_preview.h"
#include "app/report/report_template.h"
#include "app/report/report_templates.h"
#include "app/report/save_report.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/main/main_window.h"
#include "app/ui/report/report_preview_dialog.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/text/codepage.h"
#include "tests/app/support/file_contents.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

// ---- The census ----------------------------------------------------------------

// Every editor that takes an amount: (grid, field) for a grid cell, or a
// dialog's line edit by its object name.
struct TAmountEditor {
  const char* where;  // a grid's object name, or a dialog's caption
  const char* field;  // the cell's field, or the line edit's object name
};
constexpr TAmountEditor kEditors[] = {
    {"DBGridRazlika", "R_VALUE"},       // a distribution's amount
    {"DBGridEh2", "SMETKA_VALUE"},      // a hand-entered account value, in the grid
    {"Редакция", "eValue"},             // the same in its dialog
    {"Добавяне на сметка", "Sum"},      // an added account
};

// Every grid column that shows an amount, with the footers that sum it.
struct TAmountDisplay {
  const char* grid;
  const char* field;
  int footers;  // footer rows that sum an amount under this column
};
constexpr TAmountDisplay kGridDisplays[] = {
    {"DBGridRows", "SUM_PAR", 1},         {"DBGridRows", "SUM_SMETKA", 1}, {"DBGridRows", "RAZLIKA", 1},
    {"DBGridRows", "R_SUMA", 1},          {"DBGridRows", "CALC_OST", 1},   {"DBGridRazlika", "R_VALUE", 1},
    {"DBGridParagrafiData", "PD_VALUE", 1}, {"DBGridEh2", "SMETKA_VALUE", 2}, {"DBGridEh2", "SMETKA_NAME", 1},
};
// Beside the grids: the report preview's text, the saved and reopened
// report's text, and every export (HTML, RTF, ODF, PDF text, spreadsheet XML,
// the preview's .xlsx and Ctrl+E's workbook).

// ---- Figures in whole cents ------------------------------------------------------

using TCents = __int128;
constexpr TCents kBig = 46000000000000001;     // 460 000 000 000 000,01
constexpr TCents kLimit = 92233720368547758;   // 922 337 203 685 477,58

// "### ### ##0.00" with blanks between the groups and a comma.
std::string Shown(TCents cents) {
  const bool negative = cents < 0;
  unsigned __int128 magnitude = negative ? -cents : cents;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude > 0);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  std::string whole = digits.substr(0, digits.size() - 2);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  return (negative ? "-" : "") + grouped + "," + digits.substr(digits.size() - 2);
}

// Plain, as a spreadsheet number: "-0.5", "460000000000000.01".
std::string Plain(TCents cents) {
  std::string text = Shown(cents);
  std::string out;
  for (char c : text) {
    if (c == ' ') continue;
    out += c == ',' ? '.' : c;
  }
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

// The no-break spaces a report keeps its figures whole with, as blanks.
std::string Blanks(std::string text) {
  for (const std::string space : {"\u00A0", "\u202F"}) {
    for (std::size_t at = text.find(space); at != std::string::npos; at = text.find(space, at)) {
      text.replace(at, space.size(), " ");
    }
  }
  for (std::size_t at = text.find("\\u160?"); at != std::string::npos; at = text.find("\\u160?", at)) text.replace(at, 6, " ");
  return text;
}

// A shown figure back in cents; a text that is no figure gives nullopt.
std::optional<TCents> CentsOf(const std::string& shown) {
  TCents cents = 0;
  bool negative = false;
  int decimals = -1;
  for (char c : Blanks(shown)) {
    if (c == ' ') continue;
    if (c == '-') {
      negative = true;
    } else if (c == ',') {
      decimals = 0;
    } else if (c >= '0' && c <= '9') {
      cents = cents * 10 + (c - '0');
      if (decimals >= 0) ++decimals;
    } else {
      return std::nullopt;
    }
  }
  if (decimals != 2) return std::nullopt;
  return negative ? -cents : cents;
}

void Settle() {
  for (int round = 0; round < 30; ++round) QCoreApplication::processEvents();
}

// The report flows' port: the template list is never shown (one template),
// the preview is kept.
class TKeepingReportPort : public TReportPort {
 public:
  bool ShowTemplateChoice(TReportTemplateChoice&) override { return true; }
  void ShowReportPreview(const TFilledReport& report) override { previews.push_back(report); }
  void OpenDocument(const std::string& path) override { opened.push_back(path); }
  bool ChooseOpenFile(const std::string&, std::string&) override { return false; }
  std::vector<TFilledReport> previews;
  std::vector<std::string> opened;
};

class TFixedSavePort : public TSaveReportPort {
 public:
  explicit TFixedSavePort(std::string path) : path_(std::move(path)) {}
  bool ChooseSaveFile(const std::string&, std::string& file_name) override {
    file_name = path_;
    return true;
  }

 private:
  std::string path_;
};

class FiguresCensusTest : public TWindowTestBase {
 protected:
  void Start() {
    settings_ = std::make_unique<TUserSettings>(Path("Mirol.xml"));
    module_ = std::make_unique<TMainModule>(port_, *settings_, TConfiguration{"0001", "Община Тест", "", ""});
    window_ = std::make_unique<TFormMain>(*module_, port_);
    ASSERT_EQ(RunStartup(*module_, port_, {}, Store()), TStartupOutcome::kReady);
    window_->Refresh();
  }
  void TearDown() override {
    if (window_) window_->close();
    window_.reset();
    module_.reset();
  }

  void Exec(const std::string& sql) {
    TFbStatement statement(module_->Transaction());
    statement.SetParamCheck(false);
    statement.SetSQL(Utf8ToAnsi(sql));
    statement.ExecQuery();
  }
  TDBGridEh& Grid(const char* name) {
    auto* grid = window_->findChild<TDBGridEh*>(name);
    EXPECT_NE(grid, nullptr) << name;
    return *grid;
  }
  int ColumnOf(TDBGridEh& grid, const char* field) {
    for (int column = 0; column < grid.ColumnCount(); ++column) {
      if (grid.Column(column).FieldName() == field) return column;
    }
    ADD_FAILURE() << grid.objectName().toStdString() << " has no column " << field;
    return 0;
  }
  std::string Cell(TDBGridEh& grid, int row, const char* field) {
    return Blanks(grid.Model().data(grid.Model().index(row, ColumnOf(grid, field)), Qt::DisplayRole).toString().toStdString());
  }
  std::string Footer(TDBGridEh& grid, int footer_row, const char* field) {
    return Blanks(grid.Model().FooterText(footer_row, ColumnOf(grid, field)).toStdString());
  }
  void GoToRow(int number) {
    ASSERT_TRUE(module_->RowData().ibdsRows().Locate("ROW_NUMBER", TVariant(number), {}));
    Settle();
  }
  // Types into the grid's cell as a person does: F2, the text, Enter.
  void TypeIntoCell(TDBGridEh& grid, int row, const char* field, const std::string& text) {
    grid.Model().Synchronize();
    grid.setFocus();
    grid.setCurrentIndex(grid.Model().index(row, ColumnOf(grid, field)));
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid.CellEditor());
    ASSERT_NE(editor, nullptr) << grid.objectName().toStdString() << " " << field;
    editor->selectAll();
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
  }
  // Runs `act` with `in_dialog` played on the modal dialog it opens.
  void WithDialog(const std::function<void(QWidget&)>& in_dialog, const std::function<void()>& act) {
    bool played = false;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      played = true;
      in_dialog(*dialog);
      // A dialog that refused its input would wait for a person: the test
      // fails on what follows rather than hanging.
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog stayed open: " << dialog->windowTitle().toStdString();
        static_cast<QDialog*>(dialog)->done(QDialog::Rejected);
      }
    });
    act();
    EXPECT_TRUE(played);
    Settle();
  }
  static void TypeInto(QWidget& dialog, const char* edit_name, const std::string& text) {
    auto* edit = dialog.findChild<QLineEdit*>(edit_name);
    ASSERT_NE(edit, nullptr) << edit_name;
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(text));
  }
  void Trigger(const char* action) {
    ASSERT_NE(window_->Action(action), nullptr) << action;
    window_->Action(action)->trigger();
    Settle();
  }
  // The distribution toolbar's step by its tip ("Добавяне", "Запис", "Отказ").
  void DistributionStep(const char* tip) {
    QWidget& grid = Grid("DBGridRazlika");
    for (QToolBar* toolbar : grid.parentWidget()->findChildren<QToolBar*>()) {
      for (QAction* action : toolbar->actions()) {
        if (action->toolTip() == QString::fromUtf8(tip)) {
          action->trigger();
          Settle();
          return;
        }
      }
    }
    ADD_FAILURE() << "no step " << tip;
  }
  // A new distribution on `code`'s key and `column`, its amount typed.
  void TypeDistribution(std::int64_t account, const char* column, const std::string& typed) {
    DistributionStep("Добавяне");
    TDataSet& lines = module_->DifferenceData().ibdsRazlika();
    lines.FieldByName("SM_ID").SetAsLargeInt(account);
    lines.FieldByName("SM_VAL_KOL").SetAsString(column);
    TDBGridEh& grid = Grid("DBGridRazlika");
    grid.Model().Synchronize();
    TypeIntoCell(grid, grid.currentIndex().row(), "R_VALUE", typed);
    if (lines.State() != TDataSetState::dsBrowse) DistributionStep("Запис");
  }
  void Shoot(const std::string& name) {
    const char* folder = std::getenv("MIROL_SHOTS");
    if (folder == nullptr) return;
    std::filesystem::create_directories(folder);
    window_->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }

  TPeriodChoosingPort port_;
  std::unique_ptr<TUserSettings> settings_;
  std::unique_ptr<TMainModule> module_;
  std::unique_ptr<TFormMain> window_;
};

// One row as the test works it.
struct TRowFigures {
  TCents p = 0, a = 0, b = 0;
  std::vector<TCents> lines;  // distribution amounts, signed as the row takes them
  TCents S() const { return a + b; }
  TCents R() const {
    TCents r = 0;
    for (TCents line : lines) r += line;
    return r;
  }
};

TEST_F(FiguresCensusTest, EveryFigureShownIsTheExactFigureOfWhatWasTyped) {
  Start();
  const std::string profile = std::to_string(module_->CurrentProfile()->id);
  const std::string period = std::to_string(module_->CurrentPeriod()->id);
  // Row 1: P - S and D - R; row 2: S - P and R - D. Each has its own account
  // 6011 entered by hand; 4011 takes distributions, 6020 may be added.
  Exec("insert into \"ROWS\" (row_id, profile_id, row_number, row_name, difference_calc_alg, rest_calc_alg) values "
       "(901, " + profile + ", 1, 'Големи суми', 'P_Minis_S', 'RAZL_Minis_RSUMA')");
  Exec("insert into \"ROWS\" (row_id, profile_id, row_number, row_name, difference_calc_alg, rest_calc_alg) values "
       "(902, " + profile + ", 2, 'Граница', 'S_Minus_P', 'RSUMA_Minus_RAZL')");
  const std::pair<const char*, int> chart[] = {{"4011", 801}, {"6011", 802}, {"6020", 803}};
  for (const auto& [code, key] : chart) {
    Exec("insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) values (" +
         std::to_string(key) + ", '" + code + "', 'Сметка " + code + "', 'OBDT')");
    Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, kskt) values (" + profile +
         ", " + period + ", '" + code + "', 0, 0, 1, 0, 1, 0)");
  }
  Exec("insert into paragraf (pf_id, row_id, pf_shif, pf_sign) values (701, 901, '1-01', '+')");
  Exec("insert into paragraf (pf_id, row_id, pf_shif, pf_sign) values (702, 902, '1-02', '+')");
  Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (701, 460000000000000.01, " + period + ")");
  Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (702, 922337203685477.58, " + period + ")");
  for (const char* row : {"901", "902"}) {
    Exec(std::string("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) values (") + row +
         ", 802, 'OBDT', '+', 1)");
  }
  module_->ReopenPeriodData();
  window_->Refresh();
  window_->resize(1280, 900);
  window_->show();
  Settle();

  TRowFigures rows[2];
  rows[0].p = kBig;
  rows[1].p = kLimit;

  // Row 1, hand value in its dialog: 460 000 000 000 000,01.
  GoToRow(1);
  WithDialog([](QWidget& dialog) {
    TypeInto(dialog, "eValue", "460 000 000 000 000,01");
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      if (button->text() == QString::fromUtf8("Запис")) button->click();
    }
  }, [&] { Trigger("acEditUserSmetki"); });
  rows[0].a = kBig;
  // An added account of ",5".
  WithDialog([](QWidget& dialog) {
    auto* account = dialog.findChild<QComboBox*>("Account");
    account->setCurrentIndex(account->findData(QVariant::fromValue<qlonglong>(803)));
    dialog.findChild<QComboBox*>("Side")->setCurrentIndex(0);  // "Дебит"
    TypeInto(dialog, "Sum", ",5");
    dialog.findChild<QPushButton*>("SpTBXButton1")->click();
  }, [&] { Trigger("acAddSmetki"); });
  rows[0].b = 50;
  // Distributions: 0,01 on the debit, -460 000 000 000 000,01 on the credit
  // (which adds to the row's sum), and one beyond the range, refused.
  TypeDistribution(801, "OBDT", "0,01");
  rows[0].lines.push_back(1);
  TypeDistribution(801, "OBKT", "-460 000 000 000 000,01");
  rows[0].lines.push_back(kBig);
  port_.messages.clear();
  TypeDistribution(801, "OBDT", "922 337 203 685 477,59");
  EXPECT_FALSE(port_.messages.empty()) << "an amount beyond the range is refused";
  if (module_->DifferenceData().ibdsRazlika().State() != TDataSetState::dsBrowse) DistributionStep("Отказ");

  // Row 2: the limit typed into the grid's cell; one cent more is refused.
  GoToRow(2);
  TypeIntoCell(Grid("DBGridEh2"), 0, "SMETKA_VALUE", "922 337 203 685 477,58");
  // Leaving the line posts it, as moving to another line would.
  if (module_->DifferenceData().ibdsSmetki_data().State() != TDataSetState::dsBrowse) {
    module_->DifferenceData().ibdsSmetki_data().Post();
  }
  Settle();
  rows[1].a = kLimit;
  port_.messages.clear();
  TypeIntoCell(Grid("DBGridEh2"), 0, "SMETKA_VALUE", "922 337 203 685 477,59");
  EXPECT_FALSE(port_.messages.empty()) << "an amount beyond the range is refused";
  if (module_->DifferenceData().ibdsSmetki_data().State() != TDataSetState::dsBrowse) {
    module_->DifferenceData().ibdsSmetki_data().Cancel();
  }
  Settle();

  // The five amounts of each row, worked by its formulas in cents.
  const auto five = [&](int index) -> std::vector<TCents> {
    const TRowFigures& f = rows[index];
    const TCents d = index == 0 ? f.p - f.S() : f.S() - f.p;
    const TCents o = index == 0 ? d - f.R() : f.R() - d;
    return {f.p, f.S(), d, f.R(), o};
  };
  const char* const five_fields[] = {"SUM_PAR", "SUM_SMETKA", "RAZLIKA", "R_SUMA", "CALC_OST"};
  const auto check_grids = [&](const std::string& when) {
    SCOPED_TRACE(when);
    TDBGridEh& row_grid = Grid("DBGridRows");
    row_grid.Model().Synchronize();
    TCents totals[5] = {};
    for (int index = 0; index < 2; ++index) {
      const std::vector<TCents> expected = five(index);
      for (int field = 0; field < 5; ++field) {
        totals[field] += expected[field];
        EXPECT_EQ(Cell(row_grid, index, five_fields[field]), Shown(expected[field])) << "row " << index + 1 << " " << five_fields[field];
      }
    }
    for (int field = 0; field < 5; ++field) {
      // A total beyond the range of an amount is shown empty, never wrong.
      const bool fits = totals[field] <= kLimit && totals[field] >= -kLimit;
      EXPECT_EQ(Footer(row_grid, 0, five_fields[field]), fits ? Shown(totals[field]) : "") << five_fields[field];
    }
    // The current row's lower grids: row 1.
    GoToRow(1);
    TDBGridEh& lines = Grid("DBGridRazlika");
    lines.Model().Synchronize();
    ASSERT_EQ(lines.Model().rowCount(), static_cast<int>(rows[0].lines.size()));
    TCents footer = 0;
    std::multiset<std::string> shown, expected;
    for (int line = 0; line < lines.Model().rowCount(); ++line) shown.insert(Cell(lines, line, "R_VALUE"));
    for (std::size_t line = 0; line < rows[0].lines.size(); ++line) {
      // The credit line shows its typed amount, which the row takes negative.
      const TCents typed = line == 1 ? -rows[0].lines[line] : rows[0].lines[line];
      expected.insert(Shown(typed));
      footer += rows[0].lines[line];
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Footer(lines, 0, "R_VALUE"), Shown(footer));
    TDBGridEh& paragraphs = Grid("DBGridParagrafiData");
    paragraphs.Model().Synchronize();
    EXPECT_EQ(Cell(paragraphs, 0, "PD_VALUE"), Shown(kBig));
    EXPECT_EQ(Footer(paragraphs, 0, "PD_VALUE"), Shown(kBig));
    TDBGridEh& accounts = Grid("DBGridEh2");
    accounts.Model().Synchronize();
    ASSERT_EQ(accounts.Model().rowCount(), 2);
    EXPECT_EQ(Cell(accounts, 0, "SMETKA_VALUE"), Shown(rows[0].a));
    EXPECT_EQ(Cell(accounts, 1, "SMETKA_VALUE"), Shown(rows[0].b));
    EXPECT_EQ(Footer(accounts, 0, "SMETKA_VALUE"), Shown(rows[0].a + rows[0].b));  // "Общо:"
    EXPECT_EQ(Footer(accounts, 1, "SMETKA_VALUE"), Shown(rows[0].a));               // "Сметки ПК:"
    EXPECT_EQ(Footer(accounts, 1, "SMETKA_NAME"), Shown(rows[0].b));                // "Добавени:"
  };
  check_grids("as typed");

  // "Остатък" on the 0,01 line, which holds an amount beside another line:
  // the row's rest becomes 0,00, read back from the lines as shown.
  GoToRow(1);
  TDBGridEh& lines = Grid("DBGridRazlika");
  ASSERT_TRUE(module_->DifferenceData().ibdsRazlika().Locate("SM_VAL_KOL", TVariant(std::string("OBDT")), {}));
  Settle();
  for (QAction* action : lines.actions()) {
    if (action->text().startsWith(QString::fromUtf8("Остатък"))) action->trigger();
  }
  Settle();
  lines.Model().Synchronize();
  ASSERT_EQ(lines.Model().rowCount(), 2);
  rows[0].lines.clear();
  for (int line = 0; line < lines.Model().rowCount(); ++line) {
    const std::optional<TCents> amount = CentsOf(Cell(lines, line, "R_VALUE"));
    ASSERT_TRUE(amount.has_value()) << Cell(lines, line, "R_VALUE");
    const bool credit = Cell(lines, line, "SM_VAL_KOL") == "ОБ Кредит";
    rows[0].lines.push_back(credit ? -*amount : *amount);
  }
  // The credit line first, as check_grids reads them.
  if (rows[0].lines[1] != kBig) std::swap(rows[0].lines[0], rows[0].lines[1]);
  ASSERT_EQ(rows[0].lines[1], kBig) << "the credit line is left as it was";
  EXPECT_EQ(five(0)[4], 0) << "the rest after \"Остатък\"";
  check_grids("after \"Остатък\"");
  for (const QSize size : {QSize(1280, 900), QSize(1000, 750)}) {
    window_->resize(size);
    Settle();
    check_grids(std::to_string(size.width()));
    Shoot("main_" + std::to_string(size.width()));
  }

  // Every figure of the report, as the test works it.
  std::vector<std::string> figures;
  for (int index = 0; index < 2; ++index) {
    for (const TCents value : five(index)) figures.push_back(Shown(value));
    figures.push_back(Shown(rows[index].a));
  }
  figures.push_back(Shown(rows[0].b));
  figures.push_back(Shown(rows[0].lines[0]));
  figures.push_back(Shown(-rows[0].lines[1]));

  // The preview, through the shipped template.
  const std::string templates = Path("templates/");
  std::filesystem::create_directories(templates);
  std::filesystem::copy_file(std::string(MIROL_SOURCE_DIR) + "/templates/ravnenie.fr3", templates + "ravnenie.fr3");
  TKeepingReportPort report_port;
  PreviewReport(*module_, report_port, templates);
  ASSERT_EQ(report_port.previews.size(), 1u);
  const TFilledReport& report = report_port.previews[0];
  const auto expect_figures = [&](const std::string& where, const std::string& text) {
    const std::string plain = Blanks(text);
    for (const std::string& figure : figures) {
      EXPECT_NE(plain.find(figure), std::string::npos) << where << ": " << figure;
    }
  };
  expect_figures("preview", report.html);

  // Every export of the preview, and the workbook of Ctrl+E.
  const std::pair<TReportExportKind, const char*> kinds[] = {
      {TReportExportKind::kPdf, "r.pdf"},   {TReportExportKind::kHtml, "r.html"}, {TReportExportKind::kRtf, "r.rtf"},
      {TReportExportKind::kOdf, "r.odt"},   {TReportExportKind::kXlsx, "r.xlsx"},
      {TReportExportKind::kSpreadsheetXml, "r.xml"}};
  for (const auto& [kind, name] : kinds) ExportReport(report, kind, Path(name));
  expect_figures("HTML", ReadFile(Path("r.html")));
  expect_figures("RTF", ReadFile(Path("r.rtf")));
  expect_figures("ODF", ZipPart(Path("r.odt"), "content.xml"));
  if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
    // Each figure whole on one line of the page.
    expect_figures("PDF", Output("pdftotext -layout '" + Path("r.pdf") + "' -"));
    if (const char* folder = std::getenv("MIROL_SHOTS")) {
      Output("pdftoppm -r 80 -f 1 -l 1 -png '" + Path("r.pdf") + "' '" + std::string(folder) + "/report'");
    }
  }
  // A spreadsheet holds a figure as a number only where the number is the
  // figure; otherwise it carries the figure's text.
  const auto expect_sheet_figures = [&](const std::string& where, const std::string& sheet, const std::string& strings,
                                        const std::vector<TCents>& amounts) {
    for (const TCents amount : amounts) {
      const bool as_number = sheet.find(">" + Plain(amount) + "<") != std::string::npos;
      const bool as_text = Blanks(strings).find(Shown(amount)) != std::string::npos;
      EXPECT_TRUE(as_number || as_text) << where << ": " << Shown(amount);
    }
    // No figure of 17 digits or more went in as a number.
    for (const TCents amount : {kBig, kLimit, -kBig}) {
      const std::string whole = Plain(amount / 100 * 100);
      EXPECT_EQ(sheet.find(">" + whole.substr(0, 12)), std::string::npos) << where << ": " << whole;
    }
  };
  std::vector<TCents> amounts = {rows[0].p, rows[0].S(), rows[0].a, rows[0].b, rows[1].p, rows[1].a};
  const std::string xml = ReadFile(Path("r.xml"));
  expect_sheet_figures("spreadsheet XML", xml, xml, amounts);
  expect_sheet_figures(".xlsx", ZipPart(Path("r.xlsx"), "xl/worksheets/sheet1.xml"),
                       ZipPart(Path("r.xlsx"), "xl/sharedStrings.xml"), amounts);
  const std::string workbook = ExportWorkbook(*module_, report_port, Path("export/"));
  expect_sheet_figures("Ctrl+E", ZipPart(workbook, "xl/worksheets/sheet1.xml"),
                       ZipPart(workbook, "xl/sharedStrings.xml"), {rows[0].p, rows[0].a, rows[1].p, rows[1].a});

  // The report saved and opened again.
  TFixedSavePort save_port(Path("saved.mrf"));
  SaveReport(*module_, save_port);
  TSavedReport saved;
  ASSERT_TRUE(saved.Load(Path("saved.mrf"), port_));
  TReportData data;
  saved.Bind(data, "0001");
  const TFilledReport reopened = FillReport(TReportTemplate::Load(templates + "ravnenie.fr3"), data, {});
  expect_figures("saved and reopened", reopened.html);
}

// The census is whole: every grid column of the main window that shows an
// amount is a display point, and every one that takes an amount typed is an
// editor of the census.
TEST_F(FiguresCensusTest, EveryAmountColumnOfTheWindowIsInTheCensus) {
  Start();
  for (TDBGridEh* grid : window_->findChildren<TDBGridEh*>()) {
    for (int column = 0; column < grid->ColumnCount(); ++column) {
      const TField* field = grid->Column(column).Field();
      const std::string name = grid->Column(column).FieldName();
      bool amount = field != nullptr && (field->DataType() == TFieldType::ftBCD ||
                                         field->DataType() == TFieldType::ftCurrency ||
                                         field->DataType() == TFieldType::ftFloat);
      for (int footer = 0; footer < grid->FooterRowCount(); ++footer) {
        amount = amount || grid->Column(column).Footer(footer).ValueType == TFooterValueType::fvtSum;
      }
      if (!amount) continue;
      const std::string grid_name = grid->objectName().toStdString();
      bool displayed = false;
      for (const TAmountDisplay& display : kGridDisplays) displayed = displayed || (grid_name == display.grid && name == display.field);
      EXPECT_TRUE(displayed) << grid_name << "." << name << " shows an amount the census does not read";
      const bool editable = !grid->ReadOnly() && !grid->Column(column).ReadOnly() && field != nullptr && !field->ReadOnly() &&
                            field->FieldKind() == TFieldKind::fkData;
      if (!editable) continue;
      bool edited = false;
      for (const TAmountEditor& editor : kEditors) edited = edited || (grid_name == editor.where && name == editor.field);
      EXPECT_TRUE(edited) << grid_name << "." << name << " takes an amount the census does not type";
    }
  }
}

}  // namespace
