// Wide case conversion through the system's (see the header).
#include "sqlengine/storage/base/str_utils.h"

#include "platform/text/text_case.h"

std::u16string UpperCaseWide(std::u16string_view text) { return WideUpperCase(text); }

std::u16string LowerCaseWide(std::u16string_view text) { return WideLowerCase(text); }
