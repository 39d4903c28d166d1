// What a feature's data sets ask, while they run, of the object that owns
// them (TMainModule, app/module/main_module.h): the UI port, the transaction
// and its shared statement, the current profile and period, detail links, and
// the posting of every pending edit.
//
// Each feature keeps its data sets in a part of its own, created on the
// module's transaction and set up in the feature's file against these
// views (app/parts/profile_data.h, app/parts/period_data.h,
// app/parts/reference_data.h, app/parts/trial_balance_queries.h,
// app/parts/row_data.h, app/parts/difference_data.h), so no part includes the
// main module; the module owns one of each part.
//
// The flows of the feature folders work on the same views: four narrow
// ones (TDatabaseContext, TInstallationContext, TPartsContext,
// TCurrentContext) and the UI port (app/ports/ui_port.h), each taken as a
// parameter of its own, so a signature says which of them a flow reads. A
// flow that reads all but one of them, or all of them, takes the whole
// TDataContext: so do the flows on the open profile's data that tell the
// person and read the parts again (reading the inputs, the distributions,
// the settings file), the report's document and its files, the profile
// settings dialog, whose commands hand it to other features' flows, and the
// view of a saved report. What changes the module's own state (the tabs,
// the period choice, the input paths' setters, the events) is the profile
// session (app/data/profile_session.h), which the flows that change it take
// beside the views they read.
//
// Texts handed out here are UTF-8. Thread safety: the user-interface thread
// only.
#ifndef MIROL_APP_DATA_CONTEXT_H
#define MIROL_APP_DATA_CONTEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/data/period.h"

class TAuditFields;
class TDataSource;
class TDifferenceData;
class TEngineTables;
class TFbDataSet;
class TFbStatement;
class TFbStoredProc;
class TFbTransaction;
class TPeriodData;
class TProfileData;
class TReferenceData;
class TRowData;
class TTrialBalanceData;
class TUiPort;
struct TConfiguration;

// The caption of an input path that has not been chosen.
inline constexpr const char* kNoPathCaption = "/не е избран/";

// The current profile's line, as far as the main window needs it.
struct TProfile {
  std::int64_t id = 0;                           // PROFILE_ID
  std::string name;                              // PROFILE_NAME
  std::optional<std::string> b3_data_type;       // B3_DATA_TYPE: a TPDataType name
  std::optional<std::string> balance_data_type;  // BALANCE_DATA_TYPE: a TSDataType name
};

// The organisation as the database names it (mdDivName), UTF-8.
struct TDivision {
  std::string shif;  // at most 20 characters
  std::string name;  // at most 100 characters
};

// The narrow views a flow takes, by what it touches; TDataContext is all of
// them at once, with the port, for the flows that touch (nearly) everything
// and for the windows, which hand their flows the module.

// The database a flow works in.
class TDatabaseContext {
 public:
  virtual ~TDatabaseContext() = default;

  // The one transaction and its shared statement for direct SQL
  // (app/parts/shared_statement.h runs it).
  virtual TFbTransaction& Transaction() = 0;
  virtual TFbStatement& Sql() = 0;
  // The procedure call (ibsp) on the same transaction.
  virtual TFbStoredProc& StoredProc() = 0;
  // Whether the connection is open: flows run without a database only in
  // the windows' tests and before start-up finished.
  virtual bool DatabaseOpen() const = 0;
  // Ends the transaction with a plain commit and starts it again, the main
  // window's data read anew with the same profile, period and row current.
  // Commits retaining keep the transaction's first snapshot, so nothing
  // that later work deleted or replaced could be collected while the
  // program runs; a flow that replaces much (a read) calls this at its end.
  // Requires nothing pending the flow would not commit anyway.
  virtual void RestartTransaction() = 0;
  // Posts the pending edit of every data set the main window edits, details
  // before their masters (TMainModule::PostPendingEdits).
  virtual void PostPendingEdits() = 0;
};

// The installation a report or a file names.
class TInstallationContext {
 public:
  virtual ~TInstallationContext() = default;

  // The installation's organisation and addresses (app/data/configuration.h).
  virtual const TConfiguration& Configuration() const = 0;
  // The organisation's code and name, one record once start-up filled it;
  // empty before.
  virtual const std::vector<TDivision>& Division() const = 0;
};

// The data parts, each holding its feature's data sets.
class TPartsContext {
 public:
  virtual ~TPartsContext() = default;

  virtual TProfileData& ProfileData() = 0;
  virtual TPeriodData& PeriodData() = 0;
  virtual TReferenceData& ReferenceData() = 0;
  virtual TRowData& RowData() = 0;
  virtual TTrialBalanceData& TrialBalanceData() = 0;
  virtual TDifferenceData& DifferenceData() = 0;
  // The audit header of the current profile and period
  // (app/parts/audit_fields.h).
  virtual TAuditFields& AuditFields() = 0;
  // The engine tables of the DBF and import-description readers
  // (app/parts/engine_tables.h); the engine starts with the first call.
  virtual TEngineTables& EngineTables() = 0;
  // Makes `detail` follow the master's current record
  // (app/parts/detail_link.h); both must live as long as the context.
  virtual void MakeDetail(TFbDataSet& detail, TDataSource& master) = 0;
};

// The profile and period open now, and their data read again.
class TCurrentContext {
 public:
  virtual ~TCurrentContext() = default;

  // The open profile, none while no profile is open.
  virtual const std::optional<TProfile>& CurrentProfile() const = 0;
  // The current period, null when there is none.
  virtual const TPeriod* CurrentPeriod() const = 0;
  // Closes and reopens the current profile; its details follow.
  virtual void ReopenCurrentProfile() = 0;
  // The period's stored amounts changed: the rows and the current row's
  // paragraph values are read again, the current row staying current.
  virtual void ReopenRowAmounts() = 0;
  // The current profile's input paths as the main window shows them
  // (kNoPathCaption when none is chosen).
  virtual const std::string& ParagraphInputPath() const = 0;
  virtual const std::string& BalanceInputPath() const = 0;
};

// The whole context: the module as its flows see it, with the messages and
// questions to the person beside the four views.
class TDataContext : public TDatabaseContext,
                     public TInstallationContext,
                     public TPartsContext,
                     public TCurrentContext {
 public:
  virtual TUiPort& Port() = 0;
};

#endif  // MIROL_APP_DATA_CONTEXT_H
