// The view onto the engine's error table (error_list.inc) of the statements
// that change rows (INSERT, UPDATE, DELETE) and of the table, index and
// transaction statements.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_CHANGE_ERRORS_H
#define MIROL_SQLENGINE_SQL_STATEMENT_CHANGE_ERRORS_H

#include <cstdint>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/statement_errors.h"

// ---- Entries of the engine's error table (error_list.inc) ----
using tessel_error::kMsgCloseOrCommaExpected;
using tessel_error::kMsgErrorParsingParameter;
using tessel_error::kMsgInsertFromSelectFailed;
using tessel_error::kMsgParameterValueUndefined;
using tessel_error::kMsgUpdateTemporaryMode;
using tessel_error::kMsgDeleteTemporaryMode;
using tessel_error::kMsgErrorDeletingRecord;
using tessel_error::kMsgInsertBlockedByEvent;
using tessel_error::kMsgUpdateBlockedByEvent;
using tessel_error::kMsgDeleteBlockedByEvent;
using tessel_error::kInsertBlank30204;
using tessel_error::kInsertEndsAfterInsert30205;
using tessel_error::kInsertIntoExpected30206;
using tessel_error::kInsertTableName30207;
using tessel_error::kInsertTableAfterMemory30208;
using tessel_error::kInsertEndsAfterTable30209;
using tessel_error::kInsertPassword30210;
using tessel_error::kInsertEndsAfterPassword30211;
using tessel_error::kInsertColumnName2156;
using tessel_error::kInsertAfterColumn30212;
using tessel_error::kInsertEndsAfterColumns30213;
using tessel_error::kInsertValuesParenthesis30214;
using tessel_error::kInsertEndsInValues30203;
using tessel_error::kInsertEmptyValue30357;
using tessel_error::kInsertFromSelectFailed11350;
using tessel_error::kInsertValueUndefined30356;
using tessel_error::kMsgColumnCountMismatch;
using tessel_error::kMsgValueCountMismatch;
using tessel_error::kInsertColumnCount30960;
using tessel_error::kUpdateBlank30216;
using tessel_error::kUpdateTableName30217;
using tessel_error::kUpdateTableAfterMemory30218;
using tessel_error::kUpdatePassword30219;
using tessel_error::kUpdateSetExpected30220;
using tessel_error::kUpdateEqualsExpected30221;
using tessel_error::kUpdateCommaExpected30222;
using tessel_error::kUpdateEndsAfterComma30223;
using tessel_error::kUpdateFieldNotFound11590;
using tessel_error::kUpdateLockIRW10677;
using tessel_error::kUpdateUnlockIRW10678;
using tessel_error::kUpdateValueMissing30961;
using tessel_error::kDeleteEnds30224;
using tessel_error::kDeleteLockIRW10679;
using tessel_error::kDeleteUnlockIRW10680;
using tessel_error::kMsgErrorCreatingTable;
using tessel_error::kMsgErrorDroppingTable;
using tessel_error::kMsgFieldTypeExpected;
using tessel_error::kMsgUnknownFieldType;
using tessel_error::kMsgDecimalExpected;
using tessel_error::kMsgNullExpected;
using tessel_error::kMsgDefaultTwice;
using tessel_error::kMsgUnsupportedAutoinc;
using tessel_error::kColumnsParenthesis30226;
using tessel_error::kColumnName30227;
using tessel_error::kColumnType30228;
using tessel_error::kColumnOptionEnd30229;
using tessel_error::kTableName30230;
using tessel_error::kTableNameAfterMemory30231;
using tessel_error::kUnknownFieldType30232;
using tessel_error::kSizeParenthesis30233;
using tessel_error::kSizeDecimal30235;
using tessel_error::kSizeClose30236;
using tessel_error::kNotNullWord30237;
using tessel_error::kNotNullNull2011;
using tessel_error::kPrimaryKeyColumn30244;
using tessel_error::kPrimaryKeyAfterColumn30245;
using tessel_error::kTokenAfterTableStatement30246;
using tessel_error::kCreateTableExists30247;
using tessel_error::kCreateTableFailed30248;
using tessel_error::kCreateTableBlank30249;
using tessel_error::kDropTableFailed30250;
using tessel_error::kDropTableBlank30251;
using tessel_error::kAutoincEnds30290;
using tessel_error::kIntegerText30291;
using tessel_error::kIntegerExpected30292;
using tessel_error::kAutoincToken30294;
using tessel_error::kAutoincType30295;
using tessel_error::kDefaultTwice30299;
using tessel_error::kPrimaryKeyParenthesis30327;
using tessel_error::kForeignKeyKey11467;
using tessel_error::kForeignKeyParenthesis11468;
using tessel_error::kForeignKeyColumn11469;
using tessel_error::kForeignKeyAfterColumn11470;
using tessel_error::kForeignKeyMatch11471;
using tessel_error::kForeignKeyFirstOn11472;
using tessel_error::kForeignKeySecondOn11473;
using tessel_error::kForeignKeySetAction11474;
using tessel_error::kForeignKeyNoAction11475;
using tessel_error::kForeignKeyAction11476;
using tessel_error::kForeignKeyReferences11477;
using tessel_error::kForeignKeyTable11478;
using tessel_error::kMsgClauseNotSupported;
using tessel_error::kClauseNotSupported30962;
using tessel_error::kMsgColumnSizeTooLarge;
using tessel_error::kColumnSizeTooLarge30963;
using tessel_error::kMsgIndexKeywordExpected;
using tessel_error::kMsgNotKeywordExpected;
using tessel_error::kMsgExistsKeywordExpected;
using tessel_error::kMsgIndexNameExpected;
using tessel_error::kMsgOnKeywordExpected;
using tessel_error::kCreateIndexBlank30266;
using tessel_error::kIndexAfterUnique30267;
using tessel_error::kIndexKeyword30268;
using tessel_error::kIfNotWord11236;
using tessel_error::kIfNot11237;
using tessel_error::kIfNotExistsWord11238;
using tessel_error::kIfNotExists11239;
using tessel_error::kIndexName30269;
using tessel_error::kOnWord30270;
using tessel_error::kOn30271;
using tessel_error::kIndexTable30272;
using tessel_error::kIndexTableAfterMemory11301;
using tessel_error::kIndexParenthesis30273;
using tessel_error::kIndexColumn30274;
using tessel_error::kIndexPassword30275;
using tessel_error::kIndexAfterPassword30276;
using tessel_error::kDropIndexEnds30278;
using tessel_error::kDropIfExistsWord11241;
using tessel_error::kDropIfExists11242;
using tessel_error::kDropIfExistsEnds11243;
using tessel_error::kDropIndexTableAfterMemory11302;
using tessel_error::kDropIndexEndsAfterTable30279;
using tessel_error::kDropIndexDot30280;
using tessel_error::kDropIndexEndsAfterDot30281;
using tessel_error::kDropIndexPassword30282;
using tessel_error::kStartEnds10845;
using tessel_error::kStartTransaction10846;
using tessel_error::kMsgAlterKeywordExpected;
using tessel_error::kMsgConstraintNameExpected;
using tessel_error::kMsgFieldExists;
using tessel_error::kMsgRestructureError;
using tessel_error::kMsgErrorAlteringTable;
using tessel_error::kAlterBlank30261;
using tessel_error::kAlterAction30252;
using tessel_error::kAlterActionWord30253;
using tessel_error::kRenameColumnTo30352;
using tessel_error::kRenameBlank30354;
using tessel_error::kRenameTo30355;
using tessel_error::kConstraintName11495;
using tessel_error::kConstraintCascade11496;
using tessel_error::kFieldExists30351;
using tessel_error::kDropFieldNotFound30349;
using tessel_error::kAlterFieldNotFound30259;
using tessel_error::kRestructureFailed30347;
using tessel_error::kAlterFailed30265;
using tessel_error::kMsgCannotFindForeignKey;
using tessel_error::kForeignKeyMissing11581;

// Further names of entries above, kept for the code written against them.
inline constexpr const auto& kMsgInsertFieldNotFound = tessel_error::kMsgFieldNameNotFound;
// A reference to the table's own entry, not a copy: both names have one address and one content,
// so an edit of the entry in the table shows under this name too. The entry's own name is not in
// the using list above, so this header offers it only in this spelling. As a constexpr reference
// it must bind to an object of static storage duration, which the table's entry therefore has to
// remain.
inline constexpr const auto& kMsgCannotFindFieldInTable = tessel_error::kMsgFieldNotFoundInTable;
// Stands for the table's kMsgAOTableExists, so a CREATE TABLE statement and code that uses the
// entry by its own name raise one and the same message. A rewording meant for one of them changes
// the other as well; a message of its own would need a separate entry in the table and this name
// bound to that.
inline constexpr const auto& kMsgTableCreateExists = tessel_error::kMsgAOTableExists;
// The target's name does not say which parenthesis is expected, while this one says the opening
// one. Both are the same entry, so its text has to suit the users of either name. The closing side
// has a separate entry, kMsgCloseOrCommaExpected, in the using list.
inline constexpr const auto& kMsgOpenParenthesisExpected = tessel_error::kMsgParenthesisExpected;
// Bound to the same entry as kMsgInsertFieldNotFound above: an unknown column in INSERT and one in
// ALTER TABLE share one message, and comparing the two names by address finds them equal. Code
// that must tell the two cases apart cannot do it by this entry. Since the variable is inline,
// each source file that includes the header sees the same reference, and no separate definition is
// needed.
inline constexpr const auto& kMsgAlterFieldNotFound = tessel_error::kMsgFieldNameNotFound;

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_CHANGE_ERRORS_H
