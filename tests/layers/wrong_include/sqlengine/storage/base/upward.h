// A deliberately wrong include for the layering check's own test: the lowest
// storage layer reaching up into tables.
#include "sqlengine/storage/table/table_data.h"
