// The readers of the paragraph DBF exports of accounting systems, for the
// current profile and period:
//
//   kind        files                              key  selector           value
//   PFSDDBF     "BSPPR3.DBF" (other paragraphs)     par  which file         DBF_FIELD_NAME,
//               and "BSPR3.DBF" (expenditure), in                           "ottr" when null
//               the chosen folder                                           or empty
//   PBcomS2001  "otchet.DBF" in the chosen folder   shif pgroup 2 / 1       ob_pvalue
//   PFSDDBF2    the chosen file                     P1   A4 2 / 1           IZ
//
// Check phase (PrepareDbfParagraphInput, before the read-data action deletes
// anything; it touches no stored data): the files must be there (names
// looked up without regard to letter case), else DbfFilesMissingText
// with kParagraphInputWords, naming the missing files and the folder looked
// in (warning), and false. Each export is opened
// read-only (its bytes stay as they were) and its key, selector and value
// fields are imported into the engine table "dbf" (the expenditure export of
// PFSDDBF into "dbfr"), indexed on its key; the value as whole
// ten-thousandths read from its digits (ReadDbfAmount), which the engine
// sums exactly (app/parts/engine_tables.h). The layout's fields and every
// paragraph's address and code are checked. Failures (EReadDataError,
// UTF-8): the DBF reader's refusal (app/inputs/dbf_readers.h);
// kDbfNotANumberMessage for a key, selector or value whose text is no
// number; kAmountOutOfRangeMessage + file, record and field for a value
// beyond the program's range (app/data/parse_amount.h); kDbfImportMessage + the file and the first
// line of the import's log; kDbfFieldMissingMessage for a field the export lacks;
// kDbfValueFieldMessage for a DBF_FIELD_NAME that is not a field name of
// both exports; kParagraphAddressMessage; kParagraphCodeMessage for a code
// without a digit.
//
// Loaders (LoadB3FromFsdDbf ...; REQUIRES: the check phase returned true
// for the kind): the busy window, the progress dialog, per paragraph one
// parameterised query of its amounts over the imported table (key
// DigitsToInt of the trimmed code: "01-02" is 102), summed exactly, and the
// non-zero sums stored with the paragraph's sign
// (app/inputs/paragraph_amounts.h); a sum beyond the program's range ends
// the read with kAmountOutOfRangeMessage + "сборът на параграф CODE, ред N,
// файл „FILE“."; the rows checked and read again (ReopenCheckedRowAmounts,
// app/inputs/reader_common.h). They
// commit nothing: the read-data action commits.
#ifndef MIROL_APP_DBF_PARAGRAPH_READERS_H
#define MIROL_APP_DBF_PARAGRAPH_READERS_H

#include "app/data/stored_enums.h"

class TCurrentContext;
class TDataContext;
class TDatabaseContext;
class TPartsContext;
class TReadDataPort;

inline constexpr const char* kFsdParagraphFile = "BSPPR3.DBF";
inline constexpr const char* kFsdExpenditureFile = "BSPR3.DBF";
inline constexpr const char* kBcomParagraphFile = "otchet.DBF";
inline constexpr const char* kDefaultDbfValueField = "ottr";

inline constexpr const char* kDbfImportMessage = "DBF файлът не може да бъде зареден изцяло: ";
inline constexpr const char* kDbfValueFieldMessage =
    "Настройката „Поле за стойност“ (DBF_FIELD_NAME) не е име на поле от DBF файла: ";
inline constexpr const char* kParagraphCodeMessage = "Кодът на параграф не съдържа цифри: ";

// `kind` is PFSDDBF, PBcomS2001 or PFSDDBF2.
bool PrepareDbfParagraphInput(TDataContext& context, TPDataType kind);

// Each returns true: the trial balance is read next.
bool LoadB3FromFsdDbf(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts, TReadDataPort& ui);
bool LoadB3FromBcomDbf(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts, TReadDataPort& ui);
bool LoadB3FromFsd2Dbf(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts, TReadDataPort& ui);

#endif  // MIROL_APP_DBF_PARAGRAPH_READERS_H
