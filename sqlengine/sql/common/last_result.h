// The LastResult values of a local cursor whose row change was refused, as
// the data sets read them back.
#ifndef MIROL_SQLENGINE_SQL_COMMON_LAST_RESULT_H
#define MIROL_SQLENGINE_SQL_COMMON_LAST_RESULT_H

#include <cstdint>

inline constexpr std::int32_t kResultInsertFailed = -1;
inline constexpr std::int32_t kResultUpdateFailed = -2;
inline constexpr std::int32_t kResultDeleteFailed = -3;
inline constexpr std::int32_t kResultModifiedByOther = -5;
inline constexpr std::int32_t kResultDeletedByOther = -7;
inline constexpr std::int32_t kResultConstraintViolated = -8;
inline constexpr std::int32_t kResultEditOnResult = -9;
inline constexpr std::int32_t kResultDeleteOnResult = -10;
inline constexpr std::int32_t kResultCancelOnResult = -11;

#endif  // MIROL_SQLENGINE_SQL_COMMON_LAST_RESULT_H
