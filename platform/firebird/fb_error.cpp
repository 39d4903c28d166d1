// Turns a status vector of the client library into EFbError.
#include "platform/firebird/fb_error.h"

#include "platform/firebird/fb_api.h"

namespace fb_detail {

std::string InterpretStatus(const ISC_STATUS* status) {
  // fb_interpret writes one message per call and advances the pointer; a
  // line of the message file is far below this size.
  constexpr int kLineSize = 1024;
  char line[kLineSize];
  const ISC_STATUS* cursor = status;
  std::string text;
  while (fb_interpret(line, kLineSize, &cursor) > 0) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

void CheckStatus(const ISC_STATUS* status) {
  if (!Failed(status)) return;
  std::string text = InterpretStatus(status);
  if (text.empty()) text = "Unknown database error " + std::to_string(status[1]);
  throw EFbError(text, static_cast<int>(isc_sqlcode(status)), status[1]);
}

}  // namespace fb_detail
