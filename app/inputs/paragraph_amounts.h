// What the engine-backed paragraph readers (DBF exports, import
// descriptions) share: the profile's paragraphs with their B3 rows, the
// profile settings these readers use, and the loop that looks each
// paragraph's amount up and stores what is not zero.
//
// A paragraph's B3 row is the row part of its PF_ADDRESS, an A1 cell
// address: column letters, then the row's digits ("F23" and "AA23" both give
// 23; the row from 1). A null address, or one that is no such address,
// ends the read with kParagraphAddressMessage naming the address, the
// reconciliation row (number and name) and the paragraph code, then
// kValidAddressHint. The paragraph is an expenditure paragraph when
// B3_ROW_RAZH_BEGIN <= row <= B3_ROW_RAZH_END (a null bound reads as 0).
#ifndef MIROL_APP_PARAGRAPH_AMOUNTS_H
#define MIROL_APP_PARAGRAPH_AMOUNTS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/currency.h"

class TCurrentContext;
class TDatabaseContext;
class TProgressDialog;

inline constexpr const char* kParagraphAddressMessage = "Невалиден адрес на параграф в касовия отчет: ";
inline constexpr const char* kValidAddressHint =
    "Адресът е клетката със сумата на параграфа: буквите на колоната и след тях номерът на реда, например F23.";
inline constexpr const char* kReadingB3ProgressText = "Прочитане на касов отчет (B3).";

// One paragraph of the profile's rows, in ibqParagrafi's order.
struct TParagraphLine {
  std::int64_t pf_id = 0;
  int row_number = 0;                  // the reconciliation row's number
  std::string row_name;                // its name, WIN1251
  std::string shif;                    // PF_SHIF, WIN1251 ("" for null)
  std::optional<std::string> address;  // PF_ADDRESS, WIN1251
  std::string sign;                    // PF_SIGN
};

// The settings of the current profile the engine-backed readers use
// (WIN1251 texts; the descriptions as the profile keeps their bytes).
struct TEngineReaderSettings {
  int expenditure_begin = 0;                       // B3_ROW_RAZH_BEGIN
  int expenditure_end = 0;                         // B3_ROW_RAZH_END
  std::optional<std::string> dbf_field;            // DBF_FIELD_NAME
  std::string expenditure_marker;                  // B3_RPAR_MARKER
  std::optional<std::string> b3_description;       // B3_SMI
  std::optional<std::string> balance_description;  // BALANCE_SMI
};

TEngineReaderSettings ReadEngineReaderSettings(TDatabaseContext& database, TCurrentContext& current);
std::vector<TParagraphLine> ReadParagraphLines(TDatabaseContext& database, TCurrentContext& current);

// The row digits of an A1 address ("F23", or absolute "$F$23"); false when
// `address` is not letters followed by digits, or its row is 0 or does not
// fit an int.
bool TryB3Row(std::string_view address, int& row);
// The paragraph's B3 row, or EReadDataError kParagraphAddressMessage.
int ParagraphB3Row(const TParagraphLine& paragraph);
// " (ред N „NAME“, параграф CODE)", UTF-8: where a paragraph stands.
std::string ParagraphPlace(const TParagraphLine& paragraph);

// For each paragraph, with the progress dialog at kReadingB3ProgressText
// counting them (shown): `lookup` gives its amount (0 for none); a
// non-zero amount gets the paragraph's sign and, still non-zero, becomes a
// PARAGRAF_DATA row of the current period. Every amount is found before the
// first is stored.
using TParagraphLookup = std::function<TCurrency(const TParagraphLine& paragraph, bool expenditure)>;
void StoreParagraphAmounts(TDatabaseContext& database, TCurrentContext& current, TProgressDialog& progress,
                           const TEngineReaderSettings& settings, const TParagraphLookup& lookup);

#endif  // MIROL_APP_PARAGRAPH_AMOUNTS_H
