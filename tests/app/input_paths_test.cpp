// Choosing and opening the input paths, and keeping them per profile in the
// user settings.
#include "app/inputs/input_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/user/user_settings.h"
#include "tests/app/support/started_module.h"

namespace {

// The text the module gives as the path while none is chosen. It is a display value, so the tests
// check that it is neither opened as a file nor used as a chooser's starting point.
constexpr const char* kNoPath = "/не е избран/";

// The tests drive a started module and its recording user interface: answers are queued first,
// then the input path functions run, and afterwards the tests look at the dialogs shown, the
// documents opened and the module's paths. The recordings grow throughout a test, so each check
// works from the count taken before its step.
class InputPathsTest : public ::testing::Test {
 protected:
  // The arguments are pasted into the SQL as literals, so a text needs its own quotes and null can
  // be passed as it is. With no where clause, the update reaches all profiles.
  void SetKinds(const char* b3, const char* balance) {
    m_.Exec(std::string("update profile set b3_data_type = ") + b3 +
            ", balance_data_type = " + balance);
  }

  TMainModule& Module() { return m_.Module(); }

  TStartedModule m_;
};

TEST_F(InputPathsTest, TheInputKindChoosesTheDialog) {
  const std::string workbook =
      "MS Excel файлове(*.xls;*.xlsx)|*.xls;*.xlsx;*.XLS;*.XLSX|Всички файлове (*.*)|*.*";
  const std::string all_files = "Всички файлове (*.*)|*.*";
  const std::string dbf = "DBF файлове (*.dbf)|*.dbf";
  const std::string folder = "<folder>";
  struct Case {
    const char* kinds[2];       // SQL literals of B3_DATA_TYPE, BALANCE_DATA_TYPE
    const char* choosers[2];    // nullptr: no dialog
  };
  // PFSDDBF asks for a folder but PFSDDBF2 for a .dbf file, so kinds must be compared whole, not
  // by their beginning. The lower-case kinds must act like the upper-case ones, and an unknown
  // kind or null opens no dialog.
  const Case cases[] = {
      {{"'B3'", "'BALANCEMAKET'"}, {workbook.c_str(), workbook.c_str()}},
      {{"'BO3'", "'SFSDDBF'"}, {workbook.c_str(), folder.c_str()}},
      {{"'PFSDDBF'", "'SBcomS2001'"}, {folder.c_str(), folder.c_str()}},
      {{"'PBcomS2001'", "'SSMI'"}, {folder.c_str(), all_files.c_str()}},
      {{"'PSMI'", "'balancemaket'"}, {all_files.c_str(), workbook.c_str()}},
      {{"'PFSDDBF2'", "'ssmi'"}, {dbf.c_str(), all_files.c_str()}},
      {{"'XLS'", "null"}, {nullptr, nullptr}},
  };
  int answer = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kinds[0]) + ", " + c.kinds[1]);
    SetKinds(c.kinds[0], c.kinds[1]);
    const std::string paragraph_before = Module().ParagraphInputPath();
    const std::string balance_before = Module().BalanceInputPath();
    const std::size_t shown = m_.Ui().Choosers().size();

    // The counter makes the paths differ on each pass, so a path left over from an earlier case
    // cannot pass for the new one.
    const std::string paragraph = "/данни/параграфи " + std::to_string(++answer);
    const std::string balance = "/данни/оборотна " + std::to_string(answer);
    // An answer is queued only where a dialog is expected, in the order of the two calls below.
    // One queued for a dialog that never opens could be taken by a later one.
    if (c.choosers[0]) m_.Ui().QueueChoice(paragraph);
    if (c.choosers[1]) m_.Ui().QueueChoice(balance);
    ChooseParagraphInputPath(Module(), Module(), Module(), m_.Ui());
    ChooseBalanceInputPath(Module(), Module(), Module(), m_.Ui());

    // Earlier dialogs are copied as they were recorded, so the comparison also fails if a case
    // opens one dialog too many.
    std::vector<std::string> expected(m_.Ui().Choosers().begin(),
                                      m_.Ui().Choosers().begin() + shown);
    for (const char* chooser : c.choosers) {
      if (chooser) expected.push_back(chooser);
    }
    EXPECT_EQ(m_.Ui().Choosers(), expected);
    EXPECT_EQ(Module().ParagraphInputPath(), c.choosers[0] ? paragraph : paragraph_before);
    EXPECT_EQ(Module().BalanceInputPath(), c.choosers[1] ? balance : balance_before);
  }

  // Cancel keeps the path; a new kind does not clear it either.
  SetKinds("'B3'", "'BALANCEMAKET'");
  const std::string paragraph = Module().ParagraphInputPath();
  // An empty optional is the user cancelling the dialog.
  m_.Ui().QueueChoice(std::nullopt);
  ChooseParagraphInputPath(Module(), Module(), Module(), m_.Ui());
  EXPECT_EQ(Module().ParagraphInputPath(), paragraph);
  SetKinds("'PFSDDBF'", "'SFSDDBF'");
  EXPECT_EQ(Module().ParagraphInputPath(), paragraph);
}

// The choosers opened in the program's working folder: each now starts from
// the path chosen before, and from nothing while none is chosen.
TEST_F(InputPathsTest, EachChooserStartsFromTheCurrentPath) {
  SetKinds("'B3'", "'SFSDDBF'");
  const std::size_t shown = m_.Ui().ChooserStarts().size();
  // Two choices and then two cancels, used up in turn by the alternating calls below. The first
  // round starts from empty texts because no path is chosen yet; the second must start from the
  // first round's answers, each chooser from its own.
  m_.Ui().QueueChoice("/данни/отчет б3.xlsx");
  m_.Ui().QueueChoice("/данни/оборотна");
  m_.Ui().QueueChoice(std::nullopt);
  m_.Ui().QueueChoice(std::nullopt);
  ChooseParagraphInputPath(Module(), Module(), Module(), m_.Ui());
  ChooseBalanceInputPath(Module(), Module(), Module(), m_.Ui());
  ChooseParagraphInputPath(Module(), Module(), Module(), m_.Ui());
  ChooseBalanceInputPath(Module(), Module(), Module(), m_.Ui());
  const std::vector<std::string> starts(m_.Ui().ChooserStarts().begin() + shown,
                                        m_.Ui().ChooserStarts().end());
  EXPECT_EQ(starts, (std::vector<std::string>{"", "", "/данни/отчет б3.xlsx", "/данни/оборотна"}));
}

TEST_F(InputPathsTest, OnlyAnExistingFileIsOpened) {
  const std::string file = m_.Files() + "отчет B3.xls";
  std::ofstream(file) << "workbook";
  const std::string gone = m_.Files() + "изтрит.xls";
  std::ofstream(gone) << "workbook";
  // Leaves a path that was valid a moment ago, as when a chosen file is deleted later.
  std::filesystem::remove(gone);
  struct Case {
    std::string path;
    bool opened;
  };
  const Case cases[] = {
      {file, true}, {m_.Files(), false}, {gone, false}, {kNoPath, false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::size_t opened = m_.Ui().OpenedDocuments().size();
    Module().SetParagraphInputPath(c.path);
    OpenParagraphInput(Module(), m_.Ui());
    Module().SetBalanceInputPath(c.path);
    OpenBalanceInput(Module(), m_.Ui());
    // Both inputs get the same path, so a file that exists adds two documents and anything else,
    // the folder included, adds none.
    EXPECT_EQ(m_.Ui().OpenedDocuments().size(), opened + (c.opened ? 2 : 0));
    if (c.opened) {
      EXPECT_EQ(m_.Ui().OpenedDocuments().back(), c.path);
    }
  }
}

TEST_F(InputPathsTest, EachProfileKeepsItsOwnPathsInTheUserSettings) {
  m_.Exec("insert into profile (profile_name) values ('Общ профил')");
  m_.Exec("insert into profile (profile_name) values ('Нов')");
  // The profiles were inserted by SQL, so the data sets are reopened for the module to see them.
  Module().OpenAllDatasets();
  // Tabs are ordered by name, not by insertion. The tab numbers below depend on it: 0 is "Нов" and
  // 1 is "Общ профил".
  ASSERT_EQ(Module().ProfileTabs(),
            (std::vector<std::string>{"Нов", "Общ профил", "Профил 1"}));
  // A profile never saved shows no path.
  EXPECT_EQ(Module().ParagraphInputPath(), kNoPath);
  EXPECT_EQ(Module().BalanceInputPath(), kNoPath);
  Module().SetParagraphInputPath("/нов/B3.xls");

  Module().SelectTab(1);
  EXPECT_EQ(Module().ParagraphInputPath(), kNoPath);
  Module().SetParagraphInputPath("/общ/B3.xls");
  Module().SetBalanceInputPath("/общ/оборотна.xls");

  Module().SelectTab(0);
  EXPECT_EQ(Module().ParagraphInputPath(), "/нов/B3.xls");
  // The balance path set on the other tab must not show up here.
  EXPECT_EQ(Module().BalanceInputPath(), kNoPath);
  Module().SelectTab(1);
  EXPECT_EQ(Module().ParagraphInputPath(), "/общ/B3.xls");
  EXPECT_EQ(Module().BalanceInputPath(), "/общ/оборотна.xls");

  // Blanks of the name become "_"; a path not chosen is a single blank.
  Module().SelectTab(0);
  TUserSettings& settings = Module().Settings();
  EXPECT_EQ(settings.ReadString("FormMain\\Общ_профилeParagraficaption"), "/общ/B3.xls");
  EXPECT_EQ(settings.ReadString("FormMain\\Общ_профилeSmetkicaption"), "/общ/оборотна.xls");
  EXPECT_EQ(settings.ReadString("FormMain\\НовeSmetkicaption"), " ");

  // A value of blanks only is no path; names alike after the replacement share.
  settings.WriteString("FormMain\\Общ_профилeParagrafiCaption", "   ");
  // The renamed profile gives the same settings key as before, since the blank was already stored
  // as "_". It therefore finds the blanks just written for the paragraph path and the balance path
  // saved under the old name. The write spelled the key with "Caption" where the reads use
  // "caption", so keys must match without regard to case.
  m_.Exec("update profile set profile_name = 'Общ_профил' where profile_name = 'Общ профил'");
  Module().OpenAllDatasets();
  Module().SelectTab(1);
  ASSERT_EQ(Module().CurrentProfile()->name, "Общ_профил");
  EXPECT_EQ(Module().ParagraphInputPath(), kNoPath);
  EXPECT_EQ(Module().BalanceInputPath(), "/общ/оборотна.xls");
}

}  // namespace
