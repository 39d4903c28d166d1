// The central application object: connection, transaction, the main
// window's data and the shutdown; see main_module.h.
#include "app/main_module.h"

#include <utility>

#include "app/audit_fields.h"
#include "app/data_set_helpers.h"
#include "app/chart_of_accounts.h"
#include "app/detail_link.h"
#include "app/distributions.h"
#include "app/hand_values.h"
#include "app/period_data.h"
#include "app/profile_data.h"
#include "app/reasons.h"
#include "app/reference_data.h"
#include "app/row_data.h"
#include "app/trial_balance_queries.h"
#include "app/user_settings.h"
#include "platform/text/codepage.h"
#include "platform/data/data_source.h"
#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_stored_proc.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/settings_store.h"

namespace {

constexpr std::string_view kConfigurationKey = "SOFTWARE\\Kelvora\\Mirol\\";
constexpr const char* kDefaultMakerWebAddress = "https://www.kelvora.bg/";

// The user-settings folder of the main window's stored values.
constexpr std::string_view kFormStoragePath = "FormMain\\";

// The lengths to which FillDivision cuts the organisation's code and name.
constexpr std::size_t kDivisionShifSize = 20;
constexpr std::size_t kDivisionNameSize = 100;

// Keeps a NULL field apart from an empty text, which a plain AsString would not show, and converts
// the stored text to UTF-8.
std::optional<std::string> OptionalText(const TField& field) {
  if (field.IsNull()) return std::nullopt;
  return AnsiToUtf8(field.AsString());
}

// The settings key prefix of a profile's input paths: its name with every
// blank replaced by "_".
std::string InputPathKeyPrefix(const std::string& profile_name) {
  // The name "Main unit" gives "FormMain\Main_unit", and the callers append the value's name
  // directly to it. Just the space character is replaced; tabs and other characters stay as they
  // are.
  std::string prefix = profile_name;
  for (char& c : prefix) {
    if (c == ' ') c = '_';
  }
  return std::string(kFormStoragePath) + prefix;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // A text of nothing but blanks gives an empty result. RestoreInputPaths depends on this, as
  // StoreInputPaths writes a single space when no path is chosen.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

// The web address alone has a fallback here. For the organisation's code and name the result of
// ReadString is not looked at, so a missing value is no error.
TConfiguration TConfiguration::Read(const TSettingsStore& store) {
  TConfiguration configuration;
  store.ReadString(kConfigurationKey, "OrganisationCode", &configuration.organisation_code);
  store.ReadString(kConfigurationKey, "OrganisationName", &configuration.organisation_name);
  if (!store.ReadString(kConfigurationKey, "MakerWebAddress",
                        &configuration.maker_web_address)) {
    configuration.maker_web_address = kDefaultMakerWebAddress;
  }
  return configuration;
}

// The transaction is built on the database, and the statement and stored procedure on the
// transaction. Members are initialised in the order of their declaration, so the class must
// declare them in that order too. No data set is opened here; OpenAllDatasets does that later.
TMainModule::TMainModule(TUiPort& port, TUserSettings& settings, TConfiguration configuration)
    : port_(port),
      settings_(settings),
      configuration_(std::move(configuration)),
      database_(std::make_unique<TFbDatabase>()),
      transaction_(std::make_unique<TFbTransaction>(*database_)),
      sql_(std::make_unique<TFbStatement>(*transaction_)),
      stored_proc_(std::make_unique<TFbStoredProc>(*transaction_)) {
  // Every data set and query made here works in the module's one transaction, so they see each
  // other's changes before a commit.
  const auto data_set = [this] { return std::make_unique<TFbDataSet>(*transaction_); };
  // A data source points to its data set without owning it, so the data set has to be created
  // first.
  const auto source = [](TFbDataSet& dataset, const char* name) {
    auto result = std::make_unique<TDataSource>(&dataset);
    result->SetName(name);
    return result;
  };
  // Two objects read profiles: this query lists them for the tabs in OpenProfileList, while
  // ibds_profile_ holds the one profile of the selected tab.
  ibq_profile_ = std::make_unique<TFbQuery>(*transaction_);
  ibds_profile_ = data_set();
  ds_profile_ = source(*ibds_profile_, "dsProfile");
  ibds_period_ = data_set();
  ds_period_ = source(*ibds_period_, "dsPeriod");
  ibds_smetkoplan_ = data_set();
  ds_smetkoplan_ = source(*ibds_smetkoplan_, "dsSMETKOPLAN");
  ibds_paragraf_list_ = data_set();
  ds_paragraf_list_ = source(*ibds_paragraf_list_, "dsParagrafList");
  ibds_rows_ = data_set();
  ds_rows_ = source(*ibds_rows_, "dsRows");
  ibds_paragrafi_ = data_set();
  ds_paragrafi_ = source(*ibds_paragrafi_, "dsParagrafi");
  ibds_smetki_ = data_set();
  ds_smetki_ = source(*ibds_smetki_, "dsSmetki");
  ibds_paragrafi_data_ = data_set();
  ds_paragrafi_data_ = source(*ibds_paragrafi_data_, "dsParagrafi_data");
  const auto query = [this] { return std::make_unique<TFbQuery>(*transaction_); };
  ibq_tbalance_ = query();
  ibq_tbalance_d_ = query();
  ds_tbalance_d_ = source(*ibq_tbalance_d_, "dsTBalance_d");
  ibq_tbalance_r_ = query();
  ds_tbalance_r_ = source(*ibq_tbalance_r_, "dsTBalance_r");
  ibds_razlika_ = data_set();
  ds_razlika_ = source(*ibds_razlika_, "dsRazlika");
  ibds_smetki_data_ = data_set();
  ds_smetki_data_ = source(*ibds_smetki_data_, "dsSmetki_data");
  ibds_osn_razlica_ = data_set();
  ds_osn_razlica_ = source(*ibds_osn_razlica_, "dsOSN_Razlica");
  ibq_smetki_list_ = query();
  ds_smetki_list_ = source(*ibq_smetki_list_, "dsSmetkiList");

  // The set-up functions get the whole module, so they are called once all the data sets and
  // sources above exist.
  SetUpProfileData(*this);
  SetUpPeriodData(*this);
  SetUpReferenceData(*this);
  // Before the rows: following the profile, the trial balance is read again
  // before the rows and their distributions, whose look-ups show it.
  SetUpTrialBalanceQueries(*this);
  SetUpRowData(*this);
  SetUpDistributions(*this);
  SetUpHandValues(*this);
  SetUpReasons(*this);
  SetUpChartOfAccounts(*this);
  ConnectData();
  // After ConnectData: it follows the profile and period the module took.
  audit_fields_ = std::make_unique<TAuditFields>(*this);
}

TMainModule::~TMainModule() {
  // The window that listens may be gone; the data sets still close.
  events_ = {};
}

std::string TMainModule::WindowTitle() const {
  return std::string(kDesignedCaption) + " - [" + configuration_.organisation_code + "] - " +
         configuration_.organisation_name;
}

bool TMainModule::DatabaseOpen() const { return database_->Connected(); }

void TMainModule::FillDivision() {
  // Cleared first, so the list holds exactly one record however often it is filled.
  division_.clear();
  division_.push_back({CutUtf8(configuration_.organisation_code, kDivisionShifSize),
                       CutUtf8(configuration_.organisation_name, kDivisionNameSize)});
}

void TMainModule::Notify(const std::function<void()>& event) const {
  // Calling an empty std::function throws std::bad_function_call, so an event that nobody listens
  // to is skipped.
  if (event) event();
}

void TMainModule::MakeDetail(TFbDataSet& detail, TDataSource& master) {
  // The module keeps the link, because it has to live on after this call for the detail to go on
  // following its master.
  detail_links_.push_back(std::make_unique<TDetailLink>(detail, master));
}

void TMainModule::ConnectData() {
  TFbDataSet& profile = *ibds_profile_;
  // The key is set at each opening, so reopening the profile is enough to move to the selected
  // tab. With no tab selected the key is NULL, which an equality test in SQL matches to no
  // profile.
  AddHandler(profile.BeforeOpen, [this](TDataSet&) {
    TParam& key = ibds_profile_->ParamByName("PROFILE_ID");
    if (selected_tab_ >= 0) {
      key.SetAsLargeInt(profile_keys_[static_cast<size_t>(selected_tab_)]);
    } else {
      key.Clear();
    }
  });
  // The order counts: the snapshot is taken first, because RestoreInputPaths builds its keys from
  // the profile's name, and the listeners are told once both are up to date.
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
  // Runs before the close, while the profile's name is still known for storing its paths.
  // AfterClose then tells the listeners, when there is no current profile any more.
  AddHandler(profile.BeforeClose, [this](TDataSet&) { ProfileClosing(); });
  AddHandler(profile.AfterClose, [this](TDataSet&) { Notify(events_.current_profile_changed); });

  TFbDataSet& periods = *ibds_period_;
  // Scrolling alone is not enough: posting can change the current period's fields, and deleting,
  // cancelling, opening or closing can change which period is current, or leave none.
  for (TDataSetNotifyEvent* event : {&periods.AfterOpen, &periods.AfterScroll, &periods.AfterPost,
                                     &periods.AfterDelete, &periods.AfterCancel, &periods.AfterClose}) {
    AddHandler(*event, [this](TDataSet&) { PeriodMoved(); });
  }
}

// Takes a copy of the fields, so the current profile can be read without touching the data set. A
// closed or empty data set gives no current profile.
void TMainModule::RefreshCurrentProfile() {
  TFbDataSet& profile = *ibds_profile_;
  if (!profile.Active() || profile.IsEmpty()) {
    current_profile_.reset();
    return;
  }
  TProfile snapshot;
  snapshot.id = profile.FieldByName("PROFILE_ID").AsLargeInt();
  snapshot.name = AnsiToUtf8(profile.FieldByName("PROFILE_NAME").AsString());
  snapshot.b3_data_type = OptionalText(profile.FieldByName("B3_DATA_TYPE"));
  snapshot.balance_data_type = OptionalText(profile.FieldByName("BALANCE_DATA_TYPE"));
  current_profile_ = std::move(snapshot);
}

void TMainModule::ProfileClosing() {
  // Stored before the reset, as StoreInputPaths does nothing without a current profile.
  StoreInputPaths();
  current_profile_.reset();
}

void TMainModule::OpenProfileList() {
  // Stays false until the listeners have been told of the new tabs. If one of them answers with
  // SelectTab, the index is taken but no profile is opened half-way through the rebuild.
  tabs_built_ = false;
  profile_tabs_.clear();
  profile_keys_.clear();
  TFbQuery& list = *ibq_profile_;
  Reopen(list);
  // Both references are taken once and read the current record at each turn of the loop. Names and
  // keys are added in pairs, so one index serves both lists.
  const TField& name = list.FieldByName("PROFILE_NAME");
  const TField& key = list.FieldByName("PROFILE_ID");
  for (; !list.Eof(); list.Next()) {
    profile_tabs_.push_back(AnsiToUtf8(name.AsString()));
    profile_keys_.push_back(key.AsLargeInt());
  }
  list.Close();
  // The selection goes back to the first tab, or to -1 when there are no profiles. The profile
  // itself is not opened here; the caller does that with ReopenCurrentProfile.
  selected_tab_ = profile_tabs_.empty() ? -1 : 0;
  Notify(events_.profile_tabs_changed);
  tabs_built_ = true;
}

void TMainModule::SelectTab(int index) {
  // An index outside the tabs is ignored, which also keeps the look-up in profile_keys_ within its
  // range when the profile is opened.
  if (index < 0 || index >= static_cast<int>(profile_tabs_.size())) return;
  // While the tabs are being built, a profile is being deleted or the database is closed, the
  // choice is recorded and announced, but no edits are posted and nothing is reopened.
  const bool opens = tabs_built_ && !deleting_ && DatabaseOpen();
  // The profile being left keeps what was being written in it.
  if (opens) PostPendingEdits();
  selected_tab_ = index;
  Notify(events_.profile_tabs_changed);
  if (!opens) return;
  // Comes after selected_tab_ is set, because the BeforeOpen handler takes the key from it.
  // Closing the old profile stores its input paths, and opening the new one restores its own.
  ReopenCurrentProfile();
  // The audit header follows the profile here once it exists.
}

// Adds to both lists, so that the new tab's index finds its key. The selection stays where it was.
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

void TMainModule::ReopenCurrentProfile() { Reopen(*ibds_profile_); }

void TMainModule::RestoreInputPaths() {
  // Both paths are reset first, so a profile with nothing stored does not keep the paths of the
  // one before it.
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
  const auto stored = [](const std::string& caption) {
    // A single space stands for "no path": Trim turns it into an empty text on reading, and
    // RestoreInputPaths then shows kNoPathCaption again.
    return caption != kNoPathCaption ? caption : std::string(" ");
  };
  settings_.WriteString(prefix + "eParagraficaption", stored(paragraph_path_));
  settings_.WriteString(prefix + "eSmetkicaption", stored(balance_path_));
}

void TMainModule::SetParagraphInputPath(std::string path) {
  // Changes the path in memory; it reaches the settings when the profile closes or at Shutdown,
  // through StoreInputPaths.
  paragraph_path_ = std::move(path);
  Notify(events_.input_paths_changed);
}

void TMainModule::SetBalanceInputPath(std::string path) {
  balance_path_ = std::move(path);
  Notify(events_.input_paths_changed);
}

bool TMainModule::PeriodsOpen() const { return ibds_period_->Active(); }

void TMainModule::OpenPeriods() { Reopen(*ibds_period_); }

// Keeps current_period_ as a copy of the record the cursor stands on, and tells the listeners on
// each call, also when the period has stayed the same.
void TMainModule::PeriodMoved() {
  TFbDataSet& periods = *ibds_period_;
  if (periods.Active() && !periods.IsEmpty()) {
    current_period_ = ReadPeriod(periods);
  } else {
    current_period_.reset();
  }
  Notify(events_.current_period_changed);
}

// The pointer leads into current_period_, which PeriodMoved overwrites or empties, so it should
// not be kept across a change of the period. It is null when there is no period.
const TPeriod* TMainModule::CurrentPeriod() const {
  return current_period_ ? &*current_period_ : nullptr;
}

int TMainModule::PeriodCount() {
  return ibds_period_->Active() ? ibds_period_->RecordCount() : 0;
}

int TMainModule::CurrentPeriodIndex() {
  if (!ibds_period_->Active() || ibds_period_->IsEmpty()) return -1;
  const int number = ibds_period_->RecNo();
  // RecNo counts from 1 and the index from 0: record 3 is index 2. A number of 0 or less means no
  // record and gives -1.
  return number > 0 ? number - 1 : -1;
}

void TMainModule::SetCurrentPeriod(int index) {
  // With the periods closed PeriodCount is 0, so every index is refused before the data set is
  // touched.
  if (index < 0 || index >= PeriodCount()) return;
  // Moving the cursor fires AfterScroll, and PeriodMoved then updates the current period; nothing
  // else has to be done here.
  ibds_period_->SetRecNo(index + 1);
}

void TMainModule::AddPeriod(int type, int year) {
  TFbDataSet& periods = *ibds_period_;
  periods.Append();
  periods.FieldByName("PERIOD_TYPE").SetAsInteger(type);
  periods.FieldByName("PERIOD_YEAR").SetAsInteger(year);
  // Posting fires AfterPost, so the new period becomes the current one through PeriodMoved.
  periods.Post();
}

void TMainModule::ReopenPeriodData() {
  // In the order of the period choice; the audit header joins here. The
  // trial balance goes first, so the distributions that follow the rows
  // look their accounts up in the new period's lines.
  for (TFbDataSet* balance : {ibq_tbalance_.get(), ibq_tbalance_r_.get(), ibq_tbalance_d_.get()}) {
    Reopen(*balance);
  }
  Reopen(*ibds_rows_);
  Reopen(*ibds_paragrafi_data_);
}

void TMainModule::ReopenRowAmounts() {
  TFbDataSet& rows = *ibds_rows_;
  std::optional<std::int64_t> row_key;
  // The key is copied before the rows are closed. A row that has no ROW_ID yet cannot be found
  // again, so no key is kept for it.
  if (rows.Active() && !rows.IsEmpty() && !rows.FieldByName("ROW_ID").IsNull()) {
    row_key = rows.FieldByName("ROW_ID").AsLargeInt();
  }
  // The trial balance first, as at a period change: the distributions that
  // follow the rows look their accounts up in its new lines.
  for (TFbDataSet* balance : {ibq_tbalance_.get(), ibq_tbalance_r_.get(), ibq_tbalance_d_.get()}) {
    Reopen(*balance);
  }
  Reopen(rows);
  // Puts the cursor back on the row that was current before the reopening, which would otherwise
  // leave it on the first one. The result is not checked: the row may no longer be there.
  if (row_key) rows.Locate("ROW_ID", TVariant(*row_key), {});
  Reopen(*ibds_paragrafi_data_);
}

void TMainModule::OpenAllDatasets() {
  // The data sets read within this transaction, so it has to be running before the first is
  // opened; one already running is kept.
  if (!transaction_->InTransaction()) transaction_->StartTransaction();
  OpenProfileList();
  if (!ibds_period_->Active()) ibds_period_->Open();
  // Needs OpenProfileList before it, which fills the keys and selects the tab that the BeforeOpen
  // handler looks up.
  ReopenCurrentProfile();
  ibds_smetkoplan_->Open();
  ibds_paragraf_list_->Open();
  ibds_rows_->Open();
  ibds_smetki_->Open();
  ibds_paragrafi_->Open();
  // The trial balance before the distributions, whose look-ups show it.
  for (TFbDataSet* balance : {ibq_tbalance_.get(), ibq_tbalance_r_.get(), ibq_tbalance_d_.get()}) {
    if (!balance->Active()) balance->Open();
  }
  if (!ibds_razlika_->Active()) ibds_razlika_->Open();
  ibds_paragrafi_data_->Open();
  if (!ibds_osn_razlica_->Active()) ibds_osn_razlica_->Open();
  if (!ibds_smetki_data_->Active()) ibds_smetki_data_->Open();
}

void TMainModule::PostPendingEdits() {
  // The distribution, the note and a hand value typed into the account grid
  // are posted too: they are typed in the main window like the rest. The
  // details of the rows go first: a master's post posts its details, and a
  // distribution or account value reads the rows again once posted, which
  // must not happen while the rows are half-way through their own post.
  for (TFbDataSet* dataset : {ibds_razlika_.get(), ibds_osn_razlica_.get(), ibds_smetki_data_.get(),
                              ibds_paragrafi_.get(), ibds_smetki_.get(), ibds_rows_.get(),
                              ibds_profile_.get(), ibds_smetkoplan_.get()}) {
    PostPendingEdit(*dataset);
  }
}

void TMainModule::Shutdown() {
  if (DatabaseOpen()) {
    PostPendingEdits();
    // Committed after the pending edits are posted, so that they are included. CommitRetaining
    // keeps the transaction's context, so the open data sets stay usable.
    if (transaction_->InTransaction()) transaction_->CommitRetaining();
  }
  // Done also when the database is closed, as the settings are kept apart from it. Flush comes
  // last, so that it covers the paths just written.
  StoreInputPaths();
  settings_.Flush();
}
