// The new-profile dialog ("Нов Профил") as the application sees it: the name
// box and its "Добави" button, with the dialog's own call of the procedure
// PROC_ADD_PROFILE on the main transaction. The new-profile action shows it
// through the profile dialogs' port (TProfileDialogs::ShowNewProfileDialog,
// app/profiles/profile_dialogs.h).
//
// Rules:
//   - The box starts as "Профил " + (number of tabs + 1) and holds at most
//     kMaxNameLength characters; the window says so once the box is full.
//   - "Добави" refuses a name another profile has: kDuplicateProfileName +
//     the name (error box) and the dialog stays open. Otherwise it calls
//     PROC_ADD_PROFILE with the name; on success a tab for the new profile
//     is appended and selected (the new profile opens), on failure the
//     error is shown with its own
//     text and no tab is added. In both cases the dialog closes with OK.
// Nothing is committed here.
//
// Lifetime: the port, the database and the session must outlive the dialog.
#ifndef MIROL_APP_NEW_PROFILE_DIALOG_H
#define MIROL_APP_NEW_PROFILE_DIALOG_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class TDatabaseContext;
class TFbStoredProc;
class TProfileSession;
class TUiPort;

class TNewProfileDialog {
 public:
  static constexpr std::size_t kMaxNameLength = 10;

  TNewProfileDialog(TUiPort& port, TDatabaseContext& database, TProfileSession& session);
  ~TNewProfileDialog();
  TNewProfileDialog(const TNewProfileDialog&) = delete;
  TNewProfileDialog& operator=(const TNewProfileDialog&) = delete;

  // eName (UTF-8).
  const std::string& Name() const { return name_; }
  // Keeps the first kMaxNameLength characters, as the box does.
  void SetName(std::string_view name);

  // "Добави": true when the dialog closes (with OK).
  bool Add();

  TUiPort& Port();

 private:
  TUiPort& port_;
  TDatabaseContext& database_;
  TProfileSession& session_;
  std::unique_ptr<TFbStoredProc> add_profile_;  // ibsp, set to PROC_ADD_PROFILE
  std::string name_;
};

#endif  // MIROL_APP_NEW_PROFILE_DIALOG_H
