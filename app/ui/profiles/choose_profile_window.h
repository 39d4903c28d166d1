// The window "Избор на профил" (TFormChooseProfileToDownload) over the
// catalogue's entries (app/settings/profile_catalogue.h): a read-only grid with the
// columns "Профил" and "Наименование в \"МИРОЛ Равнение\"", whose footer
// shows "Общ брой:" and the number of entries; under it "Описание" and the
// current entry's description; the toolbar buttons "Избор" (closes with
// OK; so does a double click on an entry) and "Отказ". Centred on the
// screen.
#ifndef MIROL_APP_UI_CHOOSE_PROFILE_WINDOW_H
#define MIROL_APP_UI_CHOOSE_PROFILE_WINDOW_H

#include <QDialog>

#include <memory>

class QPlainTextEdit;
class TChooseProfileToDownload;
class TDBGridEh;
class TDataLink;
class TUiPort;

class TFormChooseProfileToDownload : public QDialog {
 public:
  // `dialog` and `port` must outlive the window.
  TFormChooseProfileToDownload(TChooseProfileToDownload& dialog, TUiPort& port, QWidget* parent = nullptr);
  ~TFormChooseProfileToDownload() override;

  TDBGridEh& Grid() const { return *grid_; }
  QPlainTextEdit& Description() const { return *description_; }

 private:
  void ShowDescription();

  TChooseProfileToDownload& dialog_;
  TDBGridEh* grid_;                    // owned by the window
  QPlainTextEdit* description_;        // owned by the window
  std::unique_ptr<TDataLink> follow_;  // the description follows the current entry
};

#endif  // MIROL_APP_UI_CHOOSE_PROFILE_WINDOW_H
