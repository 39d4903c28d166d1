// A deliberately wrong include for the layering check's own test: an
// operator reaching up into the binder, where names are bound before the
// operators receive them.
#include "sqlengine/sql/planner/binder.h"
