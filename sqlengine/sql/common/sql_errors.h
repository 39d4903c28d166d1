// The SQL half's view onto the engine's error table (error_list.inc): the
// codes and texts of the local cursor and session, sessions and engine
// globals, the lexer, parameters and expressions. Parse errors name the
// offending token and its position: lines and columns count from 1 at the
// first character of each statement. The storage's names (errors.h) are
// visible through this header too.
//
// The class library's database errors of the session and database
// components (misuse, fixed English texts) are EDatabaseError, not codes:
// their names are in engine/component_errors.h.
#ifndef MIROL_SQLENGINE_SQL_SQL_ERRORS_H
#define MIROL_SQLENGINE_SQL_SQL_ERRORS_H

#include <cstdint>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/errors.h"

// ---- Entries of the engine's error table (error_list.inc) ----
using tessel_error::kTableNotFound10028;
using tessel_error::kMsgCannotUnlockTable;
using tessel_error::kMsgErrorAddingRecord;
using tessel_error::kMsgErrorUpdatingRecord;
using tessel_error::kNilPointer10523;
using tessel_error::kTableNotFound10027;
using tessel_error::kTableNotFound10073;
using tessel_error::kTableNotFound10151;
using tessel_error::kTableNotFound11166;
using tessel_error::kTableNotFound11582;
using tessel_error::kTableNotFound11484;
using tessel_error::kMsgNotExclusive;
using tessel_error::kNotExclusive11583;
using tessel_error::kNotExclusive11486;
using tessel_error::kNotExclusive11165;
using tessel_error::kMsgInsideTransaction;
using tessel_error::kInsideTransaction10838;
using tessel_error::kInsideTransaction10839;
using tessel_error::kInsideTransaction11165;
using tessel_error::kMsgIndexExists;
using tessel_error::kIndexExists20022;
using tessel_error::kMsgIndexMissing;
using tessel_error::kIndexMissing20021;
using tessel_error::kNotSupported11394;
using tessel_error::kNotSupported11393;
using tessel_error::kMsgLoadedNameTaken;
using tessel_error::kLoadedNameTaken20905;
using tessel_error::kProjectionLengths10321;
using tessel_error::kMsgProjectionEmpty;
using tessel_error::kProjectionEmpty10322;
using tessel_error::kMsgProjectionField;
using tessel_error::kProjectionField10323;
using tessel_error::kMsgExportReadFailed;
using tessel_error::kExportReadFailed20909;
using tessel_error::kMsgInvalidFieldNumber;
using tessel_error::kInvalidFieldNumber10110;
using tessel_error::kInvalidFieldNumber20910;
using tessel_error::kNilPointer10113;
using tessel_error::kNilPointer10119;
using tessel_error::kNilPointer10114;
using tessel_error::kNilPointer10120;
using tessel_error::kNilPointer10121;
using tessel_error::kMsgBlobAlreadyOpened;
using tessel_error::kBlobAlreadyOpened10115;
using tessel_error::kNilPointer20904;
using tessel_error::kNilPointer20908;
using tessel_error::kMsgDatabaseAlreadyOpen;
using tessel_error::kDatabaseAlreadyOpen20092;
using tessel_error::kNilPointer11235;
using tessel_error::kNilPointer10813;
using tessel_error::kNilPointer10815;
using tessel_error::kNilPointer10817;
using tessel_error::kMsgDatabaseNotFound;
using tessel_error::kDatabaseNotFound20903;
using tessel_error::kMsgInvalidSessionName;
using tessel_error::kInvalidSessionName20002;
using tessel_error::kMsgEngineNotInitialized;
using tessel_error::kEngineNotInitialized20007;
using tessel_error::kMsgCannotOpenDatabase;
using tessel_error::kMsgCannotOpenDatabaseBecause;
using tessel_error::kCannotOpenDatabase11245;
using tessel_error::kMsgMissingSymbol;
using tessel_error::kMissingRightParenthesis30059;
using tessel_error::kMsgUnexpectedRightParenthesis;
using tessel_error::kUnexpectedRightParenthesis30060;
using tessel_error::kMsgUnterminatedString;
using tessel_error::kUnterminatedString30061;
using tessel_error::kMsgInvalidNumericSymbol;
using tessel_error::kInvalidNumericSymbol30062;
using tessel_error::kMsgHexNumberTooLong;
using tessel_error::kHexNumberTooLong30063;
using tessel_error::kMsgParamValueNotFound;
using tessel_error::kParamValueNotFound30358;
using tessel_error::kParamNameLengthRead11190;
using tessel_error::kParamNameRead11191;
using tessel_error::kParamNameLengthWrite11192;
using tessel_error::kParamNameWrite11193;
using tessel_error::kMsgTokenExpected;
using tessel_error::kMsgArgumentExpected;
using tessel_error::kMsgBooleanExpected;
using tessel_error::kBooleanExpected30066;
using tessel_error::kTruthValueExpected30067;
using tessel_error::kConditionNotClosed30068;
using tessel_error::kValueNotClosed30071;
using tessel_error::kMsgExpressionTooDeep;
using tessel_error::kExpressionTooDeep30069;
using tessel_error::kMsgSubQueriesTooDeep;
using tessel_error::kSubQueriesTooDeep30070;
using tessel_error::kCountStarNotClosed30073;
using tessel_error::kAggregateNoParenthesis30074;
using tessel_error::kAggregateNotClosed30075;
using tessel_error::kCastNotClosed30076;
using tessel_error::kMsgCannotConvertToType;
using tessel_error::kCastBadType30077;
using tessel_error::kPositionNoParenthesis30078;
using tessel_error::kPositionNoFirstArgument30079;
using tessel_error::kPositionNoSeparator30080;
using tessel_error::kPositionNoSecondArgument30081;
using tessel_error::kPositionNotClosed30082;
using tessel_error::kLengthNoParenthesis30083;
using tessel_error::kLengthNotClosed30084;
using tessel_error::kLengthNoArgument30085;
using tessel_error::kStringFunctionNoParenthesis30090;
using tessel_error::kStringFunctionNotClosed30091;
using tessel_error::kMsgStringArgumentExpected;
using tessel_error::kStringFunctionNoArgument30092;
using tessel_error::kToStringNoParenthesis30093;
using tessel_error::kToStringNoArgument30094;
using tessel_error::kToStringNoSeparator30095;
using tessel_error::kMsgDateFormatExpected;
using tessel_error::kToStringNoFormat30096;
using tessel_error::kToStringNotClosed30097;
using tessel_error::kSubstringNoParenthesis30098;
using tessel_error::kSubstringNoText30099;
using tessel_error::kSubstringNoSeparator30100;
using tessel_error::kSubstringNoStart30101;
using tessel_error::kAggregateNoArgument30102;
using tessel_error::kSubstringBadAfterStart30103;
using tessel_error::kSubstringNotClosed30104;
using tessel_error::kToDateNoParenthesis30105;
using tessel_error::kToDateNotClosed30106;
using tessel_error::kToDateNoArgument30107;
using tessel_error::kToDateNoSeparator30108;
using tessel_error::kToDateNoFormat30109;
using tessel_error::kMsgUnexpectedEnd;
using tessel_error::kUnexpectedEndParse30118;
using tessel_error::kMsgBlankCommand;
using tessel_error::kBlankFilter30119;
using tessel_error::kUnexpectedEndValue30136;
using tessel_error::kBlobNoParenthesis11345;
using tessel_error::kMsgBlobTextExpected;
using tessel_error::kBlobNoText11346;
using tessel_error::kMsgBlobFormatExpected;
using tessel_error::kBlobNoFormat11347;
using tessel_error::kBlobNotClosed11348;
using tessel_error::kMsgParenthesisExpected;
using tessel_error::kIsNullNoParenthesis11597;
using tessel_error::kIsNullNoArgument11598;
using tessel_error::kIsNullNotClosed11599;
using tessel_error::kExtractNoParenthesis11601;
using tessel_error::kMsgFromOrCommaExpected;
using tessel_error::kExtractNoSeparator11602;
using tessel_error::kDatePartNoParenthesis11603;
using tessel_error::kDatePartNoArgument11604;
using tessel_error::kDatePartNotClosed11605;
using tessel_error::kMathNoParenthesis11639;
using tessel_error::kMathNoArgument11640;
using tessel_error::kMathNoComma11641;
using tessel_error::kMathNoSecondArgument11642;
using tessel_error::kMathOptionalNoSecond11643;
using tessel_error::kMsgRightParenthesisExpected;
using tessel_error::kMathNotClosed11644;
using tessel_error::kEmptyExpression30110;
using tessel_error::kBindNoCursor30202;
using tessel_error::kMsgLocateCounts;
using tessel_error::kLocateCounts30112;
using tessel_error::kFieldNotFound30115;
using tessel_error::kMsgUnknownOperator;
using tessel_error::kBooleanUnknownOperator30116;
using tessel_error::kComparisonUnknownOperator30117;
using tessel_error::kMsgNotStringArgument;
using tessel_error::kLikeNotString30120;
using tessel_error::kArithmeticUnknownOperator30121;
using tessel_error::kMsgIntegerOverflow;
using tessel_error::kIntegerOverflow30122;
using tessel_error::kMsgArithmeticFailed;
using tessel_error::kArithmeticFailed30125;
using tessel_error::kDateUnknownOperator30130;
using tessel_error::kStringUnknownOperator30131;
using tessel_error::kMsgNotNumericArgument;
using tessel_error::kSumNotNumeric30132;
using tessel_error::kAvgNotNumeric30133;
using tessel_error::kAggregateUnknownOperator30134;
using tessel_error::kMsgDatasetAndAONotAssigned;
using tessel_error::kFieldUnbound30196;
using tessel_error::kOperatorFieldNotFound30197;
using tessel_error::kMsgNodeIsNotField;
using tessel_error::kNodeIsNotField30198;
using tessel_error::kMsgCannotDetermineType;
using tessel_error::kNoCommonType30283;
using tessel_error::kFieldNoType30284;
using tessel_error::kDateTypeUnknownOperator30287;
using tessel_error::kFieldNoCursor11300;
using tessel_error::kMsgNoChildren;
using tessel_error::kDistinctNoArgument11338;
using tessel_error::kMsgCannotConvertBlob;
using tessel_error::kBlobNotDecodable11344;
using tessel_error::kMsgTypesMismatch;
using tessel_error::kIsNullTypesMismatch11600;
using tessel_error::kMsgArgumentExpectedInFunction;
using tessel_error::kDatePartNoValue11606;
using tessel_error::kMsgSubqueryNoArgument;
using tessel_error::kSubqueryNoOperand10850;
using tessel_error::kSubqueryNotAvailable30064;
using tessel_error::kMsgSubqueryNoRows;
using tessel_error::kSubqueryNoRows10848;
using tessel_error::kMsgSubqueryManyRows;
using tessel_error::kSubqueryManyRows10849;
using tessel_error::kMsgInvalidIndexNo;
using tessel_error::kConditionNotInList20059;
using tessel_error::kLastAutoincNoParenthesis30086;
using tessel_error::kLastAutoincNoComma30334;
using tessel_error::kLastAutoincNotClosed30089;
using tessel_error::kNoOpener20931;
using tessel_error::kMsgNilPointer;

// Further names of entries above, kept for the code written against them.
inline constexpr const auto& kMsgProjectionLengths = tessel_error::kMsgDifferentLengths;
// Bound by reference, so this is the table entry itself under a second name and not a copy: a
// change to the entry's text shows here with no edit, and the type follows the entry through auto.
// The entry must keep static storage, because a constexpr reference cannot bind to anything else.
// The using list above does not bring in kMsgFieldNameNotFound, so the qualified name is needed
// here.
inline constexpr const auto& kMsgFieldNotFoundSql = tessel_error::kMsgFieldNameNotFound;
// kMsgNilPointer also comes in through the using list above, so code including this header can
// reach one entry by either name. Because both are the same object, comparing or printing them
// gives the same result; removing this alias would break only code that spells the longer name.
inline constexpr const auto& kMsgNilPointerSql = tessel_error::kMsgNilPointer;
// Shares its text with the general not-implemented entry, so rewording that entry for the sake of
// subqueries also rewords it wherever else it is used. A text for subqueries alone would need its
// own table entry, with this reference bound to that one instead.
inline constexpr const auto& kMsgSubqueryNotAvailable = tessel_error::kMsgNotImplemented;

// The LastResult values of a refused row change.
inline constexpr std::int32_t kResultInsertFailed = -1;
// Post reports this in two ways. When UpdateRecord returns false, LastError is the fixed updating
// text and LastException stays null; when it throws a std::exception, that exception's what() is
// appended to the fixed text and the exception is kept. Either way Post returns normally, so a
// caller learns of the refusal only by reading LastResult. By then the constraint check has passed
// and FreeBlobs(true) has already run.
inline constexpr std::int32_t kResultUpdateFailed = -2;
// Delete sets this when DeleteRecord returns false or throws a std::exception. A false return adds
// no text: LastError stays empty, as cleared at the start of the call, so the number is the only
// sign of failure. After a throw, LastError holds what() with no fixed text before it, unlike a
// failed update, and LastException holds the exception.
inline constexpr std::int32_t kResultDeleteFailed = -3;
// Set by Post for new and changed rows alike when CheckConstraints throws a std::exception. Post
// then returns before FreeBlobs and before InsertRecord or UpdateRecord, so the table is not asked
// to store the row. For example, a new row that fails the check takes LastResult from 0 to -8,
// puts the exception's text in LastError, and leaves the buffer's bookmark flag unset. The numbers
// -5 and -7, absent here, are taken in last_result.h and must not be reused for another result.
inline constexpr std::int32_t kResultConstraintViolated = -8;
// Edit sets this when the open table is a temporary one, and returns before BeginEditRecord, so no
// edit is begun. Edit resets only LastResult: LastError and LastException still hold what an
// earlier Post or Delete left, and should not be read as the reason for this refusal.
inline constexpr std::int32_t kResultEditOnResult = -9;
// Delete sets this for a temporary table before it reads the record ID from the buffer, so the
// cursor's current record ID stays as it was. LastError and LastException have been cleared by
// then. With no table open at all, Delete raises 20908 instead and LastResult is left at 0, so a
// zero means success only if the call returned.
inline constexpr std::int32_t kResultDeleteOnResult = -10;
// Cancel sets this for a temporary table and returns before FreeBlobs(true), so open BLOB streams
// stay open and the record buffer's BLOBs are kept even when the caller passed free_blobs as true.
// Like Edit, it leaves LastError and LastException untouched.
inline constexpr std::int32_t kResultCancelOnResult = -11;

#endif  // MIROL_SQLENGINE_SQL_SQL_ERRORS_H
