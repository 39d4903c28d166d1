// The note box beside the row grid (DBMemoOSNRazlika, the page "Причини за
// неразпределени разлики"): it shows the note of the current row and period
// and follows it, except while the note is being typed, when it stays as the
// person left it. What is typed, leaving the box and its menu's "Изтриване"
// go to the window, which runs the note's flows.
#ifndef MIROL_APP_UI_MAIN_NOTE_AREA_H
#define MIROL_APP_UI_MAIN_NOTE_AREA_H

#include <QPlainTextEdit>

#include <functional>
#include <memory>
#include <string>

class TDataSource;
class TFollowLink;

class TNoteArea : public QPlainTextEdit {
 public:
  // `note` (dsOSN_Razlica) must outlive the box.
  TNoteArea(TDataSource& note, QWidget* parent);
  ~TNoteArea() override;

  // Shows the note as the data set now holds it.
  void Refresh();

  std::function<void(const std::string& text)> OnTyped;  // the text, UTF-8
  std::function<void()> OnLeft;
  std::function<void()> OnCleared;  // then the box shows the note again

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TDataSource& note_;
  std::unique_ptr<TFollowLink> link_;
  bool showing_note_ = false;  // the box is being filled from the note
};

#endif  // MIROL_APP_UI_MAIN_NOTE_AREA_H
