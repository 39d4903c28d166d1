// Root classes: the refusal of an assignment neither class understands.
#include "app/util/persistent.h"

#include <string>

#include "platform/text/text_format.h"

// Assign passes the request to the source's AssignTo, so either class can supply the conversion by
// overriding its own side; when neither does, the base AssignTo throws EConvertError naming both
// classes.
std::string_view TObject::ClassName() const { return "TObject"; }

std::string_view TPersistent::ClassName() const { return "TPersistent"; }

void TPersistent::Assign(const TPersistent& source) { source.AssignTo(*this); }

void TPersistent::DefineProperties(TFiler& filer) {}

void TPersistent::AssignTo(TPersistent& target) const {
  std::string message = "Cannot assign a ";
  message += ClassName();
  message += " to a ";
  message += target.ClassName();
  throw EConvertError(message);
}
