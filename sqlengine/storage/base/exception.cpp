// Builds the two message forms of the engine exception.
#include "sqlengine/storage/base/exception.h"

#include <cstdio>
#include <utility>

#include "platform/text/format_settings.h"

namespace {

constexpr std::string_view kNativeErrorSeparator = " - Native error: ";
constexpr std::string_view kArgumentsInvalid = " Arguments are invalid!";

std::string FormatCode(const char* pattern, std::int32_t code) {
  char buffer[32];
  const int length = std::snprintf(buffer, sizeof buffer, pattern, static_cast<int>(code));
  return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string FinishedMessage(std::int32_t native_error, std::string_view text) {
  std::string message(text);
  message += kNativeErrorSeparator;
  message += FormatCode("%.5d", native_error);
  return message;
}

std::vector<std::string> ArgTexts(std::span<const TTesselFormatArg> args) {
  std::vector<std::string> texts;
  texts.reserve(args.size());
  for (const TTesselFormatArg& arg : args) {
    std::string text;
    if (arg.IsText()) {
      text = arg.AsText();
    } else if (arg.IsInteger()) {
      text = std::to_string(arg.AsInteger());
    } else {
      const TTesselFormatArg one[] = {arg};
      TryTesselFormat("%g", one, text, FormatSettings().decimal_separator);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace

std::string TesselFormatMessage(std::int32_t native_error, std::string_view format,
                                std::span<const TTesselFormatArg> args) {
  std::string message;
  // Numbers are written as the user reads them, with the decimal separator
  // of the format settings.
  if (!TryTesselFormat(format, args, message, FormatSettings().decimal_separator)) {
    message.assign(format);
    message += kArgumentsInvalid;
  }
  message += kNativeErrorSeparator;
  message += FormatCode("%5d", native_error);
  return message;
}

ETesselException::ETesselException(std::int32_t native_error, std::string_view text)
    : ETesselException(TMessageTag{}, native_error, FinishedMessage(native_error, text)) {}

ETesselException::ETesselException(std::int32_t native_error, std::string_view format,
                                   std::initializer_list<TTesselFormatArg> args)
    : ETesselException(TMessageTag{}, native_error,
                       TesselFormatMessage(native_error, format,
                                           std::span<const TTesselFormatArg>(args.begin(),
                                                                             args.size())),
                       std::span<const TTesselFormatArg>(args.begin(), args.size())) {}

ETesselException ETesselException::CreateFmt(std::int32_t native_error, std::string_view format,
                                             std::span<const TTesselFormatArg> args) {
  return ETesselException(TMessageTag{}, native_error,
                          TesselFormatMessage(native_error, format, args), args);
}

ETesselException::ETesselException(TMessageTag, std::int32_t native_error, std::string message,
                                   std::span<const TTesselFormatArg> args)
    : std::runtime_error(message),
      native_error_(native_error),
      message_(std::make_shared<const std::string>(std::move(message))),
      args_(std::make_shared<const std::vector<std::string>>(ArgTexts(args))) {}
