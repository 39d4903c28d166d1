// The page "Одит" of the profile-settings window
// (app/ui/profiles/profile_settings_widget.h): the audit header of the
// current profile and period (app/parts/audit_fields.h), one editor per
// field named by it, editable only while both exist. A text is taken as
// it is typed, a date once it is complete; a refused one shows what is
// stored again.
#ifndef MIROL_APP_UI_PROFILES_PROFILE_AUDIT_PAGE_H
#define MIROL_APP_UI_PROFILES_PROFILE_AUDIT_PAGE_H

#include <QWidget>

#include <utility>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class TAuditFields;
class TUiPort;

class TProfileAuditPage : public QWidget {
 public:
  // audit and port must outlive the page.
  TProfileAuditPage(TAuditFields& audit, TUiPort& port, QWidget* parent);

  // Shows the stored header, the editors enabled when it may be edited.
  void Fill();
  // Whether an editor holds a text typed and not yet taken (a date half
  // typed).
  bool Typed() const;

 private:
  void TextChanged(const char* field_name, const QString& text);

  // Constant after construction.
  TAuditFields& audit_;
  TUiPort& port_;
  QPlainTextEdit* conclusion_ = nullptr;                   // AF_FINAL_CONCLUSION
  std::vector<std::pair<const char*, QLineEdit*>> edits_;  // field, editor
  std::vector<QWidget*> editors_;                          // enabled with a profile and period

  // Widget state.
  bool filling_ = false;  // the editors are being filled: their changes are not edits
};

#endif  // MIROL_APP_UI_PROFILES_PROFILE_AUDIT_PAGE_H
