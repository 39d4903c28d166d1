// What the main window's areas share: the guard their actions run under,
// the caption bands over them, the amount format and column widths of their
// grids, menu entries that follow an action, and a link that follows a data
// source.
#ifndef MIROL_APP_UI_MAIN_AREA_PARTS_H
#define MIROL_APP_UI_MAIN_AREA_PARTS_H

#include <QString>

#include <functional>

#include "platform/data/data_source.h"

class QAction;
class QBoxLayout;
class QLabel;
class QMenu;
class QWidget;
class TPathLabel;

// Runs an area's work on the data: a failure is shown, and the window's
// actions follow afterwards.
using TGuard = std::function<void(const std::function<void()>&)>;

// The display format of amounts in the grids, and column widths. Digits are
// grouped by three however many there are, as the report groups them
// ("460 000 000 000 000,00"); a pattern of literal blanks would run the
// digits beyond its groups together.
inline constexpr const char* kAmountFormat = "#,##0.00";
inline constexpr int kNameWidth = 220;
inline constexpr int kSignWidth = 24;
// A name column gives way down to this width, so the amounts beside it stay
// whole in a narrow window (TDBGridEh::SetFillColumn).
inline constexpr int kNameMinimumWidth = 110;

class TDBGridEh;
// Makes the grid's column `column` its name that gives way, and keeps the
// area no narrower than the grid's other columns and that name's minimum.
void FitNameColumn(TDBGridEh& grid, int column, QWidget& area, int minimum = kNameMinimumWidth);
// The row grid shares the upper panel with the distributions: its name
// gives way further, down to the narrowest width at which the title of the
// name column `column` still reads whole (on two lines, "Наиме-" /
// "нование"), so that every amount stays whole on a 1000-pixel screen; a
// name cut short there shows whole in its tooltip.
int NarrowNameWidth(const TDBGridEh& grid, int column);

inline QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A bold, centred caption over an area ("ПАРАГРАФИ").
QLabel* CaptionBand(const char* caption, QWidget* parent);

// The "Файл: " line over an input's grid, added to `layout`: the bold label
// that shows the input's path, found by `object_name`.
TPathLabel* AddInputPathLine(QBoxLayout* layout, const char* object_name, QWidget* parent);

// A menu entry with its own caption that runs an action and follows its
// enabled state.
QAction* MenuItem(QMenu* menu, QAction* action, const char* caption);

// Calls `changed` whenever the data behind a source open, close, move or
// are read again (not for a single field being edited).
class TFollowLink : public TDataLink {
 public:
  TFollowLink(TDataSource& source, std::function<void()> changed);
  ~TFollowLink() override;

 protected:
  void ActiveChanged() override { changed_(); }
  void RecordChanged(TField* field) override {
    if (field == nullptr) changed_();
  }
  void EditingChanged() override { changed_(); }

 private:
  std::function<void()> changed_;
};

#endif  // MIROL_APP_UI_MAIN_AREA_PARTS_H
