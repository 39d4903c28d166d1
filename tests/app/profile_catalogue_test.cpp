// The profile catalogue over a loopback server: the choice lists the
// catalogue's entries in order and the chosen one is imported; failed
// downloads end in the system's text with the progress hidden; refusals
// name the catalogue or the entry; cancelling the choice or the download
// changes nothing; nothing is left in the temporary folders.
#include "app/settings/profile_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/settings/import_profile_settings.h"
#include "app/settings/profile_settings_file.h"
#include "app/report/save_report.h"
#include "app/settings/url_download.h"
#include "app/util/util_error.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "platform/data/db_error.h"
#include "platform/io/settings_store.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"
#include "tests/app/support/file_contents.h"
#include "tests/app/support/loopback_http_server.h"
#include "tests/app/support/started_module.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// The bytes of a signed profile-settings file with one row.
std::string ProfileFile(const std::string& name, const std::string& row_name) {
  // The values go in as Windows-1251, and the entity escaping leaves Cyrillic raw. Both follow
  // what the real export writes, so the importer under test reads bytes of the same form.
  TXmlDocument document(TXmlEscaping::kEntities);
  TXmlNode& root = document.SetRoot("profile");
  root.AddAttribute("profile_name", Utf8ToAnsi(name));
  TXmlNode& row = root.AddElement("rows").AddElement("row");
  row.AddAttribute("number", "1");
  row.AddAttribute("name", Utf8ToAnsi(row_name));
  row.AddAttribute("den_add_smetki", "0");
  // The sign element is already in the tree, still empty, when the sign is calculated, because the
  // object of a call is evaluated before its arguments. It has to be set last: an element covered
  // by the sign and added afterwards would make the file count as changed.
  root.AddElement("sign").SetText(CalcProfileSign(document));
  const TTempFile file;
  WriteReportFile(document, file.Path());
  // The bytes are copied into the result before the temporary file object is destroyed, so the
  // returned string does not depend on the file.
  return ReadFile(file.Path());
}

// Every file under the process's private temporary folder.
std::vector<std::string> TemporaryFiles() {
  // The walk is recursive, so a file left in a subfolder is seen too, and subfolders themselves
  // are listed as entries.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(PrivateTempFolder())) {
    files.push_back(entry.path().string());
  }
  // A directory iterator gives no fixed order. The tests compare two of these lists with ==, which
  // needs them sorted.
  std::sort(files.begin(), files.end());
  return files;
}

// Limits small enough for the failure cases to end quickly. The routes of the fixture are built
// around them: the stalling reply runs into idle_seconds, and the large one is 100001 bytes
// against max_bytes of 100000.
TDownloadLimits TestLimits() {
  TDownloadLimits limits;
  limits.connect_timeout_seconds = 5;
  limits.idle_seconds = 1;
  limits.max_bytes = 100000;
  return limits;
}

// Runs the real download and import against a local server. The constructor's body runs after the
// members are built, so the module is already started when the routes are set. Nothing is fetched
// until a test calls Run.
class ProfileCatalogueTest : public ::testing::Test {
 protected:
  ProfileCatalogueTest() {
    // libcurl takes proxy settings from the environment, and a proxy there could catch the
    // requests meant for the loopback server.
    ClearProxyEnvironment();
    server_.Serve("/a.mcf", {200, ProfileFile("Общини А", "Приходи"), {}, false, false});
    server_.Serve("/b.mcf", {200, ProfileFile("Общини Б", "Разходи"), {}, false, false});
    // The redirect leaves HTTP for a local file. The failure test expects it to end like a missing
    // file, with nothing imported.
    server_.Serve("/to-file", {302, "", {"Location: file:///etc/passwd"}, false, false});
    server_.Serve("/stall", {200, std::string(100, 's'), {}, false, true});
    server_.Serve("/big", {200, std::string(100001, 'b'), {}, true, false});
    // The entries differ on purpose: the element is p or q, the attribute names change case, a
    // comment stands between them, and the third has no url. The tests expect three entries, so
    // neither the element's name nor the case of the attributes may decide what is read.
    ServeCatalogue(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>"
        "<p Name=\"Общини А\" MirolPName=\"Профил А\" Desc=\"Първи&#10;ред\" url=\"" +
        server_.Url("/a.mcf") + "\"/><!-- a note -->"
        "<q NAME=\"Общини Б\" mirolpname=\"Профил Б\" url=\"" + server_.Url("/b.mcf") + "\"/>"
        "<p Name=\"Без адрес\"/></catalogue>");
  }
  // Serving the same path again replaces the earlier reply, which is how a test swaps the
  // constructor's catalogue for its own.
  void ServeCatalogue(const std::string& xml) {
    server_.Serve("/profiles.xml", {200, xml, {}, false, false});
  }
  void Run() {
    DownloadProfileSettings(m_.Module(), m_.Module(), m_.Port(), m_.Ui(), download_);
  }
  // Gives the count as text, "0" or "1" in these tests. The name is put into the SQL as it stands,
  // so it must not contain an apostrophe.
  std::string ProfileNamed(const std::string& name) {
    return m_.Scalar("select count(*) from profile where profile_name = '" + name + "'");
  }

  // The order of the members matters. The server comes first because the module's configuration
  // takes its address, and the list of temporary files comes last so that files made by starting
  // the module belong to the baseline.
  TLoopbackHttpServer server_;
  TStartedModule m_{TConfiguration{"0001", "Община Тест", "", server_.Url("/profiles.xml")}};
  TCurlDownload download_{TestLimits()};
  const std::vector<std::string> temporary_before_ = TemporaryFiles();
};

// The scripted dialog walks the whole list, then leaves the data set on the second entry.
// Importing that one, and not the first, shows that the choice follows the cursor.
TEST_F(ProfileCatalogueTest, TheChosenEntryIsDownloadedAndImported) {
  std::vector<std::vector<std::string>> shown;
  m_.Port().QueueChooseProfile([&](TChooseProfileToDownload& dialog) {
    for (dialog.Data().First(); !dialog.Data().Eof(); dialog.Data().Next()) {
      shown.push_back({dialog.CurrentText("ProfileName"), dialog.CurrentText("MirolProfileName"),
                       dialog.CurrentText("Desc"), dialog.CurrentText("url")});
    }
    EXPECT_EQ(dialog.Count(), 3);
    // The loop above ended at Eof, so the cursor is set anew: First and one Next put it on the
    // second entry, the one served as /b.mcf.
    dialog.Data().First();
    dialog.Data().Next();
    return true;
  });
  m_.Port().ClearMessages();
  Run();

  EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{
                       {"Общини А", "Профил А", "Първи\nред", server_.Url("/a.mcf")},
                       {"Общини Б", "Профил Б", "", server_.Url("/b.mcf")},
                       {"Без адрес", "", "", ""}}));
  // Two requests only: the catalogue and the chosen file. The other entries are listed without
  // being fetched.
  EXPECT_EQ(server_.Requests(), (std::vector<std::string>{"/profiles.xml", "/b.mcf"}));
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{
                {TMessageKind::kInformation, "Профилът „Общини Б“ е успешно добавен."}}));
  EXPECT_EQ(ProfileNamed("Общини Б"), "1");
  EXPECT_EQ(ProfileNamed("Общини А"), "0");
  ASSERT_TRUE(m_.Module().CurrentProfile().has_value());
  EXPECT_EQ(m_.Module().CurrentProfile()->name, "Общини Б");
  // One hide for the catalogue and one for the profile is the least that can happen. More are
  // allowed.
  EXPECT_GE(m_.Ui().ProgressHides(), 2);
  // The file is built a second time only for its size. The last progress maximum must be that
  // number of bytes, the length of the served body.
  EXPECT_EQ(m_.Ui().Progress().back().max, static_cast<int>(ProfileFile("Общини Б", "Разходи").size()));
  EXPECT_EQ(TemporaryFiles(), temporary_before_);
  // Nothing under a fixed name in the folder every user shares.
  EXPECT_FALSE(std::filesystem::exists(SystemTempFolder() + "profiles.xml"));
}

// Each case fails at one point of the chain and is held to the same outcome: an EDownloadError
// with the address, the progress hidden, the number of profiles unchanged and no temporary file
// left.
TEST_F(ProfileCatalogueTest, FailedDownloadsEndInTheSystemTextAndLeaveNothing) {
  struct TCase {
    const char* name;
    std::string catalogue_url;  // the entry's url
    bool catalogue_fails;
  };
  const TCase cases[] = {
      {"the catalogue is not there", "", true},
      {"the chosen file is not there", server_.Url("/missing.mcf"), false},
      {"the chosen file redirects to a local file", server_.Url("/to-file"), false},
      {"the chosen file stalls", server_.Url("/stall"), false},
      {"the chosen file is too large", server_.Url("/big"), false},
      {"the chosen file's server is not there",
       "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/a.mcf", false},
  };
  const std::string profiles = m_.Scalar("select count(*) from profile");
  for (const TCase& failing : cases) {
    SCOPED_TRACE(failing.name);
    // When the catalogue itself fails, no dialog answer is queued, since the choice must not be
    // reached. An answer left over would also be taken by the next case.
    if (failing.catalogue_fails) {
      server_.Serve("/profiles.xml", {404, "<html>gone</html>", {}, false, false});
    } else {
      ServeCatalogue("<c><p Name=\"x\" url=\"" + failing.catalogue_url + "\"/></c>");
      m_.Port().QueueChooseProfile([](TChooseProfileToDownload&) { return true; });
    }
    // The counter runs on across the cases, so each one is measured against its own starting
    // value.
    const int hides = m_.Ui().ProgressHides();
    try {
      Run();
      // ADD_FAILURE records the failure and goes on, so the state checks below and the remaining
      // cases still run. FAIL would leave the test here.
      ADD_FAILURE() << "no error";
    } catch (const EDownloadError& error) {
      // The expected address is the one the entry gives. For the redirect that is /to-file and not
      // the target it points to.
      const std::string url =
          failing.catalogue_fails ? server_.Url("/profiles.xml") : failing.catalogue_url;
      EXPECT_EQ(std::string(error.what()), "Грешка при изтегляне от адреса: " + url);
    }
    EXPECT_GT(m_.Ui().ProgressHides(), hides);
    EXPECT_EQ(m_.Scalar("select count(*) from profile"), profiles);
    EXPECT_EQ(TemporaryFiles(), temporary_before_);
  }
}

TEST_F(ProfileCatalogueTest, CancelChangesNothing) {
  const std::string profiles = m_.Scalar("select count(*) from profile");
  m_.Port().QueueChooseProfile([&](TChooseProfileToDownload& dialog) {
    EXPECT_EQ(dialog.Count(), 3);
    return false;
  });
  m_.Port().ClearMessages();
  Run();
  EXPECT_TRUE(m_.Port().Messages().empty());
  // Only the catalogue was asked for, so the cancel took effect before a second download began.
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"/profiles.xml"});
  EXPECT_EQ(m_.Scalar("select count(*) from profile"), profiles);
  EXPECT_EQ(TemporaryFiles(), temporary_before_);
}

// A catalogue entry whose file was changed was named by a temporary file,
// an entry without an address by empty quotes, an empty catalogue opened an
// empty list without a word, and one that is no XML gave the reader's
// position without saying it was the catalogue. Each names what the
// person knows: the web address, the entry, the catalogue.
TEST_F(ProfileCatalogueTest, EachRefusalNamesTheCatalogueOrTheEntryByWhatThePersonKnows) {
  const std::string profiles = m_.Scalar("select count(*) from profile");
  const std::string catalogue = server_.Url("/profiles.xml");
  {
    // Signed, then one covered value changed; and one without its sign.
    TXmlDocument document(TXmlEscaping::kEntities);
    TXmlNode& root = document.SetRoot("profile");
    root.AddAttribute("profile_name", Utf8ToAnsi("Подправен"));
    root.AddElement("rows");
    TXmlNode& sign = root.AddElement("sign");
    sign.SetText(CalcProfileSign(document));
    // The sign was calculated before this attribute existed, so the document no longer agrees with
    // it. Setting it before SetText would give a valid file.
    root.SetAttribute("b3_sheet", "X");
    const TTempFile file;
    WriteReportFile(document, file.Path());
    server_.Serve("/tampered.mcf", {200, ReadFile(file.Path()), {}, false, false});
    // The sign was added last, so it is the last child: with rows and sign the index is 2 - 1 = 1.
    // The file on disk can be written again because the server holds its own copy of the first
    // version.
    root.RemoveChild(root.ChildCount() - 1);
    WriteReportFile(document, file.Path());
    server_.Serve("/unsigned.mcf", {200, ReadFile(file.Path()), {}, false, false});
  }
  for (const char* path : {"/tampered.mcf", "/unsigned.mcf"}) {
    SCOPED_TRACE(path);
    ServeCatalogue("<c><p Name=\"Подправен\" url=\"" + server_.Url(path) + "\"/></c>");
    m_.Port().QueueChooseProfile([](TChooseProfileToDownload&) { return true; });
    m_.Port().ClearMessages();
    Run();
    // A refused file ends in a message, and Run returns normally. Failed downloads and an
    // unreadable catalogue throw instead.
    EXPECT_EQ(m_.Port().Messages(),
              (std::vector<TShownMessage>{{TMessageKind::kError, SettingsFileChangedMessage(server_.Url(path))}}));
  }

  // The url is a single blank, which must count as no address and must not be sent as a request.
  ServeCatalogue("<c><p Name=\"Без адрес\" url=\" \"/></c>");
  m_.Port().QueueChooseProfile([](TChooseProfileToDownload&) { return true; });
  m_.Port().ClearMessages();
  // The server's list of requests grows through the whole test, so only the difference is checked.
  const std::size_t requests = server_.Requests().size();
  Run();
  ASSERT_EQ(m_.Port().Messages().size(), 1u);
  EXPECT_EQ(m_.Port().Messages()[0].text, NoProfileAddressMessage("Без адрес"));
  EXPECT_EQ(m_.Port().Messages()[0].kind, TMessageKind::kError);
  EXPECT_EQ(NoProfileAddressMessage("Без адрес"),
            "Каталогът не дава адрес на файла на профила „Без адрес“, затова той не може да бъде изтеглен.");
  EXPECT_EQ(server_.Requests().size(), requests + 1);  // the catalogue alone

  // No entry: said, and no window (the scripted port fails on one).
  ServeCatalogue("<?xml version=\"1.0\"?><catalogue><!-- none yet --></catalogue>");
  m_.Port().ClearMessages();
  Run();
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kInformation, EmptyCatalogueMessage(catalogue)}}));

  // No XML: the catalogue named, the reader's words behind.
  ServeCatalogue("<c><p Name=\"x\"></c>");
  // Both texts of the error are inspected, the one for the person and the details, so it is caught
  // here by hand.
  try {
    Run();
    ADD_FAILURE() << "no error";
  } catch (const ECatalogueError& error) {
    EXPECT_EQ(error.PersonText(), "Каталогът с профили от адреса „" + catalogue +
                                      "“ не е верен XML документ и не може да бъде прочетен.");
    EXPECT_NE(error.Details().find("XML"), std::string::npos) << error.Details();
  }
  EXPECT_EQ(m_.Scalar("select count(*) from profile"), profiles);
  EXPECT_EQ(TemporaryFiles(), temporary_before_);
}

// The person's "Отказ" during a download, as the window's download gives it
// (app/ui/inputs/window_download.h): an EAbort from the progress handler
// once the fetching has reported `steps` times.
class TCancelledDownload : public TUrlDownload {
 public:
  // The wrapped download is held by reference and must outlive this object.
  TCancelledDownload(TUrlDownload& fetch, int steps) : fetch_(fetch), steps_(steps) {}
  void Download(const std::string& url, const std::string& path, const TDownloadProgress& progress) override {
    fetch_.Download(url, path, [&](std::int64_t done, std::int64_t total) {
      // The report is passed on before a possible abort, so the window still gets the last one. An
      // empty handler is skipped.
      if (progress) progress(done, total);
      // The counter goes up on each report, the catalogue's included, but only the /stall address
      // can abort. With steps = 3 and two reports from the catalogue, the first report of /stall
      // would stop it. The order of the && keeps the count running for other addresses.
      if (++seen_ >= steps_ && url.find("/stall") != std::string::npos) Abort();
    });
  }
  int seen_ = 0;

 private:
  TUrlDownload& fetch_;
  int steps_;
};

// The download said nothing of what it fetched and could not be stopped.
// Its dialog names what it fetches from where; stopped part-way, it says
// nothing more and leaves nothing behind.
TEST_F(ProfileCatalogueTest, TheDownloadSaysWhatItFetchesAndAStopLeavesNothing) {
  const std::string profiles = m_.Scalar("select count(*) from profile");
  ServeCatalogue("<c><p Name=\"Бавен\" url=\"" + server_.Url("/stall") + "\"/></c>");
  m_.Port().QueueChooseProfile([](TChooseProfileToDownload&) { return true; });
  TCancelledDownload download(download_, 3);
  m_.Port().ClearMessages();
  // The abort leaves DownloadProfileSettings as EAbort. The checks below show that the progress is
  // closed and the temporary files are removed on that way out too.
  EXPECT_THROW(DownloadProfileSettings(m_.Module(), m_.Module(), m_.Port(), m_.Ui(), download), EAbort);
  EXPECT_GE(download.seen_, 3);
  EXPECT_TRUE(m_.Port().Messages().empty());
  EXPECT_FALSE(m_.Ui().ProgressShown());
  std::vector<std::string> texts = m_.Ui().ProgressTexts();
  // Empty texts among the recorded ones are dropped, leaving the two announcements in their order.
  texts.erase(std::remove(texts.begin(), texts.end(), std::string()), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Изтегляне на каталога с профили от „" + server_.Url("/profiles.xml") + "“",
                                             "Изтегляне на профила от „" + server_.Url("/stall") + "“"}));
  EXPECT_EQ(m_.Scalar("select count(*) from profile"), profiles);
  EXPECT_EQ(TemporaryFiles(), temporary_before_);
}

TEST_F(ProfileCatalogueTest, CataloguesInTheirOwnEncodingAreReadAndCutToTheirWidths) {
  const std::string long_name(150, 'N');
  // The whole document is converted, so its bytes agree with the encoding it declares. The dialog
  // must give the texts back as UTF-8, and the name of 150 letters cut to 100.
  ServeCatalogue(Utf8ToAnsi("<?xml version=\"1.0\" encoding=\"windows-1251\"?><c>"
                            "<p Name=\"Областна\" MirolPName=\"" + long_name + "\" Desc=\"Описание\"/></c>"));
  m_.Port().QueueChooseProfile([&](TChooseProfileToDownload& dialog) {
    EXPECT_EQ(dialog.CurrentText("ProfileName"), "Областна");
    EXPECT_EQ(dialog.CurrentText("MirolProfileName"), std::string(100, 'N'));
    EXPECT_EQ(dialog.CurrentText("Desc"), "Описание");
    return false;
  });
  Run();

  // No XML, or an encoding the program does not know: no window.
  ServeCatalogue("<c><p Name=\"x\"></c>");
  EXPECT_THROW(Run(), ECatalogueError);
  // This root has no entries, so with a known encoding it would end in the message for an empty
  // catalogue. The error shows that the encoding is refused first.
  ServeCatalogue("<?xml version=\"1.0\" encoding=\"x-unknown\"?><c/>");
  EXPECT_THROW(Run(), ECatalogueError);
  EXPECT_EQ(TemporaryFiles(), temporary_before_);
}

// The module is started without a catalogue address. The action must stop before a download, which
// the hide count of 0 confirms.
TEST(ProfileCatalogueAddressTest, WithoutAnAddressTheActionSaysWhereToSetIt) {
  TStartedModule m;
  TCurlDownload download;
  m.Port().ClearMessages();
  DownloadProfileSettings(m.Module(), m.Module(), m.Port(), m.Ui(), download);
  EXPECT_EQ(m.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kInformation, kNoCatalogueAddressMessage}}));
  EXPECT_EQ(m.Ui().ProgressHides(), 0);

  // The address is the installation's setting ProfileCatalogueAddress.
  TTempFolder folder("");
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before the store reads it. The system.ini named below is not created here.
  std::ofstream(folder.Path() + "user.ini")
      << "[SOFTWARE\\Kelvora\\Mirol]\nProfileCatalogueAddress=https://example.org/profiles.xml\n";
  const TSettingsStore store(folder.Path() + "user.ini", folder.Path() + "system.ini");
  EXPECT_EQ(TConfiguration::Read(store).profile_catalogue_address,
            "https://example.org/profiles.xml");
}

}  // namespace
