// The tab control beside the row grid ("Отнесена разлика", "Причини за
// неразпределени разлики"). Its captions are never cut: where the pane is
// narrower than the captions on one line, each caption shows on two lines,
// broken between words, so the row grid keeps the width its amounts need.
#ifndef MIROL_APP_UI_MAIN_ROW_TABS_H
#define MIROL_APP_UI_MAIN_ROW_TABS_H

#include <QTabBar>
#include <QTabWidget>

class TRowTabBar : public QTabBar {
 public:
  explicit TRowTabBar(QWidget* parent = nullptr);

  // The caption of `index` as shown: on one line, or broken into two.
  QString ShownText(int index) const;
  void SetWrapped(bool wrapped);
  // The bar's width with its captions on one line, or on two.
  int CaptionsWidth(bool wrapped) const;

 protected:
  QSize tabSizeHint(int index) const override;
  void initStyleOption(QStyleOptionTab* option, int index) const override;

 private:
  // The tab's size with its caption shown as `text`.
  QSize TabSize(int index, const QString& text) const;

  bool wrapped_ = false;
};

class TRowTabs : public QTabWidget {
 public:
  explicit TRowTabs(QWidget* parent = nullptr);

  TRowTabBar& Bar() const { return *bar_; }
  // The width the frame around a page adds to the page's own.
  int FrameWidth() const;
  // The smallest width that shows the captions whole (on two lines) and
  // the pages at their minimum width.
  int MinimumWholeWidth() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TRowTabBar* bar_;
};

#endif  // MIROL_APP_UI_MAIN_ROW_TABS_H
