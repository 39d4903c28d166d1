// Typed-ahead search of the data grids: TSearchOptionsEh, the options a grid
// owns, and the matching rules its search and its drawing of the matched
// text follow. Nothing here needs a widget; texts are UTF-16 as the grid
// shows them.
//
// Matching a search text against a cell text:
//   ltmFromBegingEh  the cell text begins with the search text
//   ltmWholeEh       the cell text is the search text
//   ltmAnyPartEh     the search text occurs anywhere in the cell text
// with ltoCaseInsensitiveEh letter case does not count (Latin and Cyrillic).
//
// Stored form (ReadFromStorage / WriteToStorage): the options as the names of
// the members of the set, separated by commas ("ltoCaseInsensitiveEh,
// ltoAllFieldsEh"), the matching as its value name ("ltmFromBegingEh").
#ifndef MIROL_APP_UI_GRID_SEARCH_H
#define MIROL_APP_UI_GRID_SEARCH_H

#include <cstdint>
#include <string>
#include <string_view>

#include "app/util/persistent.h"
#include "platform/data/enum_set.h"

class TGridStorage;

enum class TLocateTextOptionEh : uint8_t {
  ltoCaseInsensitiveEh,
  ltoAllFieldsEh,
  ltoMatchFormatEh,
  ltoIgnoteCurrentPosEh,
  ltoStopOnEscape,
};
using TLocateTextOptionsEh = TEnumSet<TLocateTextOptionEh>;

enum class TLocateTextMatchingEh : uint8_t { ltmAnyPartEh, ltmWholeEh, ltmFromBegingEh };

class TSearchOptionsEh : public TPersistent {
 public:
  std::string_view ClassName() const override;

  //! Default: ltoCaseInsensitiveEh only.
  TLocateTextOptionsEh LocateTextOptionsEh() const { return options_; }
  void SetLocateTextOptionsEh(TLocateTextOptionsEh options) { options_ = options; }
  //! Default: ltmFromBegingEh.
  TLocateTextMatchingEh LocateTextMatchingEh() const { return matching_; }
  void SetLocateTextMatchingEh(TLocateTextMatchingEh matching) { matching_ = matching; }

  //! Copies both values from another TSearchOptionsEh; any other source is
  //! refused by the inherited assignment (EConvertError).
  void Assign(const TPersistent& source) override;

  //! Reads prefix + "LocateTextOptionsEh" and prefix + "LocateTextMatchingEh",
  //! keeping the current value for a missing or unreadable one.
  void ReadFromStorage(std::string_view prefix, TGridStorage& storage);
  void WriteToStorage(std::string_view prefix, TGridStorage& storage) const;

 private:
  TLocateTextOptionsEh options_{TLocateTextOptionEh::ltoCaseInsensitiveEh};
  TLocateTextMatchingEh matching_ = TLocateTextMatchingEh::ltmFromBegingEh;
};

std::string LocateTextOptionsToString(TLocateTextOptionsEh options);
//! Names separated by commas, blanks and optional brackets around the list;
//! false for an unknown name.
bool TryStringToLocateTextOptions(std::string_view text, TLocateTextOptionsEh& options);
std::string_view LocateTextMatchingName(TLocateTextMatchingEh matching);
bool TryLocateTextMatchingFromName(std::string_view name, TLocateTextMatchingEh& matching);

//! Where `search` matches in `text` (0 for the two whole-text modes, the
//! position found for ltmAnyPartEh), -1 when it does not; an empty search
//! text matches nothing.
int SearchMatchPosition(std::u16string_view text, std::u16string_view search, TLocateTextMatchingEh matching,
                        bool case_insensitive);

//! The search text kept after `text` matched `search`: the piece of `text`
//! as long as the search text, taken from the start for ltmWholeEh and
//! ltmFromBegingEh and from where the search text occurs for ltmAnyPartEh
//! (`search` itself when it does not occur).
std::u16string KeptSearchText(std::u16string_view text, std::u16string_view search, TLocateTextMatchingEh matching,
                              bool case_insensitive);

//! Where the drawing of a cell highlights the search text: at its position
//! in `text` for ltmAnyPartEh (-1 when it does not occur), else at 0.
int SearchHighlightStart(std::u16string_view text, std::u16string_view search, TLocateTextMatchingEh matching,
                         bool case_insensitive);

#endif  // MIROL_APP_UI_GRID_SEARCH_H
