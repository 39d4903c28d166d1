// Start-up and shutdown driven through a scripted UI port on temporary
// databases: where the database path comes from, each outcome with its
// message, the order of the steps, the input kinds fixed at start, and what
// shutdown commits and stores.
#include "app/desktop/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/parts/period_data.h"
#include "app/parts/profile_data.h"
#include "app/parts/reference_data.h"
#include "app/profiles/choose_period.h"
#include "app/module/main_module.h"
#include "app/profiles/period_dialog.h"
#include "app/user/user_settings.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/text/format_settings.h"
#include "platform/io/settings_store.h"
#include "tests/app/support/scripted_ui_port.h"
#include "tests/app/support/test_database.h"

namespace {

// Both names are resolved inside the fixture's temporary folder. Store() passes them in the order
// user then system, which is the precedence that FindDatabaseFile is tested for.
constexpr const char* kUserIni = "user.ini";
constexpr const char* kSystemIni = "system.ini";

// Google Test builds a new fixture for each test, so no test sees another's files or rows. Within
// one test every NewRun() shares the folder, the ini files, Mirol.xml and db_, which is how a
// later start of the same installation is simulated.
class StartupTest : public ::testing::Test {
 protected:
  // Called after the members, db_ included, are constructed and before the test body, so it
  // precedes every RunStartup and TDbProbe in the tests.
  void SetUp() override { UsePrivateFirebirdLock(); }

  // The parts are joined without adding a separator, so a name lands inside the folder only if
  // files_.Path() ends with one.
  std::string FilePath(const std::string& name) const { return files_.Path() + name; }

  // Opening the stream truncates an earlier file of that name, and binary mode keeps "\n" as one
  // byte on any platform. The stream is a temporary, so the file is flushed and closed before the
  // function returns.
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(FilePath(name), std::ios::binary) << text;
  }

  // The user's settings store naming `path` as the database.
  void NameDatabase(const std::string& path) const {
    // Replaces the whole of user.ini, so a second call within a test leaves just the newer path.
    // The doubled backslashes are C++ escapes; the section name in the file has single ones.
    WriteFile(kUserIni, "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" + path + "\n");
  }

  TSettingsStore Store() const { return TSettingsStore(FilePath(kUserIni), FilePath(kSystemIni)); }

  // A module with a fresh port and settings, for one start.
  struct TRun {
    // Members are initialised in declaration order and module is given port and settings, so both
    // must stay above it. Destruction runs in reverse, so the module goes while both still exist.
    TScriptedUiPort port;
    TUserSettings settings;
    TMainModule module;
    // The code "0001" and this name come back in the window title and in the Division() row
    // checked by StepsRunInOrderAndLeaveTheMainWindowsDataOpen.
    explicit TRun(const std::string& settings_file)
        : settings(settings_file), module(port, settings, {"0001", "Община Тест", ""}) {}
  };
  // The run lives on the heap, so the port and settings handed to the module keep their addresses
  // while the pointer is passed around. All runs of a test name the same Mirol.xml, so what one
  // Shutdown stores can be read by the next run.
  std::unique_ptr<TRun> NewRun() { return std::make_unique<TRun>(FilePath("Mirol.xml")); }

  // The person adds a 9-month period (of 2024 unless said) and chooses it.
  static TScriptedUiPort::TPeriodScript AddAndChoosePeriod(int year = 2024) {
    // The year is captured by value because the script runs later, inside RunStartup, when this
    // function has long returned.
    return [year](TPeriodDialog& dialog) {
      EXPECT_TRUE(dialog.AddPeriod(9, year));
      EXPECT_TRUE(dialog.Choose());
    };
  }

  // Holds the ini files, Mirol.xml and the damaged or copied databases that the tests make.
  TTempFolder files_{""};
  TTestDatabase db_;
};

TEST_F(StartupTest, DatabasePathComesFromAMldbParameterThenTheUsersThenTheSystemsStore) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    const char* user_ini;
    const char* system_ini;
    const char* expected;
  };
  const char* user = "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=/user/db.mldb\n";
  const char* system = "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=/system/db.mldb\n";
  // None of these paths exists on disk, yet they are returned as they stand: FindDatabaseFile
  // settles just the name, and a missing file is dealt with later by RunStartup. The extension is
  // matched by case, so "/p/GIVEN.MLDB" is passed over and the search goes on to the user's store.
  const Case cases[] = {
      {"parameter first", {"/p/given.mldb", "x"}, user, system, "/p/given.mldb"},
      {"extension in capitals is no database", {"/p/GIVEN.MLDB"}, user, system, "/user/db.mldb"},
      {"a report file is no database", {"/p/r.mrf"}, user, system, "/user/db.mldb"},
      {"user before system", {}, user, system, "/user/db.mldb"},
      {"system when the user has none", {}, "[SOFTWARE\\Kelvora\\Mirol]\nOther=1\n", system,
       "/system/db.mldb"},
      {"nothing configured", {}, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are rewritten for every case, otherwise "nothing configured" would still find the
    // paths left by the case before it.
    WriteFile(kUserIni, c.user_ini);
    WriteFile(kSystemIni, c.system_ini);
    EXPECT_EQ(FindDatabaseFile(c.params, Store()), c.expected);
  }
}

TEST_F(StartupTest, WithoutADatabaseFileTheProgramRunsWithNoDatabase) {
  struct Case {
    const char* name;
    std::string configured;  // empty: nothing configured
  };
  // system.ini is not written in this test, so user.ini is the one source of a path. The folder
  // does exist, which shows that existence alone is not enough: the path must be a file.
  const Case cases[] = {
      {"no path", ""},
      {"missing file", FilePath("missing.mldb")},
      {"a folder", files_.Path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(kUserIni, "");
    if (!c.configured.empty()) NameDatabase(c.configured);
    auto run = NewRun();
    EXPECT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kNoDatabase);
    // Which file was looked for, or that none is named, and how to make one.
    const std::string text = DatabaseNotFoundText(c.configured, TSettingsStore::UserFilePath());
    EXPECT_EQ(run->port.Messages(), (std::vector<TShownMessage>{{TMessageKind::kError, text}}));
    // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
    // with" check on the first line of the message.
    EXPECT_EQ(text.rfind(std::string(kDatabaseNotFoundMessage) + "\n", 0), 0u);
    EXPECT_NE(text.find(c.configured.empty() ? "Не е посочен файл" : "„" + c.configured + "“ не съществува"),
              std::string::npos);
    EXPECT_NE(text.find("--ensure-default-database"), std::string::npos);
    EXPECT_FALSE(run->module.DatabaseOpen());
    // Running without a database is a usable state, so the window stays open. A database that is
    // named but cannot be opened makes this flag true instead.
    EXPECT_FALSE(run->module.CloseWhenShown());
    EXPECT_EQ(run->port.PeriodDialogsShown(), 0);
    EXPECT_TRUE(run->module.ProfileTabs().empty());
    run->module.Shutdown();  // no database work
  }
}

TEST_F(StartupTest, TheTitleIsTheProgramsNameAloneUntilTheOrganisationIsSet) {
  // Read "МИРОЛ Равнение - [] - " with empty brackets and a dangling dash.
  struct Case {
    TConfiguration configuration;
    const char* title;
  };
  // Blanks count as empty, so {" ", "  "} gives the bare name. As soon as either the code or the
  // name is set, both places are printed, the empty one included: "0001" without a name ends in
  // "[0001] - " with its trailing space.
  const Case cases[] = {
      {{"", "", "", ""}, "МИРОЛ Равнение"},
      {{" ", "  ", "", ""}, "МИРОЛ Равнение"},
      {{"0001", "", "", ""}, "МИРОЛ Равнение - [0001] - "},
      {{"", "Община Тест", "", ""}, "МИРОЛ Равнение - [] - Община Тест"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TScriptedUiPort port;
    TUserSettings settings(FilePath("Mirol.xml"));
    // The title is built from the configuration alone, so the module is made directly, with no
    // RunStartup and no database.
    TMainModule module(port, settings, c.configuration);
    EXPECT_EQ(module.WindowTitle(), c.title);
  }
}

// Regression: every failure to open sent the person looking for a second
// instance; the third line now says what is actually wrong.
TEST_F(StartupTest, ADatabaseThatCannotBeOpenedStopsWithTheTwoLinesAndTheReason) {
  // The comparison is exact, including the "\n\r" order between the first two lines. The closing
  // "\n" puts the reason on a line of its own.
  const std::string unavailable =
      "Недостъпна база от данни!\n\rПроверете дали приложението вече не е стартирано.\n";
  // Copied before any start has touched db_, so the variants below derive from the untouched
  // database, and damaging them leaves both db_ and this copy whole.
  const std::string original = FilePath("copy.mldb");
  std::filesystem::copy_file(db_.Path(), original);
  // Makes a full copy first and then shortens it, and returns its path for the case table.
  // copy_file throws if the target exists, so each name can be used once.
  const auto copy_cut = [&](const std::string& name, std::uintmax_t size) {
    std::filesystem::copy_file(original, FilePath(name));
    std::filesystem::resize_file(FilePath(name), size);
    return FilePath(name);
  };
  const std::uintmax_t size = std::filesystem::file_size(original);
  WriteFile("text.mldb", std::string(4096, 'x'));
  const std::string read_only = FilePath("read_only.mldb");
  std::filesystem::copy_file(original, read_only);
  // The default option of permissions() replaces the whole set, so the owner's write bit is
  // removed too and the file can be read but not written.
  std::filesystem::permissions(read_only, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
  struct Case {
    const char* name;
    std::string path;
    bool held;
    std::string reason;
  };
  // The shortened copies are made while this table is being initialised, so they all exist before
  // the first case runs. Cut lengths from 0 bytes to half the file must give the same reason as a
  // file that was never a database.
  const Case cases[] = {
      {"held by another process", db_.Path(), true,
       "Файлът на базата от данни се използва от друг процес („" + db_.Path() + "“)."},
      {"not a database", FilePath("text.mldb"), false,
       "Файлът не е база от данни или е непълен (повреден) („" + FilePath("text.mldb") + "“)."},
      {"cut to half", copy_cut("half.mldb", size / 2), false,
       "Файлът не е база от данни или е непълен (повреден) („" + FilePath("half.mldb") + "“)."},
      {"cut at a page", copy_cut("page.mldb", 8192), false,
       "Файлът не е база от данни или е непълен (повреден) („" + FilePath("page.mldb") + "“)."},
      {"empty", copy_cut("empty.mldb", 0), false,
       "Файлът не е база от данни или е непълен (повреден) („" + FilePath("empty.mldb") + "“)."},
      {"read-only", read_only, false,
       "Няма право за запис във файла на базата от данни („" + read_only + "“)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameDatabase(c.path);
    std::unique_ptr<TDatabaseHolder> holder;
    // The holder belongs to one pass of the loop and is declared before the run, so it outlives
    // the run and lets go of db_ at the end of the pass. The start after the loop depends on that.
    if (c.held) holder = std::make_unique<TDatabaseHolder>(c.path);
    auto run = NewRun();
    EXPECT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kOpenFailed);
    // An ASSERT, because the next lines index the first message and would read past the end if
    // there were none.
    ASSERT_EQ(run->port.Messages().size(), 1u);
    EXPECT_EQ(run->port.Messages()[0].kind, TMessageKind::kError);
    EXPECT_EQ(run->port.Messages()[0].text, unavailable + c.reason);
    EXPECT_TRUE(run->module.OpenFailed());
    EXPECT_TRUE(run->module.CloseWhenShown());
    EXPECT_EQ(run->port.PeriodDialogsShown(), 0);
    // Shutdown must also be callable after a failed open, when there is no database to post to or
    // commit.
    run->module.Shutdown();
  }
  // Once the other instance has gone the same file opens.
  NameDatabase(db_.Path());
  auto run = NewRun();
  run->port.QueuePeriodDialog(AddAndChoosePeriod());
  EXPECT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kReady);
}

TEST_F(StartupTest, ADatabaseCutInHalfThatStillAttachesIsSaidToBeDamaged) {
  // The header and the system pages come first in the file; the profiles
  // written last lie in its second half. Cut there, the file attached, a
  // generic database error followed and the window opened empty.
  {
    // This first start upgrades the schema and commits one period, and its Shutdown comes before
    // the probe changes the file.
    NameDatabase(db_.Path());
    auto run = NewRun();
    run->port.QueuePeriodDialog(AddAndChoosePeriod());
    ASSERT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kReady);
    run->module.Shutdown();
  }
  {
    // The probe has a scope of its own so that its connection is gone before the file is copied.
    TDbProbe probe(db_.Path());
    // The filler is 3000 rows of 4000 characters, 12,000,000 in all, written before the 3000 extra
    // profiles. It pushes those profiles towards the end of the file, into the part that the cut
    // removes.
    probe.Execute("create table padding (x varchar(4000))");
    probe.Execute("execute block as declare i int = 0; begin while (i < 3000) do begin "
                  "insert into padding values (lpad('', 4000, 'x')); i = i + 1; end end");
    probe.Execute("execute block as declare i int = 0; begin while (i < 3000) do begin "
                  "insert into profile (profile_name) values ('П' || :i); i = i + 1; end end");
  }
  const std::string cut = FilePath("cut.mldb");
  std::filesystem::copy_file(db_.Path(), cut);
  // Keeps the first three quarters: a file of 16,000,000 bytes would be left with 12,000,000.
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) * 3 / 4);
  NameDatabase(cut);
  auto run = NewRun();
  // The copy already holds the 9-month period of 2024 from the first start, so this script names
  // another year.
  run->port.QueuePeriodDialog(AddAndChoosePeriod(2025));
  EXPECT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kOpenFailed);
  ASSERT_EQ(run->port.Messages().size(), 1u);
  // Unlike the failures in the test above, this text stands alone, without the two lines about an
  // unavailable database. The engine's own wording goes into details, apart from the message.
  EXPECT_EQ(run->port.Messages()[0].text,
            "Файлът на базата от данни „" + cut +
                "“ е повреден или непълен и не може да бъде използван. Възстановете го от резервно копие.");
  // What the engine said is there for whoever helps the person.
  EXPECT_FALSE(run->port.Messages()[0].details.empty());
  EXPECT_TRUE(run->module.OpenFailed());
  EXPECT_TRUE(run->module.CloseWhenShown());
  // The file did attach, so this checks that the connection is given up again once the damage is
  // noticed.
  EXPECT_FALSE(run->module.DatabaseOpen());
  run->module.Shutdown();
}

TEST_F(StartupTest, StepsRunInOrderAndLeaveTheMainWindowsDataOpen) {
  NameDatabase(db_.Path());
  // These settings are shared by the whole process. They are set to other values first, so that
  // the checks after RunStartup prove that it assigns them and does not merely find them right.
  FormatSettings().short_date_format = "m/d/yy";
  FormatSettings().date_separator = '/';
  auto run = NewRun();
  TMainModule& module = run->module;
  // The script runs in the middle of RunStartup, which makes it the place to observe the state
  // between two steps. Capturing by reference is fine because run and module outlive that call.
  run->port.QueuePeriodDialog([&](TPeriodDialog& dialog) {
    // The schema is already upgraded, the data sets are not open yet.
    TFbStatement query(module.Transaction());
    // RDB$RELATIONS is Firebird's own catalogue of tables, so a count of 1 means that AUDIT_FIELDS
    // exists by the time the dialog is shown.
    query.SetSQL("select count(*) from rdb$relations where rdb$relation_name = 'AUDIT_FIELDS'");
    query.ExecQuery();
    EXPECT_EQ(query.Field(0).AsInteger(), 1);
    query.Close();
    EXPECT_TRUE(module.ProfileTabs().empty());
    EXPECT_FALSE(dialog.CanClose());  // no period yet
    // The call without arguments returns a script, which is then run at once on this dialog.
    AddAndChoosePeriod()(dialog);
  });
  EXPECT_EQ(RunStartup(module, run->port, {}, Store()), TStartupOutcome::kReady);
  EXPECT_TRUE(run->port.Messages().empty());
  EXPECT_EQ(run->port.PeriodDialogsShown(), 1);
  EXPECT_EQ(FormatSettings().short_date_format, "dd.mm.yyyy");
  EXPECT_EQ(FormatSettings().date_separator, '.');
  EXPECT_EQ(FormatSettings().time_separator, ':');
  EXPECT_EQ(module.WindowTitle(), "МИРОЛ Равнение - [0001] - Община Тест");
  ASSERT_EQ(module.Division().size(), 1u);
  EXPECT_EQ(module.Division()[0].shif, "0001");
  EXPECT_EQ(module.Division()[0].name, "Община Тест");
  EXPECT_EQ(module.ProfileTabs(), (std::vector<std::string>{"Профил 1"}));
  EXPECT_EQ(module.SelectedTab(), 0);
  ASSERT_TRUE(module.CurrentProfile());
  EXPECT_EQ(module.CurrentProfile()->name, "Профил 1");
  ASSERT_NE(module.CurrentPeriod(), nullptr);
  // Nine months of 2024 run from 1 January to 30 September; the end date follows from the type and
  // the year entered in the dialog.
  EXPECT_EQ(PeriodBegin(*module.CurrentPeriod()), "01.01.2024");
  EXPECT_EQ(PeriodEnd(*module.CurrentPeriod()), "30.09.2024");
  // The transaction stays open after the start. Later edits gather in it until something commits,
  // such as Shutdown.
  EXPECT_TRUE(module.Transaction().InTransaction());
  EXPECT_FALSE(module.CloseWhenShown());
}

// The input kinds are filled in after the period dialog, in the same transaction. Committing them
// therefore also commits a period just added, which is why the count of periods below is 1 without
// any Shutdown.
TEST_F(StartupTest, NullInputKindsBecomeB3AndBalanceMaketAndAreCommitted) {
  NameDatabase(db_.Path());
  auto run = NewRun();
  run->port.QueuePeriodDialog(AddAndChoosePeriod());
  ASSERT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kReady);
  EXPECT_EQ(run->module.CurrentProfile()->b3_data_type, "B3");
  EXPECT_EQ(run->module.CurrentProfile()->balance_data_type, "BALANCEMAKET");
  // Another connection sees it while the program still runs: committed.
  TDbProbe probe(db_.Path());
  EXPECT_EQ(probe.Query("select b3_data_type, balance_data_type from profile"),
            (std::vector<std::vector<std::string>>{{"B3", "BALANCEMAKET"}}));
  // The commit took the period added in the dialog along.
  EXPECT_EQ(probe.Scalar("select count(*) from period"), "1");
}

// Three starts on one database: the first fills both kinds, the second finds one of them null, the
// third finds both set. The count of periods seen by another connection tells whether a start has
// committed.
TEST_F(StartupTest, InputKindsThatAreSetAreKeptAndNothingIsCommitted) {
  NameDatabase(db_.Path());
  {
    auto first = NewRun();
    first->port.QueuePeriodDialog(AddAndChoosePeriod());
    ASSERT_EQ(RunStartup(first->module, first->port, {}, Store()), TStartupOutcome::kReady);
    first->module.Shutdown();
  }
  // The probe is a temporary, so its connection ends with this statement, before the next start.
  TDbProbe(db_.Path()).Execute("update profile set b3_data_type = 'PSMI', balance_data_type = null");
  {
    // Only one kind is null: it alone is set.
    auto run = NewRun();
    // The 9-month period of 2024 is already stored from the first start, so it is chosen and not
    // added again.
    run->port.QueuePeriodDialog([](TPeriodDialog& dialog) { EXPECT_TRUE(dialog.Choose()); });
    ASSERT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kReady);
    // Read while the run is still alive and before any Shutdown, so the value seen here was
    // committed by the start itself.
    EXPECT_EQ(TDbProbe(db_.Path()).Query("select b3_data_type, balance_data_type from profile"),
              (std::vector<std::vector<std::string>>{{"PSMI", "BALANCEMAKET"}}));
  }
  // Both kinds now hold values, PSMI and BALANCEMAKET, so this start has no reason to commit.
  auto run = NewRun();
  run->port.QueuePeriodDialog([](TPeriodDialog& dialog) {
    EXPECT_TRUE(dialog.AddPeriod(3, 2025));
    EXPECT_TRUE(dialog.Choose());
  });
  ASSERT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kReady);
  EXPECT_EQ(run->module.CurrentProfile()->b3_data_type, "PSMI");
  // Nothing ran, so the new period is still pending.
  EXPECT_EQ(TDbProbe(db_.Path()).Scalar("select count(*) from period"), "1");
  run->module.Shutdown();
  // Shutdown commits the pending 3-month period of 2025, which takes the count from 1 to 2.
  EXPECT_EQ(TDbProbe(db_.Path()).Scalar("select count(*) from period"), "2");
}

TEST_F(StartupTest, AReportFileParameterSkipsThePeriodDialogAndClosesTheWindow) {
  NameDatabase(db_.Path());
  // The contents are arbitrary text. What is tested is the ending of the name and whether the file
  // exists.
  WriteFile("report.mrf", "report");
  WriteFile("REPORT.MRF", "report");
  WriteFile("settings.mcf", "settings");
  struct Case {
    const char* name;
    std::string param;
    bool report;
  };
  // Both conditions must hold for a report: "REPORT.MRF" exists but has the wrong case, and
  // "missing.mrf" has the right ending but no file. A parameter that does not qualify is passed
  // over and the program starts as usual.
  const Case cases[] = {
      {"report file", FilePath("report.mrf"), true},
      {"extension in capitals", FilePath("REPORT.MRF"), false},
      {"missing report file", FilePath("missing.mrf"), false},
      {"settings file", FilePath("settings.mcf"), false},
  };
  // The report case adds no period, so the other three use 2024, 2025 and 2026 in turn.
  int year = 2024;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = NewRun();
    // Each start adds a period of its own: a period is added only once.
    if (!c.report) run->port.QueuePeriodDialog(AddAndChoosePeriod(year++));
    const TStartupOutcome outcome = RunStartup(run->module, run->port, {c.param}, Store());
    EXPECT_EQ(outcome, c.report ? TStartupOutcome::kReportShown : TStartupOutcome::kReady);
    EXPECT_EQ(run->module.ReportShown(), c.report);
    EXPECT_EQ(run->module.CloseWhenShown(), c.report);
    EXPECT_EQ(run->port.PeriodDialogsShown(), c.report ? 0 : 1);
    // A report is shown from its file alone: the database stays closed.
    EXPECT_EQ(run->module.DatabaseOpen(), !c.report);
    // Commits the period added in this pass, so it is in the database when the next one starts.
    run->module.Shutdown();
  }
}

// The paths are kept per profile in the user's settings file, not in the database. One path is set
// and the other left alone, to cover both forms that are stored.
TEST_F(StartupTest, ShutdownStoresTheInputPathsThatTheNextStartRestores) {
  NameDatabase(db_.Path());
  {
    auto run = NewRun();
    run->port.QueuePeriodDialog(AddAndChoosePeriod());
    ASSERT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kReady);
    // This text is what the module returns while no file has been chosen.
    EXPECT_EQ(run->module.ParagraphInputPath(), "/не е избран/");
    EXPECT_EQ(run->module.BalanceInputPath(), "/не е избран/");
    run->module.SetParagraphInputPath("/данни/B3.xls");
    run->module.Shutdown();
  }
  // A separate settings object on the same file, so the values are read from what Shutdown wrote
  // and not from the memory of the run.
  TUserSettings stored(FilePath("Mirol.xml"));
  // The key contains the profile's name with its space turned into an underscore: "Профил 1"
  // becomes "Профил_1".
  EXPECT_EQ(stored.ReadString("FormMain\\Профил_1eParagraficaption"), "/данни/B3.xls");
  // A path that was not chosen is stored as a single space, and the next start turns that back
  // into the "not chosen" text checked at the end.
  EXPECT_EQ(stored.ReadString("FormMain\\Профил_1eSmetkicaption"), " ");
  auto run = NewRun();
  run->port.QueuePeriodDialog([](TPeriodDialog& dialog) { EXPECT_TRUE(dialog.Choose()); });
  ASSERT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kReady);
  EXPECT_EQ(run->module.ParagraphInputPath(), "/данни/B3.xls");
  EXPECT_EQ(run->module.BalanceInputPath(), "/не е избран/");
}

TEST_F(StartupTest, ShutdownPostsPendingEditsAndCommitsThem) {
  NameDatabase(db_.Path());
  auto run = NewRun();
  run->port.QueuePeriodDialog(AddAndChoosePeriod());
  ASSERT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kReady);
  // These references point into data sets owned by the module and are used again after Shutdown,
  // so run must stay alive to the end of the test.
  TDataSet& profile = run->module.ProfileData().ibdsProfile();
  profile.Edit();
  profile.FieldByName("B3_SHEET").SetAsString("Sheet1");
  TDataSet& chart = run->module.ReferenceData().ibdsSMETKOPLAN();
  // One data set is left editing an existing row and the other inserting a new one, so both kinds
  // of pending change are covered. Neither is posted here.
  chart.Append();
  chart.FieldByName("SM_SMETKA").SetAsString("6011");
  chart.FieldByName("SM_SMETKA_VALUE_COL").SetAsString("KSDT");
  TDbProbe probe(db_.Path());
  // The new row is neither posted nor committed yet, so another connection cannot see it.
  EXPECT_EQ(probe.Scalar("select count(*) from smetkoplan"), "0");
  run->module.Shutdown();
  // dsBrowse shows that the edit was ended, and the queries below show that it was ended by
  // posting and not by cancelling.
  EXPECT_EQ(profile.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(chart.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(probe.Scalar("select b3_sheet from profile"), "Sheet1");
  EXPECT_EQ(probe.Query("select sm_smetka, sm_smetka_value_col from smetkoplan"),
            (std::vector<std::vector<std::string>>{{"6011", "KSDT"}}));
}

// The period dialog closes (Esc) on a period being edited once its type and
// year are filled; the edit stayed pending, the window showed the period as
// it was before, and shutdown, which does not post periods, dropped it.
TEST_F(StartupTest, APeriodEditTheDialogClosedOnIsThePeriodChosen) {
  NameDatabase(db_.Path());
  auto run = NewRun();
  // Choose() is deliberately not called: the dialog closes while the row is in edit, its type
  // changed from 9 to 12. CanClose() accepts this because type and year are both filled.
  run->port.QueuePeriodDialog([](TPeriodDialog& dialog) {
    EXPECT_TRUE(dialog.AddPeriod(9, 2024));
    dialog.Periods().Edit();
    dialog.Periods().FieldByName("PERIOD_TYPE").SetAsInteger(12);
    EXPECT_TRUE(dialog.CanClose());
  });
  ASSERT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kReady);
  EXPECT_EQ(run->module.PeriodData().ibdsPeriod().State(), TDataSetState::dsBrowse);
  ASSERT_NE(run->module.CurrentPeriod(), nullptr);
  EXPECT_EQ(run->module.CurrentPeriod()->type, 12);

  // The same when the period is chosen again later.
  run->port.QueuePeriodDialog([](TPeriodDialog& dialog) {
    dialog.Periods().Edit();
    dialog.Periods().FieldByName("PERIOD_YEAR").SetAsInteger(2025);
  });
  // The same dialog outside the start, again left in the middle of an edit, so the posting must
  // belong to choosing a period and not just to RunStartup.
  ChoosePeriod(run->module.Port(), run->module, run->module, run->module, run->port);
  EXPECT_EQ(run->module.PeriodData().ibdsPeriod().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(run->module.CurrentPeriod()->year, 2025);
  run->module.Shutdown();
  TDbProbe probe(db_.Path());
  // One row with both changes: the second dialog edited the period of the first, 12 months with
  // the year moved from 2024 to 2025, and Shutdown committed it.
  EXPECT_EQ(probe.Query("select period_type, period_year from period"),
            (std::vector<std::vector<std::string>>{{"12", "2025"}}));
}

// Regression: a step that failed half-way (a table made, its foreign key
// refused) was committed at shutdown, and later starts took it as done.
TEST_F(StartupTest, AFailingUpgradeStepIsRolledBackAndRetriedAtTheNextStart) {
  NameDatabase(db_.Path());
  {
    // A complete start first, so that the tables and keys removed below exist.
    auto first = NewRun();
    first->port.QueuePeriodDialog(AddAndChoosePeriod());
    ASSERT_EQ(RunStartup(first->module, first->port, {}, Store()), TStartupOutcome::kReady);
    first->module.Shutdown();
  }
  // Without its key PROFILE cannot be referenced, so step 27 fails after
  // creating PARAGRAF_LIST.
  TDbProbe probe(db_.Path());
  // The order matters: Firebird refuses to drop a primary key while foreign keys refer to it, so
  // those go first. Dropping PARAGRAF_LIST takes its own key along and also gives the upgrade step
  // something to do again.
  for (const char* sql : {"drop table PARAGRAF_LIST",
                          "alter table \"ROWS\" drop constraint FK_ROWS_PROFILE",
                          "alter table TBALANCE drop constraint FK_TBALANCE_PROFILE",
                          "alter table AUDIT_FIELDS drop constraint FK_AUDIT_FIELDS_PROFILE_ID",
                          "alter table PROFILE drop constraint PK_PROFILE"}) {
    probe.Execute(sql);
  }
  {
    auto run = NewRun();
    // A failing upgrade step leaves RunStartup as an exception and not as an outcome, and it does
    // so before the period dialog.
    EXPECT_THROW(RunStartup(run->module, run->port, {}, Store()), std::exception);
    EXPECT_EQ(run->port.PeriodDialogsShown(), 0);
    // The point of the test: this Shutdown must not commit the table that the failed step had
    // already created.
    run->module.Shutdown();
  }
  EXPECT_EQ(probe.Scalar("select count(*) from rdb$relations where rdb$relation_name = 'PARAGRAF_LIST'"),
            "0");
  // With the primary key back, the foreign key to PROFILE can be created and the same step can
  // succeed.
  probe.Execute("alter table PROFILE add constraint PK_PROFILE primary key (PROFILE_ID)");
  auto run = NewRun();
  run->port.QueuePeriodDialog([](TPeriodDialog& dialog) { EXPECT_TRUE(dialog.Choose()); });
  ASSERT_EQ(RunStartup(run->module, run->port, {}, Store()), TStartupOutcome::kReady);
  // Counting the constraint and not just the table proves that the step was run again to its end.
  EXPECT_EQ(probe.Scalar("select count(*) from rdb$relation_constraints "
                         "where rdb$constraint_name = 'FK_PARAGRAF_LIST_PROFILE'"),
            "1");
}

}  // namespace
