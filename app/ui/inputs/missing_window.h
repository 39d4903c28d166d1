// The window "Липсващи": what an address scan did not find, one item a
// line under its header line, in a text box that can be read and copied
// but not changed, and the button "Изход".
#ifndef MIROL_APP_UI_MISSING_WINDOW_H
#define MIROL_APP_UI_MISSING_WINDOW_H

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;

class TMissingWindow : public QDialog {
  Q_OBJECT

 public:
  TMissingWindow(const std::vector<std::string>& lines, QWidget* parent = nullptr);

  QPlainTextEdit& Text() const { return *text_; }

 private:
  QPlainTextEdit* text_;  // owned by the window
};

#endif  // MIROL_APP_UI_MISSING_WINDOW_H
