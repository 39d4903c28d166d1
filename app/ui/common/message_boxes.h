// The message boxes of the Qt port, for the windows that ask a person
// directly as well: the four kinds of the UI port (app/ports/ui_port.h)
// with their icon and title, and the question with "Да" and "Не".
#ifndef MIROL_APP_UI_MESSAGE_BOXES_H
#define MIROL_APP_UI_MESSAGE_BOXES_H

#include <QMessageBox>

#include <string>

#include "app/ports/ui_port.h"

class QWidget;

// A modal box over `parent` (the desktop when null); the result is the
// button chosen. A box with Cancel is the question before data is deleted
// or replaced (TUiPort::Confirm: a profile, a period's data, rows,
// distributions, notes): Cancel is its default, and Escape and the close box
// choose it too, so no key pressed in haste destroys data. A box without
// Cancel has OK for all three. Non-empty `details` (the technical text
// behind the sentence) stay folded away under the box's "Подробности...".
QMessageBox::StandardButton RunMessageBox(QWidget* parent, TMessageKind kind, const std::string& text,
                                          QMessageBox::StandardButtons buttons, const std::string& details = {});

// A modal question with "Да" and "Не"; true for "Да". "Не" is the default
// and what Escape and the close box choose, so a key pressed once too often
// drops nothing.
bool AskYesNo(QWidget* parent, TMessageKind kind, const std::string& text);

// Whether a dialog holding changes may close without saving them
// ("Отказ", Escape, the close box): without changes at once, else when the
// person answers kDiscardChangesQuestion "Да", through the port or in a box
// over `parent`. A quit signal closes it without a question
// (app/ui/common/quit_signals.h).
bool MayLeaveDialog(TUiPort& port, bool has_changes);
bool MayLeaveDialog(QWidget* parent, bool has_changes);

#endif  // MIROL_APP_UI_MESSAGE_BOXES_H
