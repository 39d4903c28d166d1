// TTesselOrderKey: one key of the order an operator's result is read in,
// as the binder hands it over: the operator's link whose value is keyed,
// its direction, and whether case counts. An operator keys its result's
// columns by these links (the result column a visible link becomes), never
// by a name.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_ORDER_KEY_H
#define MIROL_SQLENGINE_SQL_OPERATOR_ORDER_KEY_H

#include <cstdint>

struct TTesselOrderKey {
  std::int32_t link = -1;   // the link of the operator the key reads
  bool descending = false;  // greatest first (nulls last)
  bool no_case = false;     // a text compared without regard to case
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_ORDER_KEY_H
