#include "platform/data/field_defs.h"

#include "platform/data/db_error.h"

unsigned char AnsiUpperChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 0xE0) return static_cast<unsigned char>(c - 0x20);  // а..я
  switch (c) {
    case 0x83: return 0x81;  // ѓ
    case 0x90: return 0x80;  // ђ
    case 0x9A: return 0x8A;  // љ
    case 0x9C: return 0x8C;  // њ
    case 0x9D: return 0x8D;  // ќ
    case 0x9E: return 0x8E;  // ћ
    case 0x9F: return 0x8F;  // џ
    case 0xA2: return 0xA1;  // ў
    case 0xB3: return 0xB2;  // і
    case 0xB4: return 0xA5;  // ґ
    case 0xB8: return 0xA8;  // ё
    case 0xBA: return 0xAA;  // є
    case 0xBC: return 0xA3;  // ј
    case 0xBE: return 0xBD;  // ѕ
    case 0xBF: return 0xAF;  // ї
    default: return c;
  }
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AnsiUpperChar(static_cast<unsigned char>(a[i])) !=
        AnsiUpperChar(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

void TFieldDef::SetName(std::string name) {
  name_ = std::move(name);
  if (owner_ != nullptr) owner_->names_.Forget();
}

TFieldDef& TFieldDefs::Add(std::string name, TFieldType data_type, int size, bool required) {
  if (IndexOf(name) >= 0) DatabaseError(FormatMessage(kMsgDuplicateFieldName, {name}));
  int field_no = Count() + 1;
  items_.push_back(std::make_unique<TFieldDef>(std::move(name), data_type, size, required, field_no));
  items_.back()->owner_ = this;
  names_.Added(items_.back()->Name(), field_no - 1);
  return *items_.back();
}

void TFieldDefs::Clear() {
  items_.clear();
  names_.Forget();
  updated_ = false;
}

void TFieldDefs::Assign(const TFieldDefs& source) {
  if (&source == this) return;
  items_.clear();
  names_.Forget();
  for (const auto& def : source.items_) {
    TFieldDef& copy = Add(def->Name(), def->DataType(), def->Size(), def->Required());
    copy.SetPrecision(def->Precision());
    copy.SetAttributes(def->Attributes());
  }
  updated_ = source.updated_;
}

int TFieldDefs::IndexOf(std::string_view name) const {
  return names_.Find(name, Count(), [this](int position) -> std::string_view {
    return items_[static_cast<size_t>(position)]->Name();
  });
}

TFieldDef* TFieldDefs::FindDef(std::string_view name) {
  int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

const TFieldDef* TFieldDefs::FindDef(std::string_view name) const {
  int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

TFieldDef& TFieldDefs::Find(std::string_view name) {
  TFieldDef* def = FindDef(name);
  if (def == nullptr) DatabaseError(FormatMessage(kMsgFieldNotFound, {name}));
  return *def;
}
