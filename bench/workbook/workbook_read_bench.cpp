// Reading a trial balance of 10,000 rows (an account and six amounts each)
// the way the trial-balance reader does: open the workbook, find the sheet
// by name, then for every row the account cell's text and the six amount
// texts through ParseAmount, cell by cell by A1 address.
//
// Peer, for ".xlsx": the least any reader over the same libraries must do,
// unzipping the sheet part with libzip and parsing it with expat with empty
// handlers. The ratio says what cell storage, value texts and addressing
// cost on top. Further ".xls" files given on the command line (for instance
// one of 10,000 rows made with tests/platform/fixtures/make_xls.py) are read
// the same way and timed alone.
//
//   workbook_read_bench [FILE.xls ...]
#include <expat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data/parse_amount.h"
#include "platform/workbook/workbook.h"

namespace {

constexpr int kRows = 10000;
constexpr int kRepeats = 7;
constexpr const char* kSheet = "Оборотна ведомост";
constexpr const char* kAmountColumns[] = {"C", "D", "E", "F", "G", "H"};

using Clock = std::chrono::steady_clock;

void WriteTrialBalance(const std::string& path) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, kSheet);
  for (int row = 0; row < kRows; ++row) {
    worksheet_write_number(sheet, row, 0, 100000 + row, nullptr);
    for (int column = 0; column < 6; ++column) {
      worksheet_write_number(sheet, row, 2 + column, row * 1.25 - column * 100.5, nullptr);
    }
  }
  workbook_close(workbook);
}

// The reader's work; the checksum keeps the compiler from dropping it.
double ReadLikeTheTrialBalanceReader(const std::string& path, const char* sheet_name) {
  std::unique_ptr<TWorkbook> workbook = TWorkbook::Open(path);
  const TWorksheet* sheet = workbook->FindSheetByName(sheet_name);
  if (sheet == nullptr) {
    std::fprintf(stderr, "no sheet \"%s\" in %s\n", sheet_name, path.c_str());
    std::exit(1);
  }
  double checksum = 0;
  std::string address;
  for (int row = 1; row <= kRows; ++row) {
    const std::string row_text = std::to_string(row);
    address = "A" + row_text;
    if (!IsNumberText(sheet->CellText(address))) continue;
    for (const char* column : kAmountColumns) {
      address = column + row_text;
      checksum += ParseAmount(sheet->CellText(address));
    }
  }
  return checksum;
}

void NoElement(void*, const XML_Char*, const XML_Char**) {}
void NoEnd(void*, const XML_Char*) {}
void NoText(void*, const XML_Char*, int) {}

// Unzips the first sheet and runs expat over it with empty handlers.
double BareUnzipAndParse(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  zip_stat_t info;
  zip_stat(archive, "xl/worksheets/sheet1.xml", 0, &info);
  std::vector<char> bytes(info.size);
  zip_file_t* file = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
  zip_fread(file, bytes.data(), bytes.size());
  zip_fclose(file);
  zip_close(archive);
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetElementHandler(parser, NoElement, NoEnd);
  XML_SetCharacterDataHandler(parser, NoText);
  XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1);
  XML_ParserFree(parser);
  return static_cast<double>(bytes.size());
}

// The best of kRepeats runs, in milliseconds.
template <typename Work>
double BestMilliseconds(Work work, double& checksum) {
  double best = 1e300;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    const auto start = Clock::now();
    checksum += work();
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("workbook_read_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string xlsx = (folder / "trial_balance.xlsx").string();
  WriteTrialBalance(xlsx);

  double checksum = 0;
  const double reader = BestMilliseconds([&] { return ReadLikeTheTrialBalanceReader(xlsx, kSheet); },
                                         checksum);
  const double peer = BestMilliseconds([&] { return BareUnzipAndParse(xlsx); }, checksum);
  std::printf("%d rows x 7 cells, best of %d runs\n", kRows, kRepeats);
  std::printf("xlsx  TWorkbook + ParseAmount     %8.1f ms\n", reader);
  std::printf("xlsx  libzip + expat, no handlers %8.1f ms   ratio %.2f\n", peer, reader / peer);
  for (int arg = 1; arg < argc; ++arg) {
    const std::string path = argv[arg];
    const double xls = BestMilliseconds(
        [&] {
          std::unique_ptr<TWorkbook> workbook = TWorkbook::Open(path);
          const std::string name = workbook->SheetName(0);
          return ReadLikeTheTrialBalanceReader(path, name.c_str());
        },
        checksum);
    std::printf("%-5s TWorkbook + ParseAmount     %8.1f ms   (%s)\n", "xls", xls, path.c_str());
  }
  std::printf("checksum %.2f\n", checksum);
  std::filesystem::remove_all(folder);
  return 0;
}
