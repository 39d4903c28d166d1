// Exception texts for the person; see error_text.h.
#include "app/errors/error_text.h"

#include <cerrno>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "app/errors/detailed_error.h"
#include "app/data/stored_enums.h"
#include "app/ports/ui_port.h"
#include "app/util/util_error.h"
#include "dbf/base/dbf_error.h"
#include "platform/data/currency.h"
#include "platform/data/db_error.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_error.h"
#include "platform/io/stream.h"
#include "platform/text/codepage.h"
#include "platform/text/error_family.h"
#include "platform/text/text_format.h"
#include "platform/workbook/workbook_error.h"
#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/string_format.h"

namespace {

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0x80) {
      return false;
    }
    if (pos + length > text.size()) return false;
    for (size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return false;
    }
    pos += length;
  }
  return true;
}

// The error's own text as UTF-8.
std::string TechnicalText(const std::exception& error) {
  const std::string_view text = error.what();
  if (IsValidUtf8(text)) return std::string(text);
  return AnsiToUtf8(text);
}

std::string Quoted(const std::string& text) { return "„" + text + "“"; }

// A field's label as its grid shows it: "|" separates the levels of a
// two-level column title.
std::string FieldLabel(const std::string& label) {
  std::string shown;
  for (const char c : label) {
    if (c == '|') {
      shown += " / ";
    } else {
      shown += c;
    }
  }
  return Quoted(shown);
}

using TArgs = std::vector<std::string>;

// The server's refusal by an exception of the database (its first code),
// the code that carries the exception's formatted text and arguments, and
// the one exception of this database: an account and its column a second
// time in a row. Its kind in the table is kFbAccountTwiceInRow, which no
// server code takes (they are positive).
inline constexpr std::int64_t kFbUserException = 335544517;
inline constexpr std::int64_t kFbFormattedException = 335545016;
inline constexpr const char* kAccountTwiceException = "E_ACCOUNT_TWICE_IN_ROW";
inline constexpr std::int64_t kFbAccountTwiceInRow = -1;
// The exception's message as the database holds it (app/schema/schema_upgrade.cpp).
constexpr std::string_view kAccountTwiceMessage = "Account @1 column @2 stands twice in row @3 (@4)";


// What the server gives as the value of a validation error for none.
constexpr std::string_view kNullValueMark = "*** null ***";

// The column a validation error names: "T"."C", or the bare name.
std::string ColumnName(const std::string& name) {
  const std::size_t dot = name.rfind("\".\"");
  std::string column = dot == std::string::npos ? name : name.substr(dot + 2);
  if (column.size() >= 2 && column.front() == '"' && column.back() == '"') column = column.substr(1, column.size() - 2);
  return column;
}

// An argument as UTF-8: the framework's and the engine's carry the data's
// code page where a value or a name came from the data.
std::string ArgText(const std::string& arg) { return IsValidUtf8(arg) ? arg : AnsiToUtf8(arg); }

// A count or size as a person reads it: five digits and more in groups of
// three, joined by no-break spaces ("65 535"); anything but a whole number
// as it is. Every figure of a sentence goes through here, so a figure and
// the limit beside it read alike.
std::string Figure(const std::string& number) {
  const std::size_t sign = !number.empty() && number[0] == '-' ? 1 : 0;
  const std::size_t digits = number.size() - sign;
  if (digits < 5 || number.find_first_not_of("0123456789", sign) != std::string::npos) return number;
  std::string grouped = number.substr(0, sign);
  for (std::size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) grouped += "\u00A0";
    grouped += number[sign + i];
  }
  return grouped;
}

TArgs ArgTexts(const TArgs& args) {
  TArgs texts;
  texts.reserve(args.size());
  for (const std::string& arg : args) texts.push_back(ArgText(arg));
  return texts;
}

constexpr std::int64_t Kind(TDatabaseErrorKind kind) { return static_cast<std::int64_t>(kind); }
constexpr std::int64_t Kind(TConvertErrorKind kind) { return static_cast<std::int64_t>(kind); }
constexpr std::int64_t Kind(TWorkbookErrorKind kind) { return static_cast<std::int64_t>(kind); }
constexpr std::int64_t Kind(TDbfErrorKind kind) { return static_cast<std::int64_t>(kind); }
constexpr std::int64_t Kind(TArithmeticErrorKind kind) { return static_cast<std::int64_t>(kind); }
constexpr std::int64_t Kind(TStringFormatErrorKind kind) { return static_cast<std::int64_t>(kind); }
constexpr std::int64_t Kind(TUtilErrorKind kind) { return static_cast<std::int64_t>(kind); }

using S = TErrorSource;
using D = TDatabaseErrorKind;
using C = TConvertErrorKind;
using W = TWorkbookErrorKind;
using K = TTesselErrorKind;
using T = TTesselErrorText;
using A = TArithmeticErrorKind;
using F = TStringFormatErrorKind;
using U = TUtilErrorKind;

// The engine's sentences that several texts share.
std::string FieldMissing(const TArgs& a) { return "В прочетените данни няма поле " + Quoted(a[0]) + "."; }
std::string TableMissing(const TArgs& a) { return "В прочетените данни няма таблица " + Quoted(a[0]) + "."; }
std::string Duplicate(const TArgs& a) {
  return "Стойност се повтаря, а трябва да е една (ограничение " + Quoted(a[0]) + ").";
}
std::string ResultOutOfRange(const TArgs& a) {
  return "Резултатът от действието " + Quoted(a[0]) + " е извън допустимите граници.";
}

// What each kind of failure means for the person. The framework's entries
// take the texts that filled the class library's message; the engine's the
// arguments of its format; the database's the arguments of the server's
// first error code; the files' and the workbooks' give the reason only.
const TErrorSentence kSentences[] = {
    // The data-set framework: what was typed or selected.
    {S::kFramework, Kind(D::kOther), 0, [](const TArgs&) -> std::string { return "Грешка при работа с данните."; }},
    {S::kFramework, Kind(D::kInvalidIntegerValue), 2,
     [](const TArgs& a) { return Quoted(a[0]) + " не е цяло число (поле " + FieldLabel(a[1]) + ")."; }},
    {S::kFramework, Kind(D::kInvalidFloatValue), 2,
     [](const TArgs& a) { return Quoted(a[0]) + " не е число (поле " + FieldLabel(a[1]) + ")."; }},
    {S::kFramework, Kind(D::kInvalidBoolValue), 2,
     [](const TArgs& a) { return Quoted(a[0]) + " не е стойност „да“ или „не“ (поле " + FieldLabel(a[1]) + ")."; }},
    {S::kFramework, Kind(D::kFieldRangeError), 4,
     [](const TArgs& a) {
       return "Стойността " + a[0] + " на поле " + FieldLabel(a[1]) + " е извън допустимите граници (от " + a[2] +
              " до " + a[3] + ").";
     }},
    {S::kFramework, Kind(D::kCurrencyRange), 2,
     [](const TArgs& a) { return "Сумата " + a[0] + " в поле " + FieldLabel(a[1]) + " е извън допустимите граници."; }},
    {S::kFramework, Kind(D::kFieldRequired), 1,
     [](const TArgs& a) { return "Поле " + FieldLabel(a[0]) + " трябва да има стойност."; }},
    {S::kFramework, Kind(D::kFieldReadOnly), 1,
     [](const TArgs& a) { return "Поле " + FieldLabel(a[0]) + " не може да бъде променяно."; }},
    {S::kFramework, Kind(D::kNotEditing), 0,
     [](const TArgs&) -> std::string {
       return "Стойността не е записана: записът вече не се редактира. Започнете редакцията отново.";
     }},
    {S::kFramework, Kind(D::kDataSetReadOnly), 0,
     [](const TArgs&) -> std::string { return "Тези данни не могат да бъдат променяни."; }},
    {S::kFramework, Kind(D::kDataSetEmpty), 0, [](const TArgs&) -> std::string { return "Няма избран запис."; }},
    {S::kFramework, Kind(D::kDataSetClosed), 0, [](const TArgs&) -> std::string { return "Данните не са отворени."; }},

    // Texts converted to numbers and dates.
    {S::kConversion, Kind(C::kOther), 0,
     [](const TArgs&) -> std::string { return "Стойността не може да бъде превърната в нужния вид."; }},
    {S::kConversion, Kind(C::kInvalidInteger), 1, [](const TArgs& a) { return Quoted(a[0]) + " не е цяло число."; }},
    {S::kConversion, Kind(C::kInvalidFloat), 1, [](const TArgs& a) { return Quoted(a[0]) + " не е число."; }},
    {S::kConversion, Kind(C::kInvalidDate), 1, [](const TArgs& a) { return Quoted(a[0]) + " не е дата."; }},
    {S::kConversion, Kind(C::kInvalidTime), 1, [](const TArgs& a) { return Quoted(a[0]) + " не е час."; }},
    {S::kConversion, Kind(C::kInvalidDateTime), 1, [](const TArgs& a) { return Quoted(a[0]) + " не е дата и час."; }},

    // The SQL engine, where the read data are summed: a DBF export or an
    // imported file without a field the reading asks for, and the few
    // limits a file can reach. By the kind of failure and the text that
    // says what it is about, whatever place raised it; a kind alone where
    // its texts need not be told apart.
    {S::kEngine, EngineErrorKey(K::kNotFound, T::kFieldNameNotFound), 1, FieldMissing},
    {S::kEngine, EngineErrorKey(K::kNotFound, T::kFieldNotFoundInTable), 1, FieldMissing},
    {S::kEngine, EngineErrorKey(K::kNotFound, T::kProjectionField), 1, FieldMissing},
    {S::kEngine, EngineErrorKey(K::kNotFound, T::kIndexFieldNotFound), 1, FieldMissing},
    {S::kEngine, EngineErrorKey(K::kNotFound, T::kTableNotFound), 1, TableMissing},
    {S::kEngine, EngineErrorKey(K::kNotFound, T::kAOTableNotExists), 1, TableMissing},
    {S::kEngine, EngineErrorKey(K::kMemory, T::kMemoryLimitExceeded), 1,
     [](const TArgs& a) { return "Прочетените данни не се събират в паметта (най-много " + a[0] + " байта)."; }},
    {S::kEngine, EngineErrorKey(K::kMemory), 0,
     [](const TArgs&) -> std::string { return "Прочетените данни не се събират в паметта."; }},
    {S::kEngine, EngineErrorKey(K::kConstraint, T::kPrimaryKeyDuplicate), 1, Duplicate},
    {S::kEngine, EngineErrorKey(K::kConstraint, T::kUniqueDuplicate), 1, Duplicate},
    {S::kEngine, EngineErrorKey(K::kConstraint, T::kCheckBelowMinimum), 3,
     [](const TArgs& a) {
       return "Стойността в поле " + Quoted(a[1]) + " не може да е по-малка от " + a[2] + " (ограничение " +
              Quoted(a[0]) + ").";
     }},
    {S::kEngine, EngineErrorKey(K::kConstraint, T::kCheckAboveMaximum), 3,
     [](const TArgs& a) {
       return "Стойността в поле " + Quoted(a[1]) + " не може да е по-голяма от " + a[2] + " (ограничение " +
              Quoted(a[0]) + ").";
     }},
    {S::kEngine, EngineErrorKey(K::kConstraint, T::kNotNullViolated), 2,
     [](const TArgs& a) {
       return "Поле " + Quoted(a[1]) + " трябва да има стойност (ограничение " + Quoted(a[0]) + ").";
     }},
    {S::kEngine, EngineErrorKey(K::kRange, T::kArithmeticFailed), 1, ResultOutOfRange},
    {S::kEngine, EngineErrorKey(K::kRange, T::kIntegerOverflow), 1, ResultOutOfRange},
    {S::kEngine, EngineErrorKey(K::kRange), 0,
     [](const TArgs&) -> std::string { return "Стойност в прочетените данни е извън допустимите граници."; }},
    {S::kEngine, EngineErrorKey(K::kIO, T::kCannotCreateFile), 1,
     [](const TArgs& a) { return "Файлът " + Quoted(a[0]) + " не може да бъде създаден."; }},
    {S::kEngine, EngineErrorKey(K::kIO, T::kCannotOpenFile), 1,
     [](const TArgs& a) { return "Файлът " + Quoted(a[0]) + " не може да бъде отворен."; }},

    // The database.
    {S::kDatabase, kFbUniqueKey, 0,
     [](const TArgs&) -> std::string {
       return "Такъв запис вече има: стойността трябва да бъде различна от тези на другите записи.";
     }},
    // The side of a foreign key, told by the code after the key's own.
    {S::kDatabase, kFbForeignKeyReferencesPresent, 0,
     [](const TArgs&) -> std::string {
       return "Записът не може да бъде изтрит или променен: към него има свързани данни.";
     }},
    {S::kDatabase, kFbForeignKeyTargetMissing, 0,
     [](const TArgs&) -> std::string { return "Избраната стойност я няма в списъка, от който трябва да бъде."; }},
    // The column and the value; a check of the column's domain fails with a
    // value, a NOT NULL one with the server's mark for none.
    {S::kDatabase, kFbNotValid, 0,
     [](const TArgs& a) -> std::string {
       if (a.size() > 1 && a[1] == kNullValueMark) {
         return "Поле " + Quoted(ColumnName(a[0])) + " трябва да има стойност.";
       }
       return "Стойността не е допустима за полето.";
     }},
    // An account and its column a second time in one row (the database's
    // rule, app/schema/schema_upgrade.h): the account's code, the column, the
    // row's number and, told by the words, where the first line is ("A" an
    // added account, otherwise the row's own).
    {S::kDatabase, kFbAccountTwiceInRow, 3,
     [](const TArgs& a) -> std::string {
       const auto column = ParseStoredName<TBAlanceCols>(a[1]);
       const std::string shown = column ? std::string(StoredCaption(*column)) : a[1];
       const bool added = a.size() > 3 && a[3] == "A";
       const std::string where = added ? "вече е добавена към ред " : "вече е сред сметките на ред ";
       return "Сметка " + a[0] + (shown.empty() ? std::string() : " с колона " + Quoted(shown)) + " " + where + a[2] +
              ". Редът би я преброил два пъти: изберете друга сметка или колона.";
     }},
    {S::kDatabase, kFbCheckConstraint, 0,
     [](const TArgs&) -> std::string { return "Стойността не отговаря на условията за полето."; }},
    {S::kDatabase, kFbArithmeticError, 0,
     [](const TArgs&) -> std::string { return "Стойността е твърде дълга или твърде голяма за полето."; }},
    {S::kDatabase, kFbDeadlock, 0,
     [](const TArgs&) -> std::string { return "Записът се променя и от друго място; опитайте отново."; }},
    {S::kDatabase, kFbLockConflict, 0,
     [](const TArgs&) -> std::string { return "Записът се променя и от друго място; опитайте отново."; }},
    {S::kDatabase, kFbBadDatabaseFormat, 0,
     [](const TArgs&) -> std::string { return "Файлът на базата от данни е повреден или не е база от данни."; }},
    {S::kDatabase, kFbDatabaseCorrupt, 0,
     [](const TArgs&) -> std::string { return "Файлът на базата от данни е повреден."; }},
    {S::kDatabase, kFbIoError, 0,
     [](const TArgs&) -> std::string { return "Файлът на базата от данни не може да бъде прочетен или записан."; }},
    // The I/O error's texts are the operation and the file; the code after
    // it tells the direction.
    {S::kDatabase, kFbIoWriteError, 1,
     [](const TArgs& a) { return "Файлът на базата от данни " + Quoted(a[1]) + " не може да бъде записан."; }, 1},
    {S::kDatabase, kFbIoReadError, 1,
     [](const TArgs& a) { return "Файлът на базата от данни " + Quoted(a[1]) + " не може да бъде прочетен."; }, 1},

    // Why a file failed, by the system's error number.
    {S::kFile, 0, 0, [](const TArgs&) -> std::string { return ""; }},
    {S::kFile, EBUSY, 0, [](const TArgs&) -> std::string { return "използва се от друга програма"; }},
    {S::kFile, EACCES, 0, [](const TArgs&) -> std::string { return "няма право за достъп до него"; }},
    {S::kFile, EPERM, 0, [](const TArgs&) -> std::string { return "няма право за достъп до него"; }},
    {S::kFile, ENOENT, 0, [](const TArgs&) -> std::string { return "папката или файлът не съществува"; }},
    {S::kFile, ENOTDIR, 0, [](const TArgs&) -> std::string { return "папката или файлът не съществува"; }},
    {S::kFile, EISDIR, 0, [](const TArgs&) -> std::string { return "с това име има папка"; }},
    {S::kFile, EROFS, 0, [](const TArgs&) -> std::string { return "дискът е само за четене"; }},
    {S::kFile, ENOSPC, 0, [](const TArgs&) -> std::string { return "няма място на диска"; }},
    {S::kFile, EDQUOT, 0, [](const TArgs&) -> std::string { return "няма място на диска (квотата е изчерпана)"; }},
    {S::kFile, EFBIG, 0,
     [](const TArgs&) -> std::string { return "файлът стана по-голям, отколкото дискът позволява"; }},
    {S::kFile, EIO, 0, [](const TArgs&) -> std::string { return "грешка на диска при четене или запис"; }},

    // Why a workbook cannot be read.
    {S::kWorkbook, Kind(W::kCannotRead), 0,
     [](const TArgs&) -> std::string { return "файлът не може да бъде прочетен"; }},
    {S::kWorkbook, Kind(W::kNotAWorkbook), 0,
     [](const TArgs&) -> std::string { return "файлът не е работна книга (.xls или .xlsx)"; }},
    {S::kWorkbook, Kind(W::kPasswordProtected), 0,
     [](const TArgs&) -> std::string { return "работната книга е защитена с парола"; }},
    {S::kWorkbook, Kind(W::kTruncated), 0, [](const TArgs&) -> std::string { return "файлът е непълен (прекъснат)"; }},
    {S::kWorkbook, Kind(W::kDamaged), 0, [](const TArgs&) -> std::string { return "файлът е повреден"; }},
    {S::kWorkbook, Kind(W::kUnsupportedVersion), 0,
     [](const TArgs&) -> std::string { return "работната книга е от версия, която програмата не чете"; }},
    {S::kWorkbook, Kind(W::kBadAddress), 0,
     [](const TArgs&) -> std::string { return "адресът не сочи клетка на листа"; }},

    // A code page named by the data that no conversion knows.
    {S::kCodePage, 0, 1,
     [](const TArgs& a) { return "Кодовата страница " + a[0] + " не се поддържа: текстът в нея не може да бъде превърнат."; }},

    // The engine's values past their type's range, where no operation of a
    // statement turned the failure into the engine's own.
    {S::kArithmetic, Kind(A::kRangeError), 0,
     [](const TArgs&) -> std::string {
       return "Прочетените данни не могат да бъдат обработени: стойност излиза извън допустимите граници.";
     }},
    {S::kArithmetic, Kind(A::kIntOverflow), 0,
     [](const TArgs&) -> std::string {
       return "Прочетените данни не могат да бъдат обработени: цяло число излиза извън допустимите граници.";
     }},
    {S::kArithmetic, Kind(A::kDivByZero), 0,
     [](const TArgs&) -> std::string { return "Прочетените данни не могат да бъдат обработени: деление на нула."; }},
    {S::kArithmetic, Kind(A::kZeroDivide), 0,
     [](const TArgs&) -> std::string { return "Прочетените данни не могат да бъдат обработени: деление на нула."; }},
    {S::kArithmetic, Kind(A::kOverflow), 0,
     [](const TArgs&) -> std::string {
       return "Прочетените данни не могат да бъдат обработени: дробно число излиза извън допустимите граници.";
     }},
    {S::kArithmetic, Kind(A::kInvalidOp), 0,
     [](const TArgs&) -> std::string {
       return "Прочетените данни не могат да бъдат обработени: недопустимо действие с дробни числа.";
     }},

    // Bytes and their text encodings, by the encoding's id or name.
    {S::kStringFormat, Kind(F::kUnknownFormat), 1,
     [](const TArgs& a) { return "Няма кодиране на двоични данни с номер " + a[0] + "."; }},
    {S::kStringFormat, Kind(F::kNotEncodable), 1,
     [](const TArgs& a) { return "Двоичните данни не могат да бъдат записани като текст " + Quoted(a[1]) + "."; },
     1},
    {S::kStringFormat, Kind(F::kNotDecodable), 1,
     [](const TArgs& a) {
       return "Текстът не е записан в кодирането " + Quoted(a[1]) + " и не може да бъде превърнат в двоични данни.";
     },
     1},

    // The application's helpers where their own text is the class library's.
    {S::kUtility, Kind(U::kListIndex), 1,
     [](const TArgs& a) { return "В списъка няма елемент с номер " + a[0] + "."; }},
    {S::kUtility, Kind(U::kListDuplicate), 0,
     [](const TArgs&) -> std::string { return "Списъкът не допуска повтарящи се стойности."; }},
    {S::kUtility, Kind(U::kUnknownProperty), 1,
     [](const TArgs& a) { return "Записаните настройки съдържат непознатото свойство " + Quoted(a[0]) + "."; }},
    {S::kUtility, Kind(U::kStreamEnded), 0,
     [](const TArgs&) -> std::string { return "Записаните настройки свършват по-рано, отколкото трябва."; }},
    {S::kUtility, Kind(U::kPropertyValue), 0,
     [](const TArgs&) -> std::string { return "Записаните настройки съдържат стойност от неочакван вид."; }},
};

const TErrorSentence kDbfSentences[] = {
    // The file (the first argument) is named by the sentence around.
    {S::kDbf, Kind(TDbfErrorKind::kDamaged), 3,
     [](const TArgs& a) {
       const std::string damaged = "заглавието на таблицата е повредено: ";
       if (a[1].empty()) return damaged + "файлът има само " + Figure(a[3]) + " байта";
       return damaged + "то дава " + Figure(a[1]) + " байта за себе си и " + Figure(a[2]) +
              " байта за запис, а файлът има " + Figure(a[3]) + " байта";
     },
     1},
    {S::kDbf, Kind(TDbfErrorKind::kNoFields), 0,
     [](const TArgs&) -> std::string { return "таблицата няма нито едно поле"; }, 1},
    {S::kDbf, Kind(TDbfErrorKind::kFieldSize), 3,
     [](const TArgs& a) {
       return "полето " + Quoted(a[1]) + " (вид " + Quoted(a[2]) + ") е с ширина " + Figure(a[3]) +
              " байта, каквато поле от този вид не може да има";
     },
     1},
    {S::kDbf, Kind(TDbfErrorKind::kShorterThanHeader), 4,
     [](const TArgs& a) {
       return "файлът е по-къс, отколкото заглавието му казва (" + Figure(a[1]) + " записа по " + Figure(a[2]) +
              " байта искат " + Figure(a[3]) + " байта, а файлът има " + Figure(a[4]) +
              "); вероятно е копиран или записан непълно";
     },
     1},
    {S::kDbf, Kind(TDbfErrorKind::kIndexDamaged), 2,
     [](const TArgs& a) {
       const std::string damaged = "индексният файл " + Quoted(a[0]) + " на таблицата е повреден";
       return a[1].empty() ? damaged : damaged + " в индекса " + Quoted(a[1]);
     }},
    {S::kDbf, Kind(TDbfErrorKind::kUnsupportedField), 2,
     [](const TArgs& a) {
       return "полето " + Quoted(a[1]) + " е от вид " + Quoted(a[0]) + ", който програмата не чете";
     }},
    {S::kDbf, Kind(TDbfErrorKind::kMemoDamaged), 2,
     [](const TArgs& a) { return "файлът с бележките " + Quoted(a[1]) + " е повреден (блок " + a[0] + ")"; }},
    {S::kDbf, Kind(TDbfErrorKind::kFileNotFound), 1,
     [](const TArgs& a) { return "файлът " + Quoted(a[0]) + " не съществува"; }},
    {S::kDbf, Kind(TDbfErrorKind::kNotANumber), 4,
     [](const TArgs& a) {
       return "във файла " + Quoted(a[0]) + ", запис " + a[1] + ", поле " + a[2] + " стои " + Quoted(a[3]) +
              ", което не е число";
     }},
    {S::kDbf, Kind(TDbfErrorKind::kNotADate), 4,
     [](const TArgs& a) {
       return "във файла " + Quoted(a[0]) + ", запис " + a[1] + ", поле " + a[2] + " стои " + Quoted(a[3]) +
              ", което не е дата";
     }},
    {S::kDbf, Kind(TDbfErrorKind::kNotALogical), 4,
     [](const TArgs& a) {
       return "във файла " + Quoted(a[0]) + ", запис " + a[1] + ", поле " + a[2] + " стои " + Quoted(a[3]) +
              ", което не е логическа стойност (истина или неистина)";
     }},
    // Key, filter and link expressions: the expression first, then the
    // word the fault is about.
    {S::kDbf, Kind(TDbfErrorKind::kExprUnknownWord), 2,
     [](const TArgs& a) { return "изразът " + Quoted(a[0]) + " съдържа непознатата дума " + Quoted(a[1]); }},
    {S::kDbf, Kind(TDbfErrorKind::kExprUnknownField), 2,
     [](const TArgs& a) {
       return "изразът " + Quoted(a[0]) + " назовава поле " + Quoted(a[1]) + ", а в таблицата такова няма";
     }},
    {S::kDbf, Kind(TDbfErrorKind::kExprUnknownOperator), 2,
     [](const TArgs& a) { return "изразът " + Quoted(a[0]) + " съдържа непознатото действие " + Quoted(a[1]); }},
    {S::kDbf, Kind(TDbfErrorKind::kExprFieldType), 2,
     [](const TArgs& a) {
       return "изразът " + Quoted(a[0]) + " използва полето " + Quoted(a[1]) + ", чийто вид не може да участва в израз";
     }},
    {S::kDbf, Kind(TDbfErrorKind::kExprBrackets), 1,
     [](const TArgs& a) { return "в израза " + Quoted(a[0]) + " има скоба без своята двойка"; }},
    {S::kDbf, Kind(TDbfErrorKind::kExprEmptyBrackets), 1,
     [](const TArgs& a) { return "в израза " + Quoted(a[0]) + " има празни скоби"; }},
    {S::kDbf, Kind(TDbfErrorKind::kExprMissingOperator), 3,
     [](const TArgs& a) {
       return "в израза " + Quoted(a[0]) + " липсва действие между " + Quoted(a[1]) + " и " + Quoted(a[2]);
     }},
    {S::kDbf, Kind(TDbfErrorKind::kExprOperandMissing), 1,
     [](const TArgs& a) { return "в израза " + Quoted(a[0]) + " на действие или функция липсва стойност"; }},
    {S::kDbf, Kind(TDbfErrorKind::kExprTooFewArguments), 2,
     [](const TArgs& a) {
       return "в израза " + Quoted(a[0]) + " " + Quoted(a[1]) + " получава твърде малко стойности";
     }},
    {S::kDbf, Kind(TDbfErrorKind::kExprTooManyArguments), 2,
     [](const TArgs& a) {
       return "в израза " + Quoted(a[0]) + " " + Quoted(a[1]) + " получава твърде много стойности";
     }},
    {S::kDbf, Kind(TDbfErrorKind::kExprTypeMismatch), 2,
     [](const TArgs& a) {
       return "в израза " + Quoted(a[0]) + " " + Quoted(a[1]) + " получава стойност от неподходящ вид";
     }},
    {S::kDbf, Kind(TDbfErrorKind::kExprNoCondition), 1,
     [](const TArgs& a) { return "условието " + Quoted(a[0]) + " не дава отговор „да“ или „не“"; }},
    {S::kDbf, Kind(TDbfErrorKind::kExprResultTooLong), 2,
     [](const TArgs& a) { return "ключът по израза " + Quoted(a[0]) + " е по-дълъг от 100 знака (" + a[1] + ")"; }},
};

const TErrorSentence* FindSentence(TErrorSource source, std::int64_t kind) {
  for (const TErrorSentence& entry : kSentences) {
    if (entry.source == source && entry.kind == kind) return &entry;
  }
  for (const TErrorSentence& entry : kDbfSentences) {
    if (entry.source == source && entry.kind == kind) return &entry;
  }
  return nullptr;
}

// The sentence of the kind, or nothing when the table has none; arguments
// the kind does not carry make no sentence either (an error raised by hand
// with its bare message).
std::string Sentence(TErrorSource source, std::int64_t kind, const TArgs& args) {
  const TErrorSentence* entry = FindSentence(source, kind);
  if (entry == nullptr || static_cast<int>(args.size()) < entry->first_arg + entry->arg_count) return {};
  return entry->sentence(ArgTexts(args));
}

std::string FileSentence(const EFileStreamError& error) {
  const bool creating = error.Creating();
  std::string sentence =
      "Файлът " + Quoted(error.FileName()) + (creating ? " не може да бъде записан" : " не може да бъде отворен");
  if (error.IsSharingViolation()) return sentence + ": " + FileFailureReason(EBUSY) + ".";
  // A folder that may not be written is a different matter from a file that
  // may not be read.
  if (creating && (error.ErrorCode() == EACCES || error.ErrorCode() == EPERM)) {
    return sentence + ": няма право за запис в папката.";
  }
  const std::string reason = FileFailureReason(error.ErrorCode());
  return sentence + (reason.empty() ? "." : ": " + reason + ".");
}

// The values that stand for @1, @2, ... in `text`, a message formatted from
// `pattern`; empty when the text does not follow the pattern.
TArgs ArgumentsOf(std::string_view pattern, std::string_view text) {
  TArgs args;
  std::size_t at = 0;
  for (std::size_t marker = pattern.find('@'); marker != std::string_view::npos; marker = pattern.find('@')) {
    const std::string_view words = pattern.substr(0, marker);
    if (text.substr(at, words.size()) != words) return {};
    at += words.size();
    pattern.remove_prefix(marker + 2);  // "@n"
    const std::size_t next = pattern.find('@');
    const std::string_view until = pattern.substr(0, next);
    const std::size_t end = until.empty() ? text.size() : text.find(until, at);
    if (end == std::string_view::npos) return {};
    args.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return text.substr(at) == pattern ? args : TArgs();
}

// The server's failure is told by its first code with that code's
// arguments; a foreign key by the code after it, which tells the side, and
// without one by the general sentence; an I/O error likewise by the code
// after it, which tells a read from a write, followed by the system's reason.
std::string DatabaseSentence(const EFbError& error) {
  const std::vector<TFbStatusCode>& codes = error.Codes();
  std::int64_t kind = error.IBErrorCode();
  if (kind == kFbForeignKey) kind = codes.size() > 1 ? codes[1].code : 0;
  if (kind == kFbIoError && codes.size() > 1 && FindSentence(S::kDatabase, codes[1].code) != nullptr) {
    kind = codes[1].code;
  }
  TArgs args = codes.empty() ? TArgs() : codes.front().args;
  if (kind == kFbUserException) {
    // The database's own refusal, told by its name; its arguments follow
    // the formatted text.
    kind = 0;
    for (std::size_t code = 0; code + 1 < codes.size(); ++code) {
      if (codes[code].args.size() != 1 || codes[code].args[0] != kAccountTwiceException) continue;
      const TArgs& formatted = codes[code + 1].args;
      if (codes[code + 1].code != kFbFormattedException || formatted.empty()) break;
      // The arguments stand in the formatted text between the message's
      // fixed words (the server lists only some of them after it).
      kind = kFbAccountTwiceInRow;
      args = ArgumentsOf(kAccountTwiceMessage, formatted[0]);
      break;
    }
  }
  const std::string sentence = Sentence(S::kDatabase, kind, args);
  if (error.IBErrorCode() == kFbIoError && !sentence.empty() && error.OsError() != 0) {
    // The system's reason is the one a person can act on (a full disk).
    const std::string reason = FileFailureReason(error.OsError());
    if (!reason.empty()) return sentence.substr(0, sentence.size() - 1) + ": " + reason + ".";
  }
  if (sentence.empty()) return "Грешка при работа с базата от данни.";
  return sentence;
}

bool StartsInCyrillic(std::string_view text) {
  // A sentence may open with the value it is about, in quotes („Materiali“
  // не е от списъка): the words after the quotes tell its language.
  constexpr std::string_view kOpen = "\u201E", kClose = "\u201C";
  if (text.substr(0, kOpen.size()) == kOpen) {
    const std::size_t close = text.find(kClose, kOpen.size());
    if (close != std::string_view::npos) text.remove_prefix(close + kClose.size());
  }
  // UTF-8 Cyrillic letters begin with the bytes D0 or D1.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0xD0 || byte == 0xD1) return true;
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return false;
  }
  return false;
}

// What the failure means for the person, or nothing when its text is the
// system's own Bulgarian already (or no failure a person is told about).
std::string BulgarianSentence(const std::exception& error, const std::string& text) {
  const TErrorFamily family = ErrorFamilyOf(error);
  switch (family) {
    case TErrorFamily::kFile:
      return FileSentence(FamilyError<EFileStreamError>(error));
    case TErrorFamily::kDatabase:
      if (const auto& database = FamilyError<EFbError>(error); database.IBErrorCode() != 0) {
        return DatabaseSentence(database);
      }
      // A failure of the database client's own layer is the framework's.
      break;
    case TErrorFamily::kDbf:
      if (const std::string reason = DbfFailureReason(FamilyError<EDbfError>(error)); !reason.empty()) {
        return "Таблицата не може да бъде прочетена: " + reason + ".";
      }
      // A misuse of the table is the framework's.
      break;
    case TErrorFamily::kConversion: {
      const auto& conversion = FamilyError<EConvertError>(error);
      if (conversion.Kind() != TConvertErrorKind::kOther) {
        return Sentence(S::kConversion, Kind(conversion.Kind()), {conversion.Text()});
      }
      return StartsInCyrillic(text) ? std::string() : Sentence(S::kConversion, Kind(C::kOther), {});
    }
    case TErrorFamily::kEngine: {
      // The text's own sentence first, else the kind's.
      const auto& engine = FamilyError<ETesselException>(error);
      std::string sentence = Sentence(S::kEngine, EngineErrorKey(engine.Kind(), engine.Text()), engine.Args());
      if (sentence.empty()) sentence = Sentence(S::kEngine, EngineErrorKey(engine.Kind()), engine.Args());
      if (!sentence.empty()) return sentence;
      return "Прочетените данни не могат да бъдат обработени.";
    }
    case TErrorFamily::kWorkbook: {
      // The readers name the file themselves; what reaches here unnamed
      // still says what is wrong, never "неочаквана грешка".
      const TWorkbookErrorKind kind = FamilyError<EWorkbookError>(error).Kind();
      const std::string reason = WorkbookFailureReason(kind);
      if (kind == TWorkbookErrorKind::kBadAddress) {
        return "Невалиден адрес на клетка: " + reason + ". Адресът е буквите на колоната и след тях номерът на реда.";
      }
      return "Работната книга не може да бъде прочетена: " + reason + ".";
    }
    case TErrorFamily::kCodePage:
      return Sentence(S::kCodePage, 0, {std::to_string(FamilyError<ECodePageError>(error).CodePage())});
    case TErrorFamily::kArithmetic:
      return Sentence(S::kArithmetic, Kind(FamilyError<EArithmeticError>(error).Kind()), {});
    case TErrorFamily::kStringFormat: {
      const auto& format = FamilyError<EStringFormat>(error);
      return Sentence(S::kStringFormat, Kind(format.Kind()), {std::to_string(format.FormatId()), format.FormatName()});
    }
    case TErrorFamily::kUtility: {
      // The helpers' own texts are sentences already.
      const auto& helper = FamilyError<EUtilError>(error);
      if (helper.Kind() == TUtilErrorKind::kOwnText) break;
      return Sentence(S::kUtility, Kind(helper.Kind()), helper.Args());
    }
    default:
      break;
  }
  // The database's and the DBF reader's failures are the framework's too.
  if (family == TErrorFamily::kDataSet || family == TErrorFamily::kDatabase || family == TErrorFamily::kDbf) {
    const auto& framework = FamilyError<EDatabaseError>(error);
    if (framework.Kind() != TDatabaseErrorKind::kOther || !StartsInCyrillic(text)) {
      return Sentence(S::kFramework, Kind(framework.Kind()), framework.Args());
    }
    return {};
  }
  if (StartsInCyrillic(text)) return {};
  switch (family) {
    case TErrorFamily::kCurrency:
      return "Сумата е извън допустимите граници.";
    case TErrorFamily::kVariant:
      return "Стойността не е от нужния вид.";
    case TErrorFamily::kSystem: {
      const std::string reason = FileFailureReason(FamilyError<EOSError>(error).ErrorCode());
      return "Грешка при четене или запис на файл" + (reason.empty() ? std::string(".") : ": " + reason + ".");
    }
    case TErrorFamily::kStream:
      return "Грешка при четене или запис на файл.";
    default:
      return {};
  }
}

}  // namespace

std::span<const TErrorSentence> ErrorSentences() {
  // One table to walk: the DBF reader's reasons are kept apart only because
  // they read as the tail of a sentence that names the file.
  static const std::vector<TErrorSentence> all = [] {
    std::vector<TErrorSentence> entries(std::begin(kSentences), std::end(kSentences));
    entries.insert(entries.end(), std::begin(kDbfSentences), std::end(kDbfSentences));
    return entries;
  }();
  return all;
}

std::string DbfFailureReason(const EDbfError& error) { return Sentence(S::kDbf, Kind(error.DbfKind()), error.Args()); }

std::string FileFailureReason(int os_error) {
  const TErrorSentence* entry = FindSentence(S::kFile, os_error);
  return entry != nullptr ? entry->sentence({}) : std::string();
}

std::string WorkbookFailureReason(TWorkbookErrorKind kind) {
  const TErrorSentence* entry = FindSentence(S::kWorkbook, Kind(kind));
  return entry != nullptr ? entry->sentence({}) : std::string();
}

TErrorMessage ExceptionMessage(const std::exception& error) {
  // The application's own failures say their sentence themselves.
  if (ErrorFamilyOf(error) == TErrorFamily::kApplication) {
    const auto& own = FamilyError<EDetailedError>(error);
    return {own.PersonText(), own.Details()};
  }
  const std::string text = TechnicalText(error);
  const std::string sentence = BulgarianSentence(error, text);
  if (!sentence.empty()) return {sentence, text};
  if (StartsInCyrillic(text)) return {text, {}};
  return {kUnexpectedErrorMessage, text};
}

std::string ExceptionText(const std::exception& error) { return ExceptionMessage(error).text; }

std::string ExceptionReport(const std::exception& error) {
  const TErrorMessage message = ExceptionMessage(error);
  return message.details.empty() ? message.text : message.text + "\n\n" + message.details;
}

void ShowException(TUiPort& port, const std::exception& error) {
  const TErrorMessage message = ExceptionMessage(error);
  port.ShowMessage(TMessageKind::kError, message.text, message.details);
}

bool RunGuarded(TUiPort& port, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& error) {
    ShowException(port, error);
    return false;
  }
}

bool IsDatabaseRuleRefusal(const std::exception& error) {
  const auto* database = dynamic_cast<const EFbError*>(&error);
  return database != nullptr && database->IBErrorCode() == kFbUserException;
}
