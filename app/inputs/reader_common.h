// What the readers of every input kind share: the busy window, the rules
// for amounts (zero to the cent, the sign of a paragraph or account, the
// currency range) and the storing of trial-balance lines.
//
// Every reader reads and checks its whole input before it stores the first
// line, so a bad record never leaves half an input stored; the read-data
// action (app/inputs/read_data.h) undoes whatever the reader stored when it fails.
#ifndef MIROL_APP_READER_COMMON_H
#define MIROL_APP_READER_COMMON_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/currency.h"

class TCurrentContext;
class TDatabaseContext;
class TReadDataPort;

// An amount beyond the currency type's range; where it stands follows.
inline constexpr const char* kAmountOutOfRangeMessage =
    "Сумата е извън допустимите граници (по абсолютна стойност до 922 337 203 685 477,58): ";

// The trial-balance lines keep kAccountCodeSize characters of an account
// code; a longer code ends the read with kAccountTooLongMessage, the code
// and where it stands.
inline constexpr std::size_t kAccountCodeSize = 4;
inline constexpr const char* kAccountTooLongMessage = "Сметката в оборотната ведомост е по-дълга от 4 знака: ";

// The keys a reader stores under.
struct TCurrentKeys {
  std::int64_t profile_id;
  std::int64_t period_id;
};

// REQUIRES: a current profile and period (std::logic_error otherwise).
TCurrentKeys CurrentKeys(TCurrentContext& context);

// The main window is busy from construction to destruction.
class TBusyWindow {
 public:
  // `ui` must outlive the object.
  explicit TBusyWindow(TReadDataPort& ui);
  ~TBusyWindow();
  TBusyWindow(const TBusyWindow&) = delete;
  TBusyWindow& operator=(const TBusyWindow&) = delete;

 private:
  TReadDataPort& ui_;
};

// Zero to the cent, halves going to the even cent: 0.004 and 0.005 are,
// 0.006 is not. The trial balance's rule for its lines.
bool ZeroToTheCent(TCurrency amount);

// The sign of a paragraph or account: "+" the absolute value, "-" minus it,
// anything else the value as it is.
TCurrency ApplySign(TCurrency value, std::string_view sign);

// An existing file (a folder does not count). `path` is UTF-8.
bool IsExistingFile(const std::string& path);

// The line that follows a reader's refusal of its input path (UTF-8): what
// was looked for and where, so the person knows which file to put where.
// For an input that is a folder, `files` are the files it must hold, and
// the line names those missing and the folder looked in (or that the path
// is no folder); for an input that is one file (`files` empty), the file
// and its folder. An input not chosen (empty or kNoPathCaption) says so.
std::string MissingInputLine(const std::string& path, std::span<const char* const> files);

// One trial-balance line: the account code (WIN1251) and the six amounts
// NSDT, NSKT, OBDT, OBKT, KSDT, KSKT.
struct TBalanceLine {
  std::string code;
  TCurrency amounts[6];
};

// Budget trial balances repeat a synthetic account on its analytic lines,
// and an account is only right as the sum of all of them: the lines of one
// code become one line with the six sums, where the code first stood. A line
// whose six sums are zero to the cent is then dropped. Returns how many
// codes stood on more than one line. The sums are taken exactly, so lines
// that pass the limit and come back within it are read; a sum beyond the
// program's range is EReadDataError kAmountOutOfRangeMessage + "сборът на
// сметка CODE, колона COLUMN, файл „FILE“." (`file` UTF-8).
int MergeRepeatedAccounts(std::vector<TBalanceLine>& lines, const std::string& file);

// Refuses, before the rows are read again, a row of the current profile
// whose figures in the current period leave the program's range (its
// paragraph sum, its account sums, its distributions, or its sum of
// accounts, difference or rest by its formulas): EReadDataError
// kRowFigureOutOfRangeMessage + "ред N, „CAPTION“ = VALUE.". Shown, such a
// figure would read 0,00, or the rows would not open at all.
inline constexpr const char* kRowFigureOutOfRangeMessage =
    "Сума на ред от равнението е извън допустимите граници (по абсолютна стойност до 922 337 203 685 477,58): ";
void CheckRowFigures(TDatabaseContext& database, TCurrentContext& current);

// CheckRowFigures, then the rows and their amounts read again
// (TCurrentContext::ReopenRowAmounts): how every reader ends.
void ReopenCheckedRowAmounts(TDatabaseContext& database, TCurrentContext& current);

// What a trial-balance loader did: whether it read, how many of its
// accounts stood on several lines (MergeRepeatedAccounts), and which lines
// carried an amount but no account. Such a line is left out (it matches no
// chart entry and no row; a merged account cell leaves its lower lines
// without one), but never silently: the read's information box names them.
struct TBalanceReadResult {
  bool read = false;
  int repeated_accounts = 0;
  std::vector<int> accountless_lines;  // their rows (records of a DBF export), in order
  bool lines_are_records = false;      // accountless_lines counts DBF records
};

// The read's summary of those accounts (UTF-8); empty for none.
std::string RepeatedAccountsText(int count);

// The read's summary of the lines without an account (UTF-8): how many and
// which (the first kMaxListedLines of them); empty for none.
inline constexpr std::size_t kMaxListedLines = 20;
std::string AccountlessLinesText(const TBalanceReadResult& result);

// Inserts the lines into TBALANCE for the current profile and period,
// through the shared statement, in their order. Commits nothing.
void StoreBalanceLines(TDatabaseContext& database, TCurrentContext& current, std::span<const TBalanceLine> lines);

#endif  // MIROL_APP_READER_COMMON_H
