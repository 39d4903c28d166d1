// Qt's own texts in Bulgarian; see qt_translations.h.
#include "app/ui/main/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// The message box's details button, in the program's own words whether or
// not the desktop's translations are there: it is how a person reaches the
// technical text behind a failure.
class TMessageBoxTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;

  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (context == nullptr || source == nullptr || std::strcmp(context, "QMessageBox") != 0) return {};
    if (std::strcmp(source, "Show Details...") == 0) return QString::fromUtf8(kShowDetailsCaption);
    if (std::strcmp(source, "Hide Details...") == 0) return QString::fromUtf8(kHideDetailsCaption);
    return {};
  }
  bool isEmpty() const override { return false; }
};

}  // namespace

void PreferBulgarianDates() {
  const char* all = std::getenv("LC_ALL");
  if (all != nullptr && *all != 0) return;
  const char* time = std::getenv("LC_TIME");
  if (time != nullptr && std::string_view(time).starts_with("bg")) return;
  setenv("LC_TIME", "bg_BG.UTF-8", 1);
}

bool InstallBulgarianQtTranslations(QCoreApplication& application) {
  // Qt's own dialogs write dates and sizes by the default locale: the file
  // dialog's "14 Dec" becomes "14.12.2026" and the month names Bulgarian.
  QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
  auto translator = std::make_unique<QTranslator>();
  const bool loaded = translator->load(QLocale(QLocale::Bulgarian, QLocale::Bulgaria), "qtbase", "_",
                                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (loaded) {
    translator->setParent(&application);  // the application owns it from here
    QCoreApplication::installTranslator(translator.release());
  }
  // The last installed is asked first: the desktop's translations do not
  // override the program's own words.
  QCoreApplication::installTranslator(new TMessageBoxTexts(&application));
  return loaded;
}
