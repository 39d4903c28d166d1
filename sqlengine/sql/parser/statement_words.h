// The ids of the reserved words the statement parsers name, beside those of
// the expression parser (lexer/reserved_words.h), in the engine's shared
// reserved-word table. A test checks each against the table.
#ifndef MIROL_SQLENGINE_SQL_PARSER_STATEMENT_WORDS_H
#define MIROL_SQLENGINE_SQL_PARSER_STATEMENT_WORDS_H

#include <cstdint>

namespace statement_word {
inline constexpr std::int16_t kAlter = 5;           // ALTER
inline constexpr std::int16_t kAll = 3;             // ALL
inline constexpr std::int16_t kAs = 9;              // AS
inline constexpr std::int16_t kAsc = 10;            // ASC
inline constexpr std::int16_t kBy = 20;             // BY
inline constexpr std::int16_t kCommit = 36;         // COMMIT
inline constexpr std::int16_t kCorresponding = 43;  // CORRESPONDING
inline constexpr std::int16_t kCreate = 45;         // CREATE
inline constexpr std::int16_t kCross = 46;          // CROSS
inline constexpr std::int16_t kDelete = 62;         // DELETE
inline constexpr std::int16_t kDesc = 63;           // DESC
inline constexpr std::int16_t kDistinct = 68;       // DISTINCT
inline constexpr std::int16_t kDrop = 71;           // DROP
inline constexpr std::int16_t kExcept = 76;         // EXCEPT
inline constexpr std::int16_t kFrom = 90;           // FROM
inline constexpr std::int16_t kFull = 91;           // FULL
inline constexpr std::int16_t kGroup = 97;          // GROUP
inline constexpr std::int16_t kHaving = 99;         // HAVING
inline constexpr std::int16_t kInner = 107;         // INNER
inline constexpr std::int16_t kInsert = 110;        // INSERT
inline constexpr std::int16_t kIntersect = 113;     // INTERSECT
inline constexpr std::int16_t kInto = 115;          // INTO
inline constexpr std::int16_t kJoin = 119;          // JOIN
inline constexpr std::int16_t kLeft = 124;          // LEFT
inline constexpr std::int16_t kMemory = 131;        // MEMORY
inline constexpr std::int16_t kMinus = 134;         // MINUS
inline constexpr std::int16_t kNatural = 140;       // NATURAL
inline constexpr std::int16_t kOn = 151;            // ON
inline constexpr std::int16_t kOrder = 156;         // ORDER
inline constexpr std::int16_t kOuter = 157;         // OUTER
inline constexpr std::int16_t kRight = 177;         // RIGHT
inline constexpr std::int16_t kRollback = 178;      // ROLLBACK
inline constexpr std::int16_t kSelect = 184;        // SELECT
inline constexpr std::int16_t kStart = 196;         // START
inline constexpr std::int16_t kTable = 200;         // TABLE
inline constexpr std::int16_t kTop = 208;           // TOP
inline constexpr std::int16_t kUnion = 215;         // UNION
inline constexpr std::int16_t kUnique = 216;        // UNIQUE
inline constexpr std::int16_t kUpdate = 218;        // UPDATE
inline constexpr std::int16_t kUsing = 222;         // USING
inline constexpr std::int16_t kWhere = 230;         // WHERE
inline constexpr std::int16_t kPassword = 236;      // PASSWORD
inline constexpr std::int16_t kIndex = 243;         // INDEX
inline constexpr std::int16_t kNocase = 244;        // NOCASE
inline constexpr std::int16_t kRename = 265;        // RENAME
}  // namespace statement_word

#endif  // MIROL_SQLENGINE_SQL_PARSER_STATEMENT_WORDS_H
