// Exception texts for the person; see error_text.h.
#include "app/error_text.h"

#include <string_view>

#include "app/ui_port.h"
#include "platform/text/codepage.h"
#include "platform/data/db_error.h"

namespace {

// Walks the text character by character: the lead byte gives the length, and the bytes after it
// must have the form 10xxxxxx. Bytes D0 94 pass; C4 E0 fail, as E0 is no continuation byte. Empty
// text is valid.
bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0x80) {
      return false;
    }
    // A character cut off by the end of the text fails here, before the loop reads past it.
    if (pos + length > text.size()) return false;
    for (size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return false;
    }
    pos += length;
  }
  return true;
}

}  // namespace

std::string ExceptionText(const std::exception& error) {
  const std::string_view text = error.what();
  if (IsValidUtf8(text)) return std::string(text);
  return AnsiToUtf8(text);
}

void ShowException(TUiPort& port, const std::exception& error) {
  port.ShowMessage(TMessageKind::kError, ExceptionText(error));
}

bool RunGuarded(TUiPort& port, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const EAbort&) {
    // This handler must stand before the general one, or silent aborts would show a message box.
    return false;
  } catch (const std::exception& error) {
    ShowException(port, error);
    return false;
  }
}
