// The two input kinds of a profile, read from its PROFILE line as it stands
// in the main transaction: the kind of paragraph input (B3_DATA_TYPE, a
// TPDataType name) and of trial-balance input (BALANCE_DATA_TYPE, a
// TSDataType name). A null or unrecognised name has no kind.
#ifndef MIROL_APP_INPUT_KINDS_H
#define MIROL_APP_INPUT_KINDS_H

#include <cstdint>
#include <optional>

#include "app/data/stored_enums.h"

class TFbTransaction;

struct TInputKinds {
  std::optional<TPDataType> paragraph;
  std::optional<TSDataType> balance;
  // Whether a kind was chosen at all (the name is neither null nor blank),
  // recognised or not: a new profile has chosen neither.
  bool paragraph_chosen = false;
  bool balance_chosen = false;
};

// A profile that does not exist has neither kind.
TInputKinds ReadInputKinds(TFbTransaction& transaction, std::int64_t profile_id);

#endif  // MIROL_APP_INPUT_KINDS_H
