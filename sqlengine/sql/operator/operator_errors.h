// The native error codes and messages of the relational operators, in the
// manner of sql_errors.h (each constant carries its code in its name).
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_OPERATOR_ERRORS_H
#define MIROL_SQLENGINE_SQL_OPERATOR_OPERATOR_ERRORS_H

#include <cstdint>
#include <string_view>

inline constexpr std::int32_t kCannotFindField10305 = 10305;        // SetProjection
inline constexpr std::int32_t kFieldNameNumber10306 = 10306;        // GetFieldName
inline constexpr std::int32_t kFieldValueNumber10307 = 10307;       // GetFieldValue
inline constexpr std::int32_t kInvalidFieldLink10309 = 10309;       // GetFieldValue
inline constexpr std::int32_t kHiddenFieldValue10310 = 10310;       // GetFieldValue
inline constexpr std::int32_t kHiddenFieldResult10312 = 10312;      // result columns
inline constexpr std::int32_t kFieldTypeNumber10376 = 10376;        // GetFieldType
inline constexpr std::int32_t kFieldSizeNumber10377 = 10377;        // GetFieldSize
inline constexpr std::int32_t kFieldPrecisionNumber10378 = 10378;   // GetFieldPrecision
inline constexpr std::int32_t kOrderIndexCount11385 = 11385;        // result order index
inline constexpr std::int32_t kDistinctIndexCount11388 = 11388;     // result DISTINCT index
inline constexpr std::int32_t kOrderByColumnNumber11395 = 11395;    // GetOrderByColumnName
inline constexpr std::int32_t kEmptyDisplayName11499 = 11499;       // result columns
inline constexpr std::int32_t kTableNotExists11505 = 11505;         // table operator
inline constexpr std::int32_t kCannotOpenTable10303 = 10303;        // table operator
inline constexpr std::int32_t kHiddenFieldDirect11498 = 11498;      // table operator, direct
inline constexpr std::int32_t kEmptyDisplayNameDirect11500 = 11500; // table operator, direct
inline constexpr std::int32_t kCopyIndexCount11386 = 11386;         // table operator, copy
// This layer's own place the engine's published list does not name: a
// result row the result table refused (the cursor's LastError is the text).
inline constexpr std::int32_t kResultRowRefused20960 = 20960;
inline constexpr std::int32_t kTableExists30247 = 30247;           // INTO an existing table
inline constexpr std::int32_t kSubQueryAlias11655 = 11655;         // table operator over a sub-query
inline constexpr std::int32_t kGroupFieldNotFound10343 = 10343;     // GROUP BY column
inline constexpr std::int32_t kGroupSelectFieldNotFound10341 = 10341;
inline constexpr std::int32_t kGroupSelectFieldNotGrouped10342 = 10342;

inline constexpr std::string_view kMsgAOCannotFindField = "Cannot find field %s";
inline constexpr std::string_view kMsgAOInvalidFieldNumber = "Invalid field number - FieldNo = %d, FieldCount = %d";
inline constexpr std::string_view kMsgAOInvalidFieldLink = "Invalid field link: table name = %s, FieldNo = %d";
inline constexpr std::string_view kMsgAOHiddenField =
    "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d";
inline constexpr std::string_view kMsgAOInvalidIndexCount = "Invalid index count = %d";
inline constexpr std::string_view kMsgAOOrderByColumnNumber = "Invalid column number in ORDER BY clause = %d";
inline constexpr std::string_view kMsgAOEmptyDisplayName =
    "Error - empty field display name, table name = %s, field name = %s, field no = %d";
inline constexpr std::string_view kMsgAOTableNotExists = "Table '%s' does not exist";
inline constexpr std::string_view kMsgAOCannotOpenTable =
    "Cannot open table or sub-query. \r\nTableName = %s\r\nDatabaseName = %s\r\nSessionName = %s\r\n"
    "InMemory = %d\r\nQuery SQL: \r\n%s\r\nError: \r\n%s";
inline constexpr std::string_view kMsgAOTableExists = "Cannot create table. Table '%s' already exists";
inline constexpr std::string_view kMsgAOSubQueryAlias =
    "Every table in sub-query must have its own alias. Sub-query SQL: \r\n";
inline constexpr std::string_view kMsgAOGroupFieldInvalid =
    "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d";
inline constexpr std::string_view kMsgAOCannotFindFieldInTable = "Cannot find field %s in table %s";
inline constexpr std::string_view kMsgAOFieldNotGrouped =
    "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = %d, "
    "Found field name = '%s'";

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_OPERATOR_ERRORS_H
