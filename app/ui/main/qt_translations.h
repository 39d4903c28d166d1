// Qt's own texts in Bulgarian: the buttons of message boxes ("OK", "Cancel",
// "Yes", "No"), the file dialogs ("Look in", "Save As", "already exists")
// and the other texts the framework shows, from the qtbase translations
// the desktop ships (Debian's qt6-translations-l10n).
#ifndef MIROL_APP_UI_QT_TRANSLATIONS_H
#define MIROL_APP_UI_QT_TRANSLATIONS_H

class QCoreApplication;

// The caption of a message box's button that unfolds the technical text
// behind a failure, and of the same button once it is unfolded.
inline constexpr const char* kShowDetailsCaption = "Подробности...";
inline constexpr const char* kHideDetailsCaption = "Скриване на подробностите";

// Loads the Bulgarian qtbase translations into `application`, which owns
// them, and the program's own captions of the message box's details button
// (which hold also without the desktop's translations). False when the
// desktop's translations are not installed: Qt's other English texts stay.
bool InstallBulgarianQtTranslations(QCoreApplication& application);

// Makes the dates Qt writes by the desktop's own settings (the file
// dialog's "Дата на промяна") Bulgarian whatever the desktop's language:
// the date category of the environment (LC_TIME) becomes "bg_BG.UTF-8"
// unless it is Bulgarian already or LC_ALL overrides every category. Call
// before the application object exists, which reads the environment. The
// program's own numbers and dates never go through the C library's locale,
// so nothing else changes.
void PreferBulgarianDates();

#endif  // MIROL_APP_UI_QT_TRANSLATIONS_H
