// Columns of the data grid; see grid_column.h.
#include "app/ui/grid/grid_column.h"

#include "app/data/stored_text.h"
#include "platform/data/db_types.h"
#include "platform/data/currency.h"
#include "platform/data/field.h"

// Turns the bound field's 8-bit values into the UTF-8 texts a cell, its editor and its title show,
// and turns an edited text back into what is stored. SetField binds the column and copies the
// label. DisplayText and EditText read the field's current value at each call, and FieldTextOf
// reverses EditText's key-to-choice lookup.
TColumnEh::TColumnEh(int id, std::string field_name) : id_(id), field_name_(std::move(field_name)) {}

std::string TColumnEh::EffectiveCaption() const {
  if (!title_caption_.empty()) return title_caption_;
  if (!field_label_.empty()) return field_label_;
  return field_name_;
}

void TColumnEh::TakeLabel(const TField& field) { field_label_ = StoredToUtf8(field.DisplayLabel()); }

// Unbinding with null leaves the last label in place, so the title survives the data set closing.
void TColumnEh::SetField(TField* field) {
  field_ = field;
  if (field != nullptr) field_label_ = StoredToUtf8(field->DisplayLabel());
}

QString TColumnEh::TitleBand() const {
  std::string caption = EffectiveCaption();
  // Only the first bar splits: "A|B|C" gives the band "A" and, in TitleText, the title "B|C".
  size_t bar = caption.find('|');
  if (bar == std::string::npos) return {};
  return QString::fromStdString(caption.substr(0, bar));
}

QString TColumnEh::TitleText() const {
  std::string caption = EffectiveCaption();
  size_t bar = caption.find('|');
  if (bar == std::string::npos) return QString::fromStdString(caption);
  return QString::fromStdString(caption.substr(bar + 1));
}

const TColumnFooterEh& TColumnEh::Footer(int row) const {
  static const TColumnFooterEh kEmpty;
  if (row < 0 || row >= FooterCount()) return kEmpty;
  return footers_[static_cast<size_t>(row)];
}

TColumnFooterEh& TColumnEh::Footers(int row) {
  // Growing may move the entries, so a reference from an earlier call must not be kept across this
  // one.
  if (row >= FooterCount()) footers_.resize(static_cast<size_t>(row) + 1);
  return footers_[static_cast<size_t>(row)];
}

namespace {

constexpr int kCurrencyScaleDigits = 4;  // TCurrency::kScale is 10^4

bool IsDateTimeFieldType(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime ||
         type == TFieldType::ftTimeStamp;
}

}  // namespace

std::string TColumnEh::DisplayText() const {
  if (field_ == nullptr) return {};
  // Either list bypasses the display format, even for a numeric or date field.
  if (!key_list_.empty() || !pick_list_.empty()) return EditText();
  // A field with its own OnGetText handler keeps that text; the column's format is then ignored.
  if (!display_format_.empty() && !field_->OnGetText) {
    TFieldType type = field_->DataType();
    if (IsNumericFieldType(type)) {
      if (field_->IsNull()) return {};
      // A fixed-point amount from its ten-thousandths: through a double the
      // largest would show a cent off.
      if (type == TFieldType::ftBCD) {
        // With four scale digits, a raw 123400 is formatted as 12.34.
        return StoredToUtf8(FormatFloat(display_format_, field_->AsCurrency().Raw(), kCurrencyScaleDigits));
      }
      return StoredToUtf8(FormatFloat(display_format_, field_->AsFloat()));
    }
    if (IsDateTimeFieldType(type)) {
      if (field_->IsNull()) return {};
      return StoredToUtf8(FormatDateTime(display_format_, field_->AsDateTime()));
    }
  }
  return StoredToUtf8(field_->DisplayText());
}

std::string TColumnEh::EditText() const {
  if (field_ == nullptr) return {};
  std::string text = StoredToUtf8(field_->Text());
  if (key_list_.empty()) return text;
  for (size_t i = 0; i < key_list_.size(); ++i) {
    // The first equal key wins; a key without a paired choice shows the stored value itself.
    if (key_list_[i] == text) return i < pick_list_.size() ? pick_list_[i] : text;
  }
  return text;
}

std::string TColumnEh::FieldTextOf(std::string_view text) const {
  if (!key_list_.empty()) {
    // Picks beyond the key list are not matched and are stored as typed. The comparison is exact,
    // including case.
    for (size_t i = 0; i < pick_list_.size() && i < key_list_.size(); ++i) {
      if (pick_list_[i] == text) return Utf8ToStored(key_list_[i]);
    }
  }
  return Utf8ToStored(text);
}
