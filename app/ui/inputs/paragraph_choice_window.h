// The paragraph-choice window of the B3 address scan (app/inputs/address_scans.h):
// its caption names the row ("Изберете параграф за ред:" + number +
// "(" + name + ")"); at the left, under "ИЗБЕРЕТЕ ПАРАГРАФ", the candidates
// of one code (code, name, address), at the right, under "СМЕТКИ", the row's
// accounts (code, name, value column as "НС Дебит" ... "КС Кредит", sign);
// the button "Избор" closes it. The candidate current when it closes, by
// "Избор" or otherwise, is the choice; the first is current when it opens,
// and a double click on a candidate chooses it at once.
#ifndef MIROL_APP_UI_PARAGRAPH_CHOICE_WINDOW_H
#define MIROL_APP_UI_PARAGRAPH_CHOICE_WINDOW_H

#include <QDialog>

#include <cstddef>

#include "app/inputs/address_scan_port.h"

class QTableWidget;

class TParagraphChoiceWindow : public QDialog {
  Q_OBJECT

 public:
  TParagraphChoiceWindow(const TParagraphChoice& choice, QWidget* parent = nullptr);

  // The index of the current candidate (0 when none is selected).
  std::size_t CurrentCandidate() const;
  QTableWidget& Candidates() const { return *candidates_; }
  QTableWidget& Accounts() const { return *accounts_; }

 private:
  QTableWidget* candidates_;  // owned by the window
  QTableWidget* accounts_;    // owned by the window
};

#endif  // MIROL_APP_UI_PARAGRAPH_CHOICE_WINDOW_H
