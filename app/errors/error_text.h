// The application's default handler: a failure that reaches the boundary of
// an action is shown in an error box with its own message.
#ifndef MIROL_APP_ERROR_TEXT_H
#define MIROL_APP_ERROR_TEXT_H

#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/workbook/workbook_error.h"
#include "sqlengine/storage/base/error_table.h"

class EDbfError;
class TUiPort;

// What a failure tells the person (UTF-8): a Bulgarian sentence, and apart
// from it the technical text behind it, for the message box's details
// ("Подробности..."); empty details when there is nothing more to tell.
struct TErrorMessage {
  std::string text;
  std::string details;
};

// The failure's message. Messages of the database carry the connection's
// WIN1251 text (a key value, an object name); a text that is not valid UTF-8
// is read as WIN1251.
//
// The framework's, the engine's, the database's and the file system's own
// texts are English and technical: they go to the details, and the text is
// a Bulgarian sentence that says what is wrong and where (the value and the
// field, the file and why, the kind of constraint). The sentence is chosen
// by the error's kind and filled with the arguments it carries
// (ErrorSentences), never read from its English text; an error of a kind
// the table does not know gets its source's general sentence, and an error
// of no known source a general sentence of its own. A failure of the
// system's own (EDetailedError, app/errors/detailed_error.h) keeps its
// sentence and its details; any other text in Bulgarian is shown as it is. A repeated key (a primary or
// unique key) is said by the sentence alone.
TErrorMessage ExceptionMessage(const std::exception& error);
// ExceptionMessage's text alone, where no box can show details.
std::string ExceptionText(const std::exception& error);
// Text and details on separate paragraphs, for a log or the terminal.
std::string ExceptionReport(const std::exception& error);

// The sentence of a failure that came from nowhere the program knows (a
// fault of the program itself); its own text goes to the details.
inline constexpr const char* kUnexpectedErrorMessage =
    "Възникна неочаквана грешка. Действието не е завършено.";

// Where a failure comes from, for the table of sentences below.
enum class TErrorSource : std::uint8_t {
  kFramework,     // EDatabaseError; the kind is a TDatabaseErrorKind
  kConversion,    // EConvertError; the kind is a TConvertErrorKind
  kEngine,        // ETesselException; the kind is EngineErrorKey of its kind and text
  kDatabase,      // EFbError from the server; the kind is its first error code
                  //   (a foreign key's: the code after it, which tells the side)
  kFile,          // why a file failed; the kind is the system's error number
  kWorkbook,      // why a workbook cannot be read; the kind is a TWorkbookErrorKind
  kDbf,           // why a DBF table cannot be read; the kind is a TDbfErrorKind
  kCodePage,      // ECodePageError; kind 0, the argument the code page
  kArithmetic,    // EArithmeticError; the kind is a TArithmeticErrorKind
  kStringFormat,  // EStringFormat; the kind is a TStringFormatErrorKind, the
                  //   arguments the encoding's id and name
  kUtility,       // EUtilError; the kind is a TUtilErrorKind
};

// One kind of failure and what it means for the person, in Bulgarian. The
// sentence takes the error's arguments (UTF-8) in the order the error
// carries them and shows arg_count of them from first_arg on; the entries
// of files, workbooks and DBF tables give a reason to put after a sentence
// that names the file.
struct TErrorSentence {
  TErrorSource source;
  std::int64_t kind;
  int arg_count;
  std::string (*sentence)(const std::vector<std::string>& args);
  int first_arg = 0;
};

// The one table behind ExceptionText: every kind it tells in Bulgarian.
std::span<const TErrorSentence> ErrorSentences();

// The kind of an engine failure in the table above: the engine's kind of
// failure and the text of the row raised (ETesselException::Text),
// which says what the failure is about and which arguments it carries. An
// entry of the kind alone (text Composed) serves every text of the kind that
// has none of its own.
constexpr std::int64_t EngineErrorKey(TTesselErrorKind kind, TTesselErrorText text = TTesselErrorText::kComposed) {
  return static_cast<std::int64_t>(kind) << 16 | static_cast<std::int64_t>(text);
}

// Why a file failed, for the system's error number ("няма място на диска");
// empty for a number the table does not know.
std::string FileFailureReason(int os_error);

// Why a workbook cannot be read ("работната книга е защитена с парола").
std::string WorkbookFailureReason(TWorkbookErrorKind kind);

// Why a DBF table cannot be read, with the error's arguments; empty for a
// misuse of the table (no fault of the file).
std::string DbfFailureReason(const EDbfError& error);

// Shows ExceptionMessage in an error box, with its details.
void ShowException(TUiPort& port, const std::exception& error);

// True for a refusal by one of the database's own rules (an exception its
// triggers raise, such as an account standing twice in a row): the data
// was refused, the connection and the transaction are sound.
bool IsDatabaseRuleRefusal(const std::exception& error);

// Runs an action at its boundary: true when it ran through; false when it
// was refused quietly (EAbort: whoever refused has said why) or failed, a
// failure shown with ShowException.
bool RunGuarded(TUiPort& port, const std::function<void()>& action);

#endif  // MIROL_APP_ERROR_TEXT_H
