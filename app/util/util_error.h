// Exceptions of the application's small helpers (integer list, component
// stream, file helpers, XML documents and their compressed files). Each carries the system's own message text, filled
// in with its arguments; only the application turns one into a message box.
//
// They are one failure family. The file helpers', the XML documents' and the
// compressed files' messages are Bulgarian sentences naming the file or the
// position already; the list's and the component stream's are the class
// library's English texts, so those carry a kind and the texts that filled
// them, for the application to say them in its own words.
//
// A refused assignment between persistent objects raises the platform's
// EConvertError (platform/text/text_format.h), as the class library did.
#ifndef MIROL_APP_UTIL_UTIL_ERROR_H
#define MIROL_APP_UTIL_UTIL_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/error_family.h"

// What a helper's failure is, where its message does not say it to a person.
enum class TUtilErrorKind : std::uint8_t {
  kOwnText,          // the message is the sentence (Bulgarian)
  kListIndex,        // args: the index
  kListDuplicate,    // a sorted list that refuses duplicates got one
  kUnknownProperty,  // args: the property's name
  kStreamEnded,      // a component stream ended inside a value
  kPropertyValue,    // a stored value of an unexpected type
};

// Root of every failure raised by this library.
class EUtilError : public std::runtime_error, public EFamilyError {
 public:
  explicit EUtilError(const std::string& message) : std::runtime_error(message) {}
  EUtilError(TUtilErrorKind kind, std::vector<std::string> args, const std::string& message)
      : std::runtime_error(message), kind_(kind), args_(std::move(args)) {}

  TErrorFamily Family() const noexcept override { return TErrorFamily::kUtility; }
  TUtilErrorKind Kind() const noexcept { return kind_; }
  // The texts that filled the message, in its order.
  const std::vector<std::string>& Args() const noexcept { return args_; }

 private:
  TUtilErrorKind kind_ = TUtilErrorKind::kOwnText;
  std::vector<std::string> args_;
};

// An index outside a list, or a duplicate a list refuses.
class EListError : public EUtilError {
 public:
  using EUtilError::EUtilError;
};

// A component stream that ends too early or holds an unexpected value.
class EFilerError : public EUtilError {
 public:
  using EUtilError::EUtilError;
};

// A file that is missing, cannot be created or cannot be opened.
class EFileHelperError : public EUtilError {
 public:
  using EUtilError::EUtilError;
};

// Text that is no XML document, with the byte position of the fault.
class EXmlError : public EUtilError {
 public:
  using EUtilError::EUtilError;
};

// A compressed file that is no zlib stream or ends before its stream does;
// the message is zlib's own.
class ECompressionError : public EUtilError {
 public:
  using EUtilError::EUtilError;
};

#endif  // MIROL_APP_UTIL_UTIL_ERROR_H
