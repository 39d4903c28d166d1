// Turns a status vector of the client library into EFbError.
#include "platform/firebird/fb_error.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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
  // Codes, texts and the system's error number travel in the vector as typed
  // words; an argument belongs to the code before it, and a counted text
  // takes one word more.
  std::vector<TFbStatusCode> codes;
  std::vector<std::string> texts;
  int os_error = 0;
  for (const ISC_STATUS* item = status; *item != isc_arg_end;) {
    const ISC_STATUS type = item[0];
    if (type == isc_arg_gds || type == isc_arg_warning) {
      codes.push_back({item[1], {}});
    } else if (type == isc_arg_string || type == isc_arg_cstring) {
      std::string text = type == isc_arg_cstring
                             ? std::string(reinterpret_cast<const char*>(item[2]), static_cast<std::size_t>(item[1]))
                             : std::string(reinterpret_cast<const char*>(item[1]));
      if (!codes.empty()) codes.back().args.push_back(text);
      texts.push_back(std::move(text));
    } else if (type == isc_arg_number) {
      if (!codes.empty()) codes.back().args.push_back(std::to_string(item[1]));
    } else if (type == isc_arg_unix && os_error == 0) {
      os_error = static_cast<int>(item[1]);
    }
    item += type == isc_arg_cstring ? 3 : 2;
  }
  throw EFbError(text, static_cast<int>(isc_sqlcode(status)), status[1], std::move(texts), os_error, std::move(codes));
}

}  // namespace fb_detail
