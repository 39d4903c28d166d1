// The SQL processor's and the statements' view onto the engine's error table
// (error_list.inc). Parse errors name the offending token and its position;
// lines and columns count from 1 at the first character of each statement.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_STATEMENT_ERRORS_H
#define MIROL_SQLENGINE_SQL_STATEMENT_STATEMENT_ERRORS_H

#include <cstdint>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/common/sql_errors.h"

// ---- Entries of the engine's error table (error_list.inc) ----
using tessel_error::kMsgSqlTokenExpected;
using tessel_error::kMsgObjectTypeExpected;
using tessel_error::kMsgUnexpectedToken;
using tessel_error::kMsgFieldNameExpected;
using tessel_error::kMsgIntegerExpected;
using tessel_error::kMsgExpressionExpected;
using tessel_error::kMsgFieldPseudonymExpected;
using tessel_error::kMsgFieldListExpected;
using tessel_error::kMsgTableNameExpected;
using tessel_error::kMsgPasswordExpected;
using tessel_error::kMsgSubQueryInvalid;
using tessel_error::kMsgIntoBeforeFrom;
using tessel_error::kMsgSortKeyExpected;
using tessel_error::kMsgConditionNotApplicable;
using tessel_error::kMsgOrderByColumnNotFound;
using tessel_error::kMsgImportIntoFailed;
using tessel_error::kBlankStatement30146;
using tessel_error::kCreateWhat30147;
using tessel_error::kCreateEnds30148;
using tessel_error::kDropWhat30149;
using tessel_error::kDropEnds30150;
using tessel_error::kAlterWhat30151;
using tessel_error::kAlterEnds30152;
using tessel_error::kRenameEnds30353;
using tessel_error::kReservedWordStartsNothing30153;
using tessel_error::kNotAStatement30154;
using tessel_error::kUnexpectedEnd30161;
using tessel_error::kIdentifierAfterComma10406;
using tessel_error::kIdentifierListStart10408;
using tessel_error::kFieldListItem10409;
using tessel_error::kFieldListAfterComma10410;
using tessel_error::kTokenAfterStatement30941;
using tessel_error::kMsgStatementNotSupported;
using tessel_error::kStatementNotSupported30942;
using tessel_error::kSelectBlank30155;
using tessel_error::kSelectNotSelect30156;
using tessel_error::kTopCount30158;
using tessel_error::kTopFirst30159;
using tessel_error::kSelectItemEmpty30160;
using tessel_error::kSelectAliasAfterAs30162;
using tessel_error::kSelectItemAfterComma30163;
using tessel_error::kSelectListMissing30164;
using tessel_error::kIntoTable30165;
using tessel_error::kIntoTableAfterDot30166;
using tessel_error::kUsingParenthesis30167;
using tessel_error::kAfterCross30168;
using tessel_error::kAfterNatural30169;
using tessel_error::kAfterInner30170;
using tessel_error::kAfterLeft30171;
using tessel_error::kAfterRight30172;
using tessel_error::kAfterFull30173;
using tessel_error::kAfterOuter30174;
using tessel_error::kJoinExpected30175;
using tessel_error::kJoinReference30176;
using tessel_error::kReferenceAliasAfterAs30177;
using tessel_error::kPasswordText30178;
using tessel_error::kParenthesisedReference30179;
using tessel_error::kSubQueryInvalid11656;
using tessel_error::kSubQueryNotClosed11657;
using tessel_error::kSubQueryEnds11658;
using tessel_error::kSubQueryAliasAfterAs11659;
using tessel_error::kAfterFrom30180;
using tessel_error::kAfterFromComma30181;
using tessel_error::kReferenceAfterComma30182;
using tessel_error::kFirstReference30183;
using tessel_error::kFromExpected30184;
using tessel_error::kIntoAfterFrom11337;
using tessel_error::kGroupWithoutBy30185;
using tessel_error::kOrderWithoutBy30188;
using tessel_error::kOrderIndexName11244;
using tessel_error::kSortKeyAfterDot30186;
using tessel_error::kSortKeyKind30187;
using tessel_error::kSortKeyAfterComma30189;
using tessel_error::kSortKeyMissingLater30190;
using tessel_error::kSortKeyMissingFirst30191;
using tessel_error::kConditionNotApplicable30144;
using tessel_error::kOrderByColumnNotFound30195;
using tessel_error::kObjectListEntry10681;
using tessel_error::kConditionMissing30943;
using tessel_error::kMsgConditionExpected;
using tessel_error::kCorrespondingParenthesis30193;
using tessel_error::kQueryPrimary30194;
using tessel_error::kIntoNotInFirstSelect30944;
using tessel_error::kMsgIntoNotInFirstSelect;
using tessel_error::kImportIntoFailed10403;

// Further names of entries above, kept for the code written against them.
inline constexpr const auto& kMsgTableAlreadyExists = tessel_error::kMsgAOTableExists;
// A second name for the same number, so a comparison against either constant matches the same
// error, and a caller that sees only the code cannot tell which of the two names raised it. The
// value is taken from the table's entry instead of being written out again, so a renumbering there
// reaches both names. This one is a copy of the integer, while the message name above it is a
// reference to the table's own object. As an inline constant it can stand in a header that several
// sources include without a duplicate definition.
inline constexpr std::int32_t kIntoTableExists30247 = tessel_error::kCreateTableExists30247;

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_STATEMENT_ERRORS_H
