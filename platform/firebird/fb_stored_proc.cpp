// Builds the EXECUTE PROCEDURE text from the catalogue and runs it.
#include "platform/firebird/fb_stored_proc.h"

#include <algorithm>

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_sql_params.h"

namespace {

// RDB$PARAMETER_TYPE 0 marks an input.
constexpr char kInputsSql[] =
    "select trim(rdb$parameter_name) from rdb$procedure_parameters "
    "where rdb$procedure_name = :NAME and rdb$parameter_type = 0 "
    "order by rdb$parameter_number";

}  // namespace

TFbStoredProc::TFbStoredProc(TFbTransaction& transaction)
    : transaction_(transaction), statement_(transaction) {}

void TFbStoredProc::SetStoredProcName(std::string_view name) {
  name_.assign(name);
  // Inputs and outputs belong to the old procedure and are dropped, so values set before a change
  // of name are lost. The catalogue is read again at the next Prepare.
  prepared_ = false;
  input_names_.clear();
  inputs_.clear();
  output_names_.clear();
  outputs_.clear();
}

void TFbStoredProc::Prepare() {
  if (prepared_) return;
  if (name_.empty()) throw EFbError("Stored procedure name is missing");
  TFbStatement catalogue(transaction_);
  catalogue.SetSQL(kInputsSql);
  // The catalogue stores unquoted names in capitals, so the name is upper-cased for the lookup.
  catalogue.ParamByName("NAME").SetString(FbUpperName(name_));
  catalogue.ExecQuery();
  input_names_.clear();
  // ExecQuery has already read the first row, so Eof is tested before Next is called.
  for (; !catalogue.Eof(); catalogue.Next()) input_names_.push_back(catalogue.Field(0).AsString());
  std::string sql = "execute procedure " + name_;
  for (size_t i = 0; i < input_names_.size(); ++i) {
    // Inputs A and B of procedure P give "execute procedure P(:A, :B)". Without inputs no
    // parentheses are written.
    sql += (i == 0 ? "(:" : ", :") + input_names_[i];
  }
  if (!input_names_.empty()) sql += ')';
  statement_.SetSQL(sql);
  inputs_.resize(input_names_.size());
  prepared_ = true;
}

const std::vector<std::string>& TFbStoredProc::InputNames() {
  Prepare();
  return input_names_;
}

// Inputs are searched first, so an input hides an output of the same name. Outputs can be found
// only after ExecProc has run.
TFbValue& TFbStoredProc::ParamByName(std::string_view name) {
  Prepare();
  const std::string upper = FbUpperName(name);
  const auto input = std::find(input_names_.begin(), input_names_.end(), upper);
  if (input != input_names_.end()) return inputs_[input - input_names_.begin()];
  const auto output = std::find(output_names_.begin(), output_names_.end(), upper);
  if (output != output_names_.end()) return outputs_[output - output_names_.begin()];
  throw EFbError("Parameter \"" + std::string(name) + "\" not found");
}

const TFbValue& TFbStoredProc::OutputByName(std::string_view name) const {
  const std::string upper = FbUpperName(name);
  const auto output = std::find(output_names_.begin(), output_names_.end(), upper);
  if (output == output_names_.end()) throw EFbError("Parameter \"" + std::string(name) + "\" not found");
  return outputs_[output - output_names_.begin()];
}

void TFbStoredProc::ClearParams() {
  // Outputs of the last run stay readable.
  for (TFbValue& value : inputs_) value.Clear();
}

void TFbStoredProc::ExecProc() {
  Prepare();
  for (size_t i = 0; i < input_names_.size(); ++i) {
    // The values are kept in inputs_ and copied into the statement on each run, so they carry over
    // to the next call.
    statement_.ParamByName(input_names_[i]) = inputs_[i];
  }
  statement_.ExecQuery();
  output_names_.clear();
  outputs_.clear();
  for (int i = 0; i < statement_.FieldCount(); ++i) {
    output_names_.push_back(FbUpperName(statement_.Column(i).name));
  }
  // The row is copied before Close, which clears it. The resize below keeps outputs_ as long as
  // output_names_ even when there is no row.
  if (!statement_.Row().empty()) outputs_ = statement_.Row();
  outputs_.resize(output_names_.size());
  statement_.Close();
}
