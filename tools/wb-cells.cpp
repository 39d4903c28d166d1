// wb-cells: prints cells of a workbook as the program's workbook reader
// reads them, for tests and for looking at an input file.
//
//   wb-cells FILE SHEET ADDRESS...
//
// SHEET is found without regard to case. Each ADDRESS (A1 form) gives one
// line of UTF-8 text, an empty cell an empty line. On any failure (the file
// cannot be read, the sheet does not exist, an address is not valid) the
// program names it on standard error, prints nothing more, and exits with 1.
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/workbook/workbook.h"

namespace {

constexpr char kUsage[] = "usage: wb-cells FILE SHEET ADDRESS...\n";

int Fail(const std::string& message) {
  std::cerr << "wb-cells: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << kUsage;
    return 1;
  }
  try {
    std::unique_ptr<TWorkbook> workbook = TWorkbook::Open(argv[1]);
    const TWorksheet* sheet = workbook->FindSheetByName(argv[2]);
    if (sheet == nullptr) return Fail(std::string("no sheet named \"") + argv[2] + "\"");
    // All cells are read before anything is printed, so a bad address
    // leaves standard output empty.
    std::vector<std::string> texts;
    for (int arg = 3; arg < argc; ++arg) texts.push_back(sheet->CellText(argv[arg]));
    for (const std::string& text : texts) std::cout << text << '\n';
    std::cout.flush();
    return std::cout ? 0 : Fail("cannot write the output");
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
