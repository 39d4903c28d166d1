// Builds the two message forms of the engine exception.
#include "sqlengine/storage/base/exception.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "platform/text/format_settings.h"

namespace {

// Turns an error row, a text and optional arguments into an exception that carries the finished
// message, the row's code and kind, the identity of the text and the arguments as strings. Texts
// used as they stand go through FinishedMessage, while formats with arguments go through
// TesselFormatMessage, and the two pad the native error differently. Both paths end in the tagged
// constructor at the bottom, which fills the fields.
constexpr std::string_view kNativeErrorSeparator = " - Native error: ";
constexpr std::string_view kArgumentsInvalid = " Arguments are invalid!";

// The pattern must consume exactly one int. With the two patterns used here the longest result is
// 11 characters, so it fits the buffer; a negative result from snprintf gives an empty string.
std::string FormatCode(const char* pattern, std::int32_t code) {
  char buffer[32];
  const int length = std::snprintf(buffer, sizeof buffer, pattern, static_cast<int>(code));
  return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string FinishedMessage(std::int32_t native_error, std::string_view text) {
  std::string message(text);
  message += kNativeErrorSeparator;
  // A precision pads with zeros: code 28 gives "00028", whereas the "%5d" of TesselFormatMessage
  // gives three spaces and "28".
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
      // Values that are neither text nor integer take the same decimal separator as the message,
      // so both show the number alike.
      TryTesselFormat("%g", one, text, FormatSettings().decimal_separator);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// The table's text the message was made from, known by its address (a
// text of the table is one object wherever it is named); Composed for a
// text of the raising place's own, so that a reader of Text() never takes
// such a text for a row's.
TTesselErrorText TextOf(const TTesselError& row, std::string_view raised) {
  if (raised.data() == row.text.data()) return row.text_id;
  for (std::size_t i = 0; i < std::size(tessel_error::kTexts); ++i) {
    // Ids follow the order of kTexts and start at 1, so index 0 maps to id 1; reordering either
    // one alone breaks this mapping.
    if (raised.data() == tessel_error::kTexts[i].text.data()) return static_cast<TTesselErrorText>(i + 1);
  }
  return TTesselErrorText::kComposed;
}

}  // namespace

std::string TesselFormatMessage(std::int32_t native_error, std::string_view format,
                                std::span<const TTesselFormatArg> args) {
  std::string message;
  // Numbers are written as the user reads them, with the decimal separator
  // of the format settings.
  if (!TryTesselFormat(format, args, message, FormatSettings().decimal_separator)) {
    // Assigning drops whatever the failed attempt left in message, so the reader sees the raw
    // format with its placeholders, then the notice and the code.
    message.assign(format);
    message += kArgumentsInvalid;
  }
  message += kNativeErrorSeparator;
  message += FormatCode("%5d", native_error);
  return message;
}

ETesselException::ETesselException(const TTesselError& row)
    : ETesselException(TMessageTag{}, row, row.text_id, FinishedMessage(row.code, row.text)) {}

ETesselException::ETesselException(const TTesselError& row, std::initializer_list<TTesselFormatArg> args)
    : ETesselException(WithFormat(row, row.text, args)) {}

ETesselException ETesselException::CreateFmt(const TTesselError& row, std::span<const TTesselFormatArg> args) {
  return WithFormat(row, row.text, args);
}

// The text is not parsed as a format, so a percent sign in it stays as written.
ETesselException ETesselException::WithText(const TTesselError& row, std::string_view text) {
  return ETesselException(TMessageTag{}, row, TextOf(row, text), FinishedMessage(row.code, text));
}

ETesselException ETesselException::WithFormat(const TTesselError& row, std::string_view format,
                                              std::initializer_list<TTesselFormatArg> args) {
  return WithFormat(row, format, std::span<const TTesselFormatArg>(args.begin(), args.size()));
}

ETesselException ETesselException::WithFormat(const TTesselError& row, std::string_view format,
                                              std::span<const TTesselFormatArg> args) {
  return ETesselException(TMessageTag{}, row, TextOf(row, format), TesselFormatMessage(row.code, format, args), args);
}

// The base class is initialized first and copies message before it is moved into message_. The
// arguments are kept as strings of their own, so the caller's span need not outlive the call, and
// copies of the exception share both immutable objects.
ETesselException::ETesselException(TMessageTag, const TTesselError& row, TTesselErrorText text, std::string message,
                                   std::span<const TTesselFormatArg> args)
    : std::runtime_error(message),
      native_error_(row.code),
      kind_(row.kind),
      text_(text),
      message_(std::make_shared<const std::string>(std::move(message))),
      args_(std::make_shared<const std::vector<std::string>>(ArgTexts(args))) {}
