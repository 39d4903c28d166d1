// The dialogs of explained differences drawn with Qt (app/reconcile/difference_dialogs.h):
// "Добавяне на сметка", "Редакция" of a hand-entered value, "Редакция" of a
// row's own note, and the reference-list editors "Сметкоплан" and
// "Параграфи" with their shared grid. Each widget draws its application
// object and forwards the buttons; failures of an editor's buttons are
// shown in the port's error box and the editor stays open.
#ifndef MIROL_APP_UI_QT_DIFFERENCE_DIALOGS_H
#define MIROL_APP_UI_QT_DIFFERENCE_DIALOGS_H

#include <QPointer>
#include <QWidget>

#include "app/reconcile/difference_dialogs.h"

class TUiPort;
class TUserSettings;

class TQtDifferenceDialogs : public TDifferenceDialogs {
 public:
  // The port (and the settings, when given) must outlive this object;
  // `parent` is the window the dialogs belong to (not owned). With
  // settings, "Добавяне на сметка" keeps its placement under
  // "FormAddSmetka\".
  TQtDifferenceDialogs(TUiPort& port, QWidget* parent, TUserSettings* settings = nullptr)
      : port_(port), parent_(parent), settings_(settings) {}

  bool ShowAddSmetkaDialog(TAddSmetkaDialog& dialog) override;
  bool ShowUserSmValueDialog(TUserSmValueDialog& dialog) override;
  bool ShowBlobEditDialog(TBlobEditDialog& dialog) override;
  bool ShowReferenceListDialog(TReferenceListDialog& dialog) override;

 private:
  QWidget* Parent() const;

  TUiPort& port_;
  QPointer<QWidget> parent_;
  TUserSettings* settings_;
};

#endif  // MIROL_APP_UI_QT_DIFFERENCE_DIALOGS_H
