// The ids of the reserved words the INSERT, UPDATE and DELETE parsers and
// the table, index and transaction statements name, beside those of
// statement_words.h, in the engine's shared reserved-word table. A test
// checks each against the table.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_CHANGE_WORDS_H
#define MIROL_SQLENGINE_SQL_STATEMENT_CHANGE_WORDS_H

#include <cstdint>

namespace change_word {
inline constexpr std::int16_t kAction = 1;                     // ACTION
inline constexpr std::int16_t kAdd = 2;                        // ADD
inline constexpr std::int16_t kBlobBlockSize = 237;            // BLOBBLOCKSIZE
inline constexpr std::int16_t kBlobCompressionAlgorithm = 239;  // BLOBCOMPRESSIONALGORITHM
inline constexpr std::int16_t kBlobCompressionMode = 238;      // BLOBCOMPRESSIONMODE
inline constexpr std::int16_t kCascade = 21;                   // CASCADE
inline constexpr std::int16_t kCase = 23;                      // CASE
inline constexpr std::int16_t kColumn = 35;                    // COLUMN
inline constexpr std::int16_t kConstraint = 39;                // CONSTRAINT
inline constexpr std::int16_t kCycled = 260;                   // CYCLED
inline constexpr std::int16_t kDefault = 59;                   // DEFAULT
inline constexpr std::int16_t kDelete = 62;                    // DELETE
inline constexpr std::int16_t kExists = 80;                    // EXISTS
inline constexpr std::int16_t kForeign = 88;                   // FOREIGN
inline constexpr std::int16_t kIf = 102;                       // IF
inline constexpr std::int16_t kIncrement = 256;                // INCREMENT
inline constexpr std::int16_t kInitialValue = 264;             // INITIALVALUE
inline constexpr std::int16_t kKey = 120;                      // KEY
inline constexpr std::int16_t kMatch = 129;                    // MATCH
inline constexpr std::int16_t kMaxValue = 258;                 // MAXVALUE
inline constexpr std::int16_t kMinValue = 259;                 // MINVALUE
inline constexpr std::int16_t kModify = 241;                   // MODIFY
inline constexpr std::int16_t kNo = 143;                       // NO
inline constexpr std::int16_t kNoCycled = 263;                 // NOCYCLED
inline constexpr std::int16_t kNoMaxValue = 261;               // NOMAXVALUE
inline constexpr std::int16_t kNoMinValue = 262;               // NOMINVALUE
inline constexpr std::int16_t kNoFlush = 144;                  // NOFLUSH
inline constexpr std::int16_t kNot = 145;                      // NOT
inline constexpr std::int16_t kNull = 146;                     // NULL
inline constexpr std::int16_t kOn = 151;                       // ON
inline constexpr std::int16_t kPartial = 161;                  // PARTIAL
inline constexpr std::int16_t kPrimary = 166;                  // PRIMARY
inline constexpr std::int16_t kReferences = 173;               // REFERENCES
inline constexpr std::int16_t kRestrict = 175;                 // RESTRICT
inline constexpr std::int16_t kSet = 187;                      // SET
inline constexpr std::int16_t kTo = 207;                       // TO
inline constexpr std::int16_t kTransaction = 210;              // TRANSACTION
inline constexpr std::int16_t kValues = 224;                   // VALUES
}  // namespace change_word

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_CHANGE_WORDS_H
