// The page "Настройки" of the profile-settings window
// (app/ui/profiles/profile_settings_widget.h): the profile's name and,
// under "КАСОВ ОТЧЕТ" and "ОБОРОТНА ВЕДОМОСТ", the input kind lists
// (cbPDataType, cbSDataType) with the pages they switch (plParagrafi,
// plSmetki): a workbook's sheet, columns and rows, a DBF file's value
// field, or a stored description with its commands. Every editor writes
// into the profile as it changes; the fields are those of
// app/settings/profile_settings_fields.h, each editor named by its field.
#ifndef MIROL_APP_UI_PROFILES_PROFILE_INPUTS_PAGE_H
#define MIROL_APP_UI_PROFILES_PROFILE_INPUTS_PAGE_H

#include <QScrollArea>

#include <functional>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "app/settings/profile_settings_dialog.h"
#include "app/settings/profile_settings_fields.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QStackedWidget;
class TUiPort;

class TProfileInputsPage : public QScrollArea {
 public:
  // dialog and port must outlive the page.
  TProfileInputsPage(TProfileSettingsDialog& dialog, TUiPort& port, QWidget* parent);

  QComboBox* ParagraphKindList() const { return paragraph_kind_; }     // cbPDataType
  QComboBox* BalanceKindList() const { return balance_kind_; }         // cbSDataType
  QStackedWidget* ParagraphPages() const { return paragraph_pages_; }  // plParagrafi
  QStackedWidget* BalancePages() const { return balance_pages_; }      // plSmetki

  // Shows the profile's values in the editors and the pages of its kinds.
  void Fill();

 private:
  // A group with the list of an input's kinds.
  template <typename E>
  QGroupBox* KindGroup(const char* caption, const char* list_name, QComboBox*& list,
                       const std::function<void(E)>& set_kind, QWidget* parent);
  // The pages the kind list of `group` switches, under it: the workbook's,
  // the other's and the description's, in this order.
  QStackedWidget* KindPages(QGroupBox& group, const char* name, std::initializer_list<QWidget*> pages);
  QWidget* CreateParagraphWorkbookPage();
  QWidget* CreateParagraphDbfPage();
  QWidget* CreateParagraphDescriptionPage();
  QWidget* CreateBalanceWorkbookPage();
  QWidget* CreateBalanceDescriptionPage();
  // A stored description's page: its commands, and the editor `more` when
  // given.
  QWidget* DescriptionPage(const char* name, TImportSide side, const TProfileFieldEdit* more);
  QWidget* CreateDescriptionButtons(QWidget* parent, TImportSide side);
  // A group of captions with one or two fields beside each, under an
  // optional line of column captions.
  QGroupBox* FieldPairs(const char* caption, std::pair<const char*, const char*> heads,
                        std::span<const TProfileFieldPair> pairs, TProfileEditKind kind, QWidget* parent);
  QLineEdit* ProfileEdit(const TProfileFieldEdit& edit, QWidget* parent);
  QLineEdit* ProfileEdit(const char* field_name, TProfileEditKind kind, int size, QWidget* parent);
  // Runs an editor's change unless the editors are being filled.
  void Edited(const std::function<void()>& change);
  void ShowKindPages();

  // Constant after construction.
  TProfileSettingsDialog& dialog_;
  TUiPort& port_;
  QComboBox* paragraph_kind_ = nullptr;
  QComboBox* balance_kind_ = nullptr;
  QStackedWidget* paragraph_pages_ = nullptr;                      // spPExcel, spPOther, spPSMI
  QStackedWidget* balance_pages_ = nullptr;                        // spSExcel, spSOther, spSSMI
  QComboBox* dbf_field_ = nullptr;                                 // DBF_FIELD_NAME
  QCheckBox* round_ = nullptr;                                     // BALANCE_ROUND
  std::vector<std::pair<const char*, QLineEdit*>> profile_edits_;  // field, editor

  // Widget state.
  bool filling_ = false;  // the editors are being filled: their changes are not edits
};

#endif  // MIROL_APP_UI_PROFILES_PROFILE_INPUTS_PAGE_H
