// The profile-settings dialog ("Настройки на Профил") as the application
// sees it. It edits the parts' data sets directly: the current
// profile (ibdsProfile: its name and how each input is read), its rows
// (ibdsRows), the current row's paragraphs (ibdsParagrafi, codes picked from
// ibdsParagrafList with PickParagraph) and accounts (ibdsSmetki, from
// ibdsSMETKOPLAN), and the audit header of the current profile and period
// (app/parts/audit_fields.h). The profile-settings action shows it through the
// settings dialogs' port (TSettingsDialogs::ShowProfileSettingsDialog,
// app/settings/settings_dialogs.h) on its page "Сметки и параграфи", with
// every page and command available, and commits or rolls back by the button
// that closes it (app/settings/profile_settings.h). The window gets from it
// what it shows: the data sources of the grids, the drop-downs' entries,
// the audit header and the commands; the field names of the grids and the
// editors are the tables of app/settings/profile_settings_fields.h.
//
// Opening (Begin) puts the profile into editing unless it already is.
// "Запис" first saves what is pending (Save): a save that is refused (a
// check that abandons it silently, or an error, which is shown) keeps the
// dialog open with the edit, so nothing typed is lost on the way out.
//
// The pages of the two input kinds: B3 and BO3 read a workbook (kExcel),
// PSMI a stored description (kDescription), every other paragraph kind and
// an empty one a DBF value field (kOther); BALANCEMAKET reads a workbook,
// SSMI a description, every other trial-balance kind shows nothing more.
//
// The stored import descriptions (B3_SMI for the paragraphs, BALANCE_SMI for
// the trial balance) go to and come from files byte for byte; "Настройка"
// edits one in the import wizard (TImportWizard), which the Qt port gives
// the dialog (app/ui/inputs/import_wizard_dialog.h); a dialog without one shows
// kImportWizardMissing (information).
//
// Work of other features that the dialog offers as commands: the cell-address
// scans ("Зареждане на адресите", "Вземи адресите") and the profile-settings
// file's export and loader. Each is a hook (TProfileSettingsHooks) that the
// dialog runs on its data (RunHook): the Qt window connects the features'
// flows with their Qt ports; a command without its hook is not offered.
//
// Lifetime: the context and the settings must outlive the dialog; the files
// port and the wizard, when given, too.
#ifndef MIROL_APP_PROFILE_SETTINGS_DIALOG_H
#define MIROL_APP_PROFILE_SETTINGS_DIALOG_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/parts/import_targets.h"
#include "app/parts/reference_data.h"
#include "app/data/stored_enums.h"

class TAuditFields;
class TDataContext;
class TDataSet;
class TDataSource;
class TDifferenceDialogs;
class TField;
class TReadDataPort;
class TUserSettings;
enum class TReferenceList;
enum class TRecordCommand : std::uint8_t;

inline constexpr const char* kImportWizardMissing = "Съветникът за потребителско описание все още не е наличен.";
inline constexpr const char* kDescriptionFileFilter = "SM Import файлове|*.smi|Всички файлове|*.*";
inline constexpr const char* kDescriptionFileExtension = ".smi";
// The user-settings folder of the dialog's placement.
inline constexpr const char* kProfileSettingsStorage = "FormProfileSettings\\";
// The user setting of "Автоматичен №".
inline constexpr const char* kAutoNumberSetting = "FormProfileSettings\\cbAutoNumber.Checked";

// The import wizard of a stored description. Texts are the description's
// bytes as stored.
class TImportWizard {
 public:
  virtual ~TImportWizard() = default;
  // Runs the wizard over the side's target table with `description` loaded
  // (empty: none); true for OK, `description` then holding the new one.
  virtual bool EditDescription(TImportSide side, std::string& description) = 0;
};

// The file choosers the dialog needs. Names are UTF-8; `filter` lists
// caption and mask pairs separated by "|". False when the person cancels.
class TProfileSettingsFiles {
 public:
  virtual ~TProfileSettingsFiles() = default;
  virtual bool ChooseOpenFile(const std::string& filter, std::string& file_name) = 0;
  // `file_name` comes in as the proposal and goes out as the chosen path.
  virtual bool ChooseSaveFile(const std::string& filter, std::string& file_name) = 0;
};

// Another feature's flow over the dialog's data. It gets the whole context,
// which is why the dialog keeps it: the dialog does not know what the
// commands it is given touch, each takes its own view from it.
using TProfileSettingsHook = std::function<void(TDataContext&)>;

// Commands whose work belongs to other features; empty ones are not offered.
struct TProfileSettingsHooks {
  TProfileSettingsHook load_addresses;  // "Зареждане на адресите": B3 cell addresses
  TProfileSettingsHook take_addresses;  // "Вземи адресите": trial-balance addresses
  TProfileSettingsHook save_settings;   // acSaveSettings (Ctrl+Shift+F9): the export
  TProfileSettingsHook load_settings;   // acLoadSettings: the uncompressed loader
};

// The dialog window's placement, stored with the user settings.
struct TWindowPlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
};

class TProfileSettingsDialog {
 public:
  enum class TPage {
    kAccountsAndParagraphs,  // "Сметки и параграфи"
    kSettings,               // "Настройки"
    kAudit,                  // "Одит"
  };
  // The page that follows an input kind.
  enum class TKindPage { kExcel, kOther, kDescription };

  // While the dialog exists, choosing an account's chart entry (SM_ID of
  // ibdsSmetki) gives the account the entry's value column and clears its
  // address.
  TProfileSettingsDialog(TDataContext& context, TUserSettings& settings);
  ~TProfileSettingsDialog();
  TProfileSettingsDialog(const TProfileSettingsDialog&) = delete;
  TProfileSettingsDialog& operator=(const TProfileSettingsDialog&) = delete;

  TPage StartPage() const { return TPage::kAccountsAndParagraphs; }

  // ---- What the pages show ----
  // The rows, the current row's paragraphs and its accounts (the grids of
  // "Сметки и параграфи").
  TDataSet& Rows();
  TDataSource& RowSource();
  TDataSet& Paragraphs();
  TDataSource& ParagraphSource();
  TDataSet& Accounts();
  TDataSource& AccountSource();
  // A command of the navigator over one of those grids.
  enum class TList : std::uint8_t { kRows, kParagraphs, kAccounts };
  TDataSet& List(TList list);
  void RunCommand(TList list, TRecordCommand command);
  // The entries a paragraph's code and an account's chart entry are chosen
  // from: the profile's paragraph list and the chart of accounts as they
  // stand.
  std::vector<TParagraphListChoice> ParagraphChoices();
  std::vector<TChartChoice> AccountChoices();
  // The audit header of the current profile and period (page "Одит").
  TAuditFields& AuditFields();

  // FormShow: the profile into editing unless it is being edited already.
  void Begin();

  // Posts the pending edits of the profile, the rows, the paragraphs, the
  // accounts and the audit header, in this order; a line added and left
  // untouched is dropped instead. False when one was refused or failed (a
  // failure is shown).
  bool Save();

  // Whether leaving without "Запис" would drop anything: something written
  // since the dialog opened (the profile, rows, paragraphs, accounts, the
  // chart of accounts and the paragraph list, address scans, the audit
  // header), or a pending edit that changed a value.
  bool HasChanges();
  // Leaving without "Запис" ("Отказ", Escape, the window's close box): true
  // at once without changes, else when the person answers
  // kDiscardChangesQuestion "Да" (app/ports/ui_port.h). `more_changes`: the
  // window holds typed text not yet handed to the dialog.
  bool MayDiscard(bool more_changes = false);

  // ---- The profile's settings (page "Настройки") ----
  // A profile field's text (UTF-8; "" for null).
  std::string ProfileText(const char* field_name);
  // Stores an edited text into a profile field (the profile into editing);
  // an empty text clears it. Raises the field's conversion error for text
  // an integer field cannot take.
  void SetProfileText(const char* field_name, const std::string& utf8_text);
  std::optional<TPDataType> ParagraphKind();
  std::optional<TSDataType> BalanceKind();
  void SetParagraphKind(TPDataType kind);
  void SetBalanceKind(TSDataType kind);
  TKindPage ParagraphPage();
  TKindPage BalancePage();
  // "Закръгляне на стойностите": BALANCE_ROUND "True" or "False".
  bool RoundBalance();
  void SetRoundBalance(bool round);

  // ---- Rows (app/reconcile/row_numbering.h) ----
  // "Автоматичен №", kept with the user's settings (kAutoNumberSetting) from
  // one opening of the dialog to the next.
  bool AutoNumber() const { return auto_number_; }
  void SetAutoNumber(bool on);
  void InsertRow();  // "Добавяне"
  void DeleteRow();  // "Изтриване"
  void AppendRow();  // F9

  // ---- Stored import descriptions ----
  // "Настройка".
  void EditDescription(TImportSide side);
  // "Запис във файл": an empty description opens no dialog; a chosen name
  // without an extension gets kDescriptionFileExtension; the bytes go
  // through a temporary file and a rename.
  void SaveDescription(TImportSide side);
  // "Зареждане от файл": the file's bytes replace the description and the
  // profile is posted. A file that cannot be read raises its error and the
  // description stays.
  void LoadDescription(TImportSide side);
  void SetFiles(TProfileSettingsFiles* files) { files_ = files; }
  void SetImportWizard(TImportWizard* wizard) { wizard_ = wizard; }

  TProfileSettingsHooks hooks;
  // Runs a hook on the dialog's data; an empty hook does nothing.
  void RunHook(TProfileSettingsHook TProfileSettingsHooks::*hook);
  // "Сметкоплан" / "Параграфи": the list's editor under its savepoint
  // (app/reconcile/reference_list_dialog.h).
  void EditReferenceList(TDifferenceDialogs& dialogs, TReadDataPort& ui, TReferenceList list);

  // ---- Placement ----
  std::optional<TWindowPlacement> StoredPlacement();
  void StorePlacement(const TWindowPlacement& placement);

 private:
  void EditProfile();
  TDataSet& Profile();
  // The profile, the rows, the paragraphs, the accounts and the audit
  // header, in the order they are saved.
  std::vector<TDataSet*> EditedData();

  TDataContext& context_;
  TUserSettings& settings_;
  std::function<void(TField&)> account_chosen_before_;  // SM_ID's handler before the dialog
  TProfileSettingsFiles* files_ = nullptr;
  TImportWizard* wizard_ = nullptr;
  bool auto_number_ = false;
  std::uint64_t writes_at_opening_ = 0;  // the transaction's WriteCount when the dialog opened
};

#endif  // MIROL_APP_PROFILE_SETTINGS_DIALOG_H
