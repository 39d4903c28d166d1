/*
 * Records the busy, progress and document calls made on it and answers choosers from a queue. File
 * and folder choosers share that one queue through NextChoice, so answers must be queued in the
 * order the choosers will open, whatever their kind.
 */
#include "tests/app/support/scripted_read_port.h"

#include <gtest/gtest.h>

void TScriptedReadPort::BeginBusy() {
  ++busy_depth_;
  ++busy_count_;
}

void TScriptedReadPort::EndBusy() {
  // EXPECT does not stop the call, so an unmatched EndBusy leaves the depth at -1.
  EXPECT_GT(busy_depth_, 0) << "EndBusy without BeginBusy";
  --busy_depth_;
}

void TScriptedReadPort::ShowProgress(const TProgressState& state) {
  progress_shown_ = true;
  progress_.push_back(state);
}

void TScriptedReadPort::HideProgress() {
  EXPECT_TRUE(progress_shown_) << "progress hidden while not shown";
  progress_shown_ = false;
  ++progress_hides_;
}

std::vector<std::string> TScriptedReadPort::ProgressTexts() const {
  std::vector<std::string> texts;
  for (const TProgressState& state : progress_) {
    // Drops a text only when it equals the one before it: A, A, B, A gives A, B, A.
    if (texts.empty() || texts.back() != state.text) texts.push_back(state.text);
  }
  return texts;
}

std::optional<std::string> TScriptedReadPort::NextChoice(const std::string& chooser,
                                                         const std::string& start) {
  // Logged before the queue is checked, so an unexpected chooser is recorded too.
  choosers_.push_back(chooser);
  chooser_starts_.push_back(start);
  if (choices_.empty()) {
    ADD_FAILURE() << "unexpected chooser: " << chooser;
    return std::nullopt;
  }
  std::optional<std::string> answer = std::move(choices_.front());
  choices_.pop_front();
  return answer;
}

bool TScriptedReadPort::ChooseOpenFile(const std::string& filter, std::string& file_name) {
  const std::optional<std::string> answer = NextChoice(filter, file_name);
  if (!answer) return false;
  // On Cancel the caller's starting value is left as it was.
  file_name = *answer;
  return true;
}

bool TScriptedReadPort::ChooseFolder(std::string& folder) {
  const std::optional<std::string> answer = NextChoice("<folder>", folder);
  if (!answer) return false;
  folder = *answer;
  return true;
}

void TScriptedReadPort::OpenDocument(const std::string& file_name) {
  opened_.push_back(file_name);
}
