// The native codes and texts the engine's data sets raise, in the manner of
// sql_errors.h: each place that raises ETesselException has its own code,
// carried in the constant's name. The class library's database errors
// (EDatabaseError, fixed English texts without a code) that the data sets
// raise for misuse and refused row changes are listed after them.
//
// Areas: 10000-11999 and 20000-20099 as the engine's published list has
// them; 30000-30999 for the definition conversions.
#ifndef MIROL_SQLENGINE_SQL_DATASET_ERRORS_H
#define MIROL_SQLENGINE_SQL_DATASET_ERRORS_H

#include <cstdint>

// The storage's table of codes (storage/base/errors.h) cannot be included
// beside the framework's texts (platform/data/db_error.h): a few names are
// in both. The texts this folder shares with the storage are repeated here.
inline constexpr char kMsgNilPointerOccured[] = "Nil pointer occured";
inline constexpr char kMsgOperationAborted[] = "Operation aborted";

// ---- The data set -----------------------------------------------------------------------
inline constexpr std::int32_t kCannotCreateHandle20001 = 20001;
inline constexpr char kMsgCannotCreateHandle[] = "Error creating table handle";
inline constexpr std::int32_t kCannotRetrieveRecord10026 = 10026;
inline constexpr char kMsgCannotRetrieveRecord[] = "Cannot retreive record";
inline constexpr std::int32_t kInvalidRecNo11622 = 11622;
inline constexpr char kMsgInvalidRecNo[] = "Invalid value = %d for SetRecNo";
inline constexpr std::int32_t kIndexNotFound10325 = 10325;
inline constexpr char kMsgCannotFindIndex[] = "Cannot find index %s";
inline constexpr std::int32_t kNotEditing10007 = 10007;
inline constexpr std::int32_t kNotEditing10111 = 10111;
inline constexpr char kMsgNotInEditMode[] = "Dataset not in edit or insert mode";
inline constexpr std::int32_t kFieldNotInIndex20019 = 20019;
inline constexpr char kMsgFieldNotInIndex[] = "Field %s is not in the current index";
inline constexpr std::int32_t kReadOnly10107 = 10107;
inline constexpr std::int32_t kReadOnly10106 = 10106;
inline constexpr char kMsgDataSetReadOnlyMode[] = "Dataset is in read only mode";
inline constexpr std::int32_t kInvalidFieldNo11234 = 11234;
inline constexpr char kMsgInvalidFieldNo[] = "Invalid field number - FieldNo = %d, FieldCount = %d";
inline constexpr std::int32_t kNotTesselDataSet11633 = 11633;
inline constexpr char kMsgNotTesselDataSet[] = "The dataset object is not TTesseldataset compatible";

// A date-time whose day number does not fit the engine's 32-bit day; this
// half's own place, which the engine's published list does not name.
inline constexpr std::int32_t kInvalidDateTime20930 = 20930;
inline constexpr char kMsgInvalidDateTime[] = "Invalid date and time value for field %s";

// "Nil pointer occured" places of the data set.
inline constexpr std::int32_t kNilPointer10041 = 10041;  // GetRecord
inline constexpr std::int32_t kNilPointer10042 = 10042;  // SetRecNo
inline constexpr std::int32_t kNilPointer10043 = 10043;  // GetRecNo
inline constexpr std::int32_t kNilPointer10063 = 10063;  // CompareBookmarks
inline constexpr std::int32_t kNilPointer10064 = 10064;  // BookmarkValid
inline constexpr std::int32_t kNilPointer10108 = 10108;  // OpenBlob, CloseBlob
inline constexpr std::int32_t kNilPointer10300 = 10300;  // SetSearchCondition
inline constexpr std::int32_t kNilPointer10315 = 10315;  // GetFieldValue
inline constexpr std::int32_t kNilPointer10316 = 10316;  // SetFieldValue
inline constexpr std::int32_t kNilPointer10320 = 10320;  // SetProjection
inline constexpr std::int32_t kNilPointer11233 = 11233;  // IsWideMemoField
inline constexpr std::int32_t kNilPointer11352 = 11352;  // GetCurrentRecordID

// The cursor's LastResult values the data set turns into its errors.
inline constexpr std::int32_t kCursorDeleteFailed = -3;
inline constexpr std::int32_t kCursorModifiedByOther = -5;
inline constexpr std::int32_t kCursorDeletedByOther = -7;
inline constexpr std::int32_t kCursorEditOnResult = -9;
inline constexpr std::int32_t kCursorDeleteOnResult = -10;

// ---- Editing ------------------------------------------------------------------------------
inline constexpr char kMsgDataSetNotOpened[] = "Dataset is not opened";
inline constexpr char kMsgNotInsertOrEdit[] = "Dataset is not in insert or edit mode";
inline constexpr std::int32_t kNotOpened10029 = 10029;  // InternalPost
inline constexpr std::int32_t kNotEditing10030 = 10030;
inline constexpr std::int32_t kReadOnly10032 = 10032;
inline constexpr std::int32_t kNilPointer10048 = 10048;
inline constexpr std::int32_t kNilPointer10065 = 10065;  // InternalEdit: no cursor
inline constexpr std::int32_t kNilPointer10067 = 10067;  // InternalEdit: no buffer
inline constexpr std::int32_t kNilPointer10066 = 10066;  // InternalCancel
inline constexpr std::int32_t kNotOpened10068 = 10068;   // InternalDelete
inline constexpr std::int32_t kReadOnly10069 = 10069;
inline constexpr std::int32_t kNilPointer10070 = 10070;
inline constexpr std::int32_t kNilPointer10071 = 10071;
inline constexpr std::int32_t kNotOpened11304 = 11304;   // DeleteAllRecords
inline constexpr std::int32_t kReadOnly11305 = 11305;
inline constexpr std::int32_t kNilPointer11306 = 11306;
inline constexpr std::int32_t kNotOpened11463 = 11463;   // UpdateAllRecords
inline constexpr std::int32_t kReadOnly11464 = 11464;
inline constexpr std::int32_t kNilPointer11465 = 11465;

// ---- Filters and searches -------------------------------------------------------------------
inline constexpr std::int32_t kNilPointer10268 = 10268;  // FindRecord
inline constexpr std::int32_t kNilPointer10269 = 10269;  // ActivateFilters
inline constexpr std::int32_t kNilPointer10270 = 10270;  // DeactivateFilters
inline constexpr std::int32_t kNilPointer10271 = 10271;  // LocateRecord

// ---- The table component --------------------------------------------------------------------
inline constexpr char kMsgCannotCreateCursor[] = "Error - cannot create cursor";
inline constexpr std::int32_t kNilPointer10915 = 10915;  // no database component
inline constexpr std::int32_t kCannotCreateCursor10916 = 10916;  // OpenCursor, AddIndex, DeleteIndex
inline constexpr std::int32_t kCannotCreateCursor10919 = 10919;  // CreateTable
inline constexpr std::int32_t kCannotCreateCursor10920 = 10920;  // DeleteTable
inline constexpr std::int32_t kCannotCreateCursor10922 = 10922;  // RenameTable
inline constexpr std::int32_t kCannotCreateCursor10959 = 10959;  // RenameField
inline constexpr std::int32_t kCannotCreateCursor11579 = 11579;  // DropConstraint
inline constexpr std::int32_t kCannotCreateCursor11580 = 11580;  // AddForeignKey
inline constexpr std::int32_t kNilPointer11382 = 11382;  // FindIndexForFields
inline constexpr std::int32_t kNotExclusive11617 = 11617;  // AddIndex
inline constexpr std::int32_t kNotExclusive11618 = 11618;  // DeleteIndex
inline constexpr char kMsgTableNotExclusive[] = "Error - table '%s' is not opened in exclusive mode";
inline constexpr std::int32_t kInvalidIndexName20046 = 20046;
inline constexpr std::int32_t kInvalidIndexName20048 = 20048;
inline constexpr char kMsgInvalidIndexName[] = "Invalid index name '%s'";
inline constexpr std::int32_t kIndexFieldMissing20047 = 20047;
inline constexpr std::int32_t kIndexFieldMissing20049 = 20049;
inline constexpr std::int32_t kIndexFieldMissing20050 = 20050;
inline constexpr char kMsgCannotFindIndexField[] = "Cannot find index field '%s'";
inline constexpr std::int32_t kImportNoCursor10259 = 10259;  // ImportTable: the opened table has no cursor

// Key search, ranges and the master link.
inline constexpr std::int32_t kNilPointer10286 = 10286;  // PrepareKeyBuffer
inline constexpr std::int32_t kNilPointer10288 = 10288;  // PostKeyBuffer
inline constexpr std::int32_t kNilPointer10290 = 10290;  // GotoKey
inline constexpr std::int32_t kNilPointer10296 = 10296;  // SetCursorRange
inline constexpr std::int32_t kNilPointer10299 = 10299;  // SetLinkRanges

// ---- Definition conversions -----------------------------------------------------------------
inline constexpr std::int32_t kFieldNotFound30349 = 30349;
inline constexpr char kMsgAdvFieldNotFound[] = "Field '%s' not found";
inline constexpr std::int32_t kFieldIDNotFound30031 = 30031;  // CHECK
inline constexpr std::int32_t kFieldIDNotFound30032 = 30032;  // NOT NULL
inline constexpr char kMsgFieldIDNotFound[] = "Field #%d not found";
inline constexpr std::int32_t kNotImplemented30039 = 30039;
inline constexpr char kMsgNotImplementedYet[] = "Not implemented yet";
inline constexpr std::int32_t kNoForeignKeyColumns11418 = 11418;
inline constexpr char kMsgNoForeignKeyColumns[] =
    "Error - no columns specified in foreign key definition, key name = %s, reference table name = %s";

// ---- The class library's database errors ------------------------------------------------------
inline constexpr char kMsgInsertBlocked[] = "Insert record is blocked by database event";
inline constexpr char kMsgUpdateBlocked[] = "Update record is blocked by database event";
inline constexpr char kMsgDeleteBlocked[] = "Delete record is blocked by database event";
inline constexpr char kMsgErrorEditing[] = "Error editing record: ";
inline constexpr char kMsgErrorInserting[] = "Error inserting record: ";
inline constexpr char kMsgErrorUpdating[] = "Error updating record: ";
inline constexpr char kMsgErrorDeleting[] = "Error deleting record: ";
inline constexpr char kMsgErrorAdding[] = "Error adding record";
inline constexpr char kMsgUpdateTemporary[] = "Cannot update record in temporary mode";
inline constexpr char kMsgDeleteTemporary[] = "Cannot delete record in temporary mode";
inline constexpr char kMsgDeleteModified[] = "Error deleting record - record was modified by other process";
inline constexpr char kMsgDeleteDeleted[] = "Error deleting record - record was deleted by other process";
inline constexpr char kMsgUnknownTable[] = "Unknown table";
inline constexpr char kMsgMissingTableName[] = "Missing TableName property";
inline constexpr char kMsgDatabaseReadOnly[] = "Error - database is in read only mode";
inline constexpr char kMsgTableDoesNotExist[] = "Table '%s' does not exist";
inline constexpr char kMsgCannotAccessIndexField[] = "Cannot access index field '%s'";

#endif  // MIROL_SQLENGINE_SQL_DATASET_ERRORS_H
