// What reading data and choosing its inputs need of a person beyond message
// boxes: the busy state of the main window, the progress dialog, the file
// and folder choosers and opening a document with its program.
//
// Texts are UTF-8. The choosers are modal and return false when the person
// cancels.
#ifndef MIROL_APP_READ_DATA_PORT_H
#define MIROL_APP_READ_DATA_PORT_H

#include <string>

struct TProgressState;

class TReadDataPort {
 public:
  virtual ~TReadDataPort() = default;

  // The main window stops repainting and shows the hourglass cursor until
  // EndBusy.
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;

  // Shows the progress dialog (app/ports/progress_dialog.h), or redraws it with
  // a new state while it is shown.
  virtual void ShowProgress(const TProgressState& state) = 0;
  virtual void HideProgress() = 0;

  // The file-open dialog. `filter` lists caption and mask pairs separated
  // by "|" ("MS Excel файлове(*.xls)|*.xls|Всички файлове (*.*)|*.*").
  // `file_name` comes in as the current choice (empty for none): the dialog
  // starts in its folder, else in the last folder chosen.
  virtual bool ChooseOpenFile(const std::string& filter, std::string& file_name) = 0;
  // The folder chooser; `folder` comes in as the current choice, as above.
  virtual bool ChooseFolder(std::string& folder) = 0;

  // Opens an existing file with the desktop's associated program.
  virtual void OpenDocument(const std::string& file_name) = 0;
};

#endif  // MIROL_APP_READ_DATA_PORT_H
