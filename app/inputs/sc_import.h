// The data of another accounting program, which keeps its chart of
// accounts, opening balances, postings and documents as DBF tables in one
// folder. Two actions of the main window work with them; no menu, button or
// shortcut reaches either.
//
// ReadScData (acSC_READ), with the read-data port's folder chooser and
// progress dialog:
//   1. The folder chooser; Cancel ends the action with nothing changed.
//   2. Checks before anything is deleted: the folder exists, and each of
//      the tables "smetplan", "sal", "kontir" and "dnevnik" (".dbf", the
//      name found without regard to case) opens read-only and has every
//      field its copy reads. A failure ends the action with
//      EScDataError and the copies as they were.
//   3. A savepoint (app/profiles/action_savepoint.h); "delete from sc_sal",
//      "delete from sc_smetplan", "delete from sc_kontir", "delete from
//      sc_dnevnik"; then each table in the order of kScCopies: its insert
//      once per source record, every parameter taking the value of the
//      source field of the same name (null stays null), the progress dialog
//      showing the copy's caption, the range 0 .. the table's record count
//      and the record's number.
//   4. Commit retaining and the information "OK".
// A failure in step 3 (a value the column refuses, a damaged record) rolls
// the transaction back to the savepoint, so the four tables hold what they
// held before, and passes to the caller. The progress dialog is hidden in
// every case. The source files are never written.
//
// ShowScOpeningBalances (acSC_OB): builds the opening balances per account
// (TScOpeningBalances::Build) and shows them in "FormOBSC" through the
// port, on their first record. Nothing is written to the database.
#ifndef MIROL_APP_SC_IMPORT_H
#define MIROL_APP_SC_IMPORT_H

#include <stdexcept>
#include <string_view>

#include "app/errors/detailed_error.h"
#include "platform/data/memory_dataset.h"

class TDataSet;
class TDatabaseContext;
class TReadDataPort;
class TUiPort;

class EScDataError : public EDetailedError {
 public:
  using EDetailedError::EDetailedError;
};

// One table's copy: its source, the insert into the database, whose
// parameters name the source fields it reads, and the progress dialog's
// text.
struct TScCopy {
  std::string_view table;  // the source table's name, without ".dbf"
  std::string_view insert;
  std::string_view caption;
};

inline constexpr TScCopy kScCopies[] = {
    {"smetplan", "insert into sc_smetplan values (:splan,:nomer, :name, :tips, :a1, :a2)", "Сметкоплан"},
    {"sal", "insert into sc_sal values (:sal, :splan, :dsum, :ksum)", "Начално салдо"},
    {"kontir", "insert into sc_kontir values (:kontir,:dnevnik,:dt,:kt,:suma)", "Контировки"},
    {"dnevnik",
     "insert into sc_dnevnik values (:dnevnik, :cop, :datav, :vidd, :n, :datai, :dann, :kontr, :zab, "
     ":kodd, :typsd, :klon)",
     "Документи"},
};

inline constexpr const char* kScDoneMessage = "OK";

// The day before which postings count towards the opening balances.
inline constexpr int kScOpeningYear = 2006;
inline constexpr int kScOpeningMonth = 1;
inline constexpr int kScOpeningDay = 3;

// What the copies' checks say (UTF-8, the path or name after them).
inline constexpr const char* kScFolderMissing = "Не е намерена папката с данни:\r\n";
inline constexpr const char* kScTableMissing = "В папката с данни няма таблица ";
inline constexpr const char* kScTableUnreadable = "Таблицата не може да бъде прочетена:\r\n";
inline constexpr const char* kScFieldMissing = "В таблицата няма поле ";

// FormOBSC, the window of the opening balances.
class TOpeningBalancesPort {
 public:
  virtual ~TOpeningBalancesPort() = default;
  // Shows the balances modally in a grid with footer sums; returns once the
  // window is closed. The data set stays open meanwhile.
  virtual void ShowOpeningBalances(TDataSet& balances) = 0;
};

// The opening balances per account (mdOBSC): `smetka` text 6, `name` text
// 40, `type` integer, `nsdt` and `nskt` fixed-point with four decimals,
// `obdt`, `obkt`, `ksdt`, `kskt` floating point (left empty).
class TScOpeningBalances {
 public:
  TScOpeningBalances();

  // One line per chart account of sc_smetplan in the order of its code,
  // joined with its opening balance of sc_sal (an account without one
  // starts from empty sums; one with several balances has a line for
  // each). Then every posting dated before 3 January 2006 (kScOpening*)
  // adds its amount to `nsdt` of the first line whose code is its debit
  // account (compared exactly) and to `nskt` of the first line whose code
  // is its credit account (compared without regard to case); a code no
  // line has adds nothing. Leaves mdOBSC open on its first record.
  void Build(TDatabaseContext& context);

  TMemoryDataSet& mdOBSC() { return balances_; }

 private:
  TMemoryDataSet balances_;
};

void ReadScData(TUiPort& port, TDatabaseContext& database, TReadDataPort& ui);
void ShowScOpeningBalances(TDatabaseContext& context, TOpeningBalancesPort& port);

#endif  // MIROL_APP_SC_IMPORT_H
