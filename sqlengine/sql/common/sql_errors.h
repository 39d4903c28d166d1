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
//                list does not name;
//   30000-30999  the lexer, parameters and expressions (parse errors name
//                the offending token and its position: lines and columns
//                count from 1 at the first character of each statement).
//
// Each layer keeps its codes in a block of its own below.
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

// ---- Local cursor: export to an SQL script ----------------------------------------
// A row read that fails part-way would otherwise end the script early, and a
// script short of rows would pass for the whole table.
inline constexpr char kMsgExportReadFailed[] = "Cannot export table %s. A record after row %d cannot be read";
inline constexpr std::int32_t kExportReadFailed20909 = 20909;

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

// ==== Lexer, parameters and expressions (sql/parser, sql/expression) ========

// ---- Lexer and parameters ----
inline constexpr char kMsgMissingSymbol[] = "Missing symbol ')' at line %d, column %d";
inline constexpr std::int32_t kMissingRightParenthesis30059 = 30059;
inline constexpr char kMsgUnexpectedRightParenthesis[] = "Unexpected symbol ')' found at line %d, column %d";
inline constexpr std::int32_t kUnexpectedRightParenthesis30060 = 30060;
inline constexpr char kMsgUnterminatedString[] = "Unterminated string at line %d, column %d";
inline constexpr std::int32_t kUnterminatedString30061 = 30061;
inline constexpr char kMsgInvalidNumericSymbol[] = "Invalid numeric symbol '%s' at line %d, column %d";
inline constexpr std::int32_t kInvalidNumericSymbol30062 = 30062;
// A hexadecimal number whose value needs more than 64 bits (refused rather
// than losing its leading digits).
inline constexpr char kMsgHexNumberTooLong[] =
    "Hexadecimal number '%s' has more than 16 significant digits at line %d, column %d";
inline constexpr std::int32_t kHexNumberTooLong30063 = 30063;
inline constexpr char kMsgParamValueNotFound[] = "Value for parameter '%s' not found";
inline constexpr std::int32_t kParamValueNotFound30358 = 30358;
inline constexpr std::int32_t kParamNameLengthRead11190 = 11190;
inline constexpr std::int32_t kParamNameRead11191 = 11191;
inline constexpr std::int32_t kParamNameLengthWrite11192 = 11192;
inline constexpr std::int32_t kParamNameWrite11193 = 11193;

// ---- Expression parser ----
inline constexpr char kMsgTokenExpected[] = "Token '%s' expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgArgumentExpected[] = "Argument expected for function '%s' at line %d, column %d";
inline constexpr char kMsgBooleanExpected[] = "Boolean expression expected, but '%s' found at line %d, column %d";
inline constexpr std::int32_t kBooleanExpected30066 = 30066;
inline constexpr std::int32_t kTruthValueExpected30067 = 30067;
// A parenthesised search condition not closed by ')'.
inline constexpr std::int32_t kConditionNotClosed30068 = 30068;
inline constexpr std::int32_t kValueNotClosed30071 = 30071;
// Parentheses, function calls and operator chains nested beyond the depth
// the parser and the tree walks can take on the stack.
inline constexpr char kMsgExpressionTooDeep[] = "Expression nested too deeply at line %d, column %d";
inline constexpr std::int32_t kExpressionTooDeep30069 = 30069;
// Sub-queries run inside one another beyond the depth the stack can take.
inline constexpr char kMsgSubQueriesTooDeep[] = "Sub-queries nested too deeply";
inline constexpr std::int32_t kSubQueriesTooDeep30070 = 30070;
inline constexpr std::int32_t kCountStarNotClosed30073 = 30073;
inline constexpr std::int32_t kAggregateNoParenthesis30074 = 30074;
inline constexpr std::int32_t kAggregateNotClosed30075 = 30075;
inline constexpr std::int32_t kCastNotClosed30076 = 30076;
inline constexpr char kMsgCannotConvertToType[] = "Cannot convert an expression to specified type: '%s'";
inline constexpr std::int32_t kCastBadType30077 = 30077;
inline constexpr std::int32_t kPositionNoParenthesis30078 = 30078;
inline constexpr std::int32_t kPositionNoFirstArgument30079 = 30079;
inline constexpr std::int32_t kPositionNoSeparator30080 = 30080;
inline constexpr std::int32_t kPositionNoSecondArgument30081 = 30081;
inline constexpr std::int32_t kPositionNotClosed30082 = 30082;
inline constexpr std::int32_t kLengthNoParenthesis30083 = 30083;
inline constexpr std::int32_t kLengthNotClosed30084 = 30084;
inline constexpr std::int32_t kLengthNoArgument30085 = 30085;
inline constexpr std::int32_t kStringFunctionNoParenthesis30090 = 30090;
inline constexpr std::int32_t kStringFunctionNotClosed30091 = 30091;
inline constexpr char kMsgStringArgumentExpected[] =
    "String argument expected for function '%s', but '%s' found at line %d, column %d";
inline constexpr std::int32_t kStringFunctionNoArgument30092 = 30092;
inline constexpr std::int32_t kToStringNoParenthesis30093 = 30093;
inline constexpr std::int32_t kToStringNoArgument30094 = 30094;
inline constexpr std::int32_t kToStringNoSeparator30095 = 30095;
inline constexpr char kMsgDateFormatExpected[] = "Const DateFormat string expected, but '%s' found at line %d, column %d";
inline constexpr std::int32_t kToStringNoFormat30096 = 30096;
inline constexpr std::int32_t kToStringNotClosed30097 = 30097;
inline constexpr std::int32_t kSubstringNoParenthesis30098 = 30098;
inline constexpr std::int32_t kSubstringNoText30099 = 30099;
inline constexpr std::int32_t kSubstringNoSeparator30100 = 30100;
inline constexpr std::int32_t kSubstringNoStart30101 = 30101;
inline constexpr std::int32_t kAggregateNoArgument30102 = 30102;
inline constexpr std::int32_t kSubstringBadAfterStart30103 = 30103;
inline constexpr std::int32_t kSubstringNotClosed30104 = 30104;
inline constexpr std::int32_t kToDateNoParenthesis30105 = 30105;
inline constexpr std::int32_t kToDateNotClosed30106 = 30106;
inline constexpr std::int32_t kToDateNoArgument30107 = 30107;
inline constexpr std::int32_t kToDateNoSeparator30108 = 30108;
inline constexpr std::int32_t kToDateNoFormat30109 = 30109;
inline constexpr char kMsgUnexpectedEnd[] = "Unexpected end of SQL command found at line %d, column %d";
inline constexpr std::int32_t kUnexpectedEndParse30118 = 30118;
inline constexpr char kMsgBlankCommand[] = "Blank SQL command";
inline constexpr std::int32_t kBlankFilter30119 = 30119;
inline constexpr std::int32_t kUnexpectedEndValue30136 = 30136;
inline constexpr std::int32_t kBlobNoParenthesis11345 = 11345;
inline constexpr char kMsgBlobTextExpected[] =
    "Const BLOB value as quoted string expected, but '%s' found at line %d, column %d";
inline constexpr std::int32_t kBlobNoText11346 = 11346;
inline constexpr char kMsgBlobFormatExpected[] = "BLOB value format expected, but '%s' found at line %d, column %d";
inline constexpr std::int32_t kBlobNoFormat11347 = 11347;
inline constexpr std::int32_t kBlobNotClosed11348 = 11348;
inline constexpr char kMsgParenthesisExpected[] = "'(' symbol expected, but '%s' found at line %d, column %d";
inline constexpr std::int32_t kIsNullNoParenthesis11597 = 11597;
inline constexpr std::int32_t kIsNullNoArgument11598 = 11598;
inline constexpr std::int32_t kIsNullNotClosed11599 = 11599;
inline constexpr std::int32_t kExtractNoParenthesis11601 = 11601;
inline constexpr char kMsgFromOrCommaExpected[] = "FROM or ',' expected, but '%s' found at line %d, column %d";
inline constexpr std::int32_t kExtractNoSeparator11602 = 11602;
inline constexpr std::int32_t kDatePartNoParenthesis11603 = 11603;
inline constexpr std::int32_t kDatePartNoArgument11604 = 11604;
inline constexpr std::int32_t kDatePartNotClosed11605 = 11605;
inline constexpr std::int32_t kMathNoParenthesis11639 = 11639;
inline constexpr std::int32_t kMathNoArgument11640 = 11640;
inline constexpr std::int32_t kMathNoComma11641 = 11641;
inline constexpr std::int32_t kMathNoSecondArgument11642 = 11642;
inline constexpr std::int32_t kMathOptionalNoSecond11643 = 11643;
inline constexpr char kMsgRightParenthesisExpected[] = "')' symbol expected, but '%s' found at line %d, column %d";
inline constexpr std::int32_t kMathNotClosed11644 = 11644;

// ---- Expression nodes ----
// kMsgValueIsNull ("Value is Null") is storage's (errors.h).
inline constexpr std::int32_t kEmptyExpression30110 = 30110;
inline constexpr std::int32_t kBindNoCursor30202 = 30202;
inline constexpr char kMsgLocateCounts[] =
    "Count of FieldNames (%d) is not equal to counts of KeyValues (%d)";
inline constexpr std::int32_t kLocateCounts30112 = 30112;
inline constexpr char kMsgFieldNotFoundSql[] = "Field '%s' not found";
inline constexpr std::int32_t kFieldNotFound30115 = 30115;
inline constexpr char kMsgUnknownOperator[] = "Unknown operator: '%s'";
inline constexpr std::int32_t kBooleanUnknownOperator30116 = 30116;
inline constexpr std::int32_t kComparisonUnknownOperator30117 = 30117;
inline constexpr char kMsgNotStringArgument[] = "Not string argument in function '%s'";
inline constexpr std::int32_t kLikeNotString30120 = 30120;
inline constexpr std::int32_t kArithmeticUnknownOperator30121 = 30121;
// An integer sum, difference, product or count outside its type's range
// (refused rather than wrapped); the second placeholder is the type's
// display name.
inline constexpr char kMsgIntegerOverflow[] = "Integer overflow in operator '%s': the result does not fit in %s";
inline constexpr std::int32_t kIntegerOverflow30122 = 30122;
inline constexpr std::int32_t kDateUnknownOperator30130 = 30130;
inline constexpr std::int32_t kStringUnknownOperator30131 = 30131;
inline constexpr char kMsgNotNumericArgument[] = "Not numeric argument in numeric operator '%s'";
inline constexpr std::int32_t kSumNotNumeric30132 = 30132;
inline constexpr std::int32_t kAvgNotNumeric30133 = 30133;
inline constexpr std::int32_t kAggregateUnknownOperator30134 = 30134;
inline constexpr char kMsgDatasetAndAONotAssigned[] = "Dataset and AO not assigned";
inline constexpr std::int32_t kFieldUnbound30196 = 30196;
// A column an operator has none or several of (message text: qualifier,
// ".", name; the "." also without a qualifier).
inline constexpr std::int32_t kOperatorFieldNotFound30197 = 30197;
inline constexpr char kMsgNodeIsNotField[] = "Node is not field";
inline constexpr std::int32_t kNodeIsNotField30198 = 30198;
inline constexpr char kMsgCannotDetermineType[] = "Cannot determine expression type";
inline constexpr std::int32_t kNoCommonType30283 = 30283;
inline constexpr std::int32_t kFieldNoType30284 = 30284;
inline constexpr std::int32_t kDateTypeUnknownOperator30287 = 30287;
inline constexpr char kMsgNilPointerSql[] = "Nil pointer occured";
inline constexpr std::int32_t kFieldNoCursor11300 = 11300;
inline constexpr char kMsgNoChildren[] = "Error - no children in expression node";
inline constexpr std::int32_t kDistinctNoArgument11338 = 11338;
inline constexpr char kMsgCannotConvertBlob[] = "Error - cannot convert BLOB value \"%s\", format = %d";
inline constexpr std::int32_t kBlobNotDecodable11344 = 11344;
inline constexpr char kMsgTypesMismatch[] = "Types mismatches in SQL function %s: %d, %d";
inline constexpr std::int32_t kIsNullTypesMismatch11600 = 11600;
inline constexpr char kMsgArgumentExpectedInFunction[] = "Argument expected in SQL function %s";
inline constexpr std::int32_t kDatePartNoValue11606 = 11606;
inline constexpr char kMsgSubqueryNoArgument[] = "Error parsing subquery with IN - no argumnet passed";
inline constexpr std::int32_t kSubqueryNoOperand10850 = 10850;
// A sub-query node asked to run before the engine's query component exists.
inline constexpr char kMsgSubqueryNotAvailable[] = "Not implemented yet";
inline constexpr std::int32_t kSubqueryNotAvailable30064 = 30064;
inline constexpr char kMsgSubqueryNoRows[] = "Subquery returns no rows";
inline constexpr std::int32_t kSubqueryNoRows10848 = 10848;
inline constexpr char kMsgSubqueryManyRows[] = "Subquery returns multiple rows";
inline constexpr std::int32_t kSubqueryManyRows10849 = 10849;
inline constexpr char kMsgInvalidIndexNo[] = "Invalid index No (IndexOf)";
inline constexpr std::int32_t kConditionNotInList20059 = 20059;

// ==== End of the lexer and expression block ==================================

#endif  // MIROL_SQLENGINE_SQL_SQL_ERRORS_H
