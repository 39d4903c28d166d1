// Failures of the Firebird access layer (fb_database.h, fb_transaction.h,
// fb_statement.h and the data sets on them).
//
// A failure reported by the server carries the server's own text, as the
// client library interprets its status vector: one line per message, joined
// with line feeds, e.g.
//   violation of PRIMARY or UNIQUE KEY constraint "PK_T" on table "T"
//   Problematic key value is ("ID" = 1)
// beside the SQL code (negative, e.g. -803) and the first error code of the
// vector (e.g. 335544665). The vector's codes are kept too, each with its own
// arguments, so a caller tells failures apart by code, not by their English
// text: a foreign key's code is followed by one that tells its side, a
// validation error's arguments are the column and the value. Failures found
// by this layer itself (an unknown parameter, a statement used without its
// transaction) carry the SQL code 0, the error code 0 and no codes.
//
// EFbError is an EDatabaseError, so a caller that handles failures of data
// sets handles those of the database the same way.
#ifndef MIROL_PLATFORM_FB_ERROR_H
#define MIROL_PLATFORM_FB_ERROR_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/db_error.h"

// First error codes of the server that the application tells apart
// (EFbError::IBErrorCode).
inline constexpr std::int64_t kFbArithmeticError = 335544321;   // arithmetic, numeric overflow, string truncation
inline constexpr std::int64_t kFbBadDatabaseFormat = 335544323; // file ... is not a valid database
inline constexpr std::int64_t kFbDatabaseCorrupt = 335544335;   // database file appears corrupt
inline constexpr std::int64_t kFbDeadlock = 335544336;          // deadlock, update conflict
inline constexpr std::int64_t kFbIoError = 335544344;           // I/O error during an operation on a file
inline constexpr std::int64_t kFbLockConflict = 335544345;      // lock conflict on no wait transaction
inline constexpr std::int64_t kFbNotValid = 335544347;          // validation error for column: column, value
inline constexpr std::int64_t kFbNoPrivilege = 335544352;       // no permission for read-write access
inline constexpr std::int64_t kFbForeignKey = 335544466;        // violation of FOREIGN KEY constraint
inline constexpr std::int64_t kFbCheckConstraint = 335544558;   // operation violates CHECK constraint
inline constexpr std::int64_t kFbUniqueKey = 335544665;         // violation of PRIMARY or UNIQUE KEY
// The code after kFbIoError that tells a failed read from a failed write.
inline constexpr std::int64_t kFbIoReadError = 335544736;   // error while trying to read from file
inline constexpr std::int64_t kFbIoWriteError = 335544737;  // error while trying to write to file
// The code after kFbForeignKey, which tells the side of the key.
inline constexpr std::int64_t kFbForeignKeyTargetMissing = 335544838;      // the referred row is not there
inline constexpr std::int64_t kFbForeignKeyReferencesPresent = 335544839;  // rows refer to the changed one

// One error code of the status vector with the arguments that follow it, in
// their order: texts as they are, numbers in decimal.
struct TFbStatusCode {
  std::int64_t code;
  std::vector<std::string> args;
};

class EFbError : public EDatabaseError {
 public:
  explicit EFbError(const std::string& message, int sql_code = 0, std::int64_t gds_code = 0)
      : EDatabaseError(message), sql_code_(sql_code), gds_code_(gds_code) {}
  // A failure the server reported: its texts are the text arguments of the
  // status vector in their order (for an I/O error the operation, then the
  // file), os_error the system's error number it gives, 0 when none, codes
  // the vector's error codes in their order.
  EFbError(const std::string& message, int sql_code, std::int64_t gds_code, std::vector<std::string> texts,
           int os_error, std::vector<TFbStatusCode> codes = {})
      : EDatabaseError(TDatabaseErrorKind::kOther, std::move(texts), message),
        sql_code_(sql_code),
        gds_code_(gds_code),
        os_error_(os_error),
        codes_(std::move(codes)) {}
  // A failure of this layer of a kind the framework knows.
  EFbError(TDatabaseErrorKind kind, std::vector<std::string> args, const std::string& message)
      : EDatabaseError(kind, std::move(args), message), sql_code_(0), gds_code_(0) {}

  TErrorFamily Family() const noexcept override { return TErrorFamily::kDatabase; }
  int SQLCode() const { return sql_code_; }
  std::int64_t IBErrorCode() const { return gds_code_; }
  int OsError() const { return os_error_; }
  // Every error code of the status vector, the first one first; empty for a
  // failure of this layer.
  const std::vector<TFbStatusCode>& Codes() const { return codes_; }

 private:
  int sql_code_;           // the server's SQL code, 0 for a failure of this layer
  std::int64_t gds_code_;  // first error code of the status vector, 0 likewise
  int os_error_ = 0;       // the system's error number the status gives, 0 when none
  std::vector<TFbStatusCode> codes_;
};

#endif  // MIROL_PLATFORM_FB_ERROR_H
