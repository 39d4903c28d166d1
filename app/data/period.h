// A reporting period: from 1 January to the end of the third, sixth, ninth
// or twelfth month of a year. Periods are shared by all profiles; the
// current one filters every amount, distribution, note and audit header.
//
// The first and last day are texts "dd.mm.yyyy" made from the type and the
// year; a type other than 3, 6, 9 and 12 has no last day (empty text), and a
// period without a year has neither.
#ifndef MIROL_APP_PERIOD_H
#define MIROL_APP_PERIOD_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct TPeriod {
  std::int64_t id = 0;      // PERIOD_ID
  std::optional<int> type;  // PERIOD_TYPE: months from 1 January
  std::optional<int> year;  // PERIOD_YEAR
  std::string remark;       // PERIOD_ZABELEJKA, UTF-8
};

// The period types and how the period dialog names them.
struct TPeriodType {
  int months;
  const char* caption;  // UTF-8
};
std::span<const TPeriodType> PeriodTypes();

// PERIOD_BEGIN: "01.01." followed by the year.
std::string PeriodBegin(const TPeriod& period);
// PERIOD_END: "31.03.", "30.06.", "30.09." or "31.12." followed by the year.
std::string PeriodEnd(const TPeriod& period);

#endif  // MIROL_APP_PERIOD_H
