// The about box; see about_box.h.
#include "app/ui/main/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtGlobal>

#include "app/data/version.h"

namespace {

// Builds a fixed-size dialog with two tabs, one about the program and one with the library
// licences. The constructor does all the work: CreateAboutPage and CreateLicencePage return the
// pages and set the pointers that the accessors hand out. Text turns UTF-8 literals into QString,
// and LicenceText turns the library table into the HTML of the second tab. Table texts and the web
// address are escaped before they are joined into markup.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A library this build links, with the licence it is distributed under.
struct TLibrary {
  // LicenceText looks for the prefix "Qt" here to add the running version, so another name that
  // starts this way would get it too.
  const char* name;
  const char* use;  // what the program uses it for
  const char* licence;
};

// The page lists the libraries in this order. The rows are written by hand, so a change in the
// linked libraries needs a change here. Write plain text, not HTML, as it is escaped later.
constexpr TLibrary kLibraries[] = {
    {"Qt 6", "прозорците на програмата", "GNU Lesser General Public License, версия 3"},
    {"Firebird 3", "базата от данни (вграденият сървър и клиентската библиотека)",
     "Initial Developer's Public License 1.0 и InterBase Public License 1.0"},
    {"zlib", "компресия на файловете с отчети и настройки", "zlib License"},
    {"bzip2", "компресия на данните в паметта", "bzip2 License (тип BSD)"},
    {"ICU", "кодови таблици и подредба на текст", "Unicode License (Unicode-DFS-2016)"},
    {"OpenSSL 3", "контролни суми на файловете", "Apache License 2.0"},
    {"Expat", "четене на XML в таблиците .xlsx", "MIT License"},
    {"libzip", "четене на таблиците .xlsx", "BSD 3-Clause License"},
    {"libxlsxwriter", "запис на таблици .xlsx", "BSD 2-Clause License"},
    {"libcurl", "изтегляне на настройки на профили от каталога", "curl License (тип MIT)"},
};

QString LicenceText() {
  // This text goes in as markup, so the angle brackets meant to be read are written as entities.
  // The list opened at its end is closed after the loop.
  QString html = Text(
      "<p>МИРОЛ Равнение използва следните библиотеки с отворен код. Всяка от тях "
      "се разпространява при условията на своя лиценз, чийто пълен текст е в "
      "документацията на библиотеката (в Debian: /usr/share/doc/&lt;пакет&gt;/copyright).</p><ul>");
  for (const TLibrary& library : kLibraries) {
    QString name = Text(library.name);
    // The Qt the program runs with, which may be newer than the one it was
    // built with.
    if (name.startsWith("Qt")) name += " (" + QString::fromLatin1(qVersion()) + ")";
    html += "<li><b>" + name.toHtmlEscaped() + "</b> " + Text("– ") + Text(library.use).toHtmlEscaped() + ".<br>" +
            Text("Лиценз: ") + Text(library.licence).toHtmlEscaped() + "</li>";
  }
  html += Text(
      "</ul><p>Изходният код на библиотеките може да бъде получен от страницата на всеки "
      "проект или като пакет с изходен код на Debian (apt-get source &lt;пакет&gt;).</p>");
  return html;
}

}  // namespace

TAboutBox::TAboutBox(const QString& web_address, QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle(Text("За програмата"));
  // This replaces the whole set of flags, so Qt::Dialog has to be named again. Without a close
  // hint there is no close box, but Escape still closes the dialog.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setTabPosition(QTabWidget::South);
  // The pages are made with the dialog as parent, and addTab hands them to the tab widget. The
  // first one added is the one shown on opening.
  pages_->addTab(CreateAboutPage(web_address), Text("За програмата"));
  pages_->addTab(CreateLicencePage(), Text("Лицензи"));
  layout->addWidget(pages_);
  // Licence text that does not fit scrolls inside its browser.
  setFixedSize(520, 400);
}

QWidget* TAboutBox::CreateAboutPage(const QString& web_address) {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* picture = new QLabel(Text("МИРОЛ Равнение"), page);
  picture->setObjectName("Picture");
  picture->setAlignment(Qt::AlignCenter);
  picture->setMinimumHeight(110);
  picture->setStyleSheet(
      "QLabel { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1f4e79, stop:1 #3c7dbf);"
      " color: white; font-size: 28px; font-weight: bold; border-radius: 6px; }");
  layout->addWidget(picture);

  version_ = new QLabel(Text("версия: ") + QString::fromUtf8(kProgramVersion), page);
  version_->setObjectName("VersionLabel");
  version_->setAlignment(Qt::AlignRight);
  layout->addWidget(version_);
  for (const char* line :
       {"Равнение на отчета за касовото изпълнение с оборотната ведомост", "Разработка и поддръжка: Kelvora"}) {
    auto* label = new QLabel(Text(line), page);
    // The dialog cannot grow, so a long line has to wrap.
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  // Made even when the address is empty, so Link() has a label to return; it then stays without
  // text.
  link_ = new QLabel(page);
  link_->setObjectName("MakerLink");
  if (!web_address.isEmpty()) {
    link_->setText("<a href=\"" + web_address.toHtmlEscaped() + "\">" + web_address.toHtmlEscaped() + "</a>");
  }
  link_->setTextFormat(Qt::RichText);
  // Without this a click would just emit linkActivated, which nothing here handles.
  link_->setOpenExternalLinks(true);
  layout->addWidget(link_);
  // Takes the spare height, which keeps the button at the bottom of the page.
  layout->addStretch(1);

  auto* close = new QPushButton(Text("Затваряне"), page);
  close->setObjectName("CloseButton");
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(close, 0, Qt::AlignRight);
  return page;
}

QWidget* TAboutBox::CreateLicencePage() {
  licences_ = new QTextBrowser(this);
  licences_->setObjectName("LicenceText");
  licences_->setReadOnly(true);
  // Stops the browser from loading a clicked link in place of the licence text.
  licences_->setOpenLinks(false);
  licences_->setHtml(LicenceText());
  return licences_;
}
