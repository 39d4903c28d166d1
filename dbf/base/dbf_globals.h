// TDbfGlobals: the DBF reader's process-wide settings, created on first use
// from the format settings (platform/text/format_settings.h) and kept until the
// program ends.
//
// The code pages are copied once, when the object is created; tests that
// need another system's pages change them here.
//
// Thread safety: filled once on first use (thread-safe), then only read;
// code that changes a setting must make sure no table is being opened at the
// same time.
#ifndef MIROL_DBF_DBF_GLOBALS_H
#define MIROL_DBF_DBF_GLOBALS_H

#include <string>

class TDbfGlobals {
 public:
  TDbfGlobals();

  //! The page of tables that name none: the system's OEM code page.
  int DefaultCodePage() const { return default_code_page_; }
  void SetDefaultCodePage(int code_page) { default_code_page_ = code_page; }
  //! The system's OEM code page.
  int OemCodePage() const { return oem_code_page_; }
  void SetOemCodePage(int code_page) { oem_code_page_ = code_page; }
  //! The system's ANSI code page: the text of the data set.
  int AnsiCodePage() const { return ansi_code_page_; }
  void SetAnsiCodePage(int code_page) { ansi_code_page_ = code_page; }
  //! The locale of new tables' language drivers (2057).
  int DefaultLocale() const { return default_locale_; }
  //! New tables take drivers of the dBase family, not FoxPro.
  bool DefaultDriverFoxPro() const { return false; }
  //! Whether the system converts text of this code page.
  bool IsCodePageSupported(int code_page) const;
  //! This machine's name, written into lock fields.
  const std::string& ComputerName() const { return computer_name_; }

 private:
  int default_code_page_;
  int oem_code_page_;
  int ansi_code_page_;
  int default_locale_;
  std::string computer_name_;
};

//! The one settings object of the process.
TDbfGlobals& DbfGlobals();

#endif  // MIROL_DBF_DBF_GLOBALS_H
