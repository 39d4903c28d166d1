// Layout persistence of the data grid; see grid_persistence.h.
#include "app/ui/grid/grid_persistence.h"

#include <QHeaderView>
#include <QPalette>

#include <algorithm>

#include "app/data/stored_text.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/grid/grid_storage.h"
#include "platform/data/field.h"
#include "platform/text/text_format.h"
#include "platform/text/trim.h"

namespace {

// Carries a grid's layout between the live grid and a storage of named values. StorageSaving and
// StorageLoading serve a linked storage: each calls its event first, then hands the parts chosen
// by AutoParts to SaveSettings or LoadSettings, which expand the path once and pass it to the
// column and common helpers. The save and load helpers meet only in the key texts, so a key
// renamed on one side must be renamed on the other. On loading, the UseDefault flag decides
// whether the common values are read at all.
std::string ColorText(const QColor& color) { return color.name().toStdString(); }

// Reverses ColorText, which yields "#rrggbb" (red is "#ff0000") and so drops alpha. Text that Qt
// cannot parse gives an invalid colour, replaced here by the default.
QColor ColorFromText(const std::string& text, const QColor& default_color) {
  QColor color = QColor::fromString(QString::fromStdString(text));
  return color.isValid() ? color : default_color;
}

}  // namespace

std::string_view TGridPersistence::ClassName() const { return "TGridPersistence"; }

// The trailing separator lets the key builders append names directly: " Main " becomes "Main\". A
// blank path stays empty, which turns SaveSettings and LoadSettings into no-ops.
void TGridPersistence::SetSavePath(std::string_view path) {
  save_path_ = TrimBlanks(path);
  if (!save_path_.empty() && save_path_.back() != '\\') save_path_ += '\\';
}

// The grid reference stays bound to this object's own grid, so copying carries settings from one
// grid's persistence to another's.
void TGridPersistence::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TGridPersistence*>(&source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  save_path_ = other->save_path_;
  active_ = other->active_;
  use_default_ = other->use_default_;
  filter_avaible_ = other->filter_avaible_;
  auto_load_common_ = other->auto_load_common_;
  auto_load_columns_ = other->auto_load_columns_;
  auto_load_ = other->auto_load_;
}

std::string TGridPersistence::ExpandSavePath() const {
  std::string name = grid_.objectName().toStdString();
  // A grid without a name keeps the literal "%Name%" in its path, so unnamed grids with the same
  // save path share their keys.
  if (name.empty() || save_path_.find('%') == std::string::npos) return save_path_;
  std::string path = save_path_;
  constexpr std::string_view kName = "%Name%";
  // For a grid named "grdMain", "%Name%\" becomes "grdMain\". The search resumes behind the
  // inserted name; starting over would never end for a name that itself contains "%Name%". The
  // match is case-sensitive.
  for (size_t at = path.find(kName); at != std::string::npos; at = path.find(kName, at + name.size())) {
    path.replace(at, kName.size(), name);
  }
  return path;
}

// With both flags off the set is empty, and SaveSettings or LoadSettings then touches no key.
TGridPersistenceParts TGridPersistence::AutoParts() const {
  TGridPersistenceParts parts;
  if (auto_load_common_) parts.Include(TGridPersistencePart::gppCommon);
  if (auto_load_columns_) parts.Include(TGridPersistencePart::gppColumns);
  return parts;
}

void TGridPersistence::StorageSaving() {
  // The handler gets this object for writing and runs before auto_load_ and the path are read, so
  // its changes to the settings count for this very save.
  if (OnSave) OnSave(*this);
  if (auto_load_) SaveSettings(AutoParts());
}

void TGridPersistence::StorageLoading() {
  // Called before the settings are used, as in StorageSaving, so a handler can still redirect the
  // path or switch the automatic load off.
  if (OnLoad) OnLoad(*this);
  if (auto_load_) LoadSettings(AutoParts());
}

void TGridPersistence::SaveSettings(TGridPersistenceParts parts) {
  if (storage_ == nullptr) return;
  std::string path = ExpandSavePath();
  if (path.empty()) return;
  if (parts.Contains(TGridPersistencePart::gppColumns)) SaveColumns(*storage_, path);
  if (parts.Contains(TGridPersistencePart::gppCommon)) {
    // Written whether true or false, because LoadSettings lets the stored flag decide. The common
    // values are written in both cases too, so they are there if the flag is later turned on.
    storage_->WriteBoolean(path + "UseDefault", use_default_);
    if (!save_path_.empty()) SaveCommon(*storage_, path);
  }
}

void TGridPersistence::LoadSettings(TGridPersistenceParts parts) {
  if (storage_ == nullptr) return;
  std::string path = ExpandSavePath();
  if (path.empty()) return;
  if (parts.Contains(TGridPersistencePart::gppColumns)) LoadColumns(*storage_, path);
  if (parts.Contains(TGridPersistencePart::gppCommon)) {
    // Loading overwrites the member, so UseDefault() afterwards reports the stored choice. With a
    // stored false, the grid keeps its present common settings.
    use_default_ = storage_->ReadBoolean(path + "UseDefault", use_default_);
    if (use_default_ && !save_path_.empty()) LoadCommon(*storage_, path);
  }
}

void TGridPersistence::SaveColumns(TGridStorage& storage, const std::string& path) {
  const QColor grid_color = grid_.palette().color(QPalette::Base);
  QHeaderView& header = *grid_.horizontalHeader();
  for (int column_idx = 0; column_idx < grid_.ColumnCount(); ++column_idx) {
    const TColumnEh& column = grid_.Column(column_idx);
    // Keys go by column id, not position, so they still fit when columns change places: id 3 under
    // "grdMain\" gives "grdMain\Columns\Column_3.Width".
    std::string prefix = path + "Columns\\Column_" + IntToStr(column.Id()) + ".";
    storage.WriteBoolean(prefix + "Visible", column.Visible());
    storage.WriteInteger(prefix + "Width", header.sectionSize(column_idx));
    // column_idx is the header's logical index; the visual index stored here is the place on
    // screen after the user has moved sections.
    storage.WriteInteger(prefix + "Index", header.visualIndex(column_idx));
    storage.WriteBoolean(prefix + "ReadOnly", column.ReadOnly());
    storage.WriteBoolean(prefix + "EndEllipsis", column.EndEllipsis());
    storage.WriteBoolean(prefix + "HideDuplicates", column.HideDuplicates());
    // An invalid colour means the column has none of its own; it counts as the grid's base colour
    // and is not written.
    QColor color = column.Color().isValid() ? column.Color() : grid_color;
    if (color != grid_color) storage.WriteString(prefix + "Color", ColorText(color));
    storage.WriteString(prefix + "EditMask", column.EditMask());
    storage.WriteString(prefix + "DisplayFormat", column.DisplayFormat());
    TField* field = column.Field();
    std::string caption = column.EffectiveCaption();
    // The field's label is converted to UTF-8 first, since the caption is compared in that
    // encoding.
    if (field == nullptr || caption != StoredToUtf8(field->DisplayLabel())) {
      storage.WriteString(prefix + "Title", caption);
    }
  }
}

void TGridPersistence::LoadColumns(TGridStorage& storage, const std::string& path) {
  const QColor grid_color = grid_.palette().color(QPalette::Base);
  QHeaderView& header = *grid_.horizontalHeader();
  for (int column_idx = 0; column_idx < grid_.ColumnCount(); ++column_idx) {
    TColumnEh& column = grid_.Column(column_idx);
    std::string prefix = path + "Columns\\Column_" + IntToStr(column.Id()) + ".";
    // One try block per column: values set before a failure stay, the rest of that column is
    // skipped, and the loop goes on with the next column.
    try {
      column.SetVisible(storage.ReadBoolean(prefix + "Visible", column.Visible()));
      column.SetWidth(storage.ReadInteger(prefix + "Width", header.sectionSize(column_idx)));
      int index = storage.ReadInteger(prefix + "Index", header.visualIndex(column_idx));
      // A stored index may come from a grid with more columns, so one outside 0 to count - 1 is
      // ignored. moveSection takes visual positions, and the current one is asked afresh because
      // moving earlier columns shifts their neighbours.
      if (index >= 0 && index < header.count() && index != header.visualIndex(column_idx)) {
        header.moveSection(header.visualIndex(column_idx), index);
      }
      column.SetReadOnly(storage.ReadBoolean(prefix + "ReadOnly", column.ReadOnly()));
      column.SetEndEllipsis(storage.ReadBoolean(prefix + "EndEllipsis", column.EndEllipsis()));
      column.SetHideDuplicates(storage.ReadBoolean(prefix + "HideDuplicates", column.HideDuplicates()));
      QColor current = column.Color().isValid() ? column.Color() : grid_color;
      QColor color = ColorFromText(storage.ReadString(prefix + "Color", ColorText(current)), current);
      // A colour equal to the grid's is set as "none", the counterpart of the test in SaveColumns,
      // so a column without its own colour does not gain one by loading.
      column.SetColor(color == grid_color ? QColor() : color);
      column.SetEditMask(storage.ReadString(prefix + "EditMask", column.EditMask()));
      column.SetDisplayFormat(storage.ReadString(prefix + "DisplayFormat", column.DisplayFormat()));
      std::string caption = storage.ReadString(prefix + "Title", column.EffectiveCaption());
      // Set only on a difference; otherwise a missing Title key would turn the effective caption
      // into an explicit one.
      if (caption != column.EffectiveCaption()) column.SetTitleCaption(caption);
    } catch (const std::exception&) {
      // A value this column cannot take: the rest of the column stays.
    }
  }
  // Called once after the loop rather than per column, and also when some columns failed.
  grid_.ColumnsChanged();
}

void TGridPersistence::SaveCommon(TGridStorage& storage, const std::string& path) {
  storage.WriteBoolean(path + "MultiSelect", grid_.MultiSelect());
  storage.WriteBoolean(path + "CheckboxInIndicator", grid_.CheckboxInIndicator());
  storage.WriteBoolean(path + "AutoFitColWidths", grid_.AutoFitColWidths());
  storage.WriteBoolean(path + "ShowFilter", grid_.ShowFilter());
  storage.WriteString(path + "EditActions", grid_.EditActions());
  storage.WriteString(path + "AllowedSelections", grid_.AllowedSelections());
  storage.WriteBoolean(path + "EnterAsTab", grid_.EnterAsTab());
  storage.WriteBoolean(path + "Indicator", grid_.Indicator());
  storage.WriteBoolean(path + "ColoredCells", grid_.ColoredCells());
  storage.WriteBoolean(path + "ColoredRows", grid_.ColoredRows());
  storage.WriteInteger(path + "FrozenCols", grid_.FrozenCols());
  // The search options write their own two keys; the dot in the prefix sets them apart from the
  // grid's keys.
  grid_.SearchOptions().WriteToStorage(path + "SearchOptions.", storage);
}

// Values are found by key, so this order need not match SaveCommon. Unlike LoadColumns nothing is
// caught here: an exception leaves the later values unapplied and reaches the caller.
void TGridPersistence::LoadCommon(TGridStorage& storage, const std::string& path) {
  grid_.SetEditActions(storage.ReadString(path + "EditActions", grid_.EditActions()));
  grid_.SetAllowedSelections(storage.ReadString(path + "AllowedSelections", grid_.AllowedSelections()));
  grid_.SetCheckboxInIndicator(storage.ReadBoolean(path + "CheckboxInIndicator", grid_.CheckboxInIndicator()));
  grid_.SetMultiSelect(storage.ReadBoolean(path + "MultiSelect", grid_.MultiSelect()));
  grid_.SetAutoFitColWidths(storage.ReadBoolean(path + "AutoFitColWidths", grid_.AutoFitColWidths()));
  bool show_filter = storage.ReadBoolean(path + "ShowFilter", grid_.ShowFilter());
  grid_.SetShowFilter(show_filter && (use_default_ || filter_avaible_));
  // A missing key gives true here, whatever the grid has now, unlike the neighbouring reads.
  grid_.SetEnterAsTab(storage.ReadBoolean(path + "EnterAsTab", true));
  grid_.SetColoredCells(storage.ReadBoolean(path + "ColoredCells", grid_.ColoredCells()));
  grid_.SetColoredRows(storage.ReadBoolean(path + "ColoredRows", grid_.ColoredRows()));
  grid_.SetIndicator(storage.ReadBoolean(path + "Indicator", grid_.Indicator()));
  grid_.SetFrozenCols(storage.ReadInteger(path + "FrozenCols", grid_.FrozenCols()));
  grid_.SearchOptions().ReadFromStorage(path + "SearchOptions.", storage);
}
