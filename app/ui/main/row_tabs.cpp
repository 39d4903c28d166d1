// The tab control beside the row grid; see row_tabs.h.
#include "app/ui/main/row_tabs.h"

#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>

#include <algorithm>

#include "app/ui/grid/grid_header.h"

// Shows tab captions on one line or two, whichever the width allows. On each resize TRowTabs
// compares its width with the one-line need, and TRowTabBar measures and paints from the same
// derived text. The text stored in the tabs stays unbroken.
TRowTabBar::TRowTabBar(QWidget* parent) : QTabBar(parent) {
  setElideMode(Qt::ElideNone);
  setUsesScrollButtons(false);
}

QString TRowTabBar::ShownText(int index) const {
  return wrapped_ ? BreakInTwoLines(tabText(index), fontMetrics()) : tabText(index);
}

void TRowTabBar::SetWrapped(bool wrapped) {
  if (wrapped == wrapped_) return;
  // The flag changes first, because the new layout asks tabSizeHint, which reads it.
  wrapped_ = wrapped;
  // The tabs are measured again (setting the mode lays the bar out anew).
  setElideMode(elideMode());
  updateGeometry();
}

// Measures the mode asked for, whatever is showing now, so the choice in resizeEvent does not
// depend on its own last result.
int TRowTabBar::CaptionsWidth(bool wrapped) const {
  int width = 0;
  for (int index = 0; index < count(); ++index) {
    width += TabSize(index, wrapped ? BreakInTwoLines(tabText(index), fontMetrics()) : tabText(index)).width();
  }
  return width;
}

QSize TRowTabBar::TabSize(int index, const QString& text) const {
  // The bar's own measure, with the caption's size exchanged.
  const QSize own = QTabBar::tabSizeHint(index);
  const QSize one_line = fontMetrics().size(Qt::TextShowMnemonic, tabText(index));
  const QSize shown = fontMetrics().size(Qt::TextShowMnemonic, text);
  // For example, a 120x30 tab whose 90x16 caption becomes 50x32 measures 80x46.
  return own - one_line + shown;
}

QSize TRowTabBar::tabSizeHint(int index) const {
  return wrapped_ ? TabSize(index, ShownText(index)) : QTabBar::tabSizeHint(index);
}

void TRowTabBar::initStyleOption(QStyleOptionTab* option, int index) const {
  QTabBar::initStyleOption(option, index);
  option->text = ShownText(index);
}

TRowTabs::TRowTabs(QWidget* parent) : QTabWidget(parent), bar_(new TRowTabBar) { setTabBar(bar_); }

int TRowTabs::FrameWidth() const {
  QStyleOptionTabWidgetFrame option;
  initStyleOption(&option);
  return option.rect.width() - style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this).width();
}

int TRowTabs::MinimumWholeWidth() const {
  int pages = 0;
  for (int index = 0; index < count(); ++index) pages = std::max(pages, widget(index)->minimumWidth());
  // Captions and pages share the width, so the larger counts: 180 and 240 with a frame of 4 give
  // 244.
  return std::max(bar_->CaptionsWidth(true), pages) + FrameWidth();
}

void TRowTabs::resizeEvent(QResizeEvent* event) {
  // Chosen before the base class lays out the bar.
  bar_->SetWrapped(width() < bar_->CaptionsWidth(false) + FrameWidth());
  QTabWidget::resizeEvent(event);
}
