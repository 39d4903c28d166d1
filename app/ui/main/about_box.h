// The about box ("За програмата", TAboutBox): on its first tab the
// program's name, the version label "версия: " + the build's version
// (app/data/version.h), the maker's contact lines and the link to the maker's
// web address, opened by the desktop's browser; on its second tab,
// "Лицензи", the libraries this build uses with their licences. The tabs
// sit at the bottom; "Затваряне" closes the box with OK.
//
// The box has a fixed size and no window buttons; the main window shows it
// modally and frees it afterwards.
#ifndef MIROL_APP_UI_ABOUT_BOX_H
#define MIROL_APP_UI_ABOUT_BOX_H

#include <QDialog>

class QLabel;
class QTabWidget;
class QTextBrowser;

class TAboutBox : public QDialog {
 public:
  // `web_address` is the maker's (MakerWebAddress); without one no link is
  // shown.
  explicit TAboutBox(const QString& web_address, QWidget* parent = nullptr);

  QLabel* VersionLabel() const { return version_; }
  QLabel* Link() const { return link_; }
  QTextBrowser* Licences() const { return licences_; }
  QTabWidget* Pages() const { return pages_; }

 private:
  QWidget* CreateAboutPage(const QString& web_address);
  QWidget* CreateLicencePage();

  QTabWidget* pages_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* link_ = nullptr;
  QTextBrowser* licences_ = nullptr;
};

#endif  // MIROL_APP_UI_ABOUT_BOX_H
