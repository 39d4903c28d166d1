// The tables import descriptions fill; see import_targets.h.
#include "app/parts/import_targets.h"
#include "app/data/stored_text.h"

#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/text/text_case.h"

namespace {

constexpr int kCodeSize = 20;

// Both field tables and IsImportAmountField use this constant, so a changed storage type reaches
// the definitions and the test together.
constexpr TFieldType kAmountType = TFieldType::ftLargeint;

constexpr TImportTargetField kParFields[] = {
    {"Shif", "Параграф", TFieldType::ftString, kCodeSize},
    {"Type", "Тип", TFieldType::ftString, kCodeSize},
    {"Val", "Сума", kAmountType, 0, true},
};

constexpr TImportTargetField kTbFields[] = {
    {"smetka", "Сметка", TFieldType::ftString, kCodeSize}, {"nsdt", "НС Дебит", kAmountType, 0, true},
    {"nskt", "НС Кредит", kAmountType, 0, true},           {"obdt", "ОБ Дебит", kAmountType, 0, true},
    {"obkt", "ОБ Кредит", kAmountType, 0, true},           {"ksdt", "КС Дебит", kAmountType, 0, true},
    {"kskt", "КС Кредит", kAmountType, 0, true},
};

}  // namespace

const char* ImportTargetName(TImportSide side) { return side == TImportSide::kParagraphs ? "Par" : "TB"; }

// The span points into the constant tables above, which live as long as the program, so callers
// may keep it.
std::span<const TImportTargetField> ImportTargetFields(TImportSide side) {
  if (side == TImportSide::kParagraphs) return kParFields;
  return kTbFields;
}

void DefineImportTarget(TDataSet& target, TImportSide side) {
  // Clearing first lets a target be defined again without adding its fields a second time.
  target.FieldDefs().Clear();
  for (const TImportTargetField& field : ImportTargetFields(side)) {
    target.FieldDefs().Add(field.name, field.type, field.size);
  }
}

void SetImportTargetLabels(TDataSet& target, TImportSide side) {
  for (const TImportTargetField& field : ImportTargetFields(side)) {
    SetFieldLabel(target.FieldByName(field.name), field.label);
  }
}

// The field does not say which table it belongs to, so both sides are searched. A 64-bit field
// "NSDT" matches "nsdt" and gives true; "smetka" gives false even as a 64-bit field, because its
// entry is not marked as an amount.
bool IsImportAmountField(const TField& field) {
  if (field.DataType() != kAmountType) return false;
  for (TImportSide side : {TImportSide::kParagraphs, TImportSide::kTrialBalance}) {
    for (const TImportTargetField& target : ImportTargetFields(side)) {
      if (target.amount && SameText(field.FieldName(), target.name)) return true;
    }
  }
  return false;
}
