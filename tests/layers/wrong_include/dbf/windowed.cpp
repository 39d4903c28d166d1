// A deliberately wrong include for the layering check's own test: the DBF
// reader calling Qt.
#include <QString>
#include "platform/text/codepage.h"
