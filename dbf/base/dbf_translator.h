// TDbfTranslator: converts text between an open table's code page and the
// data set's ANSI code page, in the translation mode the table was given.
//
// Single-byte pages convert through a 256-entry table chosen once, so a
// string field costs one table look-up per byte; multi-byte table pages go
// through Unicode (the result may then be shorter or longer than the
// source). tmNone and tmAnsi copy. Characters the target page lacks take
// the system's best fit.
//
// Thread safety: constant after Setup; may be shared by readers.
#ifndef MIROL_DBF_DBF_TRANSLATOR_H
#define MIROL_DBF_DBF_TRANSLATOR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/base/dbf_lang.h"

class TDbfTranslator {
 public:
  //! A translator that copies (tmNone).
  TDbfTranslator() = default;

  //! Chooses the conversion: tmOem converts between oem and ansi,
  //! tmCodePage between table_code_page and ansi.
  void Setup(TDbfTranslationMode mode, int table_code_page, int ansi_code_page, int oem_code_page);

  TDbfTranslationMode Mode() const { return mode_; }
  //! The page text is converted from when reading (0 when nothing converts).
  int SourceCodePage() const { return source_code_page_; }
  //! Whether reading changes bytes at all.
  bool Converts() const { return converts_; }
  //! Table to ANSI for single-byte pages, else null (copy or Unicode).
  const uint8_t* ToAnsiTable() const { return to_ansi_; }

  //! Converts `text` in place when a byte table applies; returns false when
  //! the conversion needs ToAnsi's string form instead.
  bool ToAnsiInPlace(char* text, size_t length) const;
  //! Text of the table's page as ANSI text.
  std::string ToAnsi(std::string_view text) const;
  //! ANSI text as text of the table's page.
  std::string FromAnsi(std::string_view text) const;

 private:
  TDbfTranslationMode mode_ = TDbfTranslationMode::tmNone;
  int source_code_page_ = 0;             // the table's side of the conversion
  int ansi_code_page_ = 0;               // the data set's side
  bool converts_ = false;                // reading may change bytes
  const uint8_t* to_ansi_ = nullptr;     // source -> ANSI, single-byte pages
  const uint8_t* from_ansi_ = nullptr;   // ANSI -> source, single-byte pages
};

#endif  // MIROL_DBF_DBF_TRANSLATOR_H
