// The editor "Редакция" of a row's own note (TFormBlobEdit): one multi-line
// text, "Запис" (OK) and "Отказ" (Cancel), centred on the main window.
#ifndef MIROL_APP_BLOB_EDIT_DIALOG_H
#define MIROL_APP_BLOB_EDIT_DIALOG_H

#include <string>

inline constexpr const char* kBlobEditCaption = "Редакция";

class TBlobEditDialog {
 public:
  std::string text;  // UTF-8
};

#endif  // MIROL_APP_BLOB_EDIT_DIALOG_H
