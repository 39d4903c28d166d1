// The main window's stored panes; see stored_panes.h.
#include "app/ui/main/stored_panes.h"

#include <QSplitter>

#include <algorithm>

#include "app/user/user_settings.h"

namespace {

// The keys of the panes under the window's prefix, in the splitters' order.
constexpr const char* kPaneKeys[] = {"PanelRows.Height", "Panel2.Width", "PanelParagrafiData.Width"};

// The smallest pane a splitter gives: room for a grid's titles, a few rows
// and its footer, or for a grid's first columns.
constexpr int kMinPaneHeight = 150;
constexpr int kMinPaneWidth = 200;
// The row grid's share of the height when the tab control is under it.
constexpr int kStackedGridShare = 60;
// The row panel's share of the window's height when the tab control is
// under the row grid.
constexpr int kStackedRowsShare = 65;

int Total(const QSplitter& splitter) { return splitter.sizes().value(0) + splitter.sizes().value(1); }

int MinimumPaneSize(const QSplitter& splitter) {
  return splitter.orientation() == Qt::Vertical ? kMinPaneHeight : kMinPaneWidth;
}

// The smallest size of one pane: the splitter's usable minimum, or more
// where the pane's own content needs it (a grid's amounts, tab captions).
int MinimumPaneSize(const QSplitter& splitter, int pane) {
  const QWidget* widget = splitter.widget(pane);
  const int own = widget == nullptr ? 0
                  : splitter.orientation() == Qt::Vertical ? widget->minimumHeight()
                                                           : widget->minimumWidth();
  return std::max(MinimumPaneSize(splitter), own);
}

// Sets the first pane to `wanted` as far as both panes' minimums allow;
// the first pane's size it got.
int SetFirstPane(QSplitter& splitter, int wanted, int total) {
  const int first_minimum = MinimumPaneSize(splitter, 0);
  const int second_minimum = MinimumPaneSize(splitter, 1);
  const int first = std::clamp(wanted, first_minimum, std::max(first_minimum, total - second_minimum));
  splitter.setSizes({first, std::max(second_minimum, total - first)});
  return splitter.sizes().value(0);
}
int SetFirstPane(QSplitter& splitter, int wanted) { return SetFirstPane(splitter, wanted, Total(splitter)); }

// Gives the row grid its share of the height once the tab control went
// under it: the panes' sizes still are the widths they had side by side.
void SplitStacked(QSplitter& splitter) {
  const int total = splitter.height() - splitter.handleWidth();
  SetFirstPane(splitter, total * kStackedGridShare / 100, total);
}

// The first pane of each splitter is the stored one (a panel of fixed size
// in the designed window): it keeps its size when the window is resized and
// the second pane takes the change. Scaling both, as a splitter does by
// default, made a pane stored from a maximised window grow at every start.
void KeepFirstPaneSize(QSplitter& splitter) {
  splitter.setChildrenCollapsible(false);
  splitter.setStretchFactor(0, 0);
  splitter.setStretchFactor(1, 1);
  for (int pane = 0; pane < splitter.count(); ++pane) {
    QWidget* widget = splitter.widget(pane);
    if (splitter.orientation() == Qt::Vertical) {
      widget->setMinimumHeight(std::max(widget->minimumHeight(), kMinPaneHeight));
    } else {
      widget->setMinimumWidth(std::max(widget->minimumWidth(), kMinPaneWidth));
    }
  }
}

}  // namespace

TStoredPanes::TStoredPanes(QSplitter* rows_height, QSplitter* rows_width, QSplitter* paragraphs_width)
    : splitters_{rows_height, rows_width, paragraphs_width} {
  for (QSplitter* splitter : splitters_) KeepFirstPaneSize(*splitter);
  // A height dragged while the tab control is under the grid says nothing
  // of the width the person wants beside it.
  QObject::connect(rows_width, &QSplitter::splitterMoved, [this] {
    if (!stacked_) rows_width_moved_ = true;
  });
}

void TStoredPanes::Read(const TUserSettings& settings, const std::string& prefix) {
  for (std::size_t pane = 0; pane < splitters_.size(); ++pane) {
    stored_[pane] = settings.ReadInteger(prefix + kPaneKeys[pane], 0);
  }
  pending_ = true;
}

void TStoredPanes::Apply(int rows_width) {
  const std::array<int, 3> defaults = {Total(*splitters_[0]) * 45 / 100, rows_width, Total(*splitters_[2]) * 40 / 100};
  for (std::size_t pane = 0; pane < splitters_.size(); ++pane) {
    if (pane == kRowsWidth && stacked_) {
      SplitStacked(*splitters_[pane]);
      continue;
    }
    // Sizes stored by an older version may leave a pane too small to use.
    applied_[pane] = SetFirstPane(*splitters_[pane], stored_[pane] > 0 ? stored_[pane] : defaults[pane]);
  }
}

void TStoredPanes::Fit(int rows_width) {
  if (stacked_) return;
  if (pending_ || rows_width_moved_ || applied_[kRowsWidth] < 0) return;
  QSplitter& splitter = *splitters_[kRowsWidth];
  const int wanted = stored_[kRowsWidth] > 0 ? stored_[kRowsWidth] : rows_width;
  applied_[kRowsWidth] = SetFirstPane(splitter, wanted);
}

void TStoredPanes::Stack(bool stacked) {
  if (stacked == stacked_) return;
  QSplitter& splitter = *splitters_[kRowsWidth];
  // The window may have cut Panel2 before it went under: what it keeps is
  // the size the person or the window last chose for it.
  if (stacked) unstacked_width_ = rows_width_moved_ ? splitter.sizes().value(0) : applied_[kRowsWidth];
  stacked_ = stacked;
  splitter.setOrientation(stacked ? Qt::Vertical : Qt::Horizontal);
  // Stacked, the row panel is tall enough for both panes at their least.
  QSplitter& rows_height = *splitters_[0];
  if (stacked) {
    unstacked_minimum_height_ = splitter.minimumHeight();
    splitter.setMinimumHeight(
        std::max(unstacked_minimum_height_, MinimumPaneSize(splitter, 0) + MinimumPaneSize(splitter, 1) +
                                                splitter.handleWidth()));
    // and it takes the larger share of the height: it holds two panes now.
    stacked_rows_height_ = SetFirstPane(
        rows_height, std::max({rows_height.sizes().value(0), splitter.minimumHeight(),
                               Total(rows_height) * kStackedRowsShare / 100}));
    SplitStacked(splitter);
    return;
  }
  splitter.setMinimumHeight(unstacked_minimum_height_);
  // Back beside the tabs: the width the pane had there, or the one it wants
  // (Fit) where the window had set it.
  if (unstacked_width_ > 0) SetFirstPane(splitter, unstacked_width_, splitter.width() - splitter.handleWidth());
  if (!rows_width_moved_ && applied_[kRowsWidth] >= 0) applied_[kRowsWidth] = splitter.sizes().value(0);
}

void TStoredPanes::Write(TUserSettings& settings, const std::string& prefix) const {
  // A pane keeps the size the person gave it. One that the window cut to
  // fit (shown at a smaller size than it was stored from, or closed before
  // it reached it, as when only a report was shown) keeps its stored size;
  // a pane the window never set keeps whatever is stored.
  for (std::size_t pane = 0; pane < splitters_.size(); ++pane) {
    // While stacked, Panel2's width is the one it had beside the tabs.
    const int current =
        pane == kRowsWidth && stacked_ ? unstacked_width_ : splitters_[pane]->sizes().value(0);
    const int stored = stored_[pane];
    int size = current;
    // The height the stacked panes forced on the row panel is not the
    // person's either.
    if (applied_[pane] < 0 || current <= 0 || (pane == 0 && stacked_ && current == stacked_rows_height_)) {
      size = stored;
    } else if (current == applied_[pane] && (stored > current || pane == kRowsWidth)) {
      // The row panel the window sized from its columns is sized so again
      // at the next start, for whatever width the window then has.
      size = stored;
    }
    if (size > 0) settings.WriteInteger(prefix + kPaneKeys[pane], size);
  }
}
