// The two tables an import description fills: "Par" with the paragraph
// amounts (the code, a marker that tells expenditure lines apart, the
// amount) and "TB" with the trial balance (the account and its six
// amounts). Their fields, with the display names under which the import
// wizard offers them, are fixed here once, for the wizard and the readers.
//
// The amounts are whole ten-thousandths (the currency type's count) in
// 64-bit integers, not the engine's currency, which is a double and cannot
// hold every cent from 2^46 up; the engine sums them exactly
// (app/parts/engine_tables.h).
#ifndef MIROL_APP_IMPORT_TARGETS_H
#define MIROL_APP_IMPORT_TARGETS_H

#include <span>

#include "platform/data/db_types.h"

class TDataSet;
class TField;

// Which stored description: the paragraph side (B3_SMI, imported into the
// table Par) or the trial-balance side (BALANCE_SMI, into TB).
enum class TImportSide { kParagraphs, kTrialBalance };

struct TImportTargetField {
  const char* name;
  const char* label;  // the display name, UTF-8
  TFieldType type;
  int size;             // characters of a text field, else 0
  bool amount = false;  // ten-thousandths in a 64-bit integer
};

// The table's name ("Par", "TB") and its fields in order.
const char* ImportTargetName(TImportSide side);
std::span<const TImportTargetField> ImportTargetFields(TImportSide side);

// Gives the closed data set the side's field definitions; once open, its
// fields carry the display names (SetImportTargetLabels).
void DefineImportTarget(TDataSet& target, TImportSide side);
// The display names of the side's fields on the open data set (Windows-1251).
void SetImportTargetLabels(TDataSet& target, TImportSide side);

// Whether `field` is an amount of an import target: a 64-bit integer field
// named (letter case not counting) as one of the targets' amounts.
bool IsImportAmountField(const TField& field);

#endif  // MIROL_APP_IMPORT_TARGETS_H
