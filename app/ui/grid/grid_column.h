// TColumnEh: one column of a data grid, bound to a field of the grid's data
// set by name, with what the grid shows of it: a title of one or two levels,
// width, display format, alignment, colours, read-only flag, choice lists and
// footers.
//
// Texts given here are UTF-8; the field's own texts (its label, its value)
// are the data set's 8-bit text and are converted where the grid shows them.
//
// A title "Band|Title" has two levels: the band is drawn over every
// neighbouring column with the same band, the title under it. A column
// without an explicit caption takes its field's DisplayLabel, so a label
// such as "СУМИ|Параграфи" gives a two-level title as well.
//
// Footers: a column has one entry per footer row of the grid (missing entries
// are empty). A sum footer adds the named field (the column's field when no
// name is given) over every record of the data set and shows the total in
// the footer's display format, or the column's.
#ifndef MIROL_APP_UI_GRID_COLUMN_H
#define MIROL_APP_UI_GRID_COLUMN_H

#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TField;

//! The order of the grid's rows by a column (one column at a time).
enum class TColumnSortOrder { soNone, soAscending, soDescending };

//! What a footer cell shows.
enum class TFooterValueType { fvtNon, fvtStaticText, fvtSum };

struct TColumnFooterEh {
  TFooterValueType ValueType = TFooterValueType::fvtNon;
  std::string Text;           // fvtStaticText: the text (UTF-8)
  std::string FieldName;      // fvtSum: the field added up; empty: the column's field
  std::string DisplayFormat;  // fvtSum: FormatFloat pattern; empty: the column's
};

class TColumnEh {
 public:
  //! `id` is the column's lasting number in its grid (persistence keys use it).
  TColumnEh(int id, std::string field_name);
  TColumnEh(const TColumnEh&) = delete;
  TColumnEh& operator=(const TColumnEh&) = delete;

  int Id() const { return id_; }
  const std::string& FieldName() const { return field_name_; }
  //! The field while the data set is open and has it; null otherwise.
  TField* Field() const { return field_; }

  // ---- Title ----
  //! The caption as set ("Band|Title" for two levels); empty: the field's
  //! label is used.
  const std::string& TitleCaption() const { return title_caption_; }
  void SetTitleCaption(std::string caption) { title_caption_ = std::move(caption); }
  //! The caption shown: the one set, else the field's DisplayLabel (UTF-8),
  //! else the field name.
  std::string EffectiveCaption() const;
  //! The upper level of the effective caption (empty for a one-level title).
  QString TitleBand() const;
  //! The lower level (the whole caption for a one-level title).
  QString TitleText() const;

  // ---- Layout and display ----
  int Width() const { return width_; }
  void SetWidth(int width) { width_ = width; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  //! FormatFloat pattern for numeric fields, FormatDateTime pattern for date
  //! and time fields; empty: the field's own display text.
  const std::string& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(std::string format) { display_format_ = std::move(format); }
  //! Set: this alignment; unset: the field's.
  std::optional<Qt::Alignment> Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
  //! Background and text colour of the column's cells; invalid: the grid's.
  QColor Color() const { return color_; }
  void SetColor(QColor color) { color_ = color; }
  QColor FontColor() const { return font_color_; }
  void SetFontColor(QColor color) { font_color_ = color; }
  //! Kept and saved with the layout; the grid draws every cell elided.
  bool EndEllipsis() const { return end_ellipsis_; }
  void SetEndEllipsis(bool value) { end_ellipsis_ = value; }
  bool HideDuplicates() const { return hide_duplicates_; }
  void SetHideDuplicates(bool value) { hide_duplicates_ = value; }
  const std::string& EditMask() const { return edit_mask_; }
  void SetEditMask(std::string mask) { edit_mask_ = std::move(mask); }

  //! Whether a click on the title sorts the rows by this column (with the
  //! grid's SortableTitles).
  bool TitleButton() const { return title_button_; }
  void SetTitleButton(bool value) { title_button_ = value; }
  //! The column's SQL expression for the filter row; empty: its field name.
  const std::string& FilterExpression() const { return filter_expression_; }
  void SetFilterExpression(std::string expression) { filter_expression_ = std::move(expression); }

  // ---- Choice lists ----
  //! Stored values (field text) and the texts shown for them (UTF-8), pair by
  //! pair: a cell whose value is KeyList[i] shows PickList[i], and the editor
  //! offers the PickList. Without a KeyList the PickList texts are stored
  //! as they are.
  const std::vector<std::string>& KeyList() const { return key_list_; }
  void SetKeyList(std::vector<std::string> keys) { key_list_ = std::move(keys); }
  const std::vector<std::string>& PickList() const { return pick_list_; }
  void SetPickList(std::vector<std::string> picks) { pick_list_ = std::move(picks); }
  //! More of each PickList entry for its drop-down to show beside the
  //! entry (an account's name and amounts), under their column titles
  //! (UTF-8): DropDownDetails()[i] belongs to PickList()[i]. The cell, the
  //! editor's text and the stored value stay the PickList's alone.
  const std::vector<std::string>& DropDownTitles() const { return drop_down_titles_; }
  const std::vector<std::vector<std::string>>& DropDownDetails() const { return drop_down_details_; }
  //! Details from `amounts_from` on are amounts, aligned right in the
  //! drop-down (-1: none).
  void SetDropDownDetails(std::vector<std::string> titles, std::vector<std::vector<std::string>> details,
                          int amounts_from = -1) {
    drop_down_titles_ = std::move(titles);
    drop_down_details_ = std::move(details);
    drop_down_amounts_from_ = amounts_from;
  }
  int DropDownAmountsFrom() const { return drop_down_amounts_from_; }
  //! Only a text of the PickList is stored; another typed text is refused
  //! with a message, and `empty_list_text` is said instead of opening an
  //! editor while the list is empty (UTF-8).
  bool LimitToList() const { return limit_to_list_; }
  const std::string& EmptyListText() const { return empty_list_text_; }
  void SetLimitToList(bool limit, std::string empty_list_text = {}) {
    limit_to_list_ = limit;
    empty_list_text_ = std::move(empty_list_text);
  }

  // ---- Footers ----
  //! The footer of footer row `row`; an empty one past the list.
  const TColumnFooterEh& Footer(int row) const;
  //! The footer of `row`, the list growing to reach it.
  TColumnFooterEh& Footers(int row);
  int FooterCount() const { return static_cast<int>(footers_.size()); }

  // ---- Cell texts of the data set's current record (UTF-8) ----
  //! The text shown: the choice text for a value of the KeyList, the value
  //! formatted by DisplayFormat, else the field's DisplayText; empty for a
  //! null value and for an unbound column.
  std::string DisplayText() const;
  //! The text the cell editor starts with: the choice text, else the
  //! field's edit text (Text).
  std::string EditText() const;
  //! The field text (8-bit) to store for an edited cell text: the KeyList
  //! value of a choice text, else the text itself.
  std::string FieldTextOf(std::string_view text) const;

  //! Binds the column to its field (null: unbound) and keeps a copy of the
  //! field's label for the title. The grid's model calls it when the data set
  //! opens and closes.
  void SetField(TField* field);
  //! Titles the column with `field`'s label without binding it (a data set
  //! that never opened).
  void TakeLabel(const TField& field);

 private:
  const int id_;
  std::string field_name_;
  TField* field_ = nullptr;  // owned by the data set; reset when it closes
  std::string field_label_;  // the field's DisplayLabel (UTF-8) as last bound

  std::string title_caption_;
  int width_ = 0;  // 0: the grid chooses
  bool visible_ = true;
  bool read_only_ = false;
  std::string display_format_;
  std::optional<Qt::Alignment> alignment_;
  QColor color_;
  QColor font_color_;
  bool end_ellipsis_ = false;
  bool hide_duplicates_ = false;
  std::string edit_mask_;
  bool title_button_ = true;
  std::string filter_expression_;
  std::vector<std::string> key_list_;
  std::vector<std::string> pick_list_;
  std::vector<std::string> drop_down_titles_;
  std::vector<std::vector<std::string>> drop_down_details_;
  int drop_down_amounts_from_ = -1;
  bool limit_to_list_ = false;
  std::string empty_list_text_;
  std::vector<TColumnFooterEh> footers_;
};

#endif  // MIROL_APP_UI_GRID_COLUMN_H
