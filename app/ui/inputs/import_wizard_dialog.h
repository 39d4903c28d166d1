// The import wizard ("Потребителско описание"): the dialog behind the
// profile-settings dialog's "Настройка" that writes an import description
// (app/inputs/import_description.h) for the paragraph table Par or the
// trial-balance table TB.
//
// It shows the source (kind, a sample file, the sheet, header rows and the
// first data row), the options of text sources and of number and date
// text, the conditions, the target's fields under their display names with
// the source column each takes, and a preview of the first source rows,
// read again whenever the source settings change. A sample that cannot be
// read, and a stored description this program does not understand, are
// said in the dialog's status line; the wizard then starts from the
// defaults. OK writes the description and closes only when it reads back
// (at least one field mapped).
//
// TQtImportWizard is the application's TImportWizard over this dialog.
#ifndef MIROL_APP_UI_IMPORT_WIZARD_DIALOG_H
#define MIROL_APP_UI_IMPORT_WIZARD_DIALOG_H

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

#include "app/inputs/import_description.h"
#include "app/inputs/import_run.h"
#include "app/settings/profile_settings_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;

class TImportWizardDialog : public QDialog {
 public:
  // Rows the preview shows.
  static constexpr int kPreviewRows = 20;

  // `stored` is the description's stored text (empty: none).
  TImportWizardDialog(TImportSide side, const std::string& stored, QWidget* parent);

  // The description's stored text as OK wrote it.
  const std::string& DescriptionText() const { return text_; }
  // The description the editors hold now.
  TImportDescription Description() const;
  // Reads the sample again into the preview (and the sheet list).
  void RefreshPreview();

  void accept() override;
  // Asks before a changed description is dropped (kDiscardChangesQuestion).
  void reject() override;

 private:
  QWidget* CreateSourceGroup();
  QWidget* CreateFormatGroup();
  QWidget* CreateMappingGroup();
  void Show(const TImportDescription& description);
  void ChooseFile();
  void EnableForKind();
  void SourceKindChanged();
  void FillSheets();
  void ShowPreview(const TImportPreview& preview, const std::vector<std::string>& choices);
  void FillColumnChoices(const std::vector<std::string>& choices);
  void ShowStatus(const QString& text);

  TImportSide side_;
  std::string text_;         // written by accept
  std::string opened_with_;  // the description the editors held when the dialog opened
  bool loading_ = false;     // Show is filling the editors: no preview yet

  // Editors; children of the dialog.
  QComboBox* kind_ = nullptr;
  QLineEdit* file_ = nullptr;
  QComboBox* sheet_ = nullptr;
  QSpinBox* header_rows_ = nullptr;
  QSpinBox* first_row_ = nullptr;
  QComboBox* delimiter_ = nullptr;
  QLineEdit* quote_ = nullptr;
  QComboBox* code_page_ = nullptr;
  QLineEdit* decimal_ = nullptr;
  QComboBox* thousand_ = nullptr;
  QLineEdit* date_format_ = nullptr;
  QLineEdit* skip_empty_ = nullptr;
  QPlainTextEdit* skip_texts_ = nullptr;
  QTableWidget* mappings_ = nullptr;
  QTableWidget* preview_ = nullptr;
  QLabel* status_ = nullptr;
};

class TQtImportWizard : public TImportWizard {
 public:
  // The dialog opens over `parent`, which the object does not own.
  explicit TQtImportWizard(QWidget* parent) : parent_(parent) {}
  bool EditDescription(TImportSide side, std::string& description) override;

 private:
  QPointer<QWidget> parent_;
};

#endif  // MIROL_APP_UI_IMPORT_WIZARD_DIALOG_H
