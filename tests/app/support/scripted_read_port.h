// The reading side of the UI port played from a script: it records the busy
// state, every progress state drawn and every document opened, and answers
// the file and folder choosers from queues the test fills beforehand. An
// unexpected chooser fails the test.
#ifndef MIROL_TESTS_APP_SUPPORT_SCRIPTED_READ_PORT_H
#define MIROL_TESTS_APP_SUPPORT_SCRIPTED_READ_PORT_H

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/ports/progress_dialog.h"
#include "app/ports/read_data_port.h"

class TScriptedReadPort : public TReadDataPort {
 public:
  void BeginBusy() override;
  void EndBusy() override;
  void ShowProgress(const TProgressState& state) override;
  void HideProgress() override;
  bool ChooseOpenFile(const std::string& filter, std::string& file_name) override;
  bool ChooseFolder(std::string& folder) override;
  void OpenDocument(const std::string& file_name) override;

  // The next chooser's answer: a path, or nothing for Cancel.
  void QueueChoice(std::optional<std::string> answer) { choices_.push_back(std::move(answer)); }

  // Busy now (BeginBusy without its EndBusy), and how often it began.
  int BusyDepth() const { return busy_depth_; }
  int BusyCount() const { return busy_count_; }
  bool ProgressShown() const { return progress_shown_; }
  // Every state drawn, in order, and the texts without repeats in a row.
  const std::vector<TProgressState>& Progress() const { return progress_; }
  std::vector<std::string> ProgressTexts() const;
  int ProgressHides() const { return progress_hides_; }
  // The filter of each file chooser shown, "<folder>" for the folder chooser.
  const std::vector<std::string>& Choosers() const { return choosers_; }
  // The current choice each chooser was given to start from.
  const std::vector<std::string>& ChooserStarts() const { return chooser_starts_; }
  const std::vector<std::string>& OpenedDocuments() const { return opened_; }

 private:
  std::optional<std::string> NextChoice(const std::string& chooser, const std::string& start);

  int busy_depth_ = 0;
  int busy_count_ = 0;
  bool progress_shown_ = false;
  std::vector<TProgressState> progress_;
  int progress_hides_ = 0;
  std::deque<std::optional<std::string>> choices_;
  std::vector<std::string> choosers_;
  std::vector<std::string> chooser_starts_;
  std::vector<std::string> opened_;
};

#endif  // MIROL_TESTS_APP_SUPPORT_SCRIPTED_READ_PORT_H
