// A profile's input kinds; see input_kinds.h.
#include "app/inputs/input_kinds.h"

#include "platform/firebird/fb_statement.h"
#include "platform/text/trim.h"

namespace {

constexpr std::string_view kKindsSql =
    "select B3_DATA_TYPE, BALANCE_DATA_TYPE from PROFILE where PROFILE_ID = :profile_id";

}  // namespace

TInputKinds ReadInputKinds(TFbTransaction& transaction, std::int64_t profile_id) {
  TInputKinds kinds;
  TFbStatement query(transaction);
  query.SetSQL(kKindsSql);
  query.ParamByName("profile_id").SetInteger(profile_id);
  query.ExecQuery();
  if (!query.Eof()) {
    // Value names are ASCII, so the WIN1251 text compares as it is.
    const std::string paragraph = query.Field(0).AsString();
    const std::string balance = query.Field(1).AsString();
    kinds.paragraph = ParseStoredName<TPDataType>(paragraph);
    kinds.balance = ParseStoredName<TSDataType>(balance);
    kinds.paragraph_chosen = !TrimSpaces(paragraph).empty();
    kinds.balance_chosen = !TrimSpaces(balance).empty();
  }
  query.Close();
  return kinds;
}
