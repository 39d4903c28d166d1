// The index source that includes its own table file.
#include "dbf/file/circle_a.h"
