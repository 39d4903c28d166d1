// The central application object: connection, transaction, the main
// window's data and the shutdown; see main_module.h.
#include "app/main_module.h"

#include <utility>

#include "app/user_settings.h"
#include "platform/codepage.h"
#include "platform/fb_database.h"
#include "platform/fb_statement.h"
#include "platform/fb_stored_proc.h"
#include "platform/fb_transaction.h"
#include "platform/settings_store.h"

namespace {

constexpr std::string_view kConfigurationKey = "SOFTWARE\\Kelvora\\Mirol\\";
constexpr const char* kDefaultMakerWebAddress = "https://www.kelvora.bg/";

// The user-settings folder of the main window's stored values.
constexpr std::string_view kFormStoragePath = "FormMain\\";

constexpr std::size_t kDivisionShifSize = 20;
constexpr std::size_t kDivisionNameSize = 100;

constexpr std::string_view kProfileListSql =
    "select PROFILE_NAME, PROFILE_ID from PROFILE order by PROFILE_ID desc";
constexpr std::string_view kProfileSql =
    "select PROFILE_ID, PROFILE_NAME, B3_DATA_TYPE, BALANCE_DATA_TYPE "
    "from PROFILE where PROFILE_NAME=:PROFILE_NAME";
constexpr std::string_view kPeriodSql =
    "select PERIOD_ID, PERIOD_TYPE, PERIOD_YEAR, PERIOD_ZABELEJKA from PERIOD\n"
    "where\n"
    "/*Filter*/ 1=1\n"
    "order by period_year";
constexpr std::string_view kInsertPeriodSql =
    "insert into PERIOD (PERIOD_ID, PERIOD_TYPE, PERIOD_YEAR) "
    "values (:PERIOD_ID, :PERIOD_TYPE, :PERIOD_YEAR)";

std::optional<int> OptionalInt(const TFbValue& value) {
  if (value.IsNull()) return std::nullopt;
  return value.AsInteger();
}

std::optional<std::string> OptionalText(const TFbValue& value) {
  if (value.IsNull()) return std::nullopt;
  return AnsiToUtf8(value.AsString());
}

// The first `size` characters of UTF-8 text, as a field of that size keeps.
std::string CutToCharacters(const std::string& text, std::size_t size) {
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if ((byte & 0xC0) == 0x80) continue;
    if (characters == size) return text.substr(0, pos);
    ++characters;
  }
  return text;
}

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

TMainModule::TMainModule(TUiPort& port, TUserSettings& settings, TConfiguration configuration)
    : port_(port),
      settings_(settings),
      configuration_(std::move(configuration)),
      database_(std::make_unique<TFbDatabase>()),
      transaction_(std::make_unique<TFbTransaction>(*database_)),
      sql_(std::make_unique<TFbStatement>(*transaction_)),
      stored_proc_(std::make_unique<TFbStoredProc>(*transaction_)) {}

TMainModule::~TMainModule() = default;

std::string TMainModule::WindowTitle() const {
  return std::string(kDesignedCaption) + " - [" + configuration_.organisation_code + "] - " +
         configuration_.organisation_name;
}

bool TMainModule::DatabaseOpen() const { return database_->Connected(); }

void TMainModule::FillDivision() {
  division_.clear();
  division_.push_back({CutToCharacters(configuration_.organisation_code, kDivisionShifSize),
                       CutToCharacters(configuration_.organisation_name, kDivisionNameSize)});
}

void TMainModule::Notify(const std::function<void()>& event) const {
  if (event) event();
}

void TMainModule::OpenProfileList() {
  TFbStatement query(*transaction_);
  query.SetSQL(kProfileListSql);
  query.ExecQuery();
  profile_tabs_.clear();
  for (; !query.Eof(); query.Next()) {
    profile_tabs_.push_back(AnsiToUtf8(query.FieldByName("PROFILE_NAME").AsString()));
  }
  query.Close();
  selected_tab_ = profile_tabs_.empty() ? -1 : 0;
  Notify(events_.profile_tabs_changed);
  CloseCurrentProfile();
  OpenCurrentProfile();
}

void TMainModule::SelectTab(int index) {
  if (index < 0 || index >= static_cast<int>(profile_tabs_.size())) return;
  selected_tab_ = index;
  Notify(events_.profile_tabs_changed);
  if (!DatabaseOpen()) return;
  CloseCurrentProfile();
  OpenCurrentProfile();
}

void TMainModule::ReopenCurrentProfile() {
  CloseCurrentProfile();
  OpenCurrentProfile();
}

void TMainModule::OpenCurrentProfile() {
  transaction_->CheckActive();
  const std::string name = selected_tab_ >= 0 ? profile_tabs_[selected_tab_] : std::string();
  TFbStatement query(*transaction_);
  query.SetSQL(kProfileSql);
  query.ParamByName("PROFILE_NAME").SetString(Utf8ToAnsi(name));
  query.ExecQuery();
  if (!query.Eof()) {
    TProfile profile;
    profile.id = query.FieldByName("PROFILE_ID").AsInt64();
    profile.name = AnsiToUtf8(query.FieldByName("PROFILE_NAME").AsString());
    profile.b3_data_type = OptionalText(query.FieldByName("B3_DATA_TYPE"));
    profile.balance_data_type = OptionalText(query.FieldByName("BALANCE_DATA_TYPE"));
    current_profile_ = std::move(profile);
  }
  query.Close();
  RestoreInputPaths();
}

void TMainModule::CloseCurrentProfile() {
  if (!current_profile_) return;
  StoreInputPaths();
  current_profile_.reset();
}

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
  const auto stored = [](const std::string& caption) {
    return caption != kNoPathCaption ? caption : std::string(" ");
  };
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

void TMainModule::OpenPeriods() {
  TFbStatement query(*transaction_);
  query.SetSQL(kPeriodSql);
  query.ExecQuery();
  periods_.clear();
  for (; !query.Eof(); query.Next()) {
    TPeriod period;
    period.id = query.FieldByName("PERIOD_ID").AsInt64();
    period.type = OptionalInt(query.FieldByName("PERIOD_TYPE"));
    period.year = OptionalInt(query.FieldByName("PERIOD_YEAR"));
    period.remark = AnsiToUtf8(query.FieldByName("PERIOD_ZABELEJKA").AsString());
    periods_.push_back(std::move(period));
  }
  query.Close();
  periods_open_ = true;
  current_period_ = periods_.empty() ? -1 : 0;
  Notify(events_.current_period_changed);
}

const TPeriod* TMainModule::CurrentPeriod() const {
  if (current_period_ < 0) return nullptr;
  return &periods_[current_period_];
}

void TMainModule::SetCurrentPeriod(int index) {
  if (index < 0 || index >= static_cast<int>(periods_.size())) return;
  current_period_ = index;
  Notify(events_.current_period_changed);
}

void TMainModule::AddPeriod(int type, int year) {
  TPeriod period;
  period.id = transaction_->GenId("GEN_PERIOD_ID");
  period.type = type;
  period.year = year;
  TFbStatement insert(*transaction_);
  insert.SetSQL(kInsertPeriodSql);
  insert.ParamByName("PERIOD_ID").SetInteger(period.id);
  insert.ParamByName("PERIOD_TYPE").SetInteger(type);
  insert.ParamByName("PERIOD_YEAR").SetInteger(year);
  insert.ExecQuery();
  insert.Close();
  // A posted record stays where it was appended, as in the data set.
  periods_.push_back(std::move(period));
  current_period_ = static_cast<int>(periods_.size()) - 1;
  Notify(events_.current_period_changed);
}

void TMainModule::OpenAllDatasets() {
  if (!transaction_->InTransaction()) transaction_->StartTransaction();
  OpenProfileList();
  if (!periods_open_) OpenPeriods();
}

void TMainModule::Shutdown() {
  if (DatabaseOpen()) {
    // Features that edit in the main window post their pending edits here,
    // in the order profile, rows, paragraphs, accounts, chart of accounts.
    if (transaction_->InTransaction()) transaction_->CommitRetaining();
  }
  StoreInputPaths();
  settings_.Flush();
}
