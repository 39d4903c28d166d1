// Text conversion between a table's code page and the ANSI code page.
#include "dbf/base/dbf_translator.h"

#include "platform/text/codepage.h"

// Picks one conversion in Setup and applies it to strings in both directions. A source page of 0,
// or one equal to the ANSI page, leaves converts_ false and the text is copied. Otherwise Setup
// asks for a byte table per direction; where a table is null, ToAnsi and FromAnsi convert the
// string through ConvertCodePage instead.
void TDbfTranslator::Setup(TDbfTranslationMode mode, int table_code_page, int ansi_code_page,
                           int oem_code_page) {
  mode_ = mode;
  ansi_code_page_ = ansi_code_page;
  source_code_page_ = 0;
  to_ansi_ = nullptr;
  from_ansi_ = nullptr;
  converts_ = false;
  if (mode == TDbfTranslationMode::tmOem) source_code_page_ = oem_code_page;
  if (mode == TDbfTranslationMode::tmCodePage) source_code_page_ = table_code_page;
  if (source_code_page_ == 0 || source_code_page_ == ansi_code_page) {
    source_code_page_ = 0;
    return;
  }
  converts_ = true;
  to_ansi_ = ByteTranslationTable(source_code_page_, ansi_code_page);
  from_ansi_ = ByteTranslationTable(ansi_code_page, source_code_page_);
}

bool TDbfTranslator::ToAnsiInPlace(char* text, size_t length) const {
  if (!converts_) return true;
  if (to_ansi_ == nullptr) return false;
  for (size_t i = 0; i < length; ++i) {
    // The cast to uint8_t keeps bytes from 0x80 up from becoming negative indexes where char is
    // signed.
    text[i] = static_cast<char>(to_ansi_[static_cast<uint8_t>(text[i])]);
  }
  return true;
}

std::string TDbfTranslator::ToAnsi(std::string_view text) const {
  std::string result(text);
  if (!converts_) return result;
  // A false return leaves result unconverted, so the fallback starts again from text.
  if (ToAnsiInPlace(result.data(), result.size())) return result;
  return ConvertCodePage(source_code_page_, ansi_code_page_, text);
}

std::string TDbfTranslator::FromAnsi(std::string_view text) const {
  if (!converts_) return std::string(text);
  if (from_ansi_ == nullptr) return ConvertCodePage(ansi_code_page_, source_code_page_, text);
  std::string result(text);
  for (char& c : result) c = static_cast<char>(from_ansi_[static_cast<uint8_t>(c)]);
  return result;
}
