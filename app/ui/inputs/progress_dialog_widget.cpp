// The reading progress dialog; see progress_dialog_widget.h.
#include "app/ui/inputs/progress_dialog_widget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

// Draws the progress of work that runs in the same thread, and records a request to stop it.
// ShowState fills the label and the bar, then paints at once, as the busy thread may not return to
// the event loop for a while. The button, the close box and Escape just set cancelled_; the work
// has to poll Cancelled and stop itself. Whether the cancel button is shown also serves as the
// record of the cancellable mode, which SetCancellable and the event handlers read.
TProgressDialogWidget::TProgressDialogWidget(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("JvProgressDialog");
  setWindowTitle(QString::fromUtf8(kProgressCaption));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(this);
  text_->setMinimumWidth(360);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(true);
  cancel_ = new QPushButton(QString::fromUtf8("Отказ"), this);
  // Push buttons in a QDialog are auto-default, so without this Enter could press the cancel
  // button.
  cancel_->setAutoDefault(false);
  cancel_->hide();
  layout->addWidget(text_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
}

void TProgressDialogWidget::ShowState(const TProgressState& state) {
  const QString text = QString::fromStdString(state.text);
  // A range given upside down (a maximum set before its minimum) draws as empty.
  const int maximum = std::max(state.min, state.max);
  // std::clamp needs its lower bound not above the upper one, which the line before ensures. A
  // minimum of 5 with a maximum of 3 gives the range 5 to 5, and position 9 is drawn as 5.
  const int value = std::clamp(state.position, state.min, maximum);
  const bool changed_text = text != text_->text();
  // Taken before the bar gets its new values, or there would be nothing to compare with. In a
  // range of 0 to 1000, going from 11 to 19 stays at 1 percent and forces no paint; 20 does.
  const int old_percent = bar_->maximum() > bar_->minimum()
                              ? (bar_->value() - bar_->minimum()) * 100 / (bar_->maximum() - bar_->minimum())
                              : 0;
  if (changed_text) text_->setText(text);
  bar_->setRange(state.min, maximum);
  bar_->setValue(value);
  const int new_percent = maximum > state.min ? static_cast<int>((static_cast<long long>(value) - state.min) * 100 /
                                                                 (static_cast<long long>(maximum) - state.min))
                                              : 0;
  if (!isVisible()) {
    show();
    // Done once, so a dialog the person has moved stays where it was put.
    if (!centred_) CentreOnDesktop();
  } else if (!changed_text && new_percent == old_percent) {
    return;
  }
  repaint();
  // Input is left in the queue, so a click cannot start other work in the middle of a read.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProgressDialogWidget::SetCancellable(bool cancellable) {
  // Cleared before the early return, so an old cancel is dropped even when the mode stays the
  // same.
  cancelled_ = false;
  // isVisibleTo ignores that the dialog itself may be hidden, where isVisible would give false.
  if (cancellable == cancel_->isVisibleTo(this)) return;
  // Flags and modality take effect when the window is shown.
  const bool shown = isVisible();
  if (shown) hide();
  cancel_->setVisible(cancellable);
  setWindowFlag(Qt::WindowCloseButtonHint, cancellable);
  // While a download runs the windows repaint; only this dialog takes input.
  setModal(cancellable);
  if (shown) show();
}

QString TProgressDialogWidget::Text() const { return text_->text(); }
int TProgressDialogWidget::Minimum() const { return bar_->minimum(); }
int TProgressDialogWidget::Maximum() const { return bar_->maximum(); }
int TProgressDialogWidget::Value() const { return bar_->value(); }

void TProgressDialogWidget::closeEvent(QCloseEvent* event) {
  // The work decides when the dialog goes; a cancellable one asks it to stop.
  if (cancel_->isVisible()) cancelled_ = true;
  event->ignore();
}

// QDialog would close on Escape; returning here keeps the dialog open in either mode.
void TProgressDialogWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (cancel_->isVisible()) cancelled_ = true;
    return;
  }
  QDialog::keyPressEvent(event);
}

void TProgressDialogWidget::CentreOnDesktop() {
  centred_ = true;
  // The size must be settled before the frame is measured, or the centre would be off.
  adjustSize();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}
