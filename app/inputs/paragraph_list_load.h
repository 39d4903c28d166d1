// Loading the current profile's paragraph list from its B3 workbook
// ("Зареди параграфите", reached from the list's editor, so it runs under
// that editor's savepoint and commits nothing).
//
// LoadParagraphList:
//   1. PARAGRAF_TYPE (the writing of paragraph codes) must be set, else
//      kChooseParagraphTypeMessage (error); the paragraph kind B3_DATA_TYPE
//      must be B3 or BO3, whose code patterns the load knows, else
//      kParagraphKindNotLoadableMessage (error). Nothing changes then.
//   2. ChooseOpenFile (none: nothing happens), then the progress dialog,
//      range 0 to 7: "Отваряне на работната книга"; "Отваряне на " + file;
//      the workbook (kInvalidB3FileMessage) and the sheet B3_SHEET
//      (FindSheet's missing-sheet message) are checked before anything
//      is deleted; "Изтриване на параграфите": the profile's list goes.
//   3. The groups "Приход", "Трансфер", "Финансиране", "Разход" over their
//      B3_ROW_..._BEGIN .. _END rows, each read only when both rows are
//      set; the progress advances for each group either way.
//   4. In every case the progress dialog hides and ibdsParagrafList is
//      opened again.
//
// One group: for each sheet row, the first match of the kind's code pattern
// in the code cell (B3_PARAGRAF_COL), the name (B3_NAME_COL, cut to 150
// characters) and the address B3_VALUE_COL + row; a code of three
// characters gets a leading "0". Then, when B3_SUBPARAGRAF_COL is set, the
// same over the sub-code and sub-name columns, and for the kind B3 a code
// "12-34" becomes "1234".
#ifndef MIROL_APP_PARAGRAPH_LIST_LOAD_H
#define MIROL_APP_PARAGRAPH_LIST_LOAD_H

#include <string>
#include <string_view>

#include "app/data/stored_enums.h"

class TDataContext;
class TReadDataPort;

inline constexpr const char* kChooseParagraphTypeMessage = "Моля изберете вида на изписване за шифър на параграф.";
inline constexpr const char* kParagraphKindNotLoadableMessage =
    "Параграфите могат да бъдат заредени само от касов отчет B3 или BO3.";

void LoadParagraphList(TDataContext& context, TReadDataPort& ui);

// True for the kinds whose codes have a pattern: B3 and BO3.
bool HasParagraphCodePattern(TPDataType kind);

// The leftmost match of the code pattern of the kind in a cell's text:
// "\d{1,2}-?\d{1,2}" for B3, "\d{1,2}-\d{1,2}" for BO3. Empty when
// nothing matches or the kind has no pattern.
std::string MatchParagraphCode(std::string_view text, TPDataType kind);

// The paragraph code a B3 sheet cell gives, as the list load and the address
// scan both store it: the match above, a code of three characters with a
// leading "0" ("5-7" gives "05-7"), and, for a cell of the sub-code column
// of the kind B3, "12-34" written "1234". Empty when nothing matches.
std::string ParagraphCodeOfCell(std::string_view text, TPDataType kind, bool sub_code_column);

#endif  // MIROL_APP_PARAGRAPH_LIST_LOAD_H
