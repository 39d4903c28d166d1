// A deliberately wrong include for the layering check's own test: the
// application's data parts reaching a window's grid.
#include "app/ui/grid/data_grid.h"
