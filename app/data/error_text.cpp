// Exception texts for the person; see error_text.h.
#include "app/data/error_text.h"

#include <cerrno>
#include <regex>
#include <string_view>

#include "app/data/ui_port.h"
#include "app/data/url_download.h"
#include "platform/data/currency.h"
#include "platform/data/db_error.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_error.h"
#include "platform/io/stream.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"

namespace {

// Turns a caught exception into the text a person reads. RunGuarded runs an action and hands a
// failure to ShowException, which shows what ExceptionText builds. The error's message is brought
// to UTF-8 first, because the later steps search it and quote parts of it. BulgarianSentence then
// chooses a sentence by the exception's type, and further by error code or by matching the message
// against known patterns. When it finds none, the message stands alone.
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
  // Plain ASCII passes unchanged. Adjacent WIN1251 letters usually fail the test: in the bytes CF
  // EE, CF announces a two-byte character, but EE is no continuation byte, so the text is
  // converted.
  if (IsValidUtf8(text)) return std::string(text);
  return AnsiToUtf8(text);
}

std::string Quoted(const std::string& text) { return "„" + text + "“"; }

// A field's label as its grid shows it: "|" separates the levels of a
// two-level column title.
std::string FieldLabel(const std::string& label) {
  std::string shown;
  for (const char c : label) {
    // Going byte by byte is sound in UTF-8, since "|" never occurs inside a longer character. A
    // label "Оборот|Дебит" is shown as „Оборот / Дебит“.
    if (c == '|') {
      shown += " / ";
    } else {
      shown += c;
    }
  }
  return Quoted(shown);
}

// The class library's texts that a person meets while typing into a grid or
// posting a record, with what they mean; "%s" stands for an argument, and the
// data set's name may come first ("ibdsRows: ...").
struct TFrameworkText {
  std::string_view pattern;
  // args[1] is the text of the first "%s", args[2] of the second, and so on; args[0] is the whole
  // message. As this is a plain function pointer, the lambdas in the table can capture nothing,
  // and those returning just a literal must state std::string as their return type.
  std::string (*sentence)(const std::smatch& args);
};

// The first matching entry wins, so a pattern that also covers another's messages has to come
// after it. When a pattern's arguments change, the indexes used in its sentence must change with
// them.
const TFrameworkText kFrameworkTexts[] = {
    {kMsgInvalidIntegerValue,
     [](const std::smatch& a) { return Quoted(a[1]) + " не е цяло число (поле " + FieldLabel(a[2]) + ")."; }},
    {kMsgInvalidFloatValue,
     [](const std::smatch& a) { return Quoted(a[1]) + " не е число (поле " + FieldLabel(a[2]) + ")."; }},
    {kMsgInvalidBoolValue, [](const std::smatch& a) {
       return Quoted(a[1]) + " не е стойност „да“ или „не“ (поле " + FieldLabel(a[2]) + ").";
     }},
    {kMsgFieldRangeError, [](const std::smatch& a) {
       return "Стойността " + std::string(a[1]) + " на поле " + FieldLabel(a[2]) +
              " е извън допустимите граници (от " + std::string(a[3]) + " до " + std::string(a[4]) + ").";
     }},
    {"Value %s of field '%s' is out of the currency range", [](const std::smatch& a) {
       return "Сумата " + std::string(a[1]) + " в поле " + FieldLabel(a[2]) + " е извън допустимите граници.";
     }},
    {kMsgFieldRequired,
     [](const std::smatch& a) { return "Поле " + FieldLabel(a[1]) + " трябва да има стойност."; }},
    {kMsgFieldReadOnly,
     [](const std::smatch& a) { return "Поле " + FieldLabel(a[1]) + " не може да бъде променяно."; }},
    {kMsgNotEditing, [](const std::smatch&) -> std::string {
       return "Стойността не е записана: записът вече не се редактира. Започнете редакцията отново.";
     }},
    {kMsgDataSetReadOnly,
     [](const std::smatch&) -> std::string { return "Тези данни не могат да бъдат променяни."; }},
    {kMsgDataSetEmpty,
     [](const std::smatch&) -> std::string { return "Няма избран запис."; }},
    {kMsgDataSetClosed,
     [](const std::smatch&) -> std::string { return "Данните не са отворени."; }},
    {"'%s' is not a valid integer value",
     [](const std::smatch& a) { return Quoted(a[1]) + " не е цяло число."; }},
    {"'%s' is not a valid floating point value",
     [](const std::smatch& a) { return Quoted(a[1]) + " не е число."; }},
    {"'%s' is not a valid date", [](const std::smatch& a) { return Quoted(a[1]) + " не е дата."; }},
};

// The pattern as a regular expression with one group per "%s".
std::regex PatternRegex(std::string_view pattern) {
  // The optional data set name is a non-capturing group, so it does not shift the argument
  // numbers.
  std::string expression = "^(?:[A-Za-z_][A-Za-z_0-9]*: )?";
  for (std::size_t pos = 0; pos < pattern.size(); ++pos) {
    if (pattern.substr(pos, 2) == "%s") {
      expression += "(.*)";
      // Steps over the "s"; the loop's own increment steps over the "%".
      ++pos;
    } else if (std::string_view("\\^$.|?*+()[]{}").find(pattern[pos]) != std::string_view::npos) {
      // Characters with a meaning in regular expressions are escaped, so the rest of the pattern
      // matches literally. "'%s' is not a valid date" becomes "'(.*)' is not a valid date" between
      // the prefix and the end anchor.
      expression += std::string("\\") + pattern[pos];
    } else {
      expression += pattern[pos];
    }
  }
  return std::regex(expression + "$");
}

std::string FrameworkSentence(const std::string& text) {
  // Compiled once, on the first call, in the table's order: expression i belongs to
  // kFrameworkTexts[i].
  static const std::vector<std::regex> expressions = [] {
    std::vector<std::regex> result;
    for (const TFrameworkText& known : kFrameworkTexts) result.push_back(PatternRegex(known.pattern));
    return result;
  }();
  std::smatch args;
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    // The whole message must match, not a part of it. The groups point into text, which outlives
    // the call that builds the sentence.
    if (std::regex_match(text, args, expressions[i])) return kFrameworkTexts[i].sentence(args);
  }
  return {};
}

std::string DatabaseSentence(const EFbError& error, const std::string& text) {
  switch (error.IBErrorCode()) {
    case kFbUniqueKey:
      return "Такъв запис вече има: стойността трябва да бъде различна от тези на другите записи.";
    case kFbForeignKey:
      // One code covers both directions of a foreign key: a record that others still refer to, and
      // a value missing from the table it refers to. Only the message tells them apart.
      if (text.find("references are present") != std::string::npos) {
        return "Записът не може да бъде изтрит или променен: към него има свързани данни.";
      }
      return "Избраната стойност я няма в списъка, от който трябва да бъде.";
    case kFbNotValid: {
      // Captures the column's name and skips a quoted table name before it: from column
      // "ROWS"."SHIF", value "*** null ***" it takes SHIF. A message about a value other than null
      // does not match and gets the general sentence.
      static const std::regex column(R"re(column (?:"[^"]*"\.)?"?([^",]*)"?, value "\*\*\* null \*\*\*")re");
      std::smatch match;
      if (std::regex_search(text, match, column)) {
        return "Поле " + Quoted(match[1]) + " трябва да има стойност.";
      }
      return "Стойността не е допустима за полето.";
    }
    case kFbCheckConstraint:
      return "Стойността не отговаря на условията за полето.";
    case kFbArithmeticError:
      return "Стойността е твърде дълга или твърде голяма за полето.";
    case kFbDeadlock:
    case kFbLockConflict:
      return "Записът се променя и от друго място; опитайте отново.";
    default:
      return "Грешка при работа с базата от данни.";
  }
}

std::string FileSentence(const EFileStreamError& error) {
  // The exception's type tells writing from opening, which changes the verb here and the reason
  // given below for a denied permission.
  const bool creating = dynamic_cast<const EFCreateError*>(&error) != nullptr;
  std::string sentence = "Файлът " + Quoted(error.FileName()) +
                         (creating ? " не може да бъде записан" : " не може да бъде отворен");
  // Tested before the error code, so a file in use is reported as such whatever code came with it.
  if (error.IsSharingViolation()) return sentence + ": използва се от друга програма.";
  switch (error.ErrorCode()) {
    case EACCES:
    case EPERM:
      return sentence + (creating ? ": няма право за запис в папката." : ": няма право за достъп до него.");
    case ENOENT:
    case ENOTDIR:
      return sentence + ": папката или файлът не съществува.";
    case EISDIR:
      return sentence + ": с това име има папка.";
    case EROFS:
      return sentence + ": дискът е само за четене.";
    case ENOSPC:
      return sentence + ": няма място на диска.";
    default:
      return sentence + ".";
  }
}

bool StartsInCyrillic(std::string_view text) {
  // UTF-8 Cyrillic letters begin with the bytes D0 or D1.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The first letter decides; digits, spaces, quotation marks and other bytes before it are
    // passed over. "„Файл“ 1" gives true, "12 rows" gives false, and a text without letters gives
    // false at the end.
    if (byte == 0xD0 || byte == 0xD1) return true;
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return false;
  }
  return false;
}

// What the failure means for the person, or nothing when its text is the
// system's own Bulgarian already (or no failure a person is told about).
std::string BulgarianSentence(const std::exception& error, const std::string& text) {
  if (const auto* download = dynamic_cast<const EDownloadError*>(&error)) {
    return "Файлът не може да бъде изтеглен: " + download->Sentence();
  }
  // This test precedes the one for EStreamError further down, so the file's name and the reason
  // are told rather than the general sentence.
  if (const auto* file = dynamic_cast<const EFileStreamError*>(&error)) return FileSentence(*file);
  // A database error with code 0 has nothing for DatabaseSentence to go by and falls through to
  // the tests below.
  if (const auto* database = dynamic_cast<const EFbError*>(&error);
      database != nullptr && database->IBErrorCode() != 0) {
    return DatabaseSentence(*database, text);
  }
  const bool framework = dynamic_cast<const EDatabaseError*>(&error) != nullptr ||
                         dynamic_cast<const EConvertError*>(&error) != nullptr;
  if (framework) {
    // The patterns are tried before the Cyrillic test because an English message may open with a
    // quoted value: "'абв' is not a valid date" has a Cyrillic first letter and would otherwise be
    // shown untranslated.
    std::string sentence = FrameworkSentence(text);
    if (!sentence.empty()) return sentence;
  }
  if (StartsInCyrillic(text)) return {};
  // Reached by a framework message that fits no pattern and does not start in Cyrillic.
  if (framework) return "Грешка при работа с данните.";
  if (dynamic_cast<const ECurrencyError*>(&error) != nullptr) {
    return "Сумата е извън допустимите граници.";
  }
  if (dynamic_cast<const EVariantError*>(&error) != nullptr) return "Стойността не е от нужния вид.";
  if (dynamic_cast<const EStreamError*>(&error) != nullptr) return "Грешка при четене или запис на файл.";
  return {};
}

}  // namespace

std::string ExceptionText(const std::exception& error) {
  const std::string text = TechnicalText(error);
  const std::string sentence = BulgarianSentence(error, text);
  // An empty sentence means there is nothing to add, so the message is shown without a blank line
  // before it.
  if (sentence.empty()) return text;
  return sentence + "\n\n" + text;
}

void ShowException(TUiPort& port, const std::exception& error) {
  port.ShowMessage(TMessageKind::kError, ExceptionText(error));
}

bool RunGuarded(TUiPort& port, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const EAbort&) {
    // Handlers are tried in order, so a quiet refusal is caught here before the general handler
    // could show a box for it. The caller sees false in both cases.
    return false;
  } catch (const std::exception& error) {
    ShowException(port, error);
    return false;
  }
}
