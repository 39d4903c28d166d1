// The decision table of an amount: every kind of value an input can hold,
// put through every path that reads an amount, end to end through the
// read-data action, gives one decision: the amount stored, nothing stored
// (an empty value is no amount and 0), or a refusal that names the place
// (file, then cell, row and column, or record and field). A new path or a
// new kind of value joins this table, not a test of its own.
//
// Paths: the B3 and trial-balance workbooks (".xlsx" and ".xls"); the import
// descriptions of the paragraph amounts and of the trial balance over
// ".xlsx", ".xls", CSV, TSV and DBF sources; the five DBF exports. Where a
// kind cannot exist in a path the table says so: a delimited text holds only
// text (a date there is the text "01.01.2024", decided by the text grammar),
// a DBF field is a number, text, date or logical field and nothing else.
//
// The workbooks are written from the same cells in both formats
// (tests/app/support/workbook_bytes.h), the DBF files byte by byte
// (tests/support/dbf_bytes.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/inputs/import_description.h"
#include "app/inputs/read_data.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/workbook_bytes.h"
#include "tests/support/dbf_bytes.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

enum class TDecision {
  kAmount,    // stored as `stored`
  kZero,      // nothing stored: no value
  kNoAmount,  // refused, naming the place
  kBeyond,    // refused as beyond the program's range, naming the place
};

// A DBF field holding the value: its type, size and decimals, and the
// record's bytes (Windows-1251; a number right-aligned).
struct TDbfValue {
  char type;
  int size;
  int decimals;
  std::string bytes;
};

std::string Right(const std::string& text, int width) {
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// One kind of value. A missing form is a kind that cannot exist there.
struct TKind {
  const char* name;
  TDecision decision;
  const char* stored;                 // kAmount: as the database gives it back
  std::optional<TFixtureCell> cell;   // its address is set by the path
  bool merged_away = false;           // the cell stands one row above, merged over the read one
  std::optional<std::string> text;    // in a CSV or TSV (UTF-8)
  std::optional<TDbfValue> dbf;
};

TFixtureCell Cell(TFixtureCellKind kind, double number, std::string text = {}) {
  return {"", kind, number, std::move(text)};
}

const std::vector<TKind>& Kinds() {
  using K = TFixtureCellKind;
  static const std::vector<TKind> kinds = {
      {"number", TDecision::kAmount, "1234,56", Cell(K::kNumber, 1234.56), false, "1234,56",
       TDbfValue{'N', 15, 2, Right("1234.56", 15)}},
      {"number beyond the range", TDecision::kBeyond, nullptr, Cell(K::kNumber, 1e15), false, "1000000000000000",
       TDbfValue{'N', 20, 2, Right("1000000000000000.00", 20)}},
      {"text, groups split by spaces", TDecision::kAmount, "12166,18", Cell(K::kSharedText, 0, "12 166,18"), false,
       "12 166,18", TDbfValue{'C', 12, 0, "12 166,18"}},
      {"text, groups split by no-break spaces", TDecision::kAmount, "12166,18",
       Cell(K::kSharedText, 0, "12\u00a0166,18"), false, "12\u00a0166,18", TDbfValue{'C', 12, 0, "12\xA0" "166,18"}},
      {"text, a leading decimal mark", TDecision::kAmount, "0,5", Cell(K::kSharedText, 0, ",5"), false, ",5",
       TDbfValue{'C', 12, 0, ",5"}},
      {"text, an exponent", TDecision::kAmount, "1000", Cell(K::kSharedText, 0, "1e3"), false, "1e3",
       TDbfValue{'C', 12, 0, "1e3"}},
      {"text, blanks around", TDecision::kAmount, "7,25", Cell(K::kSharedText, 0, " 7,25 "), false, " 7,25 ",
       TDbfValue{'C', 12, 0, " 7,25"}},
      {"text in the cell itself", TDecision::kAmount, "12166,18", Cell(K::kInlineText, 0, "12 166,18"), false,
       std::nullopt, std::nullopt},
      {"text beyond the range", TDecision::kBeyond, nullptr, Cell(K::kSharedText, 0, "1e400"), false, "1e400",
       TDbfValue{'C', 12, 0, "1e400"}},
      {"number field holding a number beyond what it can hold", TDecision::kBeyond, nullptr, std::nullopt, false,
       std::nullopt, TDbfValue{'N', 15, 0, Right("1e400", 15)}},
      {"text that is no amount", TDecision::kNoAmount, nullptr, Cell(K::kSharedText, 0, "N/A"), false, "N/A",
       TDbfValue{'C', 12, 0, "N/A"}},
      {"text with two decimal marks", TDecision::kNoAmount, nullptr, Cell(K::kSharedText, 0, "1.234,56"), false,
       "1.234,56", TDbfValue{'C', 12, 0, "1.234,56"}},
      // Regression: a date in an import's amount column was stored as its
      // serial, 45 292,00, and the read reported success.
      {"date", TDecision::kNoAmount, nullptr, Cell(K::kDate, 45292), false, "01.01.2024",
       TDbfValue{'D', 8, 0, "20240101"}},
      {"time", TDecision::kNoAmount, nullptr, Cell(K::kTime, 0.5), false, "12:00:00", std::nullopt},
      {"truth value", TDecision::kNoAmount, nullptr, Cell(K::kBoolean, 1), false, "TRUE", TDbfValue{'L', 1, 0, "T"}},
      {"error value", TDecision::kNoAmount, nullptr, Cell(K::kError, 0), false, "#N/A", std::nullopt},
      {"empty", TDecision::kZero, nullptr, std::nullopt, false, "", TDbfValue{'N', 15, 2, ""}},
      {"blanks only", TDecision::kZero, nullptr, Cell(K::kSharedText, 0, "   "), false, "   ",
       TDbfValue{'C', 12, 0, ""}},
      {"formatted cell without a value", TDecision::kZero, nullptr, Cell(K::kBlank, 0), false, std::nullopt,
       std::nullopt},
      {"formula, cached number", TDecision::kAmount, "1234,56", Cell(K::kFormulaNumber, 1234.56), false,
       std::nullopt, std::nullopt},
      {"formula, cached text", TDecision::kAmount, "12166,18", Cell(K::kFormulaText, 0, "12 166,18"), false,
       std::nullopt, std::nullopt},
      {"formula, cached error", TDecision::kNoAmount, nullptr, Cell(K::kFormulaError, 0), false, std::nullopt,
       std::nullopt},
      // The merged area keeps its value in its top left cell: the cell read
      // is covered and empty.
      {"cell covered by a merged area", TDecision::kZero, nullptr, Cell(K::kSharedText, 0, "12 166,18"), true,
       std::nullopt, std::nullopt},
  };
  return kinds;
}

enum class TMedium { kXlsx, kXls, kCsv, kTsv, kDbf };

// One path: the profile kind that reads the amount, its input and the
// place its refusal names.
struct TPath {
  const char* name;
  bool paragraphs;  // a paragraph kind; else a trial-balance kind
  const char* kind;
  TMedium medium;
  bool import;      // through an import description
  const char* export_file;  // a DBF export: its file in the folder; else null
  const char* field;        // the DBF field that holds the amount
  const char* place;        // what the refusal names beside the file
};

const TPath kPaths[] = {
    {"B3 workbook .xlsx", true, "B3", TMedium::kXlsx, false, nullptr, nullptr, "клетка F20"},
    {"B3 workbook .xls", true, "BO3", TMedium::kXls, false, nullptr, nullptr, "клетка F20"},
    {"trial-balance workbook .xlsx", false, "BALANCEMAKET", TMedium::kXlsx, false, nullptr, nullptr, "клетка G2"},
    {"trial-balance workbook .xls", false, "BALANCEMAKET", TMedium::kXls, false, nullptr, nullptr, "клетка G2"},
    {"paragraph import .xlsx", true, "PSMI", TMedium::kXlsx, true, nullptr, nullptr, "ред 2, колона C"},
    {"paragraph import .xls", true, "PSMI", TMedium::kXls, true, nullptr, nullptr, "ред 2, колона C"},
    {"paragraph import CSV", true, "PSMI", TMedium::kCsv, true, nullptr, nullptr, "ред 2, колона C"},
    {"paragraph import TSV", true, "PSMI", TMedium::kTsv, true, nullptr, nullptr, "ред 2, колона C"},
    {"paragraph import DBF", true, "PSMI", TMedium::kDbf, true, nullptr, "VAL", "запис 1, поле VAL"},
    {"trial-balance import .xlsx", false, "SSMI", TMedium::kXlsx, true, nullptr, nullptr, "ред 2, колона B"},
    {"trial-balance import .xls", false, "SSMI", TMedium::kXls, true, nullptr, nullptr, "ред 2, колона B"},
    {"trial-balance import CSV", false, "SSMI", TMedium::kCsv, true, nullptr, nullptr, "ред 2, колона B"},
    {"trial-balance import TSV", false, "SSMI", TMedium::kTsv, true, nullptr, nullptr, "ред 2, колона B"},
    {"trial-balance import DBF", false, "SSMI", TMedium::kDbf, true, nullptr, "KS", "запис 1, поле KS"},
    {"DBF export PFSDDBF", true, "PFSDDBF", TMedium::kDbf, false, "BSPR3.DBF", "OTTR", "запис 1, поле OTTR"},
    {"DBF export PBcomS2001", true, "PBcomS2001", TMedium::kDbf, false, "otchet.dbf", "OB_PVALUE",
     "запис 1, поле OB_PVALUE"},
    {"DBF export PFSDDBF2", true, "PFSDDBF2", TMedium::kDbf, false, "p2.dbf", "IZ", "запис 1, поле IZ"},
    {"DBF export SFSDDBF", false, "SFSDDBF", TMedium::kDbf, false, "OBRTMF.DBF", "KSK1", "запис 1, поле KSK1"},
    {"DBF export SBcomS2001", false, "SBcomS2001", TMedium::kDbf, false, "oborotna.dbf", "KSKT",
     "запис 1, поле KSKT"},
};

bool Exists(const TKind& kind, const TPath& path) {
  switch (path.medium) {
    case TMedium::kXlsx:
    case TMedium::kXls:
      return kind.cell.has_value() || kind.decision == TDecision::kZero;
    case TMedium::kCsv:
    case TMedium::kTsv:
      return kind.text.has_value();
    case TMedium::kDbf:
      return kind.dbf.has_value();
  }
  return false;
}

std::string ExceptionMessage(const std::exception& error) { return error.what(); }

class AmountDecisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = std::to_string(m_.ProfileId());
    period_ = std::to_string(m_.PeriodId());
    SetUpOneRowProfile(m_, 2);
    // The other side of each read: a B3 amount of 5 and an account line of 7.
    WriteXlsx(m_.Files() + "b3.xlsx", {{"B3", {{"F20", TFixtureCellKind::kNumber, 5, ""}}, {}}});
    WriteXlsx(m_.Files() + "ов.xlsx", {{"ОВ",
                                        {{"A2", TFixtureCellKind::kSharedText, 0, "6010"},
                                         {"G2", TFixtureCellKind::kNumber, 7, ""}},
                                        {}}});
    TImportDescription excel;
    excel.source = TImportSourceKind::kExcel;
    excel.header_rows = 1;
    excel.first_row = 2;
    excel.thousand_separator = ' ';
    TImportDescription text = excel;
    text.source = TImportSourceKind::kText;
    text.encoding = TTextEncoding::kUtf8;
    TImportDescription tsv = text;
    tsv.delimiter = '\t';
    TImportDescription dbf = excel;
    dbf.source = TImportSourceKind::kDbf;
    dbf.header_rows = 0;
    dbf.first_row = 1;
    for (TImportDescription* d : {&excel, &text, &tsv}) {
      paragraph_descriptions_.push_back(*d);
      paragraph_descriptions_.back().mappings = {{"Shif", "A"}, {"Type", "B"}, {"Val", "C"}};
      balance_descriptions_.push_back(*d);
      balance_descriptions_.back().mappings = {{"smetka", "A"}, {"kskt", "B"}};
    }
    paragraph_descriptions_.push_back(dbf);
    paragraph_descriptions_.back().mappings = {{"Shif", "SHIF"}, {"Type", "TYPE"}, {"Val", "VAL"}};
    balance_descriptions_.push_back(dbf);
    balance_descriptions_.back().mappings = {{"smetka", "SM"}, {"kskt", "KS"}};
    m_.Module().Transaction().CommitRetaining();
  }

  void SetDescriptions(TMedium medium) {
    const std::size_t index = medium == TMedium::kXlsx || medium == TMedium::kXls ? 0
                              : medium == TMedium::kCsv                          ? 1
                              : medium == TMedium::kTsv                          ? 2
                                                                                 : 3;
    TFbStatement statement(m_.Module().Transaction());
    statement.SetSQL("update profile set b3_smi = :p, balance_smi = :b where profile_id = " + profile_);
    statement.ParamByName("p").SetString(ImportDescriptionText(paragraph_descriptions_[index]));
    statement.ParamByName("b").SetString(ImportDescriptionText(balance_descriptions_[index]));
    statement.ExecQuery();
  }

  // The workbook of `path` with the kind's cell where the path reads it,
  // headers and keys beside it.
  std::string WriteWorkbook(const TKind& kind, const TPath& path) {
    TFixtureSheet sheet;
    std::string address;
    if (!path.import) {
      sheet.name = path.paragraphs ? "B3" : "ОВ";
      address = path.paragraphs ? "F" : "G";
      if (!path.paragraphs) sheet.cells.push_back({"A2", TFixtureCellKind::kSharedText, 0, "6010"});
    } else {
      sheet.name = "Данни";
      sheet.cells.push_back({"A1", TFixtureCellKind::kSharedText, 0, "Код"});
      if (path.paragraphs) {
        sheet.cells.push_back({"A2", TFixtureCellKind::kSharedText, 0, "0101"});
        sheet.cells.push_back({"B2", TFixtureCellKind::kSharedText, 0, "R"});
        address = "C";
      } else {
        sheet.cells.push_back({"A2", TFixtureCellKind::kSharedText, 0, "6010"});
        address = "B";
      }
    }
    const int row = !path.import && path.paragraphs ? 20 : 2;
    if (kind.cell) {
      TFixtureCell cell = *kind.cell;
      cell.address = address + std::to_string(kind.merged_away ? row - 1 : row);
      sheet.cells.push_back(cell);
      if (kind.merged_away) {
        sheet.merges.push_back(address + std::to_string(row - 1) + ":" + address + std::to_string(row));
      }
    }
    const std::string file = m_.Files() + "input" + (path.medium == TMedium::kXls ? ".xls" : ".xlsx");
    if (path.medium == TMedium::kXls) {
      WriteXls(file, {sheet});
    } else {
      WriteXlsx(file, {sheet});
    }
    return file;
  }

  std::string WriteText(const TKind& kind, const TPath& path) {
    const char delimiter = path.medium == TMedium::kTsv ? '\t' : ';';
    const std::string line = path.paragraphs ? std::string("0101") + delimiter + "R" + delimiter + *kind.text
                                             : std::string("6010") + delimiter + *kind.text;
    const std::string file = m_.Files() + (path.medium == TMedium::kTsv ? "input.tsv" : "input.csv");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "Код\r\n" << line << "\r\n";
    return file;
  }

  // The DBF file (or the folder of the export) with the kind's field.
  std::string WriteDbf(const TKind& kind, const TPath& path) {
    const TDbfValue& value = *kind.dbf;
    const std::string folder = m_.Files() + "износ/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    DbfBytes bytes;
    bytes.LanguageId(0xC9);
    const std::string kind_name = path.kind;
    if (path.import && path.paragraphs) {
      bytes.Field("SHIF", 'C', 4).Field("TYPE", 'C', 1).Field("VAL", value.type, value.size, value.decimals);
      bytes.Record({"0101", "R", value.bytes});
    } else if (path.import) {
      bytes.Field("SM", 'C', 4).Field("KS", value.type, value.size, value.decimals);
      bytes.Record({"6010", value.bytes});
    } else if (kind_name == "PFSDDBF") {
      DbfBytes other;
      other.LanguageId(0xC9).Field("PAR", 'N', 6).Field("OTTR", 'N', 15, 2).Record({Right("101", 6), Right("9", 15)});
      other.WriteTo(folder + "BSPPR3.DBF");
      bytes.Field("PAR", 'N', 6).Field("OTTR", value.type, value.size, value.decimals);
      bytes.Record({Right("101", 6), value.bytes});
    } else if (kind_name == "PBcomS2001" || kind_name == "PFSDDBF2") {
      const bool bcom = kind_name == "PBcomS2001";
      bytes.Field(bcom ? "SHIF" : "P1", 'N', 6).Field(bcom ? "PGROUP" : "A4", 'N', 1);
      bytes.Field(path.field, value.type, value.size, value.decimals);
      bytes.Record({Right("101", 6), "2", value.bytes});
    } else {
      const bool fsd = kind_name == "SFSDDBF";
      const std::vector<std::string> names = fsd ? std::vector<std::string>{"NSD1", "NSK1", "DO1", "KO1", "KSD1"}
                                                 : std::vector<std::string>{"NSDT", "NSKT", "OBDT", "OBKT", "KSDT"};
      bytes.Field(fsd ? "SM" : "SHIF", 'C', 8);
      std::vector<std::string> record = {"6010"};
      for (const std::string& name : names) {
        bytes.Field(name, 'N', 15, 2);
        record.push_back(Right("0", 15));
      }
      bytes.Field(path.field, value.type, value.size, value.decimals);
      record.push_back(value.bytes);
      bytes.Record(record);
    }
    if (path.import) {
      bytes.WriteTo(m_.Files() + "input.dbf");
      return m_.Files() + "input.dbf";
    }
    bytes.WriteTo(folder + path.export_file);
    return kind_name == "PFSDDBF2" ? folder + path.export_file : folder;
  }

  // Reads the kind through the path and checks its decision.
  void Decide(const TKind& kind, const TPath& path) {
    SCOPED_TRACE(std::string(kind.name) + " through " + path.name);
    std::string input;
    switch (path.medium) {
      case TMedium::kXlsx:
      case TMedium::kXls:
        input = WriteWorkbook(kind, path);
        break;
      case TMedium::kCsv:
      case TMedium::kTsv:
        input = WriteText(kind, path);
        break;
      case TMedium::kDbf:
        input = WriteDbf(kind, path);
        break;
    }
    if (path.import) SetDescriptions(path.medium);
    m_.Exec(std::string("update profile set b3_data_type = '") + (path.paragraphs ? path.kind : "B3") +
            "', balance_data_type = '" + (path.paragraphs ? "BALANCEMAKET" : path.kind) + "' where profile_id = " +
            profile_);
    m_.Module().SetParagraphInputPath(path.paragraphs ? input : m_.Files() + "b3.xlsx");
    m_.Module().SetBalanceInputPath(path.paragraphs ? m_.Files() + "ов.xlsx" : input);
    const std::string stored_sql = path.paragraphs
                                       ? "select pd_value from paragraf_data where period_id = " + period_
                                       : "select kskt from tbalance where period_id = " + period_;
    const bool refused = kind.decision == TDecision::kNoAmount || kind.decision == TDecision::kBeyond;
    try {
      ReadData(m_.Module(), m_.Ui());
      EXPECT_FALSE(refused) << "read without a refusal";
    } catch (const std::exception& error) {
      const std::string message = ExceptionMessage(error);
      ASSERT_TRUE(refused) << message;
      EXPECT_NE(message.find(path.place), std::string::npos) << message;
      const std::string file = std::filesystem::path(input).filename().string();
      EXPECT_NE(message.find(file.empty() ? path.export_file : file), std::string::npos) << message;
      const bool beyond = message.find("извън допустимите граници") != std::string::npos;
      EXPECT_EQ(beyond, kind.decision == TDecision::kBeyond) << message;
      return;
    }
    const TRows expected = kind.decision == TDecision::kAmount ? TRows{{kind.stored}} : TRows{};
    EXPECT_EQ(m_.Query(stored_sql), expected);
  }

  // Every kind through the paths `chosen` picks; how many it decided.
  template <typename TChosen>
  int DecideAll(TChosen chosen) {
    int decided = 0;
    for (const TPath& path : kPaths) {
      if (!chosen(path)) continue;
      for (const TKind& kind : Kinds()) {
        if (!Exists(kind, path)) continue;
        Decide(kind, path);
        ++decided;
      }
    }
    return decided;
  }

  TStartedModule m_;
  std::string profile_;
  std::string period_;
  std::vector<TImportDescription> paragraph_descriptions_;  // workbook, CSV, TSV, DBF
  std::vector<TImportDescription> balance_descriptions_;
};

TEST_F(AmountDecisionTest, EveryKindOfValueIsDecidedAlikeThroughTheWorkbookKinds) {
  EXPECT_GT(DecideAll([](const TPath& path) { return !path.import && path.medium != TMedium::kDbf; }), 0);
}

TEST_F(AmountDecisionTest, EveryKindOfValueIsDecidedAlikeThroughTheImportsOfWorkbooks) {
  EXPECT_GT(DecideAll([](const TPath& path) {
              return path.import && (path.medium == TMedium::kXlsx || path.medium == TMedium::kXls);
            }),
            0);
}

TEST_F(AmountDecisionTest, EveryKindOfValueIsDecidedAlikeThroughTheImportsOfTexts) {
  EXPECT_GT(DecideAll([](const TPath& path) {
              return path.medium == TMedium::kCsv || path.medium == TMedium::kTsv;
            }),
            0);
}

TEST_F(AmountDecisionTest, EveryKindOfValueIsDecidedAlikeThroughTheDbfInputs) {
  EXPECT_GT(DecideAll([](const TPath& path) { return path.medium == TMedium::kDbf; }), 0);
}

}  // namespace
