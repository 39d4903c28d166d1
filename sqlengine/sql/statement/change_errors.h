// The native error codes and messages of the statements that change rows
// (INSERT, UPDATE, DELETE) and of the table, index and transaction
// statements, in the form of statement_errors.h: each constant carries its
// code in its name. Codes 30960 and up are this layer's own places that the
// engine's published list does not name.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_CHANGE_ERRORS_H
#define MIROL_SQLENGINE_SQL_STATEMENT_CHANGE_ERRORS_H

#include <cstdint>

#include "sqlengine/sql/statement/statement_errors.h"

// ---- Messages -----------------------------------------------------------------------------
inline constexpr char kMsgCloseOrCommaExpected[] = "')' or ',' symbol expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgErrorParsingParameter[] = "Error parsing parameter '%s' at line %d, column %d";
inline constexpr char kMsgInsertFromSelectFailed[] = "Error - INSERT from SELECT failed, table name = %s, error log: %s";
inline constexpr char kMsgParameterValueUndefined[] = "Parameter Value undefined (FieldName='%s', Type='%s')";
inline constexpr char kMsgInsertFieldNotFound[] = "Field '%s' not found";
inline constexpr char kMsgCannotFindFieldInTable[] = "Cannot find field %s in table %s";
// The data set's texts, for the same refusals at the statement level.
inline constexpr char kMsgUpdateTemporaryMode[] = "Cannot update record in temporary mode";
inline constexpr char kMsgDeleteTemporaryMode[] = "Cannot delete record in temporary mode";
inline constexpr char kMsgErrorDeletingRecord[] = "Error deleting record: ";
inline constexpr char kMsgInsertBlockedByEvent[] = "Insert record is blocked by database event";
inline constexpr char kMsgUpdateBlockedByEvent[] = "Update record is blocked by database event";
inline constexpr char kMsgDeleteBlockedByEvent[] = "Delete record is blocked by database event";

// ---- INSERT -----------------------------------------------------------------------------------
inline constexpr std::int32_t kInsertBlank30204 = 30204;
inline constexpr std::int32_t kInsertEndsAfterInsert30205 = 30205;
inline constexpr std::int32_t kInsertIntoExpected30206 = 30206;
inline constexpr std::int32_t kInsertTableName30207 = 30207;
inline constexpr std::int32_t kInsertTableAfterMemory30208 = 30208;
inline constexpr std::int32_t kInsertEndsAfterTable30209 = 30209;
inline constexpr std::int32_t kInsertPassword30210 = 30210;
inline constexpr std::int32_t kInsertEndsAfterPassword30211 = 30211;
inline constexpr std::int32_t kInsertColumnName2156 = 2156;
inline constexpr std::int32_t kInsertAfterColumn30212 = 30212;
inline constexpr std::int32_t kInsertEndsAfterColumns30213 = 30213;
inline constexpr std::int32_t kInsertValuesParenthesis30214 = 30214;
inline constexpr std::int32_t kInsertEndsInValues30203 = 30203;
inline constexpr std::int32_t kInsertEmptyValue30357 = 30357;
inline constexpr std::int32_t kInsertFromSelectFailed11350 = 11350;
inline constexpr std::int32_t kInsertValueUndefined30356 = 30356;
// A column list whose length differs from the values (or the SELECT's
// columns): the values would land in columns nobody named.
inline constexpr char kMsgColumnCountMismatch[] = "Column list names %d columns, but %d values are given";
inline constexpr std::int32_t kInsertColumnCount30960 = 30960;

// ---- UPDATE -----------------------------------------------------------------------------------
inline constexpr std::int32_t kUpdateBlank30216 = 30216;
inline constexpr std::int32_t kUpdateTableName30217 = 30217;
inline constexpr std::int32_t kUpdateTableAfterMemory30218 = 30218;
inline constexpr std::int32_t kUpdatePassword30219 = 30219;
inline constexpr std::int32_t kUpdateSetExpected30220 = 30220;
inline constexpr std::int32_t kUpdateEqualsExpected30221 = 30221;
inline constexpr std::int32_t kUpdateCommaExpected30222 = 30222;
inline constexpr std::int32_t kUpdateEndsAfterComma30223 = 30223;
inline constexpr std::int32_t kUpdateFieldNotFound11590 = 11590;
inline constexpr std::int32_t kUpdateLockIRW10677 = 10677;
inline constexpr std::int32_t kUpdateUnlockIRW10678 = 10678;
// A SET value that is missing ("SET a = WHERE ...").
inline constexpr std::int32_t kUpdateValueMissing30961 = 30961;

// ---- DELETE -----------------------------------------------------------------------------------
inline constexpr std::int32_t kDeleteEnds30224 = 30224;
inline constexpr std::int32_t kDeleteLockIRW10679 = 10679;
inline constexpr std::int32_t kDeleteUnlockIRW10680 = 10680;

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_CHANGE_ERRORS_H
