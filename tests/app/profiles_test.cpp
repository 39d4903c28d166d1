// Profiles on temporary databases: the tab bar newest first with each tab's
// own key, creating a profile under a savepoint, refusing a name that is
// taken, deleting with its question and the last-profile refusal, the
// settings dialog's commit and rollback, and the paragraph kind's pattern.
#include <gtest/gtest.h>

#include <ctime>

#include "app/profiles/delete_profile.h"
#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/profiles/new_profile.h"
#include "app/profiles/new_profile_dialog.h"
#include "app/parts/profile_data.h"
#include "app/settings/profile_settings.h"
#include "app/settings/profile_settings_dialog.h"
#include "platform/text/codepage.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/module_fixture.h"

namespace {

using TMessages = std::vector<TShownMessage>;
using TStrings = std::vector<std::string>;

std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                int second, int millisecond) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local)) +
         std::chrono::milliseconds(millisecond);
}

TEST(SavepointNameTest, IsSpFollowedByTheLocalDateAndTimeToTheMillisecond) {
  struct Case {
    std::chrono::system_clock::time_point time;
    const char* name;
  };
  const Case cases[] = {
      {LocalTime(2024, 1, 31, 23, 59, 58, 7), "SP_20240131235958007"},
      {LocalTime(2007, 12, 1, 0, 0, 0, 0), "SP_20071201000000000"},
      {LocalTime(2031, 6, 15, 9, 5, 3, 999), "SP_20310615090503999"},
  };
  for (const Case& c : cases) EXPECT_EQ(SavepointName(c.time), c.name);
}

class ProfilesTest : public ::testing::Test {
 protected:
  TMainModule& Module() { return fixture_.Module(); }
  TScriptedUiPort& Port() { return fixture_.Port(); }
  TDataSet& Profile() { return Module().ProfileData().ibdsProfile(); }

  // The person types `name` and presses "Добави".
  void QueueNewProfile(const std::string& name) {
    Port().QueueNewProfileDialog([name](TNewProfileDialog& dialog) {
      dialog.SetName(name);
      return dialog.Add();
    });
  }

  std::string OpenName() { return TModuleFixture::Text(Profile(), "PROFILE_NAME"); }

  TModuleFixture fixture_;
};

TEST_F(ProfilesTest, NewProfilesAreAppendedAndAtTheNextStartTheNewestComesFirst) {
  for (const char* name : {"A", "B", "C"}) {
    Port().QueueNewProfileDialog([this, name](TNewProfileDialog& dialog) {
      // The box proposes the next number.
      EXPECT_EQ(dialog.Name(), "Профил " + std::to_string(Module().ProfileTabs().size() + 1));
      dialog.SetName(name);
      return dialog.Add();
    });
    NewProfile(Module().Port(), Module(), Module(), Module(), Port());
  }
  EXPECT_TRUE(Port().Messages().empty());
  EXPECT_EQ(Module().ProfileTabs(), (TStrings{"Профил 1", "A", "B", "C"}));
  // The last one added is selected and open (the person had to look for it).
  EXPECT_EQ(Module().SelectedTab(), 3);
  EXPECT_EQ(OpenName(), "C");
  EXPECT_EQ(Module().CurrentProfile()->id, Module().ProfileTabKey(3));
  // A new tab opens its own profile when selected.
  Module().SelectTab(2);
  EXPECT_EQ(OpenName(), "B");
  EXPECT_EQ(Module().CurrentProfile()->id, Module().ProfileTabKey(2));

  // Nothing is committed by the additions; the next commit takes them.
  EXPECT_EQ(TDbProbe(fixture_.DatabasePath()).Scalar("select count(*) from profile"), "1");
  Module().Transaction().CommitRetaining();
  Module().OpenAllDatasets();
  EXPECT_EQ(Module().ProfileTabs(), (TStrings{"C", "B", "A", "Профил 1"}));
  EXPECT_EQ(Module().SelectedTab(), 0);
  EXPECT_EQ(OpenName(), "C");
}

TEST_F(ProfilesTest, ANewProfileCancelledLeavesNothingAndATakenNameIsRefused) {
  Port().QueueNewProfileDialog([](TNewProfileDialog&) { return false; });
  NewProfile(Module().Port(), Module(), Module(), Module(), Port());
  EXPECT_EQ(Module().ProfileTabs(), TStrings{"Профил 1"});
  EXPECT_EQ(fixture_.Column("select count(*) from profile"), TStrings{"1"});

  // The box keeps 10 characters; a taken name keeps the dialog open.
  Port().QueueNewProfileDialog([this](TNewProfileDialog& dialog) {
    dialog.SetName("Профил 1");
    EXPECT_FALSE(dialog.Add());
    EXPECT_EQ(Port().Messages(),
              (TMessages{{TMessageKind::kError, "Вече има профил с име: Профил 1"}}));
    dialog.SetName("Общинска администрация");
    EXPECT_EQ(dialog.Name(), "Общинска а");
    return dialog.Add();
  });
  NewProfile(Module().Port(), Module(), Module(), Module(), Port());
  EXPECT_EQ(Module().ProfileTabs(), (TStrings{"Профил 1", "Общинска а"}));

  // A procedure failure is shown with its own text in the details and adds
  // no tab; the dialog closes with OK all the same.
  fixture_.Execute("create exception E_TEST_REFUSED 'refused by the test'");
  fixture_.Execute(
      "create trigger T_TEST_REFUSE for PROFILE before insert as begin "
      "if (new.PROFILE_NAME = 'X') then exception E_TEST_REFUSED; end");
  Module().Transaction().CommitRetaining();
  Port().ClearMessages();
  QueueNewProfile("X");
  NewProfile(Module().Port(), Module(), Module(), Module(), Port());
  ASSERT_EQ(Port().Messages().size(), 1u);
  EXPECT_EQ(Port().Messages()[0].kind, TMessageKind::kError);
  EXPECT_EQ(Port().Messages()[0].text, "Грешка при работа с базата от данни.");
  EXPECT_NE(Port().Messages()[0].details.find("refused by the test"), std::string::npos);
  EXPECT_EQ(Module().ProfileTabs().size(), 2u);
  EXPECT_EQ(fixture_.Column("select profile_name from profile order by profile_id"),
            (TStrings{"Профил 1", "Общинска а"}));
}

// Regression: profiles were found by their name, so of two profiles with
// one name either tab opened (and edited) the first one.
TEST_F(ProfilesTest, TwoProfilesOfOneNameEachOpenFromTheirOwnTab) {
  fixture_.Execute("insert into profile (profile_id, profile_name, b3_sheet) values (101, 'Двойник', 'първи')");
  fixture_.Execute("insert into profile (profile_id, profile_name, b3_sheet) values (102, 'Двойник', 'втори')");
  Module().OpenAllDatasets();
  ASSERT_EQ(Module().ProfileTabs(), (TStrings{"Двойник", "Двойник", "Профил 1"}));
  EXPECT_EQ(TModuleFixture::Text(Profile(), "B3_SHEET"), "втори");
  Module().SelectTab(1);
  EXPECT_EQ(Module().CurrentProfile()->id, 101);
  EXPECT_EQ(TModuleFixture::Text(Profile(), "B3_SHEET"), "първи");

  // Renaming the first one in the settings to its twin's name is refused;
  // another name is kept and shows on its tab.
  Port().QueueProfileSettingsDialog([this](TProfileSettingsDialog& dialog) {
    Profile().Edit();
    Profile().FieldByName("PROFILE_NAME").SetAsString(Utf8ToAnsi("Профил 1"));
    EXPECT_FALSE(dialog.Save());
    EXPECT_EQ(Port().Messages(), (TMessages{{TMessageKind::kError, "Вече има профил с име: Профил 1"}}));
    EXPECT_EQ(Profile().State(), TDataSetState::dsEdit);
    Profile().FieldByName("PROFILE_NAME").SetAsString(Utf8ToAnsi("Единак"));
    return dialog.Save();
  });
  EditProfileSettings(Module(), Module(), Port());
  EXPECT_EQ(Module().ProfileTabs(), (TStrings{"Двойник", "Единак", "Профил 1"}));
  EXPECT_EQ(Module().CurrentProfile()->name, "Единак");
  EXPECT_EQ(TDbProbe(fixture_.DatabasePath()).Scalar("select profile_name from profile where profile_id = 101"),
            "Единак");
}

TEST_F(ProfilesTest, DeletingAsksFirstAndNeverRemovesTheLastProfile) {
  fixture_.Execute("insert into profile (profile_id, profile_name) values (201, 'Втори')");
  fixture_.Execute("insert into \"ROWS\" (row_id, profile_id, row_number) values (21, 201, 1)");
  Module().OpenAllDatasets();
  ASSERT_EQ(Module().ProfileTabs(), (TStrings{"Втори", "Профил 1"}));
  EXPECT_TRUE(CanDeleteProfile(Module()));

  // Cancel: nothing happens.
  Port().QueueConfirm(false);
  DeleteProfile(Module().Port(), Module(), Module(), Module());
  EXPECT_EQ(Port().Messages(),
            (TMessages{{TMessageKind::kWarning, "Сигурни ли сте, че искате да изтриете профил: Втори"}}));
  EXPECT_EQ(Module().ProfileTabs().size(), 2u);

  // OK: the selected profile goes with its rows; one tab remains, selected
  // and open.
  Port().ClearMessages();
  Port().QueueConfirm(true);
  DeleteProfile(Module().Port(), Module(), Module(), Module());
  EXPECT_EQ(Module().ProfileTabs(), TStrings{"Профил 1"});
  EXPECT_EQ(Module().SelectedTab(), 0);
  EXPECT_EQ(OpenName(), "Профил 1");
  EXPECT_EQ(fixture_.Column("select count(*) from \"ROWS\" where profile_id = 201"), TStrings{"0"});
  EXPECT_FALSE(Module().Deleting());

  // The last profile is refused after the question.
  Port().ClearMessages();
  Port().QueueConfirm(true);
  DeleteProfile(Module().Port(), Module(), Module(), Module());
  EXPECT_EQ(Port().Messages(),
            (TMessages{{TMessageKind::kWarning, "Сигурни ли сте, че искате да изтриете профил: Профил 1"},
                       {TMessageKind::kWarning, "Трябва да има поне един профил."}}));
  EXPECT_EQ(Module().ProfileTabs(), TStrings{"Профил 1"});
  EXPECT_EQ(OpenName(), "Профил 1");
  EXPECT_EQ(fixture_.Column("select count(*) from profile"), TStrings{"1"});
}

TEST_F(ProfilesTest, TheSettingsDialogCommitsOnOkAndUndoesEverythingOnCancel) {
  fixture_.Execute("insert into \"ROWS\" (row_id, profile_id, row_number, row_name) "
                   "select 31, min(profile_id), 1, 'Приходи' from profile");
  fixture_.Execute("insert into \"ROWS\" (row_id, profile_id, row_number, row_name) "
                   "select 32, min(profile_id), 2, 'Разходи' from profile");
  Module().Transaction().CommitRetaining();
  Module().ReopenCurrentProfile();
  TDataSet& rows = Module().RowData().ibdsRows();
  ASSERT_TRUE(rows.Locate("ROW_ID", TVariant(int32_t{32}), {}));

  // Cancel after editing rows, paragraphs and the name: none of it remains,
  // and the window's data show the database again, on the same row.
  Port().QueueProfileSettingsDialog([&](TProfileSettingsDialog& dialog) {
    EXPECT_EQ(dialog.StartPage(), TProfileSettingsDialog::TPage::kAccountsAndParagraphs);
    EXPECT_EQ(TModuleFixture::Text(rows, "ROW_NAME"), "Разходи");
    Profile().Edit();
    Profile().FieldByName("PROFILE_NAME").SetAsString(Utf8ToAnsi("Нов"));
    rows.Edit();
    rows.FieldByName("ROW_NAME").SetAsString(Utf8ToAnsi("Променен"));
    TDataSet& paragraphs = Module().RowData().ibdsParagrafi();
    paragraphs.Append();
    paragraphs.FieldByName("PF_SHIF").SetAsString("1-01");
    EXPECT_TRUE(dialog.Save());
    rows.Append();
    rows.FieldByName("ROW_NUMBER").SetAsInteger(3);
    return false;
  });
  EditProfileSettings(Module(), Module(), Port());
  EXPECT_EQ(fixture_.Column("select row_name from \"ROWS\" order by row_number"),
            (TStrings{"Приходи", "Разходи"}));
  EXPECT_EQ(fixture_.Column("select count(*) from paragraf"), TStrings{"0"});
  EXPECT_EQ(fixture_.Column("select profile_name from profile"), TStrings{"Профил 1"});
  EXPECT_EQ(Module().ProfileTabs(), TStrings{"Профил 1"});
  EXPECT_EQ(OpenName(), "Профил 1");
  EXPECT_EQ(TModuleFixture::Values(rows, "ROW_NAME"), (TStrings{"Приходи", "Разходи"}));

  // OK: the edits are committed and the tab shows the new name at once.
  ASSERT_TRUE(rows.Locate("ROW_ID", TVariant(int32_t{31}), {}));
  Port().QueueProfileSettingsDialog([&](TProfileSettingsDialog&) {
    Profile().Edit();
    Profile().FieldByName("PROFILE_NAME").SetAsString(Utf8ToAnsi("Бюджет"));
    rows.Edit();
    rows.FieldByName("ROW_NAME").SetAsString(Utf8ToAnsi("Приходи общо"));
    return true;  // "Запис" with the edits still pending
  });
  EditProfileSettings(Module(), Module(), Port());
  EXPECT_EQ(Module().ProfileTabs(), TStrings{"Бюджет"});
  TDbProbe probe(fixture_.DatabasePath());
  EXPECT_EQ(probe.Scalar("select profile_name from profile"), "Бюджет");
  EXPECT_EQ(probe.Scalar("select row_name from \"ROWS\" where row_id = 31"), "Приходи общо");
}

TEST_F(ProfilesTest, TheParagraphKindSetsTheCodePatternWhichTheDatabaseRefinesOnSaving) {
  Profile().Edit();
  Profile().FieldByName("B3_DATA_TYPE").SetAsString("BO3");
  EXPECT_EQ(Profile().FieldByName("PARAGRAF_TYPE").AsString(), "\\d{1,2}-\\d{1,2}");
  Profile().FieldByName("B3_DATA_TYPE").SetAsString("PSMI");
  EXPECT_EQ(Profile().FieldByName("PARAGRAF_TYPE").AsString(), "\\d{1,2}-\\d{1,2}");
  Profile().FieldByName("B3_DATA_TYPE").SetAsString("B3");
  EXPECT_EQ(Profile().FieldByName("PARAGRAF_TYPE").AsString(), "\\d{3,4}");
  Profile().Post();
  EXPECT_EQ(Profile().FieldByName("PARAGRAF_TYPE").AsString(), "\\d{3,4}");
  Module().ReopenCurrentProfile();
  EXPECT_EQ(Profile().FieldByName("PARAGRAF_TYPE").AsString(), "\\d{1,2}-?\\d{1,2}");
}

}  // namespace
