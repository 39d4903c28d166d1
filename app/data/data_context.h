// What a feature's data sets ask, while they run, of the object that owns
// them (TMainModule, app/data/main_module.h): the UI port, the transaction and its
// shared statement, the current profile and period, detail links, and the
// posting of every pending edit.
//
// Each feature keeps its data sets in a part of its own, created on the
// module's transaction and set up in the feature's file against this
// interface (app/data/profile_data.h, app/data/period_data.h, app/data/reference_data.h,
// app/data/trial_balance_queries.h, app/data/row_data.h, app/data/difference_data.h), so no
// part includes the main module; the module owns one of each part.
//
// Texts handed out here are UTF-8. Thread safety: the user-interface thread
// only.
#ifndef MIROL_APP_DATA_CONTEXT_H
#define MIROL_APP_DATA_CONTEXT_H

#include <cstdint>
#include <optional>
#include <string>

#include "app/data/period.h"

class TDataSource;
class TFbDataSet;
class TFbStatement;
class TFbTransaction;
class TUiPort;

// The current profile's line, as far as the main window needs it.
struct TProfile {
  std::int64_t id = 0;                       // PROFILE_ID
  std::string name;                          // PROFILE_NAME
  std::optional<std::string> b3_data_type;   // B3_DATA_TYPE: a TPDataType name
  std::optional<std::string> balance_data_type;  // BALANCE_DATA_TYPE: a TSDataType name
};

class TDataContext {
 public:
  virtual ~TDataContext() = default;

  virtual TUiPort& Port() = 0;
  // The one transaction and its shared statement for direct SQL
  // (app/data/shared_statement.h runs it).
  virtual TFbTransaction& Transaction() = 0;
  virtual TFbStatement& Sql() = 0;

  // The open profile, none while no profile is open.
  virtual const std::optional<TProfile>& CurrentProfile() const = 0;
  // The current period, null when there is none.
  virtual const TPeriod* CurrentPeriod() const = 0;

  // Makes `detail` follow the master's current record (app/data/detail_link.h);
  // both must live as long as the context.
  virtual void MakeDetail(TFbDataSet& detail, TDataSource& master) = 0;

  // Posts the pending edit of every data set the main window edits, details
  // before their masters (TMainModule::PostPendingEdits).
  virtual void PostPendingEdits() = 0;
};

#endif  // MIROL_APP_DATA_CONTEXT_H
