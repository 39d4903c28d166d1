// Raising the reader's errors.
#include "dbf/base/dbf_error.h"

namespace {

// The reader's own patterns, by what they say about the file.
TDbfErrorKind KindOf(std::string_view pattern) {
  // A damaged header is raised by the table file with the sizes it found
  // (TDbfFile), a field of an impossible width and a table without fields
  // by their own kinds; a field list refused while a table is made is a
  // misuse, no damage.
  if (pattern == kMsgFileShorterThanHeader) return TDbfErrorKind::kShorterThanHeader;
  if (pattern == kMsgUnsupportedFoxField) return TDbfErrorKind::kUnsupportedField;
  if (pattern == kMsgInvalidMemoBlock || pattern == kMsgMemoPastEnd) return TDbfErrorKind::kMemoDamaged;
  if (pattern == kMsgFileNotFound) return TDbfErrorKind::kFileNotFound;
  if (pattern == kMsgNotANumber) return TDbfErrorKind::kNotANumber;
  if (pattern == kMsgNotADate) return TDbfErrorKind::kNotADate;
  if (pattern == kMsgNotALogical) return TDbfErrorKind::kNotALogical;
  return TDbfErrorKind::kOther;
}

}  // namespace

void DbfError(std::string_view pattern, std::initializer_list<std::string_view> args) {
  throw EDbfError(KindOf(pattern), std::vector<std::string>(args.begin(), args.end()), FormatMessage(pattern, args));
}
