// What a person reads when an action fails: the framework's, the database's
// and the file system's technical texts after a Bulgarian sentence that says
// what is wrong and where, raised the way the main road raises them; the
// system's own Bulgarian texts as they are.
#include "app/data/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/data/main_module.h"
#include "app/inputs/read_data_error.h"
#include "app/report/save_report.h"
#include "app/data/url_download.h"
#include "app/util/xml_document.h"
#include "platform/data/currency.h"
#include "platform/data/db_error.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_error.h"
#include "platform/io/stream.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "tests/app/support/started_module.h"

namespace {

// The text the action raises, as the person reads it.
template <typename Action>
std::string ShownFor(Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    return ExceptionText(error);
  }
  ADD_FAILURE() << "no failure";
  return {};
}

TEST(ErrorTextTest, KnownTextsGetTheirSentenceFirstAndOwnTextsStayAsTheyAre) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string shown;
  };
  const Case cases[] = {
      {"a word typed as a row number",
       [] { throw EDatabaseError("'абв' is not a valid integer value for field 'РЕД №'"); },
       "„абв“ не е цяло число (поле „РЕД №“).\n\n'абв' is not a valid integer value for field 'РЕД №'"},
      {"the data set's name before the text",
       [] { throw EDatabaseError("ibdsRazlika: Dataset not in edit or insert mode"); },
       "Стойността не е записана: записът вече не се редактира. Започнете редакцията "
       "отново.\n\nibdsRazlika: Dataset not in edit or insert mode"},
      {"a value out of the field's range",
       [] { throw EDatabaseError("70000 is not a valid value for field 'ROW_NUMBER'. The allowed range is -32768 to 32767"); },
       "Стойността 70000 на поле „ROW_NUMBER“ е извън допустимите граници (от -32768 до "
       "32767).\n\n70000 is not a valid value for field 'ROW_NUMBER'. The allowed range is -32768 to 32767"},
      {"a two-level column title",
       [] { throw EDatabaseError("'1,2,3' is not a valid floating point value for field 'Разпределяне на разликата|Сума'"); },
       "„1,2,3“ не е число (поле „Разпределяне на разликата / Сума“).\n\n'1,2,3' is not a valid "
       "floating point value for field 'Разпределяне на разликата|Сума'"},
      {"a conversion without a field", [] { StrToInt("12a"); },
       "„12a“ не е цяло число.\n\n'12a' is not a valid integer value"},
      {"a framework text not known here", [] { throw EDatabaseError("Record not found"); },
       "Грешка при работа с данните.\n\nRecord not found"},
      {"a sharing violation",
       [] { throw EFCreateError("/tmp/отчет.mrf", EBUSY, true); },
       "Файлът „/tmp/отчет.mrf“ не може да бъде записан: използва се от друга програма.\n\n" +
           std::string(EFCreateError("/tmp/отчет.mrf", EBUSY, true).what())},
      {"no right to read", [] { throw EFOpenError("/tmp/b3.xls", EACCES); },
       "Файлът „/tmp/b3.xls“ не може да бъде отворен: няма право за достъп до него.\n\n" +
           std::string(EFOpenError("/tmp/b3.xls", EACCES).what())},
      {"a currency overflow", [] { TCurrency::FromDouble(1e300); },
       "Сумата е извън допустимите граници.\n\n" + ShownFor([] {
         try {
           TCurrency::FromDouble(1e300);
         } catch (const ECurrencyError& error) {
           throw std::runtime_error(error.what());
         }
       })},
      {"a deadlock", [] { throw EFbError("deadlock\nupdate conflicts with concurrent update", -913, kFbDeadlock); },
       "Записът се променя и от друго място; опитайте отново.\n\ndeadlock\nupdate conflicts with "
       "concurrent update"},
      {"a download that failed",
       [] { throw EDownloadError("http://example.org/p.mcf", "сървърът не отговаря."); },
       "Файлът не може да бъде изтеглен: сървърът не отговаря.\n\n"
       "Error downloading URL: http://example.org/p.mcf"},
      {"a reader's own text", [] { throw EReadDataError("Sheet: Отчет не е намерен!"); },
       "Sheet: Отчет не е намерен!"},
      {"an own text raised as a framework error",
       [] { throw EDatabaseError("Не трябва да има празни полета!"); }, "Не трябва да има празни полета!"},
      {"a programmer's error", [] { throw std::logic_error("no current row"); }, "no current row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownFor(c.raise), c.shown);
  }
}

TEST(ErrorTextTest, TheMainRoadsFailuresAreSaidInBulgarianBeforeTheirTechnicalText) {
  TStartedModule m;
  const auto sentence = [](const std::string& shown) { return shown.substr(0, shown.find("\n\n")); };
  {
    SCOPED_TRACE("a word typed into an integer field");
    TFbDataSet& periods = m.Module().ibdsPeriod();
    periods.Edit();
    // The grid hands the field what was typed in the data's code page.
    const std::string shown =
        ShownFor([&] { periods.FieldByName("PERIOD_YEAR").SetAsString(Utf8ToAnsi("две")); });
    periods.Cancel();
    EXPECT_EQ(sentence(shown), "„две“ не е цяло число (поле „Година“).");
    EXPECT_NE(shown.find("is not a valid integer value"), std::string::npos);
  }
  {
    SCOPED_TRACE("a key that refers to nothing");
    const std::string shown = ShownFor([&] {
      m.Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (-5, 1, " +
             std::to_string(m.PeriodId()) + ")");
    });
    EXPECT_EQ(sentence(shown), "Избраната стойност я няма в списъка, от който трябва да бъде.");
    EXPECT_NE(shown.find("FOREIGN KEY"), std::string::npos);
  }
  {
    SCOPED_TRACE("a required column left empty");
    const std::string shown = ShownFor([&] {
      m.Exec("insert into \"ROWS\" (profile_id, row_number) values (" +
             std::to_string(m.ProfileId()) + ", null)");
    });
    EXPECT_EQ(sentence(shown), "Поле „ROW_NUMBER“ трябва да има стойност.");
  }
  {
    SCOPED_TRACE("a key that is taken");
    const std::string shown = ShownFor([&] {
      m.Exec("insert into period (period_id, period_type, period_year) values (" +
             std::to_string(m.PeriodId()) + ", 3, 2020)");
    });
    EXPECT_EQ(sentence(shown),
              "Такъв запис вече има: стойността трябва да бъде различна от тези на другите записи.");
  }
  {
    SCOPED_TRACE("a report saved into a folder that is not there");
    TXmlDocument document(TXmlEscaping::kCharacterReferences);
    document.SetRoot("report");
    const std::string path = m.Files() + "няма/отчет.mrf";
    const std::string shown = ShownFor([&] { WriteReportFile(document, path); });
    EXPECT_EQ(sentence(shown),
              "Файлът „" + path + "“ не може да бъде записан: папката или файлът не съществува.");
  }
}

}  // namespace
