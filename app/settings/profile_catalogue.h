// Ready-made profiles from a catalogue on the network: "Файл" →
// "Настройки от Интернет" (acDownloadProfileSettings).
//
// The catalogue is a plain XML file (no compression, no digest) in the
// encoding its declaration names (UTF-8 without one): any root element,
// one child element per profile, whatever its name, with the attributes
// (any letter case, absent ones empty) Name (the catalogue's name of the
// profile), MirolPName (its name in the program), Desc (a description)
// and url (where its profile-settings file lies).
//
// DownloadProfileSettings (ports: context.Port(), `dialogs` and `ui`):
//   1. Without an open database nothing; without ProfileCatalogueAddress
//      in the configuration the information box kNoCatalogueAddressMessage,
//      which says where to set it.
//   2. The pending edits posted; the catalogue downloaded (DownloadFile)
//      into a new file of the process's private temporary folder.
//   3. ChooseAndImportDownloadedProfile over it.
//   The catalogue's file is removed afterwards, also on failure.
//
// ChooseAndImportDownloadedProfile(path, address), `address` the
// catalogue's web address:
//   1. No file at `path`: nothing.
//   2. The catalogue read (at most kMaxCatalogueBytes) into the window's
//      entries, in the catalogue's order; no XML raises ECatalogueError
//      CatalogueNotXmlMessage (the reader's words behind it) and no window
//      shows.
//   3. No entry: the information box EmptyCatalogueMessage, no window.
//   4. The window "Избор на профил"
//      (TSettingsDialogs::ShowChooseProfileToDownload).
//      "Отказ" ends here. "Избор" of an entry without an address: the
//      error box NoProfileAddressMessage naming the entry. Otherwise the
//      entry's url downloaded into a new "TMP*.tmp" file of the private
//      temporary folder, imported (ImportProfileSettings,
//      app/settings/import_profile_settings.h: its sign check naming the
//      url, question and message) and finished (FinishProfileImport:
//      commit, the window's data reopened). The file is removed
//      afterwards, also on failure.
//
// DownloadFile(url, path, text): the download with the progress dialog
// "Прочитане на данни" saying `text` (what is fetched from where), shown
// while it runs and hidden afterwards, also on failure; its range is the
// announced size, its position the bytes received. The window's download
// (app/ui/inputs/window_download.h) lets the windows repaint between the
// download's steps and stops it silently (EAbort) on "Отказ", the file
// removed. Failures raise EDownloadError (app/settings/url_download.h),
// "Грешка при изтегляне от адреса: " and the address.
#ifndef MIROL_APP_PROFILE_CATALOGUE_H
#define MIROL_APP_PROFILE_CATALOGUE_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/errors/detailed_error.h"
#include "platform/data/data_source.h"
#include "platform/data/memory_dataset.h"

class TDataContext;
class TProfileSession;
class TReadDataPort;
class TSettingsDialogs;
class TUrlDownload;
class TXmlDocument;

inline constexpr const char* kNoCatalogueAddressMessage =
    "Не е зададен адрес на каталога с профили.\n"
    "Задайте го в реда ProfileCatalogueAddress= на раздела [SOFTWARE\\Kelvora\\Mirol] "
    "във файла registry.ini в папката ~/.config/Kelvora/Mirol/.";

inline constexpr std::int64_t kMaxCatalogueBytes = 4 << 20;

// A catalogue whose declaration names an encoding the program cannot read.
class ECatalogueError : public EDetailedError {
 public:
  using EDetailedError::EDetailedError;
};

// The entries of the window "Избор на профил": the in-memory table `data`
// with the text fields ProfileName (512 characters), MirolProfileName (100),
// Desc (5000) and url (1024); longer values are cut to these widths.
// Its texts are WIN1251, as every data set's.
class TChooseProfileToDownload {
 public:
  TChooseProfileToDownload();
  TChooseProfileToDownload(const TChooseProfileToDownload&) = delete;
  TChooseProfileToDownload& operator=(const TChooseProfileToDownload&) = delete;

  // One record per child element of the root, in document order, the
  // first current afterwards.
  void Load(const TXmlDocument& catalogue);

  TMemoryDataSet& Data() { return data_; }
  TDataSource& DataSource() { return source_; }
  int Count() { return data_.RecordCount(); }
  // The current entry's fields as UTF-8; empty without an entry.
  std::string CurrentText(const char* field_name);

 private:
  TMemoryDataSet data_;
  TDataSource source_{&data_};
};

// What the catalogue's steps tell the person (UTF-8).
std::string CatalogueNotXmlMessage(const std::string& address);
std::string EmptyCatalogueMessage(const std::string& address);
std::string NoProfileAddressMessage(const std::string& profile);
std::string DownloadCatalogueText(const std::string& address);
std::string DownloadProfileText(const std::string& url);

void DownloadFile(TReadDataPort& ui, TUrlDownload& download, const std::string& url, const std::string& path,
                  const std::string& text);
void ChooseAndImportDownloadedProfile(TDataContext& context, TProfileSession& session, TSettingsDialogs& dialogs,
                                      TReadDataPort& ui, TUrlDownload& download, const std::string& path,
                                      const std::string& address);
void DownloadProfileSettings(TDataContext& context, TProfileSession& session, TSettingsDialogs& dialogs,
                             TReadDataPort& ui, TUrlDownload& download);

#endif  // MIROL_APP_PROFILE_CATALOGUE_H
