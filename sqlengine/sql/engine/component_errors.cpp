/*
 * Fills the message's placeholders and raises the result under the component's name through
 * DatabaseError.
 */
#include "sqlengine/sql/engine/component_errors.h"

#include "platform/data/db_error.h"

void ComponentError(std::string_view message, std::string_view component_name,
                    std::initializer_list<std::string_view> args) {
  DatabaseError(FormatMessage(message, args), component_name);
}
