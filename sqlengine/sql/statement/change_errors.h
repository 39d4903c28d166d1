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
// More values (or SELECT columns) than the table has columns, with no list.
inline constexpr char kMsgValueCountMismatch[] = "Table %s has %d columns, but %d values are given";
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

// ---- CREATE TABLE, DROP TABLE -----------------------------------------------------------
inline constexpr char kMsgTableCreateExists[] = "Cannot create table. Table '%s' already exists";
inline constexpr char kMsgErrorCreatingTable[] = "Error creating table: '%s'";
inline constexpr char kMsgErrorDroppingTable[] = "Error dropping table: '%s'";
inline constexpr char kMsgFieldTypeExpected[] = "Field type expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgUnknownFieldType[] = "Unknown field type '%s' at line %d, column %d";
inline constexpr char kMsgDecimalExpected[] = "Decimal constant expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgNullExpected[] = "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d";
inline constexpr char kMsgDefaultTwice[] = "default value for column '%s' declared twice";
inline constexpr char kMsgUnsupportedAutoinc[] = "Unsupported Autoinc DataType (%s) found at line %d, column %d";
inline constexpr char kMsgOpenParenthesisExpected[] = "'(' symbol expected, but '%s' found at line %d, column %d";
inline constexpr std::int32_t kColumnsParenthesis30226 = 30226;
inline constexpr std::int32_t kColumnName30227 = 30227;
inline constexpr std::int32_t kColumnType30228 = 30228;
inline constexpr std::int32_t kColumnOptionEnd30229 = 30229;
inline constexpr std::int32_t kTableName30230 = 30230;
inline constexpr std::int32_t kTableNameAfterMemory30231 = 30231;
inline constexpr std::int32_t kUnknownFieldType30232 = 30232;
inline constexpr std::int32_t kSizeParenthesis30233 = 30233;
inline constexpr std::int32_t kSizeDecimal30235 = 30235;
inline constexpr std::int32_t kSizeClose30236 = 30236;
inline constexpr std::int32_t kNotNullWord30237 = 30237;
inline constexpr std::int32_t kNotNullNull2011 = 2011;
inline constexpr std::int32_t kPrimaryKeyColumn30244 = 30244;
inline constexpr std::int32_t kPrimaryKeyAfterColumn30245 = 30245;
inline constexpr std::int32_t kTokenAfterTableStatement30246 = 30246;
inline constexpr std::int32_t kCreateTableExists30247 = 30247;
inline constexpr std::int32_t kCreateTableFailed30248 = 30248;
inline constexpr std::int32_t kCreateTableBlank30249 = 30249;
inline constexpr std::int32_t kDropTableFailed30250 = 30250;
inline constexpr std::int32_t kDropTableBlank30251 = 30251;
inline constexpr std::int32_t kAutoincEnds30290 = 30290;
inline constexpr std::int32_t kIntegerText30291 = 30291;
inline constexpr std::int32_t kIntegerExpected30292 = 30292;
inline constexpr std::int32_t kAutoincToken30294 = 30294;
inline constexpr std::int32_t kAutoincType30295 = 30295;
inline constexpr std::int32_t kDefaultTwice30299 = 30299;
inline constexpr std::int32_t kPrimaryKeyParenthesis30327 = 30327;
// FOREIGN KEY clauses of CREATE TABLE.
inline constexpr std::int32_t kForeignKeyKey11467 = 11467;
inline constexpr std::int32_t kForeignKeyParenthesis11468 = 11468;
inline constexpr std::int32_t kForeignKeyColumn11469 = 11469;
inline constexpr std::int32_t kForeignKeyAfterColumn11470 = 11470;
inline constexpr std::int32_t kForeignKeyMatch11471 = 11471;
inline constexpr std::int32_t kForeignKeyFirstOn11472 = 11472;
inline constexpr std::int32_t kForeignKeySecondOn11473 = 11473;
inline constexpr std::int32_t kForeignKeySetAction11474 = 11474;
inline constexpr std::int32_t kForeignKeyNoAction11475 = 11475;
inline constexpr std::int32_t kForeignKeyAction11476 = 11476;
inline constexpr std::int32_t kForeignKeyReferences11477 = 11477;
inline constexpr std::int32_t kForeignKeyTable11478 = 11478;
// A clause this engine's table statements parse but do not apply (PRIMARY
// KEY or FOREIGN KEY inside ALTER TABLE's column list): refused rather than
// silently dropped.
inline constexpr char kMsgClauseNotSupported[] = "SQL clause '%s' is not supported yet, line %d, column %d";
inline constexpr std::int32_t kClauseNotSupported30962 = 30962;
// A declared length beyond what a column of the type can hold: the table
// would be made, and then no data set could read it.
inline constexpr char kMsgColumnSizeTooLarge[] = "Size %d of column '%s' is too large: at most %d, at line %d, column %d";
inline constexpr std::int32_t kColumnSizeTooLarge30963 = 30963;

// ---- CREATE INDEX, DROP INDEX, transactions ------------------------------------------------
inline constexpr char kMsgIndexKeywordExpected[] = "'INDEX' keyword expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgNotKeywordExpected[] = "'NOT' keyword expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgExistsKeywordExpected[] = "'EXISTS' keyword expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgIndexNameExpected[] = "index name expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgOnKeywordExpected[] = "'ON' keyword expected, but '%s' found at line %d, column %d";
inline constexpr std::int32_t kCreateIndexBlank30266 = 30266;
inline constexpr std::int32_t kIndexAfterUnique30267 = 30267;
inline constexpr std::int32_t kIndexKeyword30268 = 30268;
inline constexpr std::int32_t kIfNotWord11236 = 11236;
inline constexpr std::int32_t kIfNot11237 = 11237;
inline constexpr std::int32_t kIfNotExistsWord11238 = 11238;
inline constexpr std::int32_t kIfNotExists11239 = 11239;
inline constexpr std::int32_t kIndexName30269 = 30269;
inline constexpr std::int32_t kOnWord30270 = 30270;
inline constexpr std::int32_t kOn30271 = 30271;
inline constexpr std::int32_t kIndexTable30272 = 30272;
inline constexpr std::int32_t kIndexTableAfterMemory11301 = 11301;
inline constexpr std::int32_t kIndexParenthesis30273 = 30273;
inline constexpr std::int32_t kIndexColumn30274 = 30274;
inline constexpr std::int32_t kIndexPassword30275 = 30275;
inline constexpr std::int32_t kIndexAfterPassword30276 = 30276;
inline constexpr std::int32_t kDropIndexEnds30278 = 30278;
inline constexpr std::int32_t kDropIfExistsWord11241 = 11241;
inline constexpr std::int32_t kDropIfExists11242 = 11242;
inline constexpr std::int32_t kDropIfExistsEnds11243 = 11243;
inline constexpr std::int32_t kDropIndexTableAfterMemory11302 = 11302;
inline constexpr std::int32_t kDropIndexEndsAfterTable30279 = 30279;
inline constexpr std::int32_t kDropIndexDot30280 = 30280;
inline constexpr std::int32_t kDropIndexEndsAfterDot30281 = 30281;
inline constexpr std::int32_t kDropIndexPassword30282 = 30282;
inline constexpr std::int32_t kStartEnds10845 = 10845;
inline constexpr std::int32_t kStartTransaction10846 = 10846;

// ---- ALTER TABLE, RENAME ------------------------------------------------------------------------
inline constexpr char kMsgAlterKeywordExpected[] = "ADD, DROP or ALTER keyword expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgConstraintNameExpected[] = "Constraint name expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgFieldExists[] = "Field by name '%s' already exists";
inline constexpr char kMsgAlterFieldNotFound[] = "Field '%s' not found";
inline constexpr char kMsgRestructureError[] = "Restructure table error: '%s'";
inline constexpr char kMsgErrorAlteringTable[] = "Error altering teble: '%s'";
inline constexpr std::int32_t kAlterBlank30261 = 30261;
inline constexpr std::int32_t kAlterAction30252 = 30252;
inline constexpr std::int32_t kAlterActionWord30253 = 30253;
inline constexpr std::int32_t kRenameColumnTo30352 = 30352;
inline constexpr std::int32_t kRenameBlank30354 = 30354;
inline constexpr std::int32_t kRenameTo30355 = 30355;
inline constexpr std::int32_t kConstraintName11495 = 11495;
inline constexpr std::int32_t kConstraintCascade11496 = 11496;
inline constexpr std::int32_t kFieldExists30351 = 30351;
inline constexpr std::int32_t kDropFieldNotFound30349 = 30349;
inline constexpr std::int32_t kAlterFieldNotFound30259 = 30259;
inline constexpr std::int32_t kRestructureFailed30347 = 30347;
inline constexpr std::int32_t kAlterFailed30265 = 30265;
// A table referring to the restructured one lost the key the reference
// stands for.
inline constexpr char kMsgCannotFindForeignKey[] = "Cannot find foreign key '%s'";
inline constexpr std::int32_t kForeignKeyMissing11581 = 11581;

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_CHANGE_ERRORS_H
