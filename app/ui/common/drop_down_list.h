// The list a combo box drops down, for the grids' cell editors and the
// dialogs alike: entries that a code alone does not tell apart show what
// they stand for in a table of titled columns, and the list is as wide as
// its longest entry whatever the box's width ("НС Кредит" cut to "НС…ит"
// cannot be told from "НС Дебит").
#ifndef MIROL_APP_UI_COMMON_DROP_DOWN_LIST_H
#define MIROL_APP_UI_COMMON_DROP_DOWN_LIST_H

class QAbstractItemModel;
class QComboBox;

// Gives `combo` the entries of `model` (which it takes over), the box
// showing the first column and the list a table of every column under the
// model's titles, a line chosen whole.
void ShowListAsTable(QComboBox& combo, QAbstractItemModel* model);

// Makes the list as wide as its longest entry (a table: all its columns)
// beside its scroll bar.
void FitDropDownWidth(QComboBox& combo);

#endif  // MIROL_APP_UI_COMMON_DROP_DOWN_LIST_H
