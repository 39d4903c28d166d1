// The main window's stored panes; see stored_panes.h.
#include "app/ui/main/stored_panes.h"

#include <QSplitter>

#include <algorithm>

#include "app/data/user_settings.h"

namespace {

// The keys of the panes under the window's prefix, in the splitters' order.
constexpr const char* kPaneKeys[] = {"PanelRows.Height", "Panel2.Width", "PanelParagrafiData.Width"};

// The smallest pane a splitter gives: room for a grid's titles, a few rows
// and its footer, or for a grid's first columns.
constexpr int kMinPaneHeight = 150;
constexpr int kMinPaneWidth = 200;

int MinimumPaneSize(const QSplitter& splitter) {
  return splitter.orientation() == Qt::Vertical ? kMinPaneHeight : kMinPaneWidth;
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

int Total(const QSplitter& splitter) { return splitter.sizes().value(0) + splitter.sizes().value(1); }

}  // namespace

TStoredPanes::TStoredPanes(QSplitter* rows_height, QSplitter* rows_width, QSplitter* paragraphs_width)
    : splitters_{rows_height, rows_width, paragraphs_width} {
  for (QSplitter* splitter : splitters_) KeepFirstPaneSize(*splitter);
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
    QSplitter& splitter = *splitters_[pane];
    const int total = Total(splitter);
    const int wanted = stored_[pane] > 0 ? stored_[pane] : defaults[pane];
    const int minimum = MinimumPaneSize(splitter);
    // Sizes stored by an older version may leave a pane too small to use.
    const int first = std::clamp(wanted, minimum, std::max(minimum, total - minimum));
    splitter.setSizes({first, std::max(minimum, total - first)});
    applied_[pane] = splitter.sizes().value(0);
  }
}

void TStoredPanes::Write(TUserSettings& settings, const std::string& prefix) const {
  // A pane keeps the size the person gave it. One that the window cut to
  // fit (shown at a smaller size than it was stored from, or closed before
  // it reached it, as when only a report was shown) keeps its stored size;
  // a pane the window never set keeps whatever is stored.
  for (std::size_t pane = 0; pane < splitters_.size(); ++pane) {
    const int current = splitters_[pane]->sizes().value(0);
    const int stored = stored_[pane];
    int size = current;
    if (applied_[pane] < 0) {
      size = stored;
    } else if (current == applied_[pane] && stored > current) {
      size = stored;
    }
    if (size > 0) settings.WriteInteger(prefix + kPaneKeys[pane], size);
  }
}
