// The readers of the DBF exports of accounting systems, for the current
// profile and period. The trial-balance exports:
//
//   kind         file (in the chosen folder)  account  six amounts, in order
//   SFSDDBF      "OBRTMF.DBF"                 SM       NSD1 NSK1 DO1 KO1 KSD1 KSK1
//   SBcomS2001   "oborotna.DBF"               SHIF     NSDT NSKT OBDT OBKT KSDT KSKT
//
// The six amounts go to NSDT, NSKT, OBDT, OBKT, KSDT, KSKT of TBALANCE.
//
// Exports are the user's files: they are opened read-only and stay byte for
// byte as they were (no header correction, no date stamp). File names are
// looked up without regard to letter case, as the systems that wrote them
// ignore it ("OBRTMF.DBF" finds "obrtmf.dbf").
//
// Trial balance (ReadTrialBalanceFromFsdDbf / ...BcomDbf): every record in
// file order (deleted ones skipped); a record without an account is
// skipped (one that carries an amount not zero to the cent is named in the
// read's summary, TBalanceReadResult); the records of one account are summed into one line
// (MergeRepeatedAccounts, app/inputs/reader_common.h), and a line whose six sums
// are all zero to the cent (halves to even) is skipped; any other becomes a
// TBALANCE line with the account without its blanks (so it matches the
// chart of accounts) and the six sums as currency. Every record is read and
// checked before the first line is stored. No progress dialog is shown.
//
// Loaders (the read-data action runs them, app/inputs/read_data.h):
//   - CheckDbfBalanceInput: the export must be in the folder of the
//     trial-balance input path, else DbfFilesMissingText with
//     kBalanceInputWords, naming the export and the folder looked in
//     (warning); false after the message.
//   - LoadTrialBalanceFromFsdDbf / ...BcomDbf: the check, then the busy
//     window, the lines, the account values derived from them
//     (app/inputs/account_values.h) and the rows read again. They commit nothing:
//     the read-data action commits once it has read everything, or undoes
//     the whole read.
//
// Failures (EReadDataError, UTF-8): kDbfUnreadableMessage + the file name
// and the reader's own text, for a file that is no DBF table or is damaged;
// kDbfFieldMissingMessage + file and field for an export without a field of
// its layout; kAccountTooLongMessage + code + " (запис N)" for an account
// longer than the lines keep; kAmountOutOfRangeMessage + file, record and
// field for an amount the currency type cannot hold; kDbfNotANumberMessage
// + the text, file, record and field for a number field whose text is no
// number ("***************", "1 000.00", "12a45"; a blank one is no value),
// in every DBF read (trial balances, paragraph exports, import descriptions
// with a DBF source).
#ifndef MIROL_APP_DBF_READERS_H
#define MIROL_APP_DBF_READERS_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/inputs/amount_cells.h"
#include "app/inputs/reader_common.h"
#include "platform/data/currency.h"
#include "app/data/stored_enums.h"

class EDbfError;
class TCurrentContext;
class TDatabaseContext;
class TDbfTable;
class TField;
class TReadDataPort;
class TUiPort;

inline constexpr const char* kFsdBalanceFile = "OBRTMF.DBF";
inline constexpr const char* kBcomBalanceFile = "oborotna.DBF";

// "Избраният път до" + " \"" + words + "\" " + "не съдържа нужните файлове!"
inline constexpr const char* kDbfFilesMissingMessage = "Избраният път до";
inline constexpr const char* kDbfFilesMissingTail = "не съдържа нужните файлове!";
inline constexpr const char* kParagraphInputWords = "Касов отчет";
inline constexpr const char* kBalanceInputWords = "Оборотна ведомост";

inline constexpr const char* kDbfUnreadableMessage = "Файлът не може да бъде прочетен като DBF таблица: ";
inline constexpr const char* kDbfFieldMissingMessage = "В DBF файла липсва нужното поле: ";
inline constexpr const char* kDbfNotANumberMessage = "Стойност в DBF файла не е число: ";
inline constexpr const char* kDbfNotAnAmountMessage = "Стойност в DBF файла не е сума: ";

// The decimal digits of `text`, in order, read as one integer; every other
// character is dropped ("01-02" gives 102). EConvertError "'<digits>' is not
// a valid integer value" when there is no digit or the number does not fit
// 32 bits.
int DigitsToInt(std::string_view text);
bool TryDigitsToInt(std::string_view text, int& value);

// The amount of the DBF number field `field` on `table`'s current record,
// read from the decimal text the file stores straight into the currency
// type: through a double, an amount from 2^46 up (70 368 744 177 664,01)
// would lose a cent. The text is what the DBF data set takes for a number
// (TDbfTable::NumberText); text that is none raises EDbfError kNotANumber,
// for the caller to name through RethrowDbfReadError. A field stored in
// binary form is read through its value. REQUIRES: an open table with a
// current record.
//
// The field's kind decides first, as for every input (app/inputs/amount_cells.h):
// a date, time-stamp or logical field is no amount, a character field is
// text read by the amount grammar ("12 166,18" is 12166,18).
enum class TDbfAmountRead : std::uint8_t {
  kAmount,       // value holds it
  kBlank,        // no value; value is 0
  kOutOfRange,   // beyond the program's range (app/data/parse_amount.h); value is 0
  kNotAnAmount,  // a date, a truth value, a text that is none; value is 0
};
TDbfAmountRead ReadDbfAmount(TDbfTable& table, const TField& field, TCurrency& value);

// What a DBF field holds, by its type, for the amount decision.
TInputValueKind DbfValueKind(const TField& field);

// The refusal of the field that gave kNotAnAmount on the current record:
// EReadDataError kDbfNotAnAmountMessage + „text“ + " (файл „…“, запис N,
// поле F) " + why (NotAnAmountWhy) + ".".
[[noreturn]] void RaiseDbfNotAnAmount(TDbfTable& table, const TField& field);

// The digits a number field stores on the current record, for a message
// that shows the value as the file holds it; false for a blank field or one
// kept in binary form.
bool DbfNumberText(TDbfTable& table, const TField& field, std::string& text);

// Opens the DBF file `file_name` in `folder` (UTF-8, with its trailing
// '/'; the name found without regard to letter case) read-only. A file the
// DBF reader refuses raises EReadDataError kDbfUnreadableMessage + the file
// and the reader's text.
void OpenDbfReadOnly(TDbfTable& table, const std::string& folder, const std::string& file_name);

// The reader's refusal of a number field's text (EDbfError kNotANumber) as
// the person reads it: kDbfNotANumberMessage + „text“ + " (файл „…“, запис N,
// поле F).". Anything else passes on as it is. REQUIRES: called in the
// handler that caught `error`.
[[noreturn]] void RethrowDbfReadError(const EDbfError& error);

// The full message of a missing input for `words`: the sentence above,
// then on its own line MissingInputLine for `path` and `files`
// (app/inputs/reader_common.h).
std::string DbfFilesMissingText(const char* words, const std::string& path, std::span<const char* const> files);

// Whether the trial-balance export of `kind` (SFSDDBF or SBcomS2001) is
// in the trial-balance input folder, with the message when not.
bool CheckDbfBalanceInput(TUiPort& port, TCurrentContext& current, TSDataType kind);

// Each tells whether it read (not when its check refused).
TBalanceReadResult LoadTrialBalanceFromFsdDbf(TUiPort& port, TDatabaseContext& database, TCurrentContext& current,
                                              TReadDataPort& ui);
TBalanceReadResult LoadTrialBalanceFromBcomDbf(TUiPort& port, TDatabaseContext& database, TCurrentContext& current,
                                               TReadDataPort& ui);

// `folder` (UTF-8) holds the export. Each tells how many accounts stood on
// several records and which records carried an amount but no account.
TBalanceReadResult ReadTrialBalanceFromFsdDbf(TDatabaseContext& database, TCurrentContext& current,
                                              const std::string& folder);
TBalanceReadResult ReadTrialBalanceFromBcomDbf(TDatabaseContext& database, TCurrentContext& current,
                                               const std::string& folder);

#endif  // MIROL_APP_DBF_READERS_H
