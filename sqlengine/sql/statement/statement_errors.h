// The native error codes and messages of the SQL processor and its
// statements, kept beside the SQL half's common table (common/sql_errors.h)
// in the same form: each constant carries its code in its name.
//
// Parse errors name the offending token and its position; lines and
// columns count from 1 at the first character of each statement. Codes
// 30941 and up are this layer's own places that the engine's published
// list does not name.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_STATEMENT_ERRORS_H
#define MIROL_SQLENGINE_SQL_STATEMENT_STATEMENT_ERRORS_H

#include <cstdint>

#include "sqlengine/sql/common/sql_errors.h"

// ---- Messages -----------------------------------------------------------------------
inline constexpr char kMsgSqlTokenExpected[] = "SQL token expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgObjectTypeExpected[] = "Object type keyword expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgUnexpectedToken[] = "Unexpected token '%s' found at line %d, column %d";
inline constexpr char kMsgFieldNameExpected[] = "Field name expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgIntegerExpected[] = "Integer expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgExpressionExpected[] = "Expression expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgFieldPseudonymExpected[] = "Field pseudonym expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgFieldListExpected[] = "Field list expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgTableNameExpected[] = "Table name expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgPasswordExpected[] =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";
inline constexpr char kMsgSubQueryInvalid[] = "Error parsing sub-query - invalid SQL statement: \r\n%s";
inline constexpr char kMsgIntoBeforeFrom[] = "INTO clause should be before FROM, line %d, column %d";
inline constexpr char kMsgSortKeyExpected[] = "Sort specification expected, but '%s' found at line %d, column %d";
inline constexpr char kMsgConditionNotApplicable[] = "Search condition is not applicable";
inline constexpr char kMsgOrderByColumnNotFound[] = "Column '%s' from ORDER BY clause not found";
inline constexpr char kMsgImportIntoFailed[] = "Error importing table. Cannot copy data due to error: %s\r\n";
inline constexpr char kMsgTableAlreadyExists[] = "Cannot create table. Table '%s' already exists";

// ---- Processor and statement dispatch ----------------------------------------------------
inline constexpr std::int32_t kBlankStatement30146 = 30146;
inline constexpr std::int32_t kCreateWhat30147 = 30147;
inline constexpr std::int32_t kCreateEnds30148 = 30148;
inline constexpr std::int32_t kDropWhat30149 = 30149;
inline constexpr std::int32_t kDropEnds30150 = 30150;
inline constexpr std::int32_t kAlterWhat30151 = 30151;
inline constexpr std::int32_t kAlterEnds30152 = 30152;
inline constexpr std::int32_t kRenameEnds30353 = 30353;
inline constexpr std::int32_t kReservedWordStartsNothing30153 = 30153;
inline constexpr std::int32_t kNotAStatement30154 = 30154;
inline constexpr std::int32_t kUnexpectedEnd30161 = 30161;
inline constexpr std::int32_t kIdentifierAfterComma10406 = 10406;
inline constexpr std::int32_t kIdentifierListStart10408 = 10408;
inline constexpr std::int32_t kFieldListItem10409 = 10409;
inline constexpr std::int32_t kFieldListAfterComma10410 = 10410;

// Tokens left after a statement's grammar ended: they would otherwise be
// dropped without a word ("DELETE FROM TB WHRE ..." losing its condition).
inline constexpr std::int32_t kTokenAfterStatement30941 = 30941;
// A statement this engine's processor does not run yet.
inline constexpr char kMsgStatementNotSupported[] = "SQL statement '%s' is not supported yet, line %d, column %d";
inline constexpr std::int32_t kStatementNotSupported30942 = 30942;

// ---- SELECT ------------------------------------------------------------------------------
inline constexpr std::int32_t kSelectBlank30155 = 30155;
inline constexpr std::int32_t kSelectNotSelect30156 = 30156;
inline constexpr std::int32_t kTopCount30158 = 30158;
inline constexpr std::int32_t kTopFirst30159 = 30159;
inline constexpr std::int32_t kSelectItemEmpty30160 = 30160;
inline constexpr std::int32_t kSelectAliasAfterAs30162 = 30162;
inline constexpr std::int32_t kSelectItemAfterComma30163 = 30163;
inline constexpr std::int32_t kSelectListMissing30164 = 30164;
inline constexpr std::int32_t kIntoTable30165 = 30165;
inline constexpr std::int32_t kIntoTableAfterDot30166 = 30166;
inline constexpr std::int32_t kUsingParenthesis30167 = 30167;
inline constexpr std::int32_t kAfterCross30168 = 30168;
inline constexpr std::int32_t kAfterNatural30169 = 30169;
inline constexpr std::int32_t kAfterInner30170 = 30170;
inline constexpr std::int32_t kAfterLeft30171 = 30171;
inline constexpr std::int32_t kAfterRight30172 = 30172;
inline constexpr std::int32_t kAfterFull30173 = 30173;
inline constexpr std::int32_t kAfterOuter30174 = 30174;
inline constexpr std::int32_t kJoinExpected30175 = 30175;
inline constexpr std::int32_t kJoinReference30176 = 30176;
inline constexpr std::int32_t kReferenceAliasAfterAs30177 = 30177;
inline constexpr std::int32_t kPasswordText30178 = 30178;
inline constexpr std::int32_t kParenthesisedReference30179 = 30179;
inline constexpr std::int32_t kSubQueryInvalid11656 = 11656;
inline constexpr std::int32_t kSubQueryNotClosed11657 = 11657;
inline constexpr std::int32_t kSubQueryEnds11658 = 11658;
inline constexpr std::int32_t kSubQueryAliasAfterAs11659 = 11659;
inline constexpr std::int32_t kAfterFrom30180 = 30180;
inline constexpr std::int32_t kAfterFromComma30181 = 30181;
inline constexpr std::int32_t kReferenceAfterComma30182 = 30182;
inline constexpr std::int32_t kFirstReference30183 = 30183;
inline constexpr std::int32_t kFromExpected30184 = 30184;
inline constexpr std::int32_t kIntoAfterFrom11337 = 11337;
inline constexpr std::int32_t kGroupWithoutBy30185 = 30185;
inline constexpr std::int32_t kOrderWithoutBy30188 = 30188;
inline constexpr std::int32_t kOrderIndexName11244 = 11244;
inline constexpr std::int32_t kSortKeyAfterDot30186 = 30186;
inline constexpr std::int32_t kSortKeyKind30187 = 30187;
inline constexpr std::int32_t kSortKeyAfterComma30189 = 30189;
inline constexpr std::int32_t kSortKeyMissingLater30190 = 30190;
inline constexpr std::int32_t kSortKeyMissingFirst30191 = 30191;
inline constexpr std::int32_t kConditionNotApplicable30144 = 30144;
inline constexpr std::int32_t kOrderByColumnNotFound30195 = 30195;
inline constexpr std::int32_t kObjectListEntry10681 = 10681;
// WHERE, HAVING or ON followed by no condition at all (the clause would
// otherwise vanish and, for WHERE, select every row).
inline constexpr std::int32_t kConditionMissing30943 = 30943;
inline constexpr char kMsgConditionExpected[] = "Search condition expected, but '%s' found at line %d, column %d";

// ---- Query expressions ----------------------------------------------------------------------
inline constexpr std::int32_t kCorrespondingParenthesis30193 = 30193;
inline constexpr std::int32_t kQueryPrimary30194 = 30194;
inline constexpr std::int32_t kImportIntoFailed10403 = 10403;
// SELECT ... INTO an existing memory table: replacing it would lose its rows.
inline constexpr std::int32_t kIntoTableExists30247 = 30247;

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_STATEMENT_ERRORS_H
