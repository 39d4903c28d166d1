// The failure of a reader that cannot go on with its input: a workbook that
// cannot be opened, a sheet that is not there. Its message is the reader's
// own text for the person (UTF-8); the read-data action ends with it.
#ifndef MIROL_APP_READ_DATA_ERROR_H
#define MIROL_APP_READ_DATA_ERROR_H

#include <stdexcept>

#include "app/errors/detailed_error.h"

class EReadDataError : public EDetailedError {
 public:
  using EDetailedError::EDetailedError;
};

#endif  // MIROL_APP_READ_DATA_ERROR_H
