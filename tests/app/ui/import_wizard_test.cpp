// The import wizard on the screen (offscreen), driven as a person drives it:
// a description made for a CSV file, a workbook and a DBF table reads the
// mapped rows; a stored description opens in the editors and comes back
// unchanged; one this program does not understand is said, and OK without a
// mapped field keeps the wizard open.
#include "app/ui/inputs/import_wizard_dialog.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

#include "app/inputs/import_run.h"
#include "app/parts/import_targets.h"
#include "platform/data/memory_dataset.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"
#include "tests/app/support/import_target_rows.h"
#include "tests/app/ui/support/grid_test_app.h"
#include "tests/support/dbf_bytes.h"

namespace {

// Looks a widget up by type and object name anywhere below `parent`, so the names set in the
// dialog are what these tests depend on. ASSERT_* cannot be used in a function that returns a
// value, so a missing widget is recorded as a failure and null is still returned.
template <typename T>
T* Child(QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The column chooser of the target field `row` (0 the account, 1 nsdt, ...).
QComboBox* ColumnOf(TImportWizardDialog& dialog, int row) {
  // The cast is unchecked: cell column 2 of the mapping table must hold a combo box and `row` must
  // exist.
  return static_cast<QComboBox*>(Child<QTableWidget>(dialog, "mappings")->cellWidget(row, 2));
}

// Chooses the item of `box` that begins with `start`.
void ChooseItem(QComboBox* box, const QString& start) {
  // The first match wins, so `start` must be long enough to tell the items apart.
  for (int i = 0; i < box->count(); ++i) {
    if (box->itemText(i).startsWith(start)) {
      box->setCurrentIndex(i);
      return;
    }
  }
  ADD_FAILURE() << "no item " << start.toStdString();
}

class ImportWizardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AcquireGridTestApp(); }
  static void TearDownTestSuite() { ReleaseGridTestApp(); }

  std::string File(const std::string& name) const { return folder_.Path() + name; }

  // The quoted name contains the delimiter, so columns C and D line up only if quotes are
  // honoured. "1 234,50" needs the space taken as thousand separator, and the "Общо" line is a
  // total that must be skipped.
  std::string WriteCsv() {
    WriteFileBytes(File("ведомост.csv"), Utf8ToAnsi("Сметка;Име;НС Дебит;КС Кредит\r\n"
                                                     "6010;\"Каса; лева\";1 234,50;\r\n"
                                                     "Общо;;1 234,50;\r\n"
                                                     "60101;Подсметка;10;2,25\r\n"));
    return File("ведомост.csv");
  }

  std::string WriteWorkbook() {
    const std::string path = File("ведомост.xlsx");
    lxw_workbook* workbook = workbook_new(path.c_str());
    // The first sheet stays empty, so rows can come only from the second one.
    workbook_add_worksheet(workbook, "Първи");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Ведомост");
    worksheet_write_string(sheet, 0, 0, "Сметка", nullptr);
    worksheet_write_string(sheet, 0, 2, "НС Дебит", nullptr);
    worksheet_write_string(sheet, 0, 3, "КС Кредит", nullptr);
    // One account is stored as a number and the other, below, as a string; both are expected to
    // arrive as plain text. Column B is left empty so that the letters A, C and D match the CSV.
    worksheet_write_number(sheet, 1, 0, 6010, nullptr);
    worksheet_write_number(sheet, 1, 2, 1234.5, nullptr);
    worksheet_write_string(sheet, 2, 0, "ОБЩО", nullptr);
    worksheet_write_number(sheet, 2, 2, 1234.5, nullptr);
    worksheet_write_string(sheet, 3, 0, "60101", nullptr);
    worksheet_write_number(sheet, 3, 2, 10, nullptr);
    worksheet_write_number(sheet, 3, 3, 2.25, nullptr);
    // libxlsxwriter writes the file only on close, which also frees the workbook, so `workbook`
    // must not be used afterwards.
    EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    return path;
  }

  // The values of a record follow the order of the fields, with numbers right-aligned to the field
  // width of 12.
  std::string WriteDbf() {
    DbfBytes()
        .LanguageId(0xC9)
        .Field("SM", 'C', 8)
        .Field("NSDT", 'N', 12, 2)
        .Field("KSKT", 'N', 12, 2)
        .Record({"6010", "     1234.50", ""})
        .Record({Utf8ToAnsi("Общо"), "     1234.50", ""})
        .Record({"60101", "       10.00", "        2.25"})
        .WriteTo(File("oborot.dbf"));
    return File("oborot.dbf");
  }

  // GoogleTest builds a new fixture for each test, so every test has its own folder, and file
  // paths are good only while that fixture lives.
  TTempFolder folder_{""};
};

TEST_F(ImportWizardTest, ADescriptionMadeInTheWizardReadsTheMappedRowsOfEverySourceKind) {
  struct Case {
    const char* name;
    int kind_index;             // in the kind list
    std::string file;
    const char* sheet;          // nullptr: none
    int header_rows;
    std::vector<QString> columns;  // account, nsdt, kskt: how the chooser shows them
    QString skip_text;
    QString first_preview_cell;    // row 1, column 1 of the preview
  };
  // The skip texts of the CSV and the workbook differ from the files in letter case ("общо" for
  // "Общо", "Общо" for "ОБЩО"), so the totals drop out only if case is ignored. The DBF has no
  // header rows because its columns are named by its fields; its first preview cell is therefore
  // already data.
  const Case cases[] = {
      {"CSV", 0, WriteCsv(), nullptr, 1,
       {QString::fromUtf8("A – Сметка"), QString::fromUtf8("C – НС Дебит"),
        QString::fromUtf8("D – КС Кредит")},
       QString::fromUtf8("A;общо"), QString::fromUtf8("Сметка")},
      {"workbook", 1, WriteWorkbook(), "ВЕДОМОСТ", 1,
       {QString::fromUtf8("A – Сметка"), QString::fromUtf8("C – НС Дебит"),
        QString::fromUtf8("D – КС Кредит")},
       QString::fromUtf8("A;Общо"), QString::fromUtf8("Сметка")},
      {"DBF", 2, WriteDbf(), nullptr, 0, {"SM", "NSDT", "KSKT"}, QString::fromUtf8("SM;Общо"),
       "6010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImportWizardDialog dialog(TImportSide::kTrialBalance, "", nullptr);
    dialog.show();
    Child<QComboBox>(dialog, "kind")->setCurrentIndex(c.kind_index);
    QLineEdit* file = Child<QLineEdit>(dialog, "file");
    file->setText(QString::fromStdString(c.file));
    // QLineEdit::setText does not emit editingFinished, so the end of typing has to be signalled
    // by hand.
    emit file->editingFinished();
    if (c.sheet != nullptr) {
      QComboBox* sheet = Child<QComboBox>(dialog, "sheet");
      EXPECT_EQ(sheet->count(), 2);
      sheet->setCurrentText(QString::fromUtf8(c.sheet));
    }
    Child<QSpinBox>(dialog, "headerRows")->setValue(c.header_rows);
    // The first data row follows the header count: 1 header row gives 2, none gives 1.
    EXPECT_EQ(Child<QSpinBox>(dialog, "firstRow")->value(), c.header_rows + 1);
    ChooseItem(Child<QComboBox>(dialog, "thousand"), QString::fromUtf8("интервал"));
    Child<QPlainTextEdit>(dialog, "skipTexts")->setPlainText(c.skip_text);

    QTableWidget* preview = Child<QTableWidget>(dialog, "preview");
    // Fatal assertions here, because the cell is dereferenced below. The DBF, the shortest source,
    // has just three records.
    ASSERT_GE(preview->rowCount(), 3);
    ASSERT_NE(preview->item(0, 0), nullptr);
    EXPECT_EQ(preview->item(0, 0)->text(), c.first_preview_cell);
    EXPECT_TRUE(Child<QLabel>(dialog, "status")->text().isEmpty());

    ChooseItem(ColumnOf(dialog, 0), c.columns[0]);
    ChooseItem(ColumnOf(dialog, 1), c.columns[1]);
    // Row 6 is the last of the seven target fields; the rows left unmapped between are the
    // "<null>" values expected below.
    ChooseItem(ColumnOf(dialog, 6), c.columns[2]);
    QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    // The click is handled before mouseClick returns, so the result can be read at once. On a
    // refusal the status line is printed as the reason.
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << Child<QLabel>(dialog, "status")->text().toStdString();

    TMemoryDataSet tb;
    DefineImportTarget(tb, TImportSide::kTrialBalance);
    tb.Open();
    SetImportTargetLabels(tb, TImportSide::kTrialBalance);
    // The import runs from the parsed text, not from the dialog's own object, so writing and
    // reading the description are both exercised.
    const TImportDescription description = ParseImportDescription(dialog.DescriptionText());
    EXPECT_EQ(description.file_name, c.file);
    // Of the four CSV lines the header and the total fall out, leaving 6010 and 60101.
    EXPECT_EQ(RunImport(description, c.file, tb), 2);
    EXPECT_EQ(Contents(tb),
              (TRows{{"6010", "1234,5", "<null>", "<null>", "<null>", "<null>", "<null>"},
                     {"60101", "10", "<null>", "<null>", "<null>", "<null>", "2,25"}}));
  }
}

TEST_F(ImportWizardTest, AStoredDescriptionOpensInTheEditorsAndComesBackUnchanged) {
  TImportDescription d;
  d.source = TImportSourceKind::kText;
  d.file_name = WriteCsv();
  d.header_rows = 1;
  // With one header row the wizard would set 2 by itself; 3 shows that a stored first row is not
  // overwritten while the editors are filled.
  d.first_row = 3;
  d.delimiter = ';';
  d.quote.reset();
  d.decimal_separator = '.';
  d.thousand_separator = '\'';
  d.date_format = "yyyy-mm-dd";
  d.mappings = {{"Параграф", "A"}, {"Сума", "C"}};
  d.skip_empty = {"A", "B"};
  d.skip_texts = {{"A", "Общо"}, {"B", "x"}};
  const std::string stored = ImportDescriptionText(d);

  TImportWizardDialog dialog(TImportSide::kParagraphs, stored, nullptr);
  // The stored description holds only the letter "A"; the heading beside it comes from the CSV,
  // which must therefore exist before the dialog is built.
  EXPECT_EQ(ColumnOf(dialog, 0)->currentText(), QString::fromUtf8("A – Сметка"));
  EXPECT_EQ(ColumnOf(dialog, 1)->currentText(), QString());
  EXPECT_EQ(Child<QSpinBox>(dialog, "firstRow")->value(), 3);
  EXPECT_EQ(dialog.Description(), d);
  QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Compares the written text as well, so unchanged settings must also be stored in the same form.
  EXPECT_EQ(dialog.DescriptionText(), stored);
}

TEST_F(ImportWizardTest, WhatTheWizardCannotUseIsSaidInItsStatusLine) {
  TImportWizardDialog dialog(TImportSide::kParagraphs,
                             "[Common]\r\nImportType=2\r\n[Mappings]\r\nShif=A\r\n", nullptr);
  QLabel* status = Child<QLabel>(dialog, "status");
  EXPECT_EQ(status->text(), QString::fromUtf8("Описанието за зареждане не може да бъде прочетено: "
                                              "непознат ключ „ImportType“ в раздел [Common]."));
  // Nothing is taken over from a description that fails to parse, not even its mapping: the
  // editors give the defaults.
  EXPECT_EQ(dialog.Description(), TImportDescription());

  QLineEdit* file = Child<QLineEdit>(dialog, "file");
  // File() only builds the path; nothing is written there, so the wizard is given a file that does
  // not exist.
  file->setText(QString::fromStdString(File("няма.csv")));
  emit file->editingFinished();
  EXPECT_TRUE(status->text().startsWith(QString::fromUtf8("Файлът „")));
  EXPECT_EQ(Child<QTableWidget>(dialog, "preview")->rowCount(), 0);

  QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // The refusal replaces the message about the file in the same label.
  EXPECT_EQ(status->text(), QString::fromUtf8("Описанието за зареждане не може да бъде прочетено: "
                                              "няма нито едно поле в раздел [Mappings]."));
}

}  // namespace
