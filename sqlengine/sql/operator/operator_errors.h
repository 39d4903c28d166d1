// The relational operators' view onto the engine's error table
// (error_list.inc). Their texts keep the std::string_view form the
// operators format with.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_OPERATOR_ERRORS_H
#define MIROL_SQLENGINE_SQL_OPERATOR_OPERATOR_ERRORS_H

#include <cstdint>
#include <string_view>

#include "sqlengine/storage/base/error_table.h"

// ---- Entries of the engine's error table (error_list.inc) ----
using tessel_error::kCannotFindField10305;
using tessel_error::kFieldNameNumber10306;
using tessel_error::kFieldValueNumber10307;
using tessel_error::kInvalidFieldLink10309;
using tessel_error::kHiddenFieldValue10310;
using tessel_error::kHiddenFieldResult10312;
using tessel_error::kFieldTypeNumber10376;
using tessel_error::kFieldSizeNumber10377;
using tessel_error::kFieldPrecisionNumber10378;
using tessel_error::kOrderIndexCount11385;
using tessel_error::kDistinctIndexCount11388;
using tessel_error::kOrderByColumnNumber11395;
using tessel_error::kEmptyDisplayName11499;
using tessel_error::kTableNotExists11505;
using tessel_error::kCannotOpenTable10303;
using tessel_error::kHiddenFieldDirect11498;
using tessel_error::kEmptyDisplayNameDirect11500;
using tessel_error::kCopyIndexCount11386;
using tessel_error::kResultRowRefused20960;
using tessel_error::kOrderTextTooLong20961;
using tessel_error::kMsgOrderTextTooLong;
using tessel_error::kSubQueryAlias11655;
using tessel_error::kGroupFieldNotFound10343;
using tessel_error::kGroupSelectFieldNotFound10341;
using tessel_error::kGroupSelectFieldNotGrouped10342;
using tessel_error::kJoinListLengths10330;
using tessel_error::kJoinSecondField10331;
using tessel_error::kJoinFirstField10332;
using tessel_error::kJoinNoPair10333;
using tessel_error::kJoinSameSide10334;
using tessel_error::kCorrespondingEmpty10337;
using tessel_error::kNoColumnPair10339;
using tessel_error::kAmbiguousLeftField10404;
using tessel_error::kAmbiguousRightField10405;

// Further names of entries above, kept for the code written against them.
inline constexpr std::int32_t kTableExists30247 = tessel_error::kCreateTableExists30247;
// Each of these is a view, a pointer and a length over the characters of the table's entry, so a
// text edited in the table changes here too. Being inline constexpr, it is one variable for the
// whole program, set at compile time, and can be used during static initialization of any source
// file. This one goes by a different name in the table, so a search for one name does not find the
// uses of the other.
inline constexpr std::string_view kMsgAOListLengths = tessel_error::kMsgDifferentLengths;
// The table entry behind this name also serves kMsgAOGroupFieldInvalid below: a change to its
// wording or its format arguments reaches the users of both names.
inline constexpr std::string_view kMsgAOJoinField = tessel_error::kMsgAOJoinField;
inline constexpr std::string_view kMsgAOEmptyFieldList = tessel_error::kMsgAOEmptyFieldList;
inline constexpr std::string_view kMsgAOJoinSameSide = tessel_error::kMsgAOJoinSameSide;
inline constexpr std::string_view kMsgAOAmbiguousField = tessel_error::kMsgAOAmbiguousField;
// Bound to the table's projection text, not to an entry of the same name; the similar
// kMsgAOCannotFindFieldInTable below is bound to another entry, so the two are not
// interchangeable.
inline constexpr std::string_view kMsgAOCannotFindField = tessel_error::kMsgProjectionField;
// The table's entry has no AO in its name, so look for its other uses under the table's spelling
// before changing the text.
inline constexpr std::string_view kMsgAOInvalidFieldNumber = tessel_error::kMsgInvalidFieldNumber;
inline constexpr std::string_view kMsgAOInvalidFieldLink = tessel_error::kMsgAOInvalidFieldLink;
inline constexpr std::string_view kMsgAOHiddenField = tessel_error::kMsgAOHiddenField;
inline constexpr std::string_view kMsgAOInvalidIndexCount = tessel_error::kMsgAOInvalidIndexCount;
inline constexpr std::string_view kMsgAOOrderByColumnNumber = tessel_error::kMsgAOOrderByColumnNumber;
inline constexpr std::string_view kMsgAOEmptyDisplayName = tessel_error::kMsgAOEmptyDisplayName;
inline constexpr std::string_view kMsgAOTableNotExists = tessel_error::kMsgAOTableNotExists;
inline constexpr std::string_view kMsgAOCannotOpenTable = tessel_error::kMsgAOCannotOpenTable;
inline constexpr std::string_view kMsgAOTableExists = tessel_error::kMsgAOTableExists;
inline constexpr std::string_view kMsgAOSubQueryAlias = tessel_error::kMsgAOSubQueryAlias;
// The same text as kMsgAOJoinField. To word the two apart, give this name an entry of its own
// rather than edit the shared one.
inline constexpr std::string_view kMsgAOGroupFieldInvalid = tessel_error::kMsgAOJoinField;
// Bound to an entry without the AO prefix, as kMsgAOInvalidFieldNumber is; arguments formatted
// into it must suit that entry.
inline constexpr std::string_view kMsgAOCannotFindFieldInTable = tessel_error::kMsgFieldNotFoundInTable;
inline constexpr std::string_view kMsgAOFieldNotGrouped = tessel_error::kMsgAOFieldNotGrouped;

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_OPERATOR_ERRORS_H
