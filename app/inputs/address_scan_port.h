// What the cell-address scans (app/inputs/address_scans.h) need of a person beyond
// message boxes: the workbook chooser, the paragraph-choice window and the
// window "Липсващи". Texts are UTF-8; every call is modal and returns once
// the person has answered.
#ifndef MIROL_APP_ADDRESS_SCAN_PORT_H
#define MIROL_APP_ADDRESS_SCAN_PORT_H

#include <cstddef>
#include <string>
#include <vector>

// One code found on the B3 sheet (mdParagrafAddress): the code as stored in
// PF_SHIF, the address of its value cell and the name beside it.
struct TParagraphCandidate {
  std::string shif;     // at most 5 characters
  std::string address;  // value column and sheet row, such as "F23"
  std::string name;     // at most 50 characters
  bool operator==(const TParagraphCandidate&) const = default;
};

// One account of the row the choice is for (ibqSmetkiList).
struct TRowAccount {
  std::string code;          // sm_smetka
  std::string name;          // sm_smetka_name
  std::string value_column;  // SMETKI_VAL_COL, a TBAlanceCols name
  std::string sign;          // SMETKI_SIGN
};

// The paragraph-choice window's content: "Изберете параграф за ред:" with
// the row, the candidates of one code (mdParagrafAddress1, in sheet order)
// and the row's accounts by code.
struct TParagraphChoice {
  std::string caption;
  std::vector<TParagraphCandidate> candidates;  // two or more
  std::vector<TRowAccount> accounts;
};

class TAddressScanPort {
 public:
  virtual ~TAddressScanPort() = default;

  // The file-open dialog for the workbook; false when the person cancels.
  // `filter` as TReadDataPort::ChooseOpenFile takes it.
  virtual bool ChooseWorkbook(const std::string& filter, std::string& file_name) = 0;

  // The paragraph-choice window. Returns the index of the candidate that is
  // current when the window closes, whether by "Избор" or otherwise; the
  // first one unless the person moved.
  virtual std::size_t ChooseParagraph(const TParagraphChoice& choice) = 0;

  // The window "Липсващи": the lines in its text box (the first is the
  // header) and the button "Изход".
  virtual void ShowMissing(const std::vector<std::string>& lines) = 0;
};

#endif  // MIROL_APP_ADDRESS_SCAN_PORT_H
