// The family a failure belongs to: which layer raised it and so which class
// carries its particulars (a file's name and error number, the server's
// codes, the engine's kind and arguments).
//
// The layers' failure classes share no base beyond std::exception, and
// catch sites throughout the program catch them by their own classes, so
// each family's root class adds EFamilyError beside its std::exception base
// and declares its family. Whoever tells failures apart (the application's
// one translator of failures into sentences, a window that stays silent on
// an abort) asks ErrorFamilyOf and switches on the answer, then reaches the
// family's own fields through FamilyError; it never tries class after class.
#ifndef MIROL_PLATFORM_TEXT_ERROR_FAMILY_H
#define MIROL_PLATFORM_TEXT_ERROR_FAMILY_H

#include <cstdint>
#include <exception>

// Each family names the class FamilyError hands out for it.
enum class TErrorFamily : std::uint8_t {
  kUnknown,       // no family: a failure of a library or of the language
  kAbort,         // EAbort: refused quietly, whoever refused has said why
  kStream,        // EStreamError: a stream's read, write or position failed
  kSystem,        // EOSError: a system call failed
  kFile,          // EFileStreamError: a file could not be opened or created
  kDataSet,       // EDatabaseError: the data-set framework
  kDatabase,      // EFbError: the database client or server
  kDbf,           // EDbfError: the DBF reader
  kConversion,    // EConvertError: a text that is no number or date
  kEngine,        // ETesselException: the SQL engine
  kCurrency,      // ECurrencyError: an amount outside the currency type
  kVariant,       // EVariantError: a variant conversion failed
  kWorkbook,      // EWorkbookError: a workbook that cannot be read
  kApplication,   // EDetailedError: the application's own, with its sentence
  kCodePage,      // ECodePageError: a code page no conversion knows
  kArithmetic,    // EArithmeticError: an engine value outside its type's range
  kStringFormat,  // EStringFormat: bytes and their text encodings
  kUtility,       // EUtilError: the application's small helpers
};

// The interface a failure class adds to declare its family. A class of a
// family whose subclasses belong to the same family leaves Family to its
// root; a subclass that carries fields of its own declares a family of its
// own (EFbError beside EDatabaseError).
class EFamilyError {
 public:
  virtual TErrorFamily Family() const noexcept = 0;

 protected:
  EFamilyError() = default;
  EFamilyError(const EFamilyError&) = default;
  EFamilyError& operator=(const EFamilyError&) = default;
  ~EFamilyError() = default;
};

// The failure's family; kUnknown for one that declares none.
inline TErrorFamily ErrorFamilyOf(const std::exception& error) noexcept {
  const auto* member = dynamic_cast<const EFamilyError*>(&error);
  return member != nullptr ? member->Family() : TErrorFamily::kUnknown;
}

// The failure as the class of its family (or of a base class of it: an
// EFbError read as the EDatabaseError it also is). Only for a failure whose
// ErrorFamilyOf says it is one.
template <typename TFamilyError>
const TFamilyError& FamilyError(const std::exception& error) noexcept {
  return static_cast<const TFamilyError&>(error);
}

#endif  // MIROL_PLATFORM_TEXT_ERROR_FAMILY_H
