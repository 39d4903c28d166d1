// TAmountSum: how every sum of amounts that a person reads is taken (the
// grids' footers, the report's totals): each addend in the currency type, the
// total in ten-thousandths of 128 bits, so no run of additions overflows and
// no cent is lost to a double on the way. A total beyond the program's range
// for an amount (app/data/parse_amount.h) is none, like a row's figure that
// does not fit: shown empty, never as a rounded or wrapped figure.
//
// Thread safety: a value type.
#ifndef MIROL_APP_AMOUNT_SUM_H
#define MIROL_APP_AMOUNT_SUM_H

#include <optional>

#include "platform/data/currency.h"

class TField;

class TAmountSum {
 public:
  void Add(TCurrency value) { raw_ += value.Raw(); }
  // A field's amount: a fixed-point or currency field by its value, a
  // floating-point one rounded to four decimals (half to even) as the
  // currency type takes a double. A null field adds nothing; a double the
  // currency cannot hold (out of range, not a number) leaves no total.
  void Add(const TField& field);
  void Add(const TAmountSum& other) {
    raw_ += other.raw_;
    invalid_ = invalid_ || other.invalid_;
  }

  // The total, nullopt when it lies beyond the amount range or an addend
  // could not be taken.
  std::optional<TCurrency> Total() const;

 private:
  __int128 raw_ = 0;      // the exact sum in ten-thousandths
  bool invalid_ = false;  // an addend had no amount the currency holds
};

#endif  // MIROL_APP_AMOUNT_SUM_H
