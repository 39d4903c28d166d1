// Choosing and opening the input paths; see input_paths.h.
#include "app/inputs/input_paths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/data/data_context.h"
#include "app/data/profile_session.h"
#include "app/ports/read_data_port.h"
#include "app/inputs/input_kinds.h"

namespace {

// Lets the person pick the paragraph or the balance input of the current profile, and opens the
// one already picked. For picking, the profile's kinds are read from the database on each call,
// DialogOf turns the kind into a dialog, ChoosePath shows it, and the session gets the result.
// Opening needs neither database nor kind: it goes by the path alone.
enum class TPathDialog { kWorkbook, kFolder, kAnyFile, kDbf };

TPathDialog DialogOf(TPDataType kind) {
  switch (kind) {
    case TPDataType::B3:
    case TPDataType::BO3:
      return TPathDialog::kWorkbook;
    case TPDataType::PFSDDBF:
    case TPDataType::PBcomS2001:
      return TPathDialog::kFolder;
    case TPDataType::PSMI:
      return TPathDialog::kAnyFile;
    case TPDataType::PFSDDBF2:
      return TPathDialog::kDbf;
  }
  // Only a value outside the named kinds gets here; it is offered every file.
  return TPathDialog::kAnyFile;
}

TPathDialog DialogOf(TSDataType kind) {
  switch (kind) {
    case TSDataType::BALANCEMAKET:
      return TPathDialog::kWorkbook;
    case TSDataType::SFSDDBF:
    case TSDataType::SBcomS2001:
      return TPathDialog::kFolder;
    case TSDataType::SSMI:
      return TPathDialog::kAnyFile;
  }
  return TPathDialog::kAnyFile;
}

// The chosen path, or nothing when the person cancelled. The dialog starts
// from `current`, the path chosen before.
std::optional<std::string> ChoosePath(TReadDataPort& ui, TPathDialog dialog, const std::string& current) {
  // The caption shown when no path is set is not a path itself, so the dialog then starts from an
  // empty one.
  std::string path = current == kNoPathCaption ? std::string() : current;
  bool chosen = false;
  switch (dialog) {
    case TPathDialog::kWorkbook:
      chosen = ui.ChooseOpenFile(kWorkbookFilter, path);
      break;
    case TPathDialog::kAnyFile:
      chosen = ui.ChooseOpenFile(kAllFilesFilter, path);
      break;
    case TPathDialog::kDbf:
      chosen = ui.ChooseOpenFile(kDbfFilter, path);
      break;
    case TPathDialog::kFolder:
      chosen = ui.ChooseFolder(path);
      break;
  }
  // The dialogs work on the local copy, so whatever a cancelled one leaves in path is dropped.
  if (!chosen) return std::nullopt;
  return path;
}

// Nothing when no database is open or no profile is current. That differs from a profile whose
// kinds are empty, so callers test both.
std::optional<TInputKinds> CurrentKinds(TDatabaseContext& database, TCurrentContext& current) {
  if (!database.DatabaseOpen() || !current.CurrentProfile()) return std::nullopt;
  return ReadInputKinds(database.Transaction(), current.CurrentProfile()->id);
}

void OpenIfFile(TReadDataPort& ui, const std::string& path) {
  std::error_code error;
  // The error_code form returns false for a missing or unreachable path instead of throwing.
  if (std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
    ui.OpenDocument(path);
  }
}

}  // namespace

void ChooseParagraphInputPath(TDatabaseContext& database, TCurrentContext& current, TProfileSession& session,
                              TReadDataPort& ui) {
  const std::optional<TInputKinds> kinds = CurrentKinds(database, current);
  if (!kinds || !kinds->paragraph) return;
  if (auto path = ChoosePath(ui, DialogOf(*kinds->paragraph), current.ParagraphInputPath())) {
    // Reached only after a choice; on cancel the session is not called at all and the old path
    // stays.
    session.SetParagraphInputPath(std::move(*path));
  }
}

void ChooseBalanceInputPath(TDatabaseContext& database, TCurrentContext& current, TProfileSession& session,
                            TReadDataPort& ui) {
  const std::optional<TInputKinds> kinds = CurrentKinds(database, current);
  // Each input looks at its own kind only: a profile with just a paragraph kind shows no dialog
  // here.
  if (!kinds || !kinds->balance) return;
  if (auto path = ChoosePath(ui, DialogOf(*kinds->balance), current.BalanceInputPath())) {
    session.SetBalanceInputPath(std::move(*path));
  }
}

void OpenParagraphInput(TCurrentContext& context, TReadDataPort& ui) { OpenIfFile(ui, context.ParagraphInputPath()); }

void OpenBalanceInput(TCurrentContext& context, TReadDataPort& ui) { OpenIfFile(ui, context.BalanceInputPath()); }
