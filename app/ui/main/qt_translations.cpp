// Qt's own texts in Bulgarian; see qt_translations.h.
#include "app/ui/main/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

bool InstallBulgarianQtTranslations(QCoreApplication& application) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QLocale::Bulgarian, QLocale::Bulgaria), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  translator->setParent(&application);  // the application owns it from here
  return QCoreApplication::installTranslator(translator.release());
}
