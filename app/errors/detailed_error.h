// A failure the system tells in a Bulgarian sentence of its own, with the
// technical text that lies behind it (what the framework, the database, the
// file system or a library said, mostly in English) kept apart: the message
// box shows the sentence and offers the technical text under its details
// ("Подробности..."), so a person reads Bulgarian and whoever helps them
// still finds the cause.
//
// It is the base of every failure of the application's own, each of which
// declares its sentence: the one translator of failures (app/errors/error_text.h)
// shows it without knowing the failure's type, so a feature's failures stay
// in the feature's folder.
#ifndef MIROL_APP_DETAILED_ERROR_H
#define MIROL_APP_DETAILED_ERROR_H

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/text/error_family.h"

class EDetailedError : public std::runtime_error, public EFamilyError {
 public:
  // `message` is the sentence for the person (UTF-8); `details` may be empty.
  explicit EDetailedError(const std::string& message, std::string details = {})
      : std::runtime_error(message), sentence_(message), details_(std::move(details)) {}

  TErrorFamily Family() const noexcept override { return TErrorFamily::kApplication; }
  // What the person reads (UTF-8): the message itself, unless the failure
  // keeps its message for a log and says it to a person otherwise.
  const std::string& PersonText() const { return sentence_; }
  const std::string& Details() const { return details_; }

 protected:
  // A failure whose message is not the sentence it shows a person.
  EDetailedError(const std::string& message, std::string sentence, std::string details)
      : std::runtime_error(message), sentence_(std::move(sentence)), details_(std::move(details)) {}

 private:
  std::string sentence_;
  std::string details_;
};

#endif  // MIROL_APP_DETAILED_ERROR_H
