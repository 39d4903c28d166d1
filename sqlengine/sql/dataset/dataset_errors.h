// The data sets' view onto the engine's error table (error_list.inc): the
// codes and texts they raise with ETesselException, and the class library's
// database errors (EDatabaseError, fixed English texts without a code) they
// raise for misuse and refused row changes. It names only the entries the
// data sets use, so it can be included beside the framework's own texts
// (platform/data/db_error.h), several of which share a name with the
// storage's.
#ifndef MIROL_SQLENGINE_SQL_DATASET_ERRORS_H
#define MIROL_SQLENGINE_SQL_DATASET_ERRORS_H

#include <cstdint>

#include "sqlengine/storage/base/error_table.h"

// ---- Entries of the engine's error table (error_list.inc) ----
using tessel_error::kMsgOperationAborted;
using tessel_error::kLastAutoincFieldNotFound30337;
using tessel_error::kCannotCreateHandle20001;
using tessel_error::kMsgCannotCreateHandle;
using tessel_error::kCannotRetrieveRecord10026;
using tessel_error::kMsgCannotRetrieveRecord;
using tessel_error::kInvalidRecNo11622;
using tessel_error::kMsgInvalidRecNo;
using tessel_error::kIndexNotFound10325;
using tessel_error::kMsgCannotFindIndex;
using tessel_error::kNotEditing10007;
using tessel_error::kNotEditing10111;
using tessel_error::kMsgNotInEditMode;
using tessel_error::kFieldNotInIndex20019;
using tessel_error::kMsgFieldNotInIndex;
using tessel_error::kReadOnly10107;
using tessel_error::kReadOnly10106;
using tessel_error::kMsgDataSetReadOnlyMode;
using tessel_error::kInvalidFieldNo11234;
using tessel_error::kNotTesselDataSet11633;
using tessel_error::kMsgNotTesselDataSet;
using tessel_error::kInvalidDateTime20930;
using tessel_error::kMsgInvalidDateTime;
using tessel_error::kNilPointer10037;
using tessel_error::kNilPointer10038;
using tessel_error::kNilPointer10044;
using tessel_error::kNilPointer10045;
using tessel_error::kNilPointer10050;
using tessel_error::kNilPointer10051;
using tessel_error::kNilPointer10054;
using tessel_error::kNilPointer10055;
using tessel_error::kNilPointer10056;
using tessel_error::kNilPointer10280;
using tessel_error::kNilPointer10281;
using tessel_error::kNilPointer10287;
using tessel_error::kNilPointer10041;
using tessel_error::kNilPointer10042;
using tessel_error::kNilPointer10043;
using tessel_error::kNilPointer10063;
using tessel_error::kNilPointer10064;
using tessel_error::kNilPointer10108;
using tessel_error::kNilPointer10300;
using tessel_error::kNilPointer10315;
using tessel_error::kNilPointer10316;
using tessel_error::kNilPointer10320;
using tessel_error::kNilPointer11233;
using tessel_error::kNilPointer11352;
using tessel_error::kMsgDataSetNotOpened;
using tessel_error::kMsgNotInsertOrEdit;
using tessel_error::kNotOpened10029;
using tessel_error::kNotEditing10030;
using tessel_error::kReadOnly10032;
using tessel_error::kNilPointer10048;
using tessel_error::kNilPointer10065;
using tessel_error::kNilPointer10067;
using tessel_error::kNilPointer10066;
using tessel_error::kNotOpened10068;
using tessel_error::kReadOnly10069;
using tessel_error::kNilPointer10070;
using tessel_error::kNilPointer10071;
using tessel_error::kNotOpened10075;
using tessel_error::kNotEditing10076;
using tessel_error::kReadOnly10077;
using tessel_error::kNilPointer10078;
using tessel_error::kNotOpened11304;
using tessel_error::kReadOnly11305;
using tessel_error::kNilPointer11306;
using tessel_error::kNotOpened11463;
using tessel_error::kReadOnly11464;
using tessel_error::kNilPointer11465;
using tessel_error::kNilPointer10268;
using tessel_error::kNilPointer10269;
using tessel_error::kNilPointer10270;
using tessel_error::kNilPointer10271;
using tessel_error::kMsgCannotCreateCursor;
using tessel_error::kNilPointer10915;
using tessel_error::kCannotCreateCursor10916;
using tessel_error::kCannotCreateCursor10919;
using tessel_error::kCannotCreateCursor10920;
using tessel_error::kCannotCreateCursor10922;
using tessel_error::kCannotCreateCursor10959;
using tessel_error::kCannotCreateCursor11579;
using tessel_error::kCannotCreateCursor11580;
using tessel_error::kNilPointer11382;
using tessel_error::kNotExclusive11617;
using tessel_error::kNotExclusive11618;
using tessel_error::kInvalidIndexName20046;
using tessel_error::kInvalidIndexName20048;
using tessel_error::kMsgInvalidIndexName;
using tessel_error::kIndexFieldMissing20047;
using tessel_error::kIndexFieldMissing20049;
using tessel_error::kIndexFieldMissing20050;
using tessel_error::kImportNoCursor10259;
using tessel_error::kNilPointer10286;
using tessel_error::kNilPointer10288;
using tessel_error::kNilPointer10290;
using tessel_error::kNilPointer10296;
using tessel_error::kNilPointer10299;
using tessel_error::kFieldIDNotFound30031;
using tessel_error::kFieldIDNotFound30032;
using tessel_error::kNotImplemented30039;
using tessel_error::kNoForeignKeyColumns11418;
using tessel_error::kMsgNoForeignKeyColumns;
using tessel_error::kMsgErrorEditing;
using tessel_error::kMsgErrorInserting;
using tessel_error::kMsgDeleteModified;
using tessel_error::kMsgDeleteDeleted;
using tessel_error::kMsgUnknownTable;
using tessel_error::kMsgMissingTableName;
using tessel_error::kMsgDatabaseReadOnly;
using tessel_error::kMsgCannotAccessIndexField;
using tessel_error::kNoSqlLines20034;
using tessel_error::kInvalidParamDateTime20932;
using tessel_error::kMsgInvalidParamDateTime;
using tessel_error::kPrepareOpen30141;
using tessel_error::kNoSqlText30142;
using tessel_error::kMsgNoSqlStatement;
using tessel_error::kMsgOpenDataSet;
using tessel_error::kMsgFieldNameNotFound;
using tessel_error::kMsgCannotRetrieveFirst;
using tessel_error::kMsgFieldCopiedNull;
using tessel_error::kMsgRecordNotImported;
using tessel_error::kMsgCannotRetrieveRecordNo;
using tessel_error::kMsgCannotCreateTable;
using tessel_error::kMsgCannotCopyData;

// Further names of entries above, kept for the code written against them.
inline constexpr const auto& kMsgNilPointerOccured = tessel_error::kMsgNilPointer;
// A reference to the table's own entry, not a copy: const auto& takes over the entry's exact type,
// and a text reworded in the table shows through both names. If the entry is renamed there, the
// build breaks here rather than at each use.
inline constexpr const auto& kMsgInvalidFieldNo = tessel_error::kMsgInvalidFieldNumber;
// A constexpr reference is not itself const, so without inline it would have external linkage, and
// two source files including this header would each define it and clash at link time.
inline constexpr const auto& kMsgTableNotExclusive = tessel_error::kMsgNotExclusive;
// A different entry from kMsgCannotFindIndex, imported above. That name is the beginning of this
// one, so a use cut short still compiles but reports the other text.
inline constexpr const auto& kMsgCannotFindIndexField = tessel_error::kMsgIndexFieldNotFound;
// A code rather than a text, hence a plain std::int32_t held by value. Its value comes from the
// table, so the 30349 in the name is only a label and does not set it.
inline constexpr std::int32_t kFieldNotFound30349 = tessel_error::kDropFieldNotFound30349;
// The same entry is also imported above under its own name, kMsgFieldNameNotFound, so both
// spellings give one text and a search for uses has to cover both.
inline constexpr const auto& kMsgAdvFieldNotFound = tessel_error::kMsgFieldNameNotFound;
// Bound to another entry than kMsgInvalidFieldNo above, so the two aliases cannot be swapped for
// each other.
inline constexpr const auto& kMsgFieldIDNotFound = tessel_error::kMsgFieldNoNotFound;
inline constexpr const auto& kMsgNotImplementedYet = tessel_error::kMsgNotImplemented;
// The insert, update and delete aliases each bind to an entry of their own whose name ends in
// ByEvent. A search of the table for the short name still finds the longer one, since it is its
// beginning.
inline constexpr const auto& kMsgInsertBlocked = tessel_error::kMsgInsertBlockedByEvent;
inline constexpr const auto& kMsgUpdateBlocked = tessel_error::kMsgUpdateBlockedByEvent;
inline constexpr const auto& kMsgDeleteBlocked = tessel_error::kMsgDeleteBlockedByEvent;
inline constexpr const auto& kMsgErrorUpdating = tessel_error::kMsgErrorUpdatingRecord;
inline constexpr const auto& kMsgErrorDeleting = tessel_error::kMsgErrorDeletingRecord;
// Not interchangeable with kMsgErrorInserting, which is imported above and is a separate entry of
// the table.
inline constexpr const auto& kMsgErrorAdding = tessel_error::kMsgErrorAddingRecord;
inline constexpr const auto& kMsgUpdateTemporary = tessel_error::kMsgUpdateTemporaryMode;
inline constexpr const auto& kMsgDeleteTemporary = tessel_error::kMsgDeleteTemporaryMode;
// The two names share too little for a text search to link them: look for kMsgAOTableNotExists in
// the table. kMsgUnknownTable, imported above, is yet another entry.
inline constexpr const auto& kMsgTableDoesNotExist = tessel_error::kMsgAOTableNotExists;
// Unlike the aliases above, this is a new std::string_view object with the same name as the entry.
// It views the table's characters without copying them. A using-declaration for the entry beside
// it would conflict, and in a file with a using-directive for tessel_error the unqualified name
// would be ambiguous, so such code has to qualify it.
inline constexpr std::string_view kMsgExecuteBlocked = tessel_error::kMsgExecuteBlocked;

// The cursor's LastResult values the data set turns into its errors.
inline constexpr std::int32_t kCursorDeleteFailed = -3;
// These numbers have to equal what the cursor leaves in LastResult; changing one only here makes
// the comparison miss without any compile error. They are not consecutive: a result of -4, for
// example, equals none of them, so code testing for them needs a branch for other values.
inline constexpr std::int32_t kCursorModifiedByOther = -5;
// Kept apart from -5 so the two cases can be given different texts; the imports above likewise
// hold both kMsgDeleteModified and kMsgDeleteDeleted.
inline constexpr std::int32_t kCursorDeletedByOther = -7;
inline constexpr std::int32_t kCursorEditOnResult = -9;
// Editing and deleting have separate values here, -9 and -10, so a test for one does not catch the
// other.
inline constexpr std::int32_t kCursorDeleteOnResult = -10;

#endif  // MIROL_SQLENGINE_SQL_DATASET_ERRORS_H
