// The central application object: connection, transaction, the main
// window's data and the shutdown; see main_module.h.
#include "app/module/main_module.h"

#include <exception>
#include <initializer_list>
#include <utility>

#include "app/parts/audit_fields.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/detail_link.h"
#include "app/parts/difference_data.h"
#include "app/parts/engine_tables.h"
#include "app/parts/period_data.h"
#include "app/parts/profile_data.h"
#include "app/parts/reference_data.h"
#include "app/parts/row_data.h"
#include "app/data/stored_text.h"
#include "app/parts/trial_balance_queries.h"
#include "app/user/user_settings.h"
#include "platform/data/data_source.h"
#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_stored_proc.h"
#include "platform/firebird/fb_transaction.h"

namespace {

// The user-settings folder of the main window's stored values.
constexpr std::string_view kFormStoragePath = "FormMain\\";

constexpr std::size_t kDivisionShifSize = 20;
constexpr std::size_t kDivisionNameSize = 100;

// The settings key prefix of a profile's input paths: its name with every
// blank replaced by "_".
std::string InputPathKeyPrefix(const std::string& profile_name) {
  std::string prefix = profile_name;
  for (char& c : prefix) {
    if (c == ' ') c = '_';
  }
  return std::string(kFormStoragePath) + prefix;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

TMainModule::TMainModule(TUiPort& port, TUserSettings& settings, TConfiguration configuration)
    : port_(port),
      settings_(settings),
      configuration_(std::move(configuration)),
      database_(std::make_unique<TFbDatabase>()),
      transaction_(std::make_unique<TFbTransaction>(*database_)),
      sql_(std::make_unique<TFbStatement>(*transaction_)),
      stored_proc_(std::make_unique<TFbStoredProc>(*transaction_)) {
  TFbTransaction& transaction = *transaction_;
  profile_data_ = std::make_unique<TProfileData>(transaction);
  period_data_ = std::make_unique<TPeriodData>(transaction);
  reference_data_ = std::make_unique<TReferenceData>(transaction);
  row_data_ = std::make_unique<TRowData>(transaction);
  trial_balance_data_ = std::make_unique<TTrialBalanceData>(transaction);
  difference_data_ = std::make_unique<TDifferenceData>(transaction);

  SetUpProfileData(*profile_data_, this->Port(), *this);
  SetUpPeriodData(*period_data_, this->Port(), *this);
  SetUpReferenceData(*reference_data_, *this, *this, *profile_data_);
  // Before the rows: following the profile, the trial balance is read again
  // before the rows and their distributions, whose look-ups show it.
  SetUpTrialBalanceQueries(*trial_balance_data_, *this, *this, *profile_data_);
  SetUpRowData(*row_data_, *this, *profile_data_, *reference_data_);
  SetUpDifferenceData(*difference_data_, *this, *row_data_, *trial_balance_data_);
  ConnectData();
  // After ConnectData: it follows the profile and period the module took.
  audit_fields_ = std::make_unique<TAuditFields>(*this, *this, *this);
}

TMainModule::~TMainModule() {
  // The window that listens may be gone; the data sets still close.
  events_ = {};
}

TEngineTables& TMainModule::EngineTables() {
  if (!engine_tables_) engine_tables_ = std::make_unique<TEngineTables>();
  return *engine_tables_;
}

std::string TMainModule::WindowTitle() const {
  // Until the organisation is set, its empty brackets would only look broken.
  if (Trim(configuration_.organisation_code).empty() && Trim(configuration_.organisation_name).empty()) {
    return kDesignedCaption;
  }
  return std::string(kDesignedCaption) + " - [" + configuration_.organisation_code + "] - " +
         configuration_.organisation_name;
}

bool TMainModule::DatabaseOpen() const { return database_->Connected(); }

void TMainModule::FillDivision() {
  division_.clear();
  division_.push_back({CutUtf8(configuration_.organisation_code, kDivisionShifSize),
                       CutUtf8(configuration_.organisation_name, kDivisionNameSize)});
}

void TMainModule::Notify(const std::function<void()>& event) const {
  if (event) event();
}

void TMainModule::MakeDetail(TFbDataSet& detail, TDataSource& master) {
  detail_links_.push_back(std::make_unique<TDetailLink>(detail, master));
}

void TMainModule::ConnectData() {
  TFbDataSet& profile = profile_data_->ibdsProfile();
  AddHandler(profile.BeforeOpen, [this](TDataSet&) {
    TParam& key = profile_data_->ibdsProfile().ParamByName("PROFILE_ID");
    if (selected_tab_ >= 0) {
      key.SetAsLargeInt(profile_keys_[static_cast<size_t>(selected_tab_)]);
    } else {
      key.Clear();
    }
  });
  AddHandler(profile.AfterOpen, [this](TDataSet&) {
    RefreshCurrentProfile();
    RestoreInputPaths();
    Notify(events_.current_profile_changed);
  });
  // A deleted profile has no input paths left to store.
  AddHandler(profile.AfterDelete, [this](TDataSet&) {
    RefreshCurrentProfile();
    Notify(events_.current_profile_changed);
  });
  AddHandler(profile.BeforeClose, [this](TDataSet&) { ProfileClosing(); });
  AddHandler(profile.AfterClose, [this](TDataSet&) { Notify(events_.current_profile_changed); });

  TDataSet& periods = period_data_->ibdsPeriod();
  for (TDataSetNotifyEvent* event : {&periods.AfterOpen, &periods.AfterScroll, &periods.AfterPost, &periods.AfterDelete,
                                     &periods.AfterCancel, &periods.AfterClose}) {
    AddHandler(*event, [this](TDataSet&) { PeriodMoved(); });
  }
}

void TMainModule::RefreshCurrentProfile() {
  TDataSet& profile = profile_data_->ibdsProfile();
  if (!profile.Active() || profile.IsEmpty()) {
    current_profile_.reset();
    return;
  }
  TProfile snapshot;
  snapshot.id = profile.FieldByName("PROFILE_ID").AsLargeInt();
  snapshot.name = FieldText(profile.FieldByName("PROFILE_NAME"));
  snapshot.b3_data_type = OptionalFieldText(profile.FieldByName("B3_DATA_TYPE"));
  snapshot.balance_data_type = OptionalFieldText(profile.FieldByName("BALANCE_DATA_TYPE"));
  current_profile_ = std::move(snapshot);
}

void TMainModule::ProfileClosing() {
  StoreInputPaths();
  current_profile_.reset();
}

void TMainModule::OpenProfileList() {
  tabs_built_ = false;
  profile_tabs_.clear();
  profile_keys_.clear();
  TDataSet& list = profile_data_->ibqProfile();
  Reopen(list);
  const TField& name = list.FieldByName("PROFILE_NAME");
  const TField& key = list.FieldByName("PROFILE_ID");
  for (; !list.Eof(); list.Next()) {
    profile_tabs_.push_back(FieldText(name));
    profile_keys_.push_back(key.AsLargeInt());
  }
  list.Close();
  selected_tab_ = profile_tabs_.empty() ? -1 : 0;
  Notify(events_.profile_tabs_changed);
  tabs_built_ = true;
}

void TMainModule::SelectTab(int index) {
  if (index < 0 || index >= static_cast<int>(profile_tabs_.size())) return;
  const bool opens = tabs_built_ && !deleting_ && DatabaseOpen();
  // The profile being left keeps what was being written in it.
  if (opens) PostPendingEdits();
  selected_tab_ = index;
  Notify(events_.profile_tabs_changed);
  if (!opens) return;
  ReopenCurrentProfile();
  // The audit header follows the profile here once it exists.
}

void TMainModule::AddProfileTab(std::string name, std::int64_t key) {
  profile_tabs_.push_back(std::move(name));
  profile_keys_.push_back(key);
  Notify(events_.profile_tabs_changed);
}

void TMainModule::SetSelectedTabCaption(std::string name) {
  if (selected_tab_ < 0) return;
  profile_tabs_[static_cast<size_t>(selected_tab_)] = std::move(name);
  Notify(events_.profile_tabs_changed);
}

void TMainModule::ReopenCurrentProfile() { Reopen(profile_data_->ibdsProfile()); }

void TMainModule::RestoreInputPaths() {
  paragraph_path_ = kNoPathCaption;
  balance_path_ = kNoPathCaption;
  if (current_profile_) {
    const std::string prefix = InputPathKeyPrefix(current_profile_->name);
    const std::string paragraph = Trim(settings_.ReadString(prefix + "eParagrafiCaption"));
    const std::string balance = Trim(settings_.ReadString(prefix + "eSmetkiCaption"));
    if (!paragraph.empty()) paragraph_path_ = paragraph;
    if (!balance.empty()) balance_path_ = balance;
  }
  Notify(events_.input_paths_changed);
}

void TMainModule::StoreInputPaths() {
  if (!current_profile_) return;
  const std::string prefix = InputPathKeyPrefix(current_profile_->name);
  const auto stored = [](const std::string& caption) { return caption != kNoPathCaption ? caption : std::string(" "); };
  settings_.WriteString(prefix + "eParagraficaption", stored(paragraph_path_));
  settings_.WriteString(prefix + "eSmetkicaption", stored(balance_path_));
}

void TMainModule::SetParagraphInputPath(std::string path) {
  paragraph_path_ = std::move(path);
  Notify(events_.input_paths_changed);
}

void TMainModule::SetBalanceInputPath(std::string path) {
  balance_path_ = std::move(path);
  Notify(events_.input_paths_changed);
}

bool TMainModule::PeriodsOpen() const { return period_data_->ibdsPeriod().Active(); }

void TMainModule::OpenPeriods() { Reopen(period_data_->ibdsPeriod()); }

void TMainModule::PeriodMoved() {
  TDataSet& periods = period_data_->ibdsPeriod();
  if (periods.Active() && !periods.IsEmpty()) {
    current_period_ = ReadPeriod(periods);
  } else {
    current_period_.reset();
  }
  Notify(events_.current_period_changed);
}

const TPeriod* TMainModule::CurrentPeriod() const { return current_period_ ? &*current_period_ : nullptr; }

int TMainModule::PeriodCount() {
  TDataSet& periods = period_data_->ibdsPeriod();
  return periods.Active() ? periods.RecordCount() : 0;
}

int TMainModule::CurrentPeriodIndex() {
  TDataSet& periods = period_data_->ibdsPeriod();
  if (!periods.Active() || periods.IsEmpty()) return -1;
  const int number = periods.RecNo();
  return number > 0 ? number - 1 : -1;
}

void TMainModule::SetCurrentPeriod(int index) {
  if (index < 0 || index >= PeriodCount()) return;
  period_data_->ibdsPeriod().SetRecNo(index + 1);
}

void TMainModule::AddPeriod(int type, int year) {
  TDataSet& periods = period_data_->ibdsPeriod();
  periods.Append();
  periods.FieldByName("PERIOD_TYPE").SetAsInteger(type);
  periods.FieldByName("PERIOD_YEAR").SetAsInteger(year);
  periods.Post();
}

std::vector<TDataPart*> TMainModule::PartsInOpenOrder() {
  return {period_data_.get(), profile_data_.get(),       reference_data_.get(),
          row_data_.get(),    trial_balance_data_.get(), difference_data_.get()};
}

void TMainModule::ReopenPeriodData() {
  // In the order of the period choice; the audit header joins here. The
  // trial balance goes first, so the distributions that follow the rows
  // look their accounts up in the new period's lines.
  trial_balance_data_->ReopenForPeriod();
  row_data_->ReopenForPeriod();
}

void TMainModule::ReopenRowAmounts() {
  // The trial balance first, as at a period change.
  trial_balance_data_->ReopenForPeriod();
  row_data_->ReopenAmounts();
}

void TMainModule::RestartTransaction() {
  if (!transaction_->InTransaction()) return;
  // What is open now is opened again, in the order of OpenAllDatasets; the
  // profile tabs stay as they are, and so does the selected one.
  std::vector<TDataSet*> open;
  for (TDataPart* part : PartsInOpenOrder()) {
    for (TDataSet* dataset : part->DataSets()) {
      if (dataset->Active()) open.push_back(dataset);
    }
  }
  std::optional<std::int64_t> period_key;
  if (current_period_) period_key = current_period_->id;
  TDataSet& periods = period_data_->ibdsPeriod();
  TDataSet& rows = row_data_->ibdsRows();
  const std::optional<std::int64_t> row_key = CurrentRowId(rows);
  const auto reopen = [&] {
    for (TDataSet* dataset : open) {
      if (dataset->Active()) continue;  // opened by its master
      dataset->Open();
      // The period first: the data after it are read for the current one.
      if (dataset == &periods && period_key) dataset->Locate("PERIOD_ID", TVariant(*period_key), {});
    }
    if (row_key && rows.Active()) rows.Locate("ROW_ID", TVariant(*row_key), {});
  };
  try {
    transaction_->Commit();
  } catch (...) {
    // A commit the server refused leaves the transaction active: the data
    // are shown again on it before the failure is told.
    if (transaction_->InTransaction()) {
      try {
        reopen();
      } catch (const std::exception&) {
      }
    }
    throw;
  }
  transaction_->StartTransaction();
  reopen();
}

void TMainModule::OpenAllDatasets() {
  if (!transaction_->InTransaction()) transaction_->StartTransaction();
  OpenProfileList();
  period_data_->Open();
  // The selected tab's profile, whose details follow it.
  ReopenCurrentProfile();
  // The rest in order: the trial balance before the distributions, whose
  // look-ups show it.
  for (TDataPart* part : PartsInOpenOrder()) part->Open();
}

void TMainModule::PostPendingEdits() {
  // The distribution, the note and a hand value typed into the account grid
  // are posted too: they are typed in the main window like the rest. The
  // details of the rows go first: a master's post posts its details, and a
  // distribution or account value reads the rows again once posted, which
  // must not happen while the rows are half-way through their own post.
  // The chart and the periods are nobody's details.
  const std::initializer_list<TDataPart*> post_order = {difference_data_.get(),    row_data_.get(),
                                                        trial_balance_data_.get(), profile_data_.get(),
                                                        reference_data_.get(),     period_data_.get()};
  for (TDataPart* part : post_order) part->PostPendingEdits();
}

void TMainModule::Shutdown() {
  if (DatabaseOpen()) {
    PostPendingEdits();
    if (transaction_->InTransaction()) transaction_->CommitRetaining();
  }
  StoreInputPaths();
  settings_.Flush();
}
