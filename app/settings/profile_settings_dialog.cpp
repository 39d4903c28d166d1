// The profile-settings dialog's rules; see profile_settings_dialog.h.
#include "app/settings/profile_settings_dialog.h"

#include <utility>

#include "app/data/record_command.h"
#include "app/parts/audit_fields.h"
#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/errors/error_text.h"
#include "app/parts/profile_data.h"
#include "app/parts/row_data.h"
#include "app/data/stored_text.h"
#include "app/inputs/import_description.h"
#include "app/ports/ui_port.h"
#include "app/user/user_settings.h"
#include "app/reconcile/reference_list_dialog.h"
#include "app/reconcile/row_numbering.h"
#include "app/settings/profile_settings_fields.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/file_access.h"
#include "platform/io/memory_stream.h"

namespace {

// Carries out the profile-settings window's commands directly on the context's shared data sets,
// keeping no copy of the data. Pending edits sit in those data sets until Save or a command posts
// them, and the transaction's end is left to the caller. Setting changes pass through
// SetProfileText, which opens the profile for editing only when a value really differs, so
// HasChanges can tell an untouched profile from a changed one. While the object lives it also
// hooks the account's SM_ID field, and its destructor must undo that.
constexpr const char* kRoundTrue = "True";
constexpr const char* kRoundFalse = "False";

const char* DescriptionField(TImportSide side) { return side == TImportSide::kParagraphs ? "B3_SMI" : "BALANCE_SMI"; }

bool HasProfile(TDataSet& profile) { return profile.Active() && !profile.IsEmpty(); }

// An account's chart entry was chosen: the account reads the entry's value
// column, and an address meant for the former entry no longer holds.
void TakeChartEntry(TPartsContext& context, TField& sm_id) {
  // A cleared chart entry leaves the account's value column and address as they are, and so does a
  // closed chart below.
  if (sm_id.IsNull()) return;
  TDataSet& chart = context.ReferenceData().ibdsSMETKOPLAN();
  if (!chart.Active()) return;
  // When the lookup yields no value, SMETKI_VAL_COL keeps its old content, yet the address is
  // cleared all the same.
  const TVariant value_col = chart.Lookup("SM_ID", TVariant(sm_id.AsLargeInt()), "SM_SMETKA_VALUE_COL");
  TDataSet& account = *sm_id.DataSet();
  if (!value_col.IsClear()) account.FieldByName("SMETKI_VAL_COL").SetAsString(value_col.AsString());
  account.FieldByName("SMETKI__ADDRESS").Clear();
}

}  // namespace

// The write count is taken here and not in Begin, so HasChanges measures from construction.
TProfileSettingsDialog::TProfileSettingsDialog(TDataContext& context, TUserSettings& settings)
    : context_(context),
      settings_(settings),
      auto_number_(settings.ReadBoolean(kAutoNumberSetting, false)),
      writes_at_opening_(context.Transaction().WriteCount()) {
  TField& sm_id = Accounts().FieldByName("SM_ID");
  // The handler already on the field is kept and runs first, so its work is not lost and
  // TakeChartEntry has the last word on the account's fields.
  account_chosen_before_ = std::exchange(sm_id.OnChange, [this](TField& field) {
    if (account_chosen_before_) account_chosen_before_(field);
    TakeChartEntry(context_, field);
  });
}

// The installed handler captures this object, so leaving it on the field would make the next
// change of SM_ID call into a destroyed dialog. Whatever handler is there now is overwritten, so
// overlapping dialogs would have to be destroyed in reverse order of creation.
TProfileSettingsDialog::~TProfileSettingsDialog() {
  Accounts().FieldByName("SM_ID").OnChange = std::move(account_chosen_before_);
}

TDataSet& TProfileSettingsDialog::Rows() { return context_.RowData().ibdsRows(); }

TDataSource& TProfileSettingsDialog::RowSource() { return context_.RowData().dsRows(); }

TDataSet& TProfileSettingsDialog::List(TList list) {
  switch (list) {
    case TList::kParagraphs: return Paragraphs();
    case TList::kAccounts: return Accounts();
    case TList::kRows: break;
  }
  return Rows();
}

void TProfileSettingsDialog::RunCommand(TList list, TRecordCommand command) { RunRecordCommand(List(list), command); }

TDataSet& TProfileSettingsDialog::Paragraphs() { return context_.RowData().ibdsParagrafi(); }

TDataSource& TProfileSettingsDialog::ParagraphSource() { return context_.RowData().dsParagrafi(); }

TDataSet& TProfileSettingsDialog::Accounts() { return context_.RowData().ibdsSmetki(); }

TDataSource& TProfileSettingsDialog::AccountSource() { return context_.RowData().dsSmetki(); }

std::vector<TParagraphListChoice> TProfileSettingsDialog::ParagraphChoices() {
  return ParagraphListChoices(context_.ReferenceData().ibdsParagrafList());
}

std::vector<TChartChoice> TProfileSettingsDialog::AccountChoices() {
  return ChartChoices(context_.ReferenceData().ibdsSMETKOPLAN());
}

TAuditFields& TProfileSettingsDialog::AuditFields() { return context_.AuditFields(); }

// The argument is a pointer to a member of the hooks structure:
// RunHook(&TProfileSettingsHooks::load_settings) runs whatever is assigned to hooks.load_settings
// at that moment.
void TProfileSettingsDialog::RunHook(TProfileSettingsHook TProfileSettingsHooks::*hook) {
  if (const TProfileSettingsHook& run = hooks.*hook) run(context_);
}

void TProfileSettingsDialog::EditReferenceList(TDifferenceDialogs& dialogs, TReadDataPort& ui, TReferenceList list) {
  ::EditReferenceList(context_, dialogs, ui, list);
}

TDataSet& TProfileSettingsDialog::Profile() { return context_.ProfileData().ibdsProfile(); }

// Save posts in this order, the rows ahead of the paragraphs and accounts that belong to them. The
// chart and the paragraph list are not included; HasChanges adds them itself.
std::vector<TDataSet*> TProfileSettingsDialog::EditedData() {
  TRowData& rows = context_.RowData();
  return {&Profile(), &rows.ibdsRows(), &rows.ibdsParagrafi(), &rows.ibdsSmetki(),
          &context_.AuditFields().ibdsAuditFields()};
}

// An edit already under way is left alone, and without a profile there is nothing to edit.
void TProfileSettingsDialog::Begin() {
  TDataSet& profile = Profile();
  if (HasProfile(profile) && !IsEditing(profile)) profile.Edit();
}

// An exception from one data set ends the loop, but those before it stay posted: if the paragraphs
// refuse, the profile and the rows are already written and only the rest is still pending.
bool TProfileSettingsDialog::Save() {
  return RunGuarded(context_.Port(), [this] {
    for (TDataSet* dataset : EditedData()) {
      // A changed record is posted; one added and never written into goes.
      if (IsEditing(*dataset)) dataset->CheckBrowseMode();
    }
  });
}

bool TProfileSettingsDialog::HasChanges() {
  // This catches edits that were already posted. With a count of 7 at opening, one posted row
  // makes it 8, and the answer is true although no data set is being edited any more.
  if (context_.Transaction().WriteCount() != writes_at_opening_) return true;
  std::vector<TDataSet*> edited = EditedData();
  edited.push_back(&context_.ReferenceData().ibdsSMETKOPLAN());
  edited.push_back(&context_.ReferenceData().ibdsParagrafList());
  for (TDataSet* dataset : edited) {
    // Editing alone proves nothing, since Begin puts the profile into that state; a value must
    // have been modified too.
    if (IsEditing(*dataset) && dataset->Modified()) return true;
  }
  return false;
}

bool TProfileSettingsDialog::MayDiscard(bool more_changes) {
  return MayDiscardChanges(context_.Port(), more_changes || HasChanges());
}

// The setting is written at once, outside the database transaction, so cancelling the dialog does
// not take it back.
void TProfileSettingsDialog::SetAutoNumber(bool on) {
  auto_number_ = on;
  settings_.WriteBoolean(kAutoNumberSetting, on);
}

// Needs an open profile with a record, which callers check with HasProfile. Posting ends the edit,
// so each writer calls this again before it sets a field.
void TProfileSettingsDialog::EditProfile() {
  TDataSet& profile = Profile();
  if (!IsEditing(profile)) profile.Edit();
}

// A missing profile and a null field both give an empty text, so callers cannot tell them apart.
std::string TProfileSettingsDialog::ProfileText(const char* field_name) {
  TDataSet& profile = Profile();
  if (!HasProfile(profile)) return {};
  const TField& field = profile.FieldByName(field_name);
  return field.IsNull() ? std::string() : FieldText(field);
}

void TProfileSettingsDialog::SetProfileText(const char* field_name, const std::string& utf8_text) {
  TDataSet& profile = Profile();
  if (!HasProfile(profile)) return;
  TField& field = profile.FieldByName(field_name);
  const std::string text = Utf8ToStored(utf8_text);
  // Compared in the stored encoding. Handing back the text already there must not start an edit,
  // or merely leaving an input box would count as a change. An empty text is let through here, so
  // a field holding an empty string is still cleared to null.
  if (!field.IsNull() && field.AsString() == text && !text.empty()) return;
  if (field.IsNull() && text.empty()) return;
  EditProfile();
  if (text.empty()) {
    field.Clear();
  } else {
    field.SetText(text);
  }
}

std::optional<TPDataType> TProfileSettingsDialog::ParagraphKind() {
  return ParseStoredName<TPDataType>(ProfileText("B3_DATA_TYPE"));
}

std::optional<TSDataType> TProfileSettingsDialog::BalanceKind() {
  return ParseStoredName<TSDataType>(ProfileText("BALANCE_DATA_TYPE"));
}

void TProfileSettingsDialog::SetParagraphKind(TPDataType kind) {
  SetProfileText("B3_DATA_TYPE", std::string(StoredName(kind)));
}

void TProfileSettingsDialog::SetBalanceKind(TSDataType kind) {
  SetProfileText("BALANCE_DATA_TYPE", std::string(StoredName(kind)));
}

TProfileSettingsDialog::TKindPage TProfileSettingsDialog::ParagraphPage() {
  const std::optional<TPDataType> kind = ParagraphKind();
  // An empty optional equals none of these values, so a missing or unrecognised kind ends at
  // kOther.
  if (kind == TPDataType::B3 || kind == TPDataType::BO3) return TKindPage::kExcel;
  if (kind == TPDataType::PSMI) return TKindPage::kDescription;
  return TKindPage::kOther;
}

TProfileSettingsDialog::TKindPage TProfileSettingsDialog::BalancePage() {
  const std::optional<TSDataType> kind = BalanceKind();
  if (kind == TSDataType::BALANCEMAKET) return TKindPage::kExcel;
  if (kind == TSDataType::SSMI) return TKindPage::kDescription;
  return TKindPage::kOther;
}

// The comparison is exact: null, "true" or any other text counts as not rounding.
bool TProfileSettingsDialog::RoundBalance() { return ProfileText(kRoundBalanceField) == kRoundTrue; }

void TProfileSettingsDialog::SetRoundBalance(bool round) {
  SetProfileText(kRoundBalanceField, round ? kRoundTrue : kRoundFalse);
}

void TProfileSettingsDialog::InsertRow() { InsertRowAfterCurrent(context_, context_); }

void TProfileSettingsDialog::DeleteRow() { DeleteCurrentRow(context_, context_); }

// The leading :: reaches the free function; without it the name would resolve to this member.
void TProfileSettingsDialog::AppendRow() { ::AppendRow(context_, context_, auto_number_); }

void TProfileSettingsDialog::EditDescription(TImportSide side) {
  TDataSet& profile = Profile();
  if (!HasProfile(profile)) return;
  if (wizard_ == nullptr) {
    context_.Port().ShowMessage(TMessageKind::kInformation, kImportWizardMissing);
    return;
  }
  // The wizard works on a copy, so cancelling it leaves the profile untouched and starts no edit.
  std::string description = profile.FieldByName(DescriptionField(side)).AsString();
  if (!wizard_->EditDescription(side, description)) return;
  EditProfile();
  profile.FieldByName(DescriptionField(side)).SetAsString(description);
  // The whole profile record is posted, so settings changed earlier in the same edit are written
  // along with the description.
  profile.Post();
}

void TProfileSettingsDialog::SaveDescription(TImportSide side) {
  TDataSet& profile = Profile();
  if (!HasProfile(profile) || files_ == nullptr) return;
  const std::string description = profile.FieldByName(DescriptionField(side)).AsString();
  if (description.empty()) return;
  std::string file_name;
  if (!files_->ChooseSaveFile(kDescriptionFileFilter, file_name)) return;
  // The save dialog's default extension: a name without one gets it.
  if (ExtractFileExt(file_name).empty()) file_name += kDescriptionFileExtension;
  // The chosen file is replaced only at Commit, so a write that fails before it leaves an existing
  // file as it was.
  TAtomicFileWriter file(file_name);
  file.WriteBuffer(description.data(), static_cast<std::int64_t>(description.size()));
  file.Commit();
}

void TProfileSettingsDialog::LoadDescription(TImportSide side) {
  TDataSet& profile = Profile();
  if (!HasProfile(profile) || files_ == nullptr) return;
  std::string file_name;
  if (!files_->ChooseOpenFile(kDescriptionFileFilter, file_name)) return;
  // Read first: a file that cannot be read leaves the description as it was.
  TMemoryStream content;
  content.LoadFromFile(file_name);
  // A description the reader would refuse (equal separators, an unknown
  // key) raises the reader's own error now, not at the next read, and the
  // stored description stays.
  ParseImportDescription(std::string_view(content.Memory(), static_cast<std::size_t>(content.Size())));
  // Reached only once the file has been read and parsed. The parse result itself is discarded: the
  // raw bytes are stored, which keeps a saved and reloaded description identical.
  EditProfile();
  profile.FieldByName(DescriptionField(side))
      .SetAsString(std::string_view(content.Memory(), static_cast<std::size_t>(content.Size())));
  profile.Post();
}

std::optional<TWindowPlacement> TProfileSettingsDialog::StoredPlacement() {
  const TUserSettings& settings = settings_;
  const std::string prefix = kProfileSettingsStorage;
  TWindowPlacement placement;
  placement.width = settings.ReadInteger(prefix + "Width", 0);
  placement.height = settings.ReadInteger(prefix + "Height", 0);
  // Zero is the default for a missing setting, so a size never stored, or one such as 800 by 0,
  // counts as no placement. Left and top are not tested, because zero and negative positions can
  // be valid.
  if (placement.width <= 0 || placement.height <= 0) return std::nullopt;
  placement.left = settings.ReadInteger(prefix + "Left", 0);
  placement.top = settings.ReadInteger(prefix + "Top", 0);
  placement.maximized = settings.ReadBoolean(prefix + "Maximized", false);
  return placement;
}

// The names must match those StoredPlacement reads, for example "FormProfileSettings\Width"; a
// placement without a positive size is written but reads back as none.
void TProfileSettingsDialog::StorePlacement(const TWindowPlacement& placement) {
  TUserSettings& settings = settings_;
  const std::string prefix = kProfileSettingsStorage;
  settings.WriteInteger(prefix + "Left", placement.left);
  settings.WriteInteger(prefix + "Top", placement.top);
  settings.WriteInteger(prefix + "Width", placement.width);
  settings.WriteInteger(prefix + "Height", placement.height);
  settings.WriteBoolean(prefix + "Maximized", placement.maximized);
}
