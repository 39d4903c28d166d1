// A deliberately wrong include for the layering check's own test: an index
// page reaching up into the table file that holds its index file.
#include "dbf/file/dbf_file.h"
