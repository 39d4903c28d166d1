// The modal dialogs through which the person explains differences and keeps
// the reference lists: one call each, taking the dialog's application
// object, as the UI port does for its own dialogs (app/ports/ui_port.h). The Qt
// layer draws them; tests play them from a script.
//
// Each call returns only when the dialog has closed; true means it closed
// with OK. A dialog whose OK has a rule of its own (Accept) closes with OK
// only once that rule let it.
#ifndef MIROL_APP_DIFFERENCE_DIALOGS_H
#define MIROL_APP_DIFFERENCE_DIALOGS_H

class TAddSmetkaDialog;
class TBlobEditDialog;
class TReferenceListDialog;
class TUserSmValueDialog;

class TDifferenceDialogs {
 public:
  virtual ~TDifferenceDialogs() = default;

  // "Добавяне на сметка": OK once TAddSmetkaDialog::Accept let it close.
  virtual bool ShowAddSmetkaDialog(TAddSmetkaDialog& dialog) = 0;
  // "Редакция" of a hand-entered account value: "Запис" (OK) or "Отказ".
  virtual bool ShowUserSmValueDialog(TUserSmValueDialog& dialog) = 0;
  // "Редакция" of a row's own note: "Запис" (OK) or "Отказ".
  virtual bool ShowBlobEditDialog(TBlobEditDialog& dialog) = 0;
  // "Сметкоплан" or "Параграфи": "Запис" (OK, once
  // TReferenceListDialog::Accept let it) or "Отказ".
  virtual bool ShowReferenceListDialog(TReferenceListDialog& dialog) = 0;
};

#endif  // MIROL_APP_DIFFERENCE_DIALOGS_H
