// Raising the reader's errors.
#include "dbf/base/dbf_error.h"

namespace {

// The reader's own patterns, by what they say about the file.
TDbfErrorKind KindOf(std::string_view pattern) {
  for (const std::string_view damaged :
       {kMsgInvalidDbfFile, kMsgInvalidFieldCount, kMsgInvalidFieldType, kMsgInvalidHeaderSize, kMsgHeaderPastEnd,
        kMsgInvalidDbfFieldSize, kMsgInvalidFieldProperties, kMsgRecordCountTooLarge,
        kMsgHeaderCutsDescriptors, kMsgRecordSizeDisagrees, kMsgRecordsStartElsewhere,
        kMsgRecordsStartEarlier}) {
    if (pattern == damaged) return TDbfErrorKind::kDamaged;
  }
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
