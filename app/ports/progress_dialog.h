// The progress dialog that reading shows: caption "Прочитане на данни", no
// cancel button, centred on the desktop. A reader sets its text, range and
// position; every change while it is shown redraws it through the port, and
// the object hides a dialog it showed when it goes, so a failing read never
// leaves it behind.
//
// Thread safety: the user-interface thread only.
#ifndef MIROL_APP_PROGRESS_DIALOG_H
#define MIROL_APP_PROGRESS_DIALOG_H

#include <string>

class TReadDataPort;

inline constexpr const char* kProgressCaption = "Прочитане на данни";

// What the dialog shows. The position is drawn within [min, max].
struct TProgressState {
  std::string text;  // UTF-8
  int min = 0;
  int max = 100;
  int position = 0;
  bool operator==(const TProgressState&) const = default;
};

class TProgressDialog {
 public:
  // `port` must outlive the object.
  explicit TProgressDialog(TReadDataPort& port) : port_(port) {}
  ~TProgressDialog();
  TProgressDialog(const TProgressDialog&) = delete;
  TProgressDialog& operator=(const TProgressDialog&) = delete;

  void Show();
  void Hide();
  bool Visible() const { return visible_; }

  void SetText(std::string text);
  void SetMin(int min);
  void SetMax(int max);
  void SetPosition(int position);
  const TProgressState& State() const { return state_; }

 private:
  void Redraw();

  TReadDataPort& port_;
  TProgressState state_;
  bool visible_ = false;
};

#endif  // MIROL_APP_PROGRESS_DIALOG_H
