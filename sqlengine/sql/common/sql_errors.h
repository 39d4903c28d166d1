// The native error codes of the engine's SQL half and the messages they are
// raised with, in the manner of the storage's table (storage/base/errors.h):
// every place that raises ETesselException has its own five-digit code, and
// each constant carries its code in its name, so a raise reads as
//   throw ETesselException(kTableNotFound10028, kMsgTableNotFound, {name});
//
// Messages the storage already defines (kMsgNilPointer, kMsgTableNotFound,
// kMsgNotSupported, kMsgCannotLockTable, the transaction texts) are used
// from there; so are the codes the storage table already lists for the
// same place (10154, 10814, 10816, 10818, 10831).
//
// Areas:
//   10000-11999  the local cursor and the local session (table, index,
//                record, BLOB and transaction operations);
//   20000-20999  sessions and engine globals, index names; 20901 and up
//                are this half's own places that the engine's published
//                list does not name.
//
// The class library's database errors of the session and database
// components (misuse, fixed English texts) are EDatabaseError, not codes:
// their texts are in engine/component_errors.h.
#ifndef MIROL_SQLENGINE_SQL_SQL_ERRORS_H
#define MIROL_SQLENGINE_SQL_SQL_ERRORS_H

#include <cstdint>

#include "sqlengine/storage/base/errors.h"

// ---- Local cursor: opening, records, locks ------------------------------------
inline constexpr std::int32_t kTableNotFound10028 = 10028;  // OpenTable
inline constexpr char kMsgCannotUnlockTable[] = "Error - cannot unlock table in '%s' mode, table name = '%s'";
inline constexpr char kMsgErrorAddingRecord[] = "Error adding record";
inline constexpr char kMsgErrorUpdatingRecord[] = "Error updating record: ";

// The LastResult values of a refused row change.
inline constexpr std::int32_t kResultInsertFailed = -1;
inline constexpr std::int32_t kResultUpdateFailed = -2;
inline constexpr std::int32_t kResultDeleteFailed = -3;
inline constexpr std::int32_t kResultConstraintViolated = -8;
inline constexpr std::int32_t kResultEditOnResult = -9;
inline constexpr std::int32_t kResultDeleteOnResult = -10;
inline constexpr std::int32_t kResultCancelOnResult = -11;

// ---- Local cursor: table and index operations ----------------------------------
inline constexpr std::int32_t kNilPointer10523 = 10523;     // CreateTable got no table
inline constexpr std::int32_t kTableNotFound10027 = 10027;  // DeleteTable
inline constexpr std::int32_t kTableNotFound10073 = 10073;  // EmptyTable
inline constexpr std::int32_t kTableNotFound10151 = 10151;  // RenameTable
inline constexpr std::int32_t kTableNotFound11166 = 11166;  // RenameField
inline constexpr std::int32_t kTableNotFound11582 = 11582;  // AddForeignKey on a closed cursor
inline constexpr std::int32_t kTableNotFound11484 = 11484;  // DropConstraint on a closed cursor

inline constexpr char kMsgNotExclusive[] = "Error - table '%s' is not opened in exclusive mode";
inline constexpr std::int32_t kNotExclusive11583 = 11583;  // AddForeignKey
inline constexpr std::int32_t kNotExclusive11486 = 11486;  // DropConstraint
inline constexpr std::int32_t kNotExclusive11165 = 11165;  // RepairTable

inline constexpr char kMsgInsideTransaction[] = "Cannot perform this operation inside a transaction";
inline constexpr std::int32_t kInsideTransaction10838 = 10838;  // DeleteTable
inline constexpr std::int32_t kInsideTransaction10839 = 10839;  // RenameTable
inline constexpr std::int32_t kInsideTransaction11165 = 11165;  // RenameField

inline constexpr char kMsgIndexExists[] = "Cannot create index '%s'. Index already exists";
inline constexpr std::int32_t kIndexExists20022 = 20022;
inline constexpr char kMsgIndexMissing[] = "Cannot delete index '%s'. Index not found";
inline constexpr std::int32_t kIndexMissing20021 = 20021;

inline constexpr std::int32_t kNotSupported11394 = 11394;  // NotSupportedIndexOperation
inline constexpr std::int32_t kNotSupported11393 = 11393;  // NotSupportedRecordOperation

// A saved table whose stored name is that of another table than the one it
// replaces: loading would leave two tables of one name.
inline constexpr char kMsgLoadedNameTaken[] = "Cannot load table '%s'. Table '%s' already exists";
inline constexpr std::int32_t kLoadedNameTaken20905 = 20905;

// ---- Local cursor: projection ---------------------------------------------------
inline constexpr char kMsgProjectionLengths[] = "Error - different lists length. L1 = %d, L2 = %d";
inline constexpr std::int32_t kProjectionLengths10321 = 10321;
inline constexpr char kMsgProjectionEmpty[] = "No fields were specified while setting projection";
inline constexpr std::int32_t kProjectionEmpty10322 = 10322;
inline constexpr char kMsgProjectionField[] = "Cannot find field %s";
inline constexpr std::int32_t kProjectionField10323 = 10323;

// Filters and Locate need the expression parser, which this build of the
// engine does not have yet.
inline constexpr char kMsgFilterNotAvailable[] = "Cannot set filter '%s' - expressions are not available";
inline constexpr std::int32_t kFilterNotAvailable20901 = 20901;
inline constexpr char kMsgLocateNotAvailable[] = "Cannot locate on '%s' - expressions are not available";
inline constexpr std::int32_t kLocateNotAvailable20902 = 20902;
inline constexpr std::int32_t kExpressionNotAvailable20906 = 20906;  // the factory's CreateExpression
inline constexpr char kMsgExpressionNotAvailable[] = "Expressions are not available";

// ---- Local cursor: BLOB streams ---------------------------------------------------
inline constexpr char kMsgInvalidFieldNumber[] = "Invalid field number - FieldNo = %d, FieldCount = %d";
inline constexpr std::int32_t kInvalidFieldNumber10110 = 10110;  // OpenBlob
inline constexpr std::int32_t kInvalidFieldNumber10118 = 10118;  // CloseBlob
inline constexpr std::int32_t kNilPointer10113 = 10113;  // OpenBlob on a closed cursor
inline constexpr std::int32_t kNilPointer10119 = 10119;  // CloseBlob on a closed cursor
inline constexpr std::int32_t kNilPointer10114 = 10114;  // empty entry: OpenBlob
inline constexpr std::int32_t kNilPointer10120 = 10120;  // empty entry: CloseBlob
inline constexpr std::int32_t kNilPointer10121 = 10121;  // empty entry: FreeBlobs
inline constexpr char kMsgBlobAlreadyOpened[] = "BLOB field already opened. FieldNo = %d, FieldName = %s";
inline constexpr std::int32_t kBlobAlreadyOpened10115 = 10115;

// ---- Local cursor: its session -----------------------------------------------------
// A cursor whose session holds no database of the engine's registry.
inline constexpr std::int32_t kNilPointer20904 = 20904;
// A row, index or lock operation on a cursor that is not open.
inline constexpr std::int32_t kNilPointer20908 = 20908;
// The SQL export is not part of this engine.
inline constexpr std::int32_t kNotSupported20907 = 20907;

// ---- Local session -------------------------------------------------------------------
inline constexpr char kMsgDatabaseAlreadyOpen[] = "Cannot create database. Database is already open";
inline constexpr std::int32_t kDatabaseAlreadyOpen20092 = 20092;
inline constexpr std::int32_t kNilPointer11235 = 11235;  // DatabaseMaintenance
inline constexpr std::int32_t kNilPointer10813 = 10813;  // StartTransaction
inline constexpr std::int32_t kNilPointer10815 = 10815;  // Commit
inline constexpr std::int32_t kNilPointer10817 = 10817;  // Rollback
// Connecting to a database the registry does not hold: this system has no
// disk databases to make one from.
inline constexpr char kMsgDatabaseNotFound[] = "Database '%s' not found";
inline constexpr std::int32_t kDatabaseNotFound20903 = 20903;

// ---- Sessions and engine globals ---------------------------------------------------------
inline constexpr char kMsgInvalidSessionName[] = "Invalid session name '%s'";
inline constexpr std::int32_t kInvalidSessionName20002 = 20002;
inline constexpr char kMsgEngineNotInitialized[] = "Database Engine is not initialized";
inline constexpr std::int32_t kEngineNotInitialized20007 = 20007;
// The cause that made opening fail follows the text.
inline constexpr char kMsgCannotOpenDatabase[] = "Cannot open database '%s'";
inline constexpr char kMsgCannotOpenDatabaseBecause[] = "Cannot open database '%s': %s";
inline constexpr std::int32_t kCannotOpenDatabase11245 = 11245;

#endif  // MIROL_SQLENGINE_SQL_SQL_ERRORS_H
