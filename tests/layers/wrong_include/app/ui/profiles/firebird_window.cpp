// A deliberately wrong include for the layering check's own test: a window
// reaching the database client's data sets instead of the platform's.
#include "platform/firebird/fb_dataset.h"
