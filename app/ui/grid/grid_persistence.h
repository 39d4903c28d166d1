// TGridPersistence: the layout persistence of a data grid. Linked to a form
// storage (a TGridStorage), it writes the grid's columns and common settings
// when the storage saves and reads them back when it loads.
//
// Keys, with P = ExpandSavePath() (empty P: nothing is saved or loaded):
//   P + "Columns\Column_" + id + "." + Visible | Width | Index | ReadOnly |
//       EndEllipsis | HideDuplicates | Color | EditMask | DisplayFormat | Title
//       (Color only when it differs from the grid's colour, Title only when
//       the column has no field or a caption other than the field's label)
//   P + "UseDefault"
//   P + MultiSelect | CheckboxInIndicator | AutoFitColWidths | ShowFilter |
//       EditActions | AllowedSelections | EnterAsTab | Indicator |
//       ColoredCells | ColoredRows | FrozenCols
//   P + "SearchOptions." + LocateTextOptionsEh | LocateTextMatchingEh
// Loading reads every value with the grid's current one as the default, so a
// missing key changes nothing; the common part is read only when UseDefault
// (as stored) is true, and a failure in one column's values skips the rest
// of that column.
#ifndef MIROL_APP_UI_GRID_PERSISTENCE_H
#define MIROL_APP_UI_GRID_PERSISTENCE_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/util/persistent.h"
#include "platform/data/enum_set.h"

class TDBGridEh;
class TGridStorage;

enum class TGridPersistencePart : uint8_t { gppCommon, gppColumns };
using TGridPersistenceParts = TEnumSet<TGridPersistencePart>;

class TGridPersistence : public TPersistent {
 public:
  //! `grid` owns the object (or outlives it).
  explicit TGridPersistence(TDBGridEh& grid) : grid_(grid) {}

  std::string_view ClassName() const override;

  // ---- Settings ----
  //! Default "%Name%\".
  const std::string& SavePath() const { return save_path_; }
  //! Trims blanks; a non-empty path gets a trailing "\" when it lacks one.
  void SetSavePath(std::string_view path);
  //! Kept and copied; nothing consults it.
  bool Active() const { return active_; }
  void SetActive(bool value) { active_ = value; }
  bool UseDefault() const { return use_default_; }
  void SetUseDefault(bool value) { use_default_ = value; }
  bool FilterAvaible() const { return filter_avaible_; }
  void SetFilterAvaible(bool value) { filter_avaible_ = value; }
  bool AutoLoadCommon() const { return auto_load_common_; }
  void SetAutoLoadCommon(bool value) { auto_load_common_ = value; }
  bool AutoLoadColumns() const { return auto_load_columns_; }
  void SetAutoLoadColumns(bool value) { auto_load_columns_ = value; }
  bool AutoLoad() const { return auto_load_; }
  void SetAutoLoad(bool value) { auto_load_ = value; }
  //! The form storage the object is linked to (none by default); it must
  //! outlive the link or be unset first.
  TGridStorage* Storage() const { return storage_; }
  void SetStorage(TGridStorage* storage) { storage_ = storage; }
  std::function<void(TGridPersistence&)> OnSave;
  std::function<void(TGridPersistence&)> OnLoad;

  //! Copies the settings above except Storage and the events from another
  //! TGridPersistence; any other source is refused (EConvertError).
  void Assign(const TPersistent& source) override;

  // ---- Work ----
  //! SavePath with "%Name%" replaced by the grid's name, when the grid has
  //! a name and the path holds a "%".
  std::string ExpandSavePath() const;
  //! The storage is saving: OnSave, then SaveSettings when AutoLoad.
  void StorageSaving();
  //! The storage is loading: OnLoad, then LoadSettings when AutoLoad.
  void StorageLoading();
  //! Write or read the parts named, to and from Storage (nothing without one).
  void SaveSettings(TGridPersistenceParts parts);
  void LoadSettings(TGridPersistenceParts parts);

 private:
  TGridPersistenceParts AutoParts() const;
  void SaveColumns(TGridStorage& storage, const std::string& path);
  void LoadColumns(TGridStorage& storage, const std::string& path);
  void SaveCommon(TGridStorage& storage, const std::string& path);
  void LoadCommon(TGridStorage& storage, const std::string& path);

  TDBGridEh& grid_;
  std::string save_path_ = "%Name%\\";
  bool active_ = false;
  bool use_default_ = true;
  bool filter_avaible_ = true;
  bool auto_load_common_ = true;
  bool auto_load_columns_ = true;
  bool auto_load_ = true;
  TGridStorage* storage_ = nullptr;
};

#endif  // MIROL_APP_UI_GRID_PERSISTENCE_H
