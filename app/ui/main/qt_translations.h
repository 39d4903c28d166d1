// Qt's own texts in Bulgarian: the buttons of message boxes ("OK", "Cancel",
// "Yes", "No"), the file dialogs ("Look in", "Save As", "already exists")
// and the other texts the framework shows, from the qtbase translations
// the desktop ships (Debian's qt6-translations-l10n).
#ifndef MIROL_APP_UI_QT_TRANSLATIONS_H
#define MIROL_APP_UI_QT_TRANSLATIONS_H

class QCoreApplication;

// Loads the Bulgarian qtbase translations into `application`, which owns
// them. False when they are not installed: Qt's English texts then stay.
bool InstallBulgarianQtTranslations(QCoreApplication& application);

#endif  // MIROL_APP_UI_QT_TRANSLATIONS_H
