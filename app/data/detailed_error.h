// A failure the system tells in a Bulgarian sentence of its own, with the
// technical text that lies behind it (what the framework, the database, the
// file system or a library said, mostly in English) kept apart: the message
// box shows the sentence and offers the technical text under its details
// ("Подробности..."), so a person reads Bulgarian and whoever helps them
// still finds the cause.
#ifndef MIROL_APP_DETAILED_ERROR_H
#define MIROL_APP_DETAILED_ERROR_H

#include <stdexcept>
#include <string>
#include <utility>

class EDetailedError : public std::runtime_error {
 public:
  // `message` is the sentence for the person (UTF-8); `details` may be empty.
  explicit EDetailedError(const std::string& message, std::string details = {})
      : std::runtime_error(message), details_(std::move(details)) {}

  const std::string& Details() const { return details_; }

 private:
  std::string details_;
};

#endif  // MIROL_APP_DETAILED_ERROR_H
