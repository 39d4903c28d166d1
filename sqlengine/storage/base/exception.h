// The one exception of the SQL engine: a message for the user and beside it
// a five-digit native error code that names the place that raised it.
//
// Two forms of message, both ending in the code so that a user's report of
// a message pins down the place:
//   from a finished text:      text + " - Native error: " + code as "%.5d"
//                              (zero-padded: 301 gives "00301")
//   from a format and args:    filled format + " - Native error: " + code as
//                              "%5d" (blank-padded: 301 gives "  301")
// Floating-point arguments are written with the decimal separator of the
// process's format settings. When the arguments do not fit the format, the
// second form keeps the unfilled format followed by " Arguments are
// invalid!"; building the message never throws anything else.
//
// A raise names a row of the engine's error table (error_table.h), which
// gives the code, the text and the kind of failure:
//   throw ETesselException(kNilPointer10009);                 finished text
//   throw ETesselException(kFieldNameNotFound30343, {name});  format and args
// Two further forms name a text as well as the row: a row whose text is
// Composed (the raising place builds the message), and a standard text
// raised under a row chosen at run time (a checked stream transfer raises
// "Cannot read from stream ..." with the row of what it was loading).
// Messages are 8-bit engine text (Windows-1251), as the engine's values are.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_EXCEPTION_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_EXCEPTION_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/error_family.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/format.h"

class ETesselException : public std::runtime_error, public EFamilyError {
 public:
  // The row's text, finished.
  explicit ETesselException(const TTesselError& row);
  // The row's text as the format of the arguments.
  ETesselException(const TTesselError& row, std::initializer_list<TTesselFormatArg> args);
  // The same for an argument list built at run time.
  static ETesselException CreateFmt(const TTesselError& row, std::span<const TTesselFormatArg> args);
  // A finished text of the raising place's own under the row.
  static ETesselException WithText(const TTesselError& row, std::string_view text);
  // A format of the raising place's own (or a standard text of the table)
  // and its arguments under the row.
  static ETesselException WithFormat(const TTesselError& row, std::string_view format,
                                     std::initializer_list<TTesselFormatArg> args);
  static ETesselException WithFormat(const TTesselError& row, std::string_view format,
                                     std::span<const TTesselFormatArg> args);

  TErrorFamily Family() const noexcept override { return TErrorFamily::kEngine; }
  std::int32_t NativeError() const noexcept { return native_error_; }
  // The kind of failure, from the row.
  TTesselErrorKind Kind() const noexcept { return kind_; }
  // The row's text by name: what the failure is about and which arguments
  // it carries; Composed where the raising place named a text of its own.
  TTesselErrorText Text() const noexcept { return text_; }
  // The message whole: what() ends at the first zero byte, which a literal
  // of the statement may carry into it.
  const std::string& Message() const noexcept { return *message_; }
  // The arguments that filled the format, each as text (integers in
  // decimal, floating-point values with the format settings' separator,
  // texts as given): what an application needs to tell a person about the
  // failure in its own words. Empty for a finished text.
  const std::vector<std::string>& Args() const noexcept { return *args_; }

 private:
  struct TMessageTag {};
  ETesselException(TMessageTag, const TTesselError& row, TTesselErrorText text, std::string message,
                   std::span<const TTesselFormatArg> args = {});

  std::int32_t native_error_;  // five-digit code of the raising place
  TTesselErrorKind kind_;
  TTesselErrorText text_;
  std::shared_ptr<const std::string> message_;  // shared: copying an exception must not throw
  std::shared_ptr<const std::vector<std::string>> args_;  // likewise
};

// The message the second form builds, exposed for callers that log a
// failure without raising it.
std::string TesselFormatMessage(std::int32_t native_error, std::string_view format,
                                std::span<const TTesselFormatArg> args);

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_EXCEPTION_H
