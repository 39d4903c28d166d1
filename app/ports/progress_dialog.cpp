// The reading progress dialog; see progress_dialog.h.
#include "app/ports/progress_dialog.h"

#include <utility>

#include "app/ports/read_data_port.h"

TProgressDialog::~TProgressDialog() {
  if (!visible_) return;
  try {
    port_.HideProgress();
  } catch (...) {
    // Going away during a failure: the failure is what the person must see.
  }
}

void TProgressDialog::Show() {
  visible_ = true;
  Redraw();
}

void TProgressDialog::Hide() {
  if (!visible_) return;
  visible_ = false;
  port_.HideProgress();
}

void TProgressDialog::SetText(std::string text) {
  state_.text = std::move(text);
  Redraw();
}

void TProgressDialog::SetMin(int min) {
  state_.min = min;
  Redraw();
}

void TProgressDialog::SetMax(int max) {
  state_.max = max;
  Redraw();
}

void TProgressDialog::SetPosition(int position) {
  state_.position = position;
  Redraw();
}

void TProgressDialog::Redraw() {
  if (visible_) port_.ShowProgress(state_);
}
