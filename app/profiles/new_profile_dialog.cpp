// The new-profile dialog's rules; see new_profile_dialog.h.
#include "app/profiles/new_profile_dialog.h"

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/errors/error_text.h"
#include "app/parts/profile_data.h"
#include "app/data/profile_session.h"
#include "app/data/stored_text.h"
#include "app/ports/ui_port.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_stored_proc.h"

namespace {

// Adds a profile under a name unique among the stored ones and opens a tab for it. The name stays
// UTF-8 for the window and the tab, while Add converts it once for the duplicate check, the
// procedure and the key lookup. All three use the context's one transaction, so the lookup finds
// the row before any commit.
constexpr std::string_view kNewestByNameSql = "select max(PROFILE_ID) from PROFILE where PROFILE_NAME = :PROFILE_NAME";

// The aggregate without grouping yields exactly one row, so field 0 is read without an end check;
// among equal names the highest key wins.
std::int64_t NewestProfileKey(TDatabaseContext& context, const std::string& ansi_name) {
  TFbStatement query(context.Transaction());
  query.SetSQL(kNewestByNameSql);
  query.ParamByName("PROFILE_NAME").SetString(ansi_name);
  query.ExecQuery();
  const std::int64_t key = query.Field(0).AsInt64();
  query.Close();
  return key;
}

}  // namespace

TNewProfileDialog::TNewProfileDialog(TUiPort& port, TDatabaseContext& database, TProfileSession& session)
    : port_(port),
      database_(database),
      session_(session),
      add_profile_(std::make_unique<TFbStoredProc>(database.Transaction())) {
  add_profile_->SetStoredProcName("PROC_ADD_PROFILE");
  // "Профил " takes 7 of the 10 characters, leaving three digits: 2 tabs give "Профил 3", but 999
  // tabs give "Профил 100", the last digit cut off.
  SetName("Профил " + std::to_string(session.ProfileTabs().size() + 1));
}

TNewProfileDialog::~TNewProfileDialog() = default;

void TNewProfileDialog::SetName(std::string_view name) { name_ = CutUtf8(name, kMaxNameLength); }

bool TNewProfileDialog::Add() {
  const std::string ansi_name = Utf8ToStored(name_);
  if (ProfileNameTaken(database_.Transaction(), ansi_name, std::nullopt)) {
    port_.ShowMessage(TMessageKind::kError, kDuplicateProfileName + name_);
    return false;
  }
  try {
    add_profile_->ParamByName("Profile_name").SetString(ansi_name);
    add_profile_->ExecProc();
    session_.AddProfileTab(name_, NewestProfileKey(database_, ansi_name));
    // The person added it to work in it: its tab is the one shown.
    session_.SelectTab(static_cast<int>(session_.ProfileTabs().size()) - 1);
  } catch (const std::exception& error) {
    // Falls through to true, so a failure also closes the dialog.
    ShowException(port_, error);
  }
  return true;
}

TUiPort& TNewProfileDialog::Port() { return port_; }
