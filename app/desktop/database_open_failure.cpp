// The reason a database could not be opened; see database_open_failure.h.
#include "app/desktop/database_open_failure.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "app/errors/error_text.h"
#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_error.h"
#include "platform/text/error_family.h"

namespace {

std::int64_t EngineCode(const std::exception& error) {
  return ErrorFamilyOf(error) == TErrorFamily::kDatabase ? FamilyError<EFbError>(error).IBErrorCode() : 0;
}

std::string WithPath(const char* reason, const std::string& path) { return std::string(reason) + " („" + path + "“)."; }

}  // namespace

std::string DatabaseOpenFailureReason(const std::string& path, const std::exception& error) {
  if (FbDatabaseFileInUse(path)) return WithPath(kDatabaseInUseReason, path);
  if (::access(path.c_str(), R_OK) != 0) return WithPath(kDatabaseNotReadableReason, path);
  const std::int64_t code = EngineCode(error);
  // The engine looks at the file's mode itself, so a file without write
  // permission is refused even where the system would let its owner write.
  if (code == kFbNoPrivilege || ::access(path.c_str(), W_OK) != 0) {
    return WithPath(kDatabaseReadOnlyReason, path);
  }
  // Not in use and readable: an I/O error is a page the file does not have.
  if (code == kFbBadDatabaseFormat || code == kFbIoError) return WithPath(kNotADatabaseReason, path);
  return kOtherOpenFailureReason + ExceptionText(error);
}

bool IsDamagedDatabaseError(const std::exception& error) {
  if (ErrorFamilyOf(error) != TErrorFamily::kDatabase) return false;
  const auto& database_error = FamilyError<EFbError>(error);
  switch (database_error.IBErrorCode()) {
    case kFbDatabaseCorrupt:
    case kFbBadDatabaseFormat:
      return true;
    case kFbIoError: {
      // A page the file does not have is a short read; a write that failed
      // (a full disk) is no damage of the file.
      const std::vector<std::string>& texts = database_error.Args();
      return !texts.empty() && texts.front() == "read";
    }
    default:
      return false;
  }
}

std::string DamagedDatabaseMessage(const std::string& path) {
  return "Файлът на базата от данни „" + path +
         "“ е повреден или непълен и не може да бъде използван. Възстановете го от резервно копие.";
}
