// Report templates: parsing (the shipped one, and bad templates each with
// the message naming the file and the line), filling over memory data sets
// (fields, variables and their category, formats, repeats with details
// that follow their master, escaping), the plain model the exports use,
// and the template list with its names.
#include "app/report/report_template.h"

#include "platform/data/currency.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <string>

#include "app/report/report_templates.h"
#include "platform/data/currency.h"
#include "platform/data/memory_dataset.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"

namespace {

// Checks the way of a template from text to document: Parse or Load builds a TReportTemplate or
// throws ETemplateError, and FillReport joins it with named data sets and variables into markup, a
// page footer and plain blocks. Structure, data set names and variable names are checked while
// parsing, but field names only while filling, when the data sets are at hand. Most tests write a
// small body through Wrap and read memory data sets, while the shipped file is read from the
// source folder. The list tests at the end work on files in a temporary folder.
std::string Shipped() { return std::string(MIROL_SOURCE_DIR) + "/templates/ravnenie.fr3"; }

std::string Wrap(const std::string& body, const std::string& head = "") {
  return "<report ReportOptions.Name=\"T\">\n" + head + "<body>" + body + "</body>\n</report>\n";
}

TReportTemplate Parse(const std::string& text) { return TReportTemplate::Parse(text, "t.fr3"); }

// Gives one string for both outcomes, so accepted and refused templates are compared the same way.
// An exception of another type is not caught here and fails the test.
std::string ParseError(const std::string& text) {
  try {
    Parse(text);
  } catch (const ETemplateError& error) {
    return error.what();
  }
  return "no error";
}

// Rows with a detail that follows the current row, as the saved report's
// tables do.
class TwoLevelData {
 public:
  TwoLevelData() {
    rows.FieldDefs().Add("ROW_NUMBER", TFieldType::ftInteger);
    rows.FieldDefs().Add("RAZLIKA", TFieldType::ftBCD, 2);
    rows.FieldDefs().Add("ROW_OSN_RAZLIKA", TFieldType::ftMemo);
    rows.Open();
    details.FieldDefs().Add("PF_SHIF", TFieldType::ftString, 5);
    details.Open();
    // Rebuilds the details for the row just reached: row 1 gets "1-0", row 2 gets "2-0" and "2-1".
    // The handler holds this, and data holds the addresses of both sets, so the object must stay
    // where it was built.
    rows.AfterScroll = [this](TDataSet&) {
      details.EmptyTable();
      // Without a current row there is no number to read, so the details are left empty.
      if (rows.IsEmpty()) return;
      const int number = rows.FieldByName("ROW_NUMBER").AsInteger();
      for (int i = 0; i < number; ++i) details.AppendRecord({TVariant(std::to_string(number) + "-" + std::to_string(i))});
    };
    // The memo holds angle brackets, an ampersand and a line break, so one value covers both the
    // escaping and the br element. The next row has a null memo and an amount between -1 and 0.
    rows.AppendRecord({TVariant(1), TVariant(TCurrency::FromDouble(1234.5)), TVariant(Utf8ToAnsi("<причина> & ред\nвтори"))});
    rows.AppendRecord({TVariant(2), TVariant(TCurrency::FromDouble(-0.5)), TVariant()});
    data.Set("frxDBDatasetRows", &rows);
    data.Set("frxDBDatasetParagrafi", &details);
  }
  // Members are destroyed in reverse order, so details is gone before rows. The handler is taken
  // off first so that no scroll of rows can reach the destroyed details.
  ~TwoLevelData() { rows.AfterScroll = nullptr; }

  TMemoryDataSet rows;
  TMemoryDataSet details;
  TReportData data;
};

TEST(ReportTemplate, TheShippedTemplateParsesUnderItsName) {
  const TReportTemplate shipped = TReportTemplate::Load(Shipped());
  EXPECT_EQ(shipped.Name(), "Равнение");
  // A declared variable that is given no value fills in as nothing, without an error, so a name
  // changed in the shipped file would only show as a blank. That is why both names are checked
  // here.
  EXPECT_TRUE(shipped.HasVariable(kUserVariablesCategory, "Име на поделение"));
  EXPECT_TRUE(shipped.HasVariable(kUserVariablesCategory, "Версия на програмата"));
}

TEST(ReportTemplate, RefusesBadTemplatesNamingFileAndLine) {
  // Elements nested `levels` deep inside <report><body>.
  const auto nested = [](int levels) {
    std::string body;
    for (int i = 0; i < levels; ++i) body += "<div>";
    for (int i = 0; i < levels; ++i) body += "</div>";
    // The report and body elements count as two levels. If the limit were 10, nested(9) would make
    // 11 levels and be refused, while nested(8) would make exactly 10 and pass.
    return Wrap(body);
  };
  struct Case {
    std::string text;
    std::string message;
  };
  // An element left open is reported in two ways: where the text simply ends, the message names
  // the open element, but where another closing tag comes first, as in the last case, it names
  // that tag.
  const Case cases[] = {
      {"<body/>", "Грешка в шаблона \"t.fr3\", ред 1: липсва елементът <report>."},
      {Wrap("\n<script>x</script>"), "Грешка в шаблона \"t.fr3\", ред 3: непознат елемент <script>."},
      {Wrap("<p>[frxDBDatasetNope.\"X\"]</p>"), "Грешка в шаблона \"t.fr3\", ред 2: непознат набор от данни frxDBDatasetNope."},
      {Wrap("<p>[Непозната]</p>"), "Грешка в шаблона \"t.fr3\", ред 2: недекларирана променлива [Непозната]."},
      {Wrap("<p>[Page]</p>"), "Грешка в шаблона \"t.fr3\", ред 2: [Page] може да стои само в <pagefooter>."},
      {Wrap("<p>text [unclosed</p>"), "Грешка в шаблона \"t.fr3\", ред 2: незатворено [."},
      {Wrap("<p><b>text</p></b>"), "Грешка в шаблона \"t.fr3\", ред 2: </p> не затваря отворен елемент."},
      {Wrap("<p>a &bogus; b</p>"), "Грешка в шаблона \"t.fr3\", ред 2: неразпознат знак &bogus;."},
      {Wrap("<repeat data=\"frxDBDatasetRows\"><repeat data=\"frxDBDatasetRows\"></repeat></repeat>"),
       "Грешка в шаблона \"t.fr3\", ред 2: вложено повторение на frxDBDatasetRows."},
      {Wrap("<table><tr><td><table></table></td></tr></table>"), "Грешка в шаблона \"t.fr3\", ред 2: вложена таблица."},
      {Wrap("<repeat>x</repeat>"), "Грешка в шаблона \"t.fr3\", ред 2: <repeat> без познат набор от данни в data=\"...\"."},
      {nested(kMaxTemplateDepth - 1),
       "Грешка в шаблона \"t.fr3\", ред 2: елементите са вложени по-дълбоко от " + std::to_string(kMaxTemplateDepth) +
           " нива."},
      {"<report ReportOptions.Name=\"T\"></report>", "Грешка в шаблона \"t.fr3\", ред 1: шаблонът трябва да има точно един елемент <body>."},
      {"<report ReportOptions.Name=\"T\">\n<body>\n<p>x", "Грешка в шаблона \"t.fr3\", ред 3: незатворен елемент <p>."},
      {Wrap("<p>x"), "Грешка в шаблона \"t.fr3\", ред 2: </body> не затваря отворен елемент."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseError(c.text), c.message);
  }
  // One level less than the limit is accepted.
  EXPECT_EQ(ParseError(nested(kMaxTemplateDepth - 2)), "no error");
}

TEST(ReportTemplate, AFileOverTheSizeLimitIsRefusedAndOneAtItLoads) {
  TTempFolder folder("");
  const std::string start = Wrap("<p>");
  const std::string end = "</p></body>\n</report>\n";
  // Keeps the wrapper up to and including the opening p tag, whose 3 characters are the 3 added;
  // the closing tags come from end instead.
  const std::string head = start.substr(0, start.find("<p>") + 3);
  for (const std::size_t size : {kMaxTemplateSize, kMaxTemplateSize + 1}) {
    const std::string path = folder.Path() + "big" + std::to_string(size) + ".fr3";
    // The markup takes 41 bytes in head and 22 in end, so size - 63 letters bring the file to
    // exactly the wanted size.
    std::string text = head + std::string(size - head.size() - end.size(), 'x') + end;
    // Binary mode keeps each line break at one byte, which the exact size depends on. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // loaded.
    std::ofstream(path, std::ios::binary) << text;
    if (size == kMaxTemplateSize) {
      EXPECT_NO_THROW(TReportTemplate::Load(path));
    } else {
      try {
        TReportTemplate::Load(path);
        // Reached only when loading did not throw; without it, accepting the oversized file would
        // pass unnoticed.
        ADD_FAILURE() << "no error";
      } catch (const ETemplateError& error) {
        EXPECT_EQ(std::string(error.what()), "Шаблонът \"" + path + "\" е по-голям от 1024 KB и не се зарежда.");
      }
    }
  }
}

TEST(ReportTemplate, FillsFieldsVariablesAndRepeatsWithTheirDetails) {
  TwoLevelData d;
  // The inner repeat is filled anew within each row, from the details the scroll handler has just
  // set. No data set is given for frxDBDatasetSmetki, so its when block is left out. The bracket
  // written as &#91; is printed as text and does not open a field.
  const TReportTemplate t = Parse(Wrap(
      "<h1>[Име] / [Друга]</h1>\n"
      "<repeat data=\"frxDBDatasetRows\"><p>Ред [frxDBDatasetRows.\"ROW_NUMBER\"]: "
      "[frxDBDatasetRows.\"RAZLIKA\"|#,##0.00] [frxDBDatasetRows.\"ROW_OSN_RAZLIKA\"]</p>"
      "<repeat data=\"frxDBDatasetParagrafi\">([frxDBDatasetParagrafi.\"PF_SHIF\"])</repeat></repeat>"
      "<when data=\"frxDBDatasetSmetki\"><p>никога</p></when>&#91;literal]",
      "<variables category=\"Портебителски променливи\"><variable name=\"Име\"/></variables>"
      "<variables category=\"Друга категория\"><variable name=\"Друга\"/></variables>"
      "<pagefooter>[Име] [Page]/[TotalPages]</pagefooter>"));
  TReportVariables variables;
  variables[kUserVariablesCategory]["Име"] = "Община <Х>";
  // A value for a variable the template does not declare is passed over without an error. The
  // declared [Друга] gets none, which leaves nothing after the slash in the heading.
  variables["Друга категория"]["Непозната"] = "не";
  const TFilledReport filled = FillReport(t, d.data, variables);
  EXPECT_NE(filled.html.find("<h1>Община &lt;Х&gt; / </h1>"), std::string::npos) << filled.html;
  // The single detail directly after the paragraph shows that the inner repeat belongs to row 1
  // alone.
  EXPECT_NE(filled.html.find("<p>Ред 1: 1\u00A0234,50 &lt;причина&gt; &amp; ред<br/>втори</p>(1-0)"), std::string::npos)
      << filled.html;
  EXPECT_NE(filled.html.find("<p>Ред 2: -0,50 </p>(2-0)(2-1)"), std::string::npos) << filled.html;
  EXPECT_EQ(filled.html.find("никога"), std::string::npos);
  EXPECT_NE(filled.html.find("[literal]"), std::string::npos);
  // The footer is plain text, so the angle brackets stay unescaped, unlike in the heading. Only
  // the variable is filled in; the page marks remain for the step that lays out the pages.
  EXPECT_EQ(filled.page_footer, "Община <Х> [Page]/[TotalPages]");
  // A second pass over the same data gives the same document.
  EXPECT_EQ(FillReport(t, d.data, variables).html, filled.html);
}

TEST(ReportTemplate, AColumnKeyIsShownByItsName) {
  // The report showed "OBDT" where the person reads "ОБ Дебит".
  TMemoryDataSet accounts;
  accounts.FieldDefs().Add("SMETKI_VAL_COL", TFieldType::ftString, 6);
  accounts.Open();
  // "KSKT " has a trailing space and must still find its name, while a key with no name, such as
  // "other", is shown as it is.
  for (const char* key : {"NSDT", "OBDT", "KSKT ", "other"}) accounts.AppendRecord({TVariant(std::string(key))});
  TReportData data;
  data.Set("frxDBDatasetSmetki", &accounts);
  const TReportTemplate t = Parse(Wrap(
      "<repeat data=\"frxDBDatasetSmetki\">([frxDBDatasetSmetki.\"SMETKI_VAL_COL\"|column])</repeat>"));
  EXPECT_NE(FillReport(t, data, {}).html.find("(НС Дебит)(ОБ Дебит)(КС Кредит)(other)"), std::string::npos)
      << FillReport(t, data, {}).html;
  // The shipped template names every column it shows.
  std::ifstream file(Shipped());
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  int columns = 0;
  for (const std::string key : {"VAL_COL\"", "VAL_KOL\""}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      // Each key ends with the quote that closes the field name, so the 8 characters after it must
      // be exactly the format and the closing bracket.
      EXPECT_EQ(text.substr(at + key.size(), 8), "|column]") << text.substr(at, 40);
      ++columns;
    }
  }
  // If neither spelling occurred in the file, the loop would check nothing and still pass; this
  // count prevents that.
  EXPECT_GT(columns, 0);
}

TEST(ReportTemplate, AFieldNoDataSetHasIsAnErrorAtItsLineAndAClosedDataSetIsEmpty) {
  TwoLevelData d;
  const TReportTemplate wrong = Parse(Wrap("\n\n<p>[frxDBDatasetRows.\"NO_SUCH\"]</p>"));
  try {
    FillReport(wrong, d.data, {});
    ADD_FAILURE() << "no error";
  } catch (const ETemplateError& error) {
    EXPECT_STREQ(error.what(), "Грешка в шаблона \"t.fr3\", ред 4: наборът frxDBDatasetRows няма поле NO_SUCH.");
  }
  // The same unknown field that failed on the open set is now no error, because a closed set is
  // not asked for its fields.
  d.rows.Close();
  // The audit header is closed without a profile and period: it prints as
  // empty, whatever field the template asks of it.
  const TReportTemplate closed = Parse(Wrap("<p>[frxDBDatasetRows.\"NO_SUCH\"]</p>"
                                            "<repeat data=\"frxDBDatasetRows\">x</repeat>"));
  const TFilledReport filled = FillReport(closed, d.data, {});
  EXPECT_NE(filled.html.find("<body><p></p></body>"), std::string::npos) << filled.html;
  // The empty paragraph stays in the markup but makes no block, so the plain model has nothing to
  // export.
  EXPECT_TRUE(filled.blocks.empty());
}

TEST(ReportTemplate, GivesThePlainModelWithNumbersInTheirCells) {
  TwoLevelData d;
  const TReportTemplate t = Parse(Wrap(
      "<h2>Заглавие</h2><p>Текст   с\n интервали</p>"
      "<table><thead><tr><th>№</th><th colspan=\"2\">Сума</th></tr></thead>"
      "<repeat data=\"frxDBDatasetRows\"><tr><td>[frxDBDatasetRows.\"ROW_NUMBER\"]</td>"
      "<td>[frxDBDatasetRows.\"RAZLIKA\"|#,##0.00]</td><td>лв. [frxDBDatasetRows.\"RAZLIKA\"]</td></tr></repeat></table>"));
  const TFilledReport filled = FillReport(t, d.data, {});
  ASSERT_EQ(filled.blocks.size(), 3u);
  EXPECT_EQ(filled.blocks[0].text, "Заглавие");
  EXPECT_EQ(filled.blocks[0].heading, 2);
  // Runs of spaces and the line break inside the paragraph shrink to single spaces, as a browser
  // would show them.
  EXPECT_EQ(filled.blocks[1].text, "Текст с интервали");
  const TReportBlock& table = filled.blocks[2];
  ASSERT_EQ(table.kind, TReportBlock::TKind::kTable);
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_TRUE(table.rows[0][0].header);
  EXPECT_EQ(table.rows[0][1].colspan, 2);
  // A cell holding just one field keeps its value as a number, with or without a format. The shown
  // text may be grouped and rounded, but the number beside it is the field's own amount.
  EXPECT_EQ(table.rows[1][0].number, TCurrency(1));
  EXPECT_EQ(table.rows[1][1].text, "1\u00A0234,50");
  EXPECT_EQ(table.rows[1][1].number, TCurrency::Parse("1234.5", '.'));
  // Text beside the value makes the cell text.
  EXPECT_FALSE(table.rows[1][2].number.has_value());
  EXPECT_EQ(table.rows[2][1].number, TCurrency::Parse("-0.5", '.'));
}

TEST(ReportTemplateList, ListsEveryTemplateWithItsNameAsWritten) {
  TTempFolder folder("");
  std::ofstream(folder.Path() + "b.fr3") << "<report ReportOptions.Name=\"&#x0420;&#x0430;\"/>";
  // The name is taken from the third line: the second, in small letters and without a closing
  // quote, does not count as one.
  std::ofstream(folder.Path() + "a.fr3") << "x\nreportoptions.name=\"broken\nReportOptions.Name=\"Втори\"";
  std::ofstream(folder.Path() + "c.fr3") << "no name";
  std::ofstream(folder.Path() + "d.txt") << "ReportOptions.Name=\"not a template\"";
  std::filesystem::create_directory(folder.Path() + "sub");
  std::ofstream(folder.Path() + "sub/e.fr3") << "ReportOptions.Name=\"deeper\"";
  // The entries come in file name order, although b.fr3 was written first. None of these files
  // would parse as a report, so listing must not depend on that; a file without a name is still
  // listed, while other extensions and subfolders are left out.
  const std::vector<TReportTemplateEntry> entries = ListReportTemplates(folder.Path());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "Втори");
  EXPECT_EQ(entries[0].path, folder.Path() + "a.fr3");
  EXPECT_EQ(entries[1].name, "&#x0420;&#x0430;");
  EXPECT_EQ(entries[2].name, "");
}

}  // namespace

namespace {

// Stands in for the screen: OpenDocument notes the path and runs the given function, which plays
// the person working in the editor, before it returns. The other questions are answered as if
// nothing was chosen.
class TRecordingPort : public TReportPort {
 public:
  explicit TRecordingPort(std::function<void(const std::string&)> on_open) : on_open_(std::move(on_open)) {}
  bool ShowTemplateChoice(TReportTemplateChoice&) override { return false; }
  void ShowReportPreview(const TFilledReport&) override {}
  void OpenDocument(const std::string& path) override {
    opened.push_back(path);
    on_open_(path);
  }
  bool ChooseOpenFile(const std::string&, std::string&) override { return false; }
  std::vector<std::string> opened;

 private:
  std::function<void(const std::string&)> on_open_;
};

TEST(ReportTemplateList, EditingOpensTheTemplateAndReadsTheListAgain) {
  TTempFolder folder("");
  std::ofstream(folder.Path() + "a.fr3") << "ReportOptions.Name=\"Първи\"";
  std::ofstream(folder.Path() + "b.fr3") << "ReportOptions.Name=\"Втори\"";
  // The person renames the report in the editor and adds another template.
  TRecordingPort port([&](const std::string& path) {
    std::ofstream(path) << "ReportOptions.Name=\"Преименуван\"";
    // The name sorts before a.fr3 and b.fr3, so the edited file moves from index 1 to index 2.
    std::ofstream(folder.Path() + "0.fr3") << "ReportOptions.Name=\"Нов\"";
  });
  TReportTemplateChoice choice(port, folder.Path());
  choice.SetCurrent(1);
  choice.EditCurrent();
  EXPECT_EQ(port.opened, (std::vector<std::string>{folder.Path() + "b.fr3"}));
  ASSERT_EQ(choice.Entries().size(), 3u);
  EXPECT_EQ(choice.Entries()[2].name, "Преименуван");
  // The selection follows the edited file to its new place; keeping the old index 1 would have
  // selected a.fr3.
  EXPECT_EQ(choice.Current(), 2);
}

}  // namespace
