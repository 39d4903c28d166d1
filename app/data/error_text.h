// The application's default handler: a failure that reaches the boundary of
// an action is shown in an error box with its own message.
#ifndef MIROL_APP_ERROR_TEXT_H
#define MIROL_APP_ERROR_TEXT_H

#include <exception>
#include <functional>
#include <string>

class TUiPort;

// The exception's message as UTF-8. Messages of the database carry the
// connection's WIN1251 text (a key value, an object name); a message that is
// not valid UTF-8 is read as WIN1251.
//
// The framework's, the database's and the file system's own texts are
// English and technical: they come after a Bulgarian sentence that says what
// is wrong and where (the value and the field, the file and why, the kind of
// constraint), separated by an empty line. A text of the system's own in
// Bulgarian is shown as it is.
std::string ExceptionText(const std::exception& error);

// Shows ExceptionText in an error box.
void ShowException(TUiPort& port, const std::exception& error);

// Runs an action at its boundary: true when it ran through; false when it
// was refused quietly (EAbort: whoever refused has said why) or failed, a
// failure shown with ShowException.
bool RunGuarded(TUiPort& port, const std::function<void()>& action);

#endif  // MIROL_APP_ERROR_TEXT_H
