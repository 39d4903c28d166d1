// The file and folder choosers of the Qt port, and the translation of the
// application's filter texts into Qt's.
//
// The application writes a filter as caption and mask pairs separated by
// "|", masks separated by ";" ("MS Excel файлове(*.xls)|*.xls|Всички
// файлове (*.*)|*.*"). Qt wants "caption (masks)" entries separated by ";;",
// masks separated by blanks, and takes the masks from the last parentheses
// of each entry; so a caption's own "(...)" at its end is replaced by the
// pair's mask.
//
// Names go out as the file system has them (UTF-8 here).
//
// Where a chooser starts: in the folder of the current choice when it
// exists, else in the last folder chosen in this run, else in the user's
// home folder; never in the program's working folder.
#ifndef MIROL_APP_UI_FILE_DIALOGS_H
#define MIROL_APP_UI_FILE_DIALOGS_H

#include <QString>

#include <string>
#include <string_view>

class QWidget;

QString QtFileFilter(std::string_view filter);

// The folder a chooser starts in, given the current choice (a file or a
// folder, possibly gone or empty) and the last folder chosen (empty for none).
QString DialogStartFolder(const std::string& current, const QString& last_folder);

// Modal file-open and folder dialogs over `parent`; false when cancelled.
// `file_name` and `folder` come in as the current choice (see above).
bool RunOpenFileDialog(QWidget* parent, const std::string& filter, std::string& file_name);
bool RunFolderDialog(QWidget* parent, std::string& folder);
// The modal save dialog over `parent`, proposing `file_name`; it asks before
// replacing an existing file. False when cancelled.
bool RunSaveFileDialog(QWidget* parent, const std::string& filter, std::string& file_name);

#endif  // MIROL_APP_UI_FILE_DIALOGS_H
