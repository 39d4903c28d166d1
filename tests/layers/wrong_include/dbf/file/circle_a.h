// A table file that its index source includes back: the check refuses the
// circle, however allowed each include is between the folders.
#include "dbf/file/circle_b.h"
