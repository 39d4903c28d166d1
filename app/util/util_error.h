// Exceptions of the application's small helpers (integer list, component
// stream, file helpers, XML documents and their compressed files). Each carries the system's own message text, filled
// in with its arguments; only the application turns one into a message box.
//
// A refused assignment between persistent objects raises the platform's
// EConvertError (platform/text/text_format.h), as the class library did.
#ifndef MIROL_APP_UTIL_UTIL_ERROR_H
#define MIROL_APP_UTIL_UTIL_ERROR_H

#include <stdexcept>

// Root of every failure raised by this library.
class EUtilError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
