// The reader's process-wide settings.
#include "dbf/base/dbf_globals.h"

#include <unistd.h>

#include <climits>

#include "dbf/base/dbf_lang.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace {

// Builds the process's one settings object on the first call, from the format settings and the
// host name, which stays empty when the system gives none.
constexpr size_t kComputerNameSize = 261;

std::string HostName() {
  char name[kComputerNameSize] = {};
  // The last, zeroed byte is held back so that a cut name still ends.
  if (::gethostname(name, sizeof(name) - 1) != 0) return "";
  return name;
}

}  // namespace

TDbfGlobals::TDbfGlobals()
    : default_code_page_(FormatSettings().oem_code_page),
      oem_code_page_(FormatSettings().oem_code_page),
      ansi_code_page_(FormatSettings().ansi_code_page),
      default_locale_(kDbfDefaultLocale),
      computer_name_(HostName()) {}

// Without the leading :: this would call itself.
bool TDbfGlobals::IsCodePageSupported(int code_page) const { return ::IsCodePageSupported(code_page); }

TDbfGlobals& DbfGlobals() {
  static TDbfGlobals globals;
  return globals;
}
