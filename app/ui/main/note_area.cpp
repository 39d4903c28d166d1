// The note box beside the row grid; see note_area.h.
#include "app/ui/main/note_area.h"

#include <QAction>

#include "app/data/data_set_helpers.h"
#include "app/reconcile/difference_view_data.h"
#include "app/ui/main/area_parts.h"

// Keeps a text box in step with the note in a data source and passes typing, clearing and leaving
// to callbacks. The link calls Refresh, which raises showing_note_ around its own write so that
// the resulting textChanged is not reported as typing.
TNoteArea::TNoteArea(TDataSource& note, QWidget* parent) : QPlainTextEdit(parent), note_(note) {
  setObjectName("DBMemoOSNRazlika");
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (showing_note_ || !OnTyped) return;
    OnTyped(toPlainText().toStdString());
  });
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clear = new QAction(Text("Изтриване"), this);
  connect(clear, &QAction::triggered, this, [this] {
    if (OnCleared) OnCleared();
    Refresh();
  });
  addAction(clear);
  link_ = std::make_unique<TFollowLink>(note, [this] { Refresh(); });
}

TNoteArea::~TNoteArea() = default;

void TNoteArea::Refresh() {
  const TDataSet* note = note_.DataSet();
  // A note being typed keeps the box as the person left it.
  if (note != nullptr && IsEditing(*note)) return;
  const QString text = note != nullptr ? QString::fromStdString(NoteText(*note)) : QString();
  // Setting equal text would still reset the cursor and the undo history.
  if (text == toPlainText()) return;
  showing_note_ = true;
  setPlainText(text);
  showing_note_ = false;
}

void TNoteArea::focusOutEvent(QFocusEvent* event) {
  // The editor finishes its own focus handling before OnLeft runs.
  QPlainTextEdit::focusOutEvent(event);
  if (OnLeft) OnLeft();
}
