// A call of a stored procedure by name: inputs set by name, outputs read by
// name after the call.
//
// The procedure's input parameters are read from the database's catalogue
// on the first call (in their declared order) and the call is sent as
// "execute procedure NAME(:IN1, :IN2, ...)"; an input never set is NULL.
// After ExecProc the outputs are the columns of the one result row.
//
// Lifetime: the transaction must outlive the call object. Thread safety: one
// thread, as for the database.
#ifndef MIROL_PLATFORM_FB_STORED_PROC_H
#define MIROL_PLATFORM_FB_STORED_PROC_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/firebird/fb_statement.h"

class TFbStoredProc {
 public:
  // `transaction` must outlive the call object.
  explicit TFbStoredProc(TFbTransaction& transaction);

  void SetStoredProcName(std::string_view name);
  const std::string& StoredProcName() const { return name_; }

  // Input names, upper-cased, in declared order (reads the catalogue, which
  // requires an active transaction).
  const std::vector<std::string>& InputNames();
  // An input, or after ExecProc an output, compared without regard to case.
  // Raises EFbError "Parameter \"X\" not found" for any other name.
  TFbValue& ParamByName(std::string_view name);
  // An output of the last call; raises EFbError for an unknown name.
  const TFbValue& OutputByName(std::string_view name) const;
  // Sets every input to NULL.
  void ClearParams();

  // Requires an active transaction.
  void ExecProc();

 private:
  void Prepare();

  TFbTransaction& transaction_;
  std::string name_;
  bool prepared_ = false;
  std::vector<std::string> input_names_;
  std::vector<TFbValue> inputs_;          // set before the call, by name
  std::vector<std::string> output_names_; // upper-cased, after the call
  std::vector<TFbValue> outputs_;
  TFbStatement statement_;
};

#endif  // MIROL_PLATFORM_FB_STORED_PROC_H
