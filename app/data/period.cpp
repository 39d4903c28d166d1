// The calculated first and last day of a period.
#include "app/data/period.h"

#include <array>

namespace {

// Turns a period's month count and year into its first and last day as text. The counts listed
// here must match the cases of LastDayOfType: a type without a case there gets an empty last day.
constexpr std::array kPeriodTypes = {
    TPeriodType{3, "Тримесечен отчет (01.01 - 31.03)"},
    TPeriodType{6, "Шестмесечен отчет (01.01 - 30.06)"},
    TPeriodType{9, "Деветмесечен отчет (01.01 - 30.09)"},
    TPeriodType{12, "Годишен отчет (01.01 - 31.12)"},
};

const char* LastDayOfType(int months) {
  switch (months) {
    case 3:
      return "31.03.";
    case 6:
      return "30.06.";
    case 9:
      return "30.09.";
    case 12:
      return "31.12.";
    default:
      return nullptr;
  }
}

}  // namespace

std::span<const TPeriodType> PeriodTypes() { return kPeriodTypes; }

std::string PeriodBegin(const TPeriod& period) {
  if (!period.year) return {};
  return "01.01." + std::to_string(*period.year);
}

std::string PeriodEnd(const TPeriod& period) {
  if (!period.year || !period.type) return {};
  const char* last_day = LastDayOfType(*period.type);
  // Must come before the concatenation, which is undefined for a null pointer. Type 6 and year
  // 2024 give "30.06." + "2024".
  if (last_day == nullptr) return {};
  return last_day + std::to_string(*period.year);
}
