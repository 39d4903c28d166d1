// The tables import descriptions fill; see import_targets.h.
#include "app/data/import_targets.h"
#include "app/data/stored_text.h"

#include "platform/data/dataset.h"

namespace {

// Lays out the two tables an import can fill, one for paragraphs and one for accounts with their
// debit and credit amounts. Definition and labelling both walk the same field list for the chosen
// side, so a column added to a list gets its type, size and caption together.
constexpr int kCodeSize = 20;

constexpr TImportTargetField kParFields[] = {
    {"Shif", "Параграф", TFieldType::ftString, kCodeSize},
    {"Type", "Тип", TFieldType::ftString, kCodeSize},
    {"Val", "Сума", TFieldType::ftCurrency, 0},
};

constexpr TImportTargetField kTbFields[] = {
    {"smetka", "Сметка", TFieldType::ftString, kCodeSize}, {"nsdt", "НС Дебит", TFieldType::ftCurrency, 0},
    {"nskt", "НС Кредит", TFieldType::ftCurrency, 0},      {"obdt", "ОБ Дебит", TFieldType::ftCurrency, 0},
    {"obkt", "ОБ Кредит", TFieldType::ftCurrency, 0},      {"ksdt", "КС Дебит", TFieldType::ftCurrency, 0},
    {"kskt", "КС Кредит", TFieldType::ftCurrency, 0},
};

}  // namespace

const char* ImportTargetName(TImportSide side) { return side == TImportSide::kParagraphs ? "Par" : "TB"; }

std::span<const TImportTargetField> ImportTargetFields(TImportSide side) {
  // The lists have static storage, so the returned span never dangles.
  if (side == TImportSide::kParagraphs) return kParFields;
  return kTbFields;
}

void DefineImportTarget(TDataSet& target, TImportSide side) {
  // Clearing first lets a data set be defined again, even for the other side, without keeping old
  // columns.
  target.FieldDefs().Clear();
  for (const TImportTargetField& field : ImportTargetFields(side)) {
    target.FieldDefs().Add(field.name, field.type, field.size);
  }
}

void SetImportTargetLabels(TDataSet& target, TImportSide side) {
  for (const TImportTargetField& field : ImportTargetFields(side)) {
    // The lookup goes by field name, so the fields must exist before labelling.
    SetFieldLabel(target.FieldByName(field.name), field.label);
  }
}
