// Failures of the Firebird access layer (fb_database.h, fb_transaction.h,
// fb_statement.h and the data sets on them).
//
// A failure reported by the server carries the server's own text, as the
// client library interprets its status vector: one line per message, joined
// with line feeds, e.g.
//   violation of PRIMARY or UNIQUE KEY constraint "PK_T" on table "T"
//   Problematic key value is ("ID" = 1)
// beside the SQL code (negative, e.g. -803) and the first error code of the
// vector (e.g. 335544665). Failures found by this layer itself (an unknown
// parameter, a statement used without its transaction) carry the SQL code 0
// and the error code 0.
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
inline constexpr std::int64_t kFbNotValid = 335544347;          // validation error for column (NOT NULL)
inline constexpr std::int64_t kFbNoPrivilege = 335544352;       // no permission for read-write access
inline constexpr std::int64_t kFbForeignKey = 335544466;        // violation of FOREIGN KEY constraint
inline constexpr std::int64_t kFbCheckConstraint = 335544558;   // operation violates CHECK constraint
inline constexpr std::int64_t kFbUniqueKey = 335544665;         // violation of PRIMARY or UNIQUE KEY

class EFbError : public EDatabaseError {
 public:
  explicit EFbError(const std::string& message, int sql_code = 0, std::int64_t gds_code = 0)
      : EDatabaseError(message), sql_code_(sql_code), gds_code_(gds_code) {}
  // A failure the server reported: its texts are the text arguments of the
  // status vector in their order (for an I/O error the operation, then the
  // file), os_error the system's error number it gives, 0 when none.
  EFbError(const std::string& message, int sql_code, std::int64_t gds_code, std::vector<std::string> texts,
           int os_error)
      : EDatabaseError(TDatabaseErrorKind::kOther, std::move(texts), message),
        sql_code_(sql_code),
        gds_code_(gds_code),
        os_error_(os_error) {}
  // A failure of this layer of a kind the framework knows.
  EFbError(TDatabaseErrorKind kind, std::vector<std::string> args, const std::string& message)
      : EDatabaseError(kind, std::move(args), message), sql_code_(0), gds_code_(0) {}

  int SQLCode() const { return sql_code_; }
  std::int64_t IBErrorCode() const { return gds_code_; }
  int OsError() const { return os_error_; }

 private:
  int sql_code_;           // the server's SQL code, 0 for a failure of this layer
  std::int64_t gds_code_;  // first error code of the status vector, 0 likewise
  int os_error_ = 0;       // the system's error number the status gives, 0 when none
};

#endif  // MIROL_PLATFORM_FB_ERROR_H
