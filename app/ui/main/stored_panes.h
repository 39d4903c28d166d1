// The three stored panes of the main window, each the first pane of its
// splitter: the row panel's height (PanelRows.Height), the width of Panel2
// beside the tab control (Panel2.Width) and the width of the paragraph area
// (PanelParagrafiData.Width).
//
// A stored pane keeps its size when the window is resized, the second pane
// taking the change, except Panel2: the row grid gets its columns' width
// before the tab control beside it grows. No pane gets smaller than a
// usable minimum or than its content's own minimum width (a grid's amounts,
// tab captions), and none can be dragged shut. The sizes read from the user
// settings wait until the window shows in the state they were measured in
// (Apply, then Settle).
// Writing stores a pane's size only as the person left it: a size the
// window forced on it (too small for the stored one), or a pane never set,
// leaves the stored size as it was.
// Where the window is too narrow for the row grid's amounts beside the tab
// control, the tab control goes under the row grid (Stack): Panel2.Width is
// a width, so while stacked the row splitter's sizes are neither set from it
// nor stored under it.
#ifndef MIROL_APP_UI_MAIN_STORED_PANES_H
#define MIROL_APP_UI_MAIN_STORED_PANES_H

#include <array>
#include <string>

class QSplitter;
class TUserSettings;

class TStoredPanes {
 public:
  // The splitters in the order above; they must outlive this.
  TStoredPanes(QSplitter* rows_height, QSplitter* rows_width, QSplitter* paragraphs_width);

  // Reads the sizes stored under `prefix`; they are pending until Settle.
  void Read(const TUserSettings& settings, const std::string& prefix);
  bool Pending() const { return pending_; }
  // No stored size replaces the panes any more: the window shows in its
  // stored state, or the person moved a pane.
  void Settle() { pending_ = false; }

  // Sets each pane to its stored size; without one the row panel takes
  // 45 % of the height, Panel2 `rows_width` (the row grid with all its
  // columns) and the paragraph area 40 % of the width, the window
  // permitting.
  void Apply(int rows_width);
  // The window changed its size: unless the person moved it, Panel2 takes
  // the width it wants (its stored size, else `rows_width`) before the tab
  // control beside it gets more than its minimum.
  void Fit(int rows_width);

  // Puts the tab control under the row grid (`stacked`) or beside it.
  void Stack(bool stacked);
  bool Stacked() const { return stacked_; }

  void Write(TUserSettings& settings, const std::string& prefix) const;

 private:
  std::array<QSplitter*, 3> splitters_;
  std::array<int, 3> stored_{};             // as read, 0 for none
  std::array<int, 3> applied_{-1, -1, -1};  // the sizes Apply or Fit last set, -1 none
  bool pending_ = false;
  bool rows_width_moved_ = false;  // the person dragged Panel2's edge
  bool stacked_ = false;           // the tab control is under the row grid
  int unstacked_minimum_height_ = 0;  // the row panel's own minimum height beside the tabs
  int unstacked_width_ = -1;
  int stacked_rows_height_ = -1;  // the row panel's height the stacking set       // Panel2's width when it was last beside the tabs, -1 none
  static constexpr std::size_t kRowsWidth = 1;
};

#endif  // MIROL_APP_UI_MAIN_STORED_PANES_H
