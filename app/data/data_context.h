// What a feature's data sets ask, while they run, of the object that owns
// them (TMainModule, app/module/main_module.h): the UI port, the transaction and its
// shared statement, the current profile and period, detail links, and the
// posting of every pending edit.
//
// Each feature keeps its data sets in a part of its own, created on the
// module's transaction and set up in the feature's file against this
// interface (app/parts/profile_data.h, app/parts/period_data.h, app/parts/reference_data.h,
// app/parts/trial_balance_queries.h, app/parts/row_data.h, app/parts/difference_data.h), so no
// part includes the main module; the module owns one of each part.
//
// The flows of the feature folders work on this interface too: it hands
// them the parts and the few pieces of the module's state that several of
// them read, each group a narrow view of its own (TPortContext,
// TDatabaseContext, TInstallationContext, TPartsContext, TCurrentContext),
// and the combinations that recur: the pairs TCurrentDatabaseContext,
// TPortDatabaseContext, TDatabasePartsContext and TCurrentPartsContext,
// the triples TPortDatabasePartsContext, TPortCurrentDatabaseContext and
// TCurrentDatabasePartsContext, all but the installation (TWorkContext)
// and all but the port (TReportContext). A flow takes the one view that
// holds what it touches. The whole TDataContext is left to the flows that
// touch all five (the report preview, the download of a ready-made
// profile), to the profile settings dialog, whose commands hand it to other
// features' flows, and to the view of a saved report, whose port, parts and
// installation no other flow combines. What changes the module's own state
// (the tabs, the period choice, the input paths' setters, the events) is
// the profile session (app/data/profile_session.h), which the flows that
// change it take beside the view they read.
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
// them at once, for the few flows that touch everything and for the
// windows, which hand their flows the module.

// The messages and questions a flow puts to the person.
class TPortContext {
 public:
  virtual ~TPortContext() = default;

  virtual TUiPort& Port() = 0;
};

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
  // The audit header of the current profile and period (app/parts/audit_fields.h).
  virtual TAuditFields& AuditFields() = 0;
  // The engine tables of the DBF and import-description readers
  // (app/parts/engine_tables.h); the engine starts with the first call.
  virtual TEngineTables& EngineTables() = 0;
  // Makes `detail` follow the master's current record (app/parts/detail_link.h);
  // both must live as long as the context.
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

// The views are virtual bases, so that the combinations below and
// TDataContext share one of each; a combination of three or four views
// derives from the combinations of its views, so a flow that takes it hands
// its helpers the narrower ones.

// The database with the profile and period open now: what the flows take
// that read or store the current profile's and period's lines (the readers,
// the address scans, the settings file).
class TCurrentDatabaseContext : public virtual TDatabaseContext, public virtual TCurrentContext {};

// The database with the messages to the person: what the data parts of the
// profiles and periods take to refuse a duplicate before they store it.
class TPortDatabaseContext : public virtual TPortContext, public virtual TDatabaseContext {};

// The database with the data parts: the flows that change stored lines and
// read the parts' data sets again.
class TDatabasePartsContext : public virtual TDatabaseContext, public virtual TPartsContext {};

// The data parts with the profile and period open now: the parts' set-up
// that reads the current profile's and period's lines, and the row notes.
class TCurrentPartsContext : public virtual TCurrentContext, public virtual TPartsContext {};

// The database and the data parts with the messages to the person: the
// period dialog and its choice, adding a profile, the editors of an added
// account line and of a row's note, and the set-up of the paragraph and
// account lines, which store lines, say why they refuse and read the parts
// again, whichever profile is open.
class TPortDatabasePartsContext : public virtual TPortDatabaseContext, public virtual TDatabasePartsContext {};

// The current profile's and period's lines with the messages to the person:
// the workbook and DBF trial-balance readers, the erase of a period's data
// and the import of a settings file, which tell the person what they cannot
// read or ask first.
class TPortCurrentDatabaseContext : public virtual TPortDatabaseContext, public virtual TCurrentDatabaseContext {};

// The current profile's and period's lines with the data parts: the readers
// that fill the engine's tables and read the rows again, the audit header,
// the account values' set-up, dropping the profile settings' changes, the
// end of a profile's import, and a report's notes.
class TCurrentDatabasePartsContext : public virtual TCurrentDatabaseContext,
                                     public virtual TDatabasePartsContext,
                                     public virtual TCurrentPartsContext {};

// All but the installation: the flows that work on the open profile's and
// period's data, tell the person and read the parts again (reading the
// inputs, erasing and adding the differences' lines, the address scans,
// the reference lists' loads and editor, the settings file, deleting a
// profile, the set-up of the rows and the distributions).
class TWorkContext : public virtual TPortDatabasePartsContext,
                     public virtual TPortCurrentDatabaseContext,
                     public virtual TCurrentDatabasePartsContext {};

// The current profile's and period's lines and parts with the
// installation, without the person: what a report document is built from
// (app/report/report_document.h) and the flows that write it to a file.
class TReportContext : public virtual TCurrentDatabasePartsContext, public virtual TInstallationContext {};

class TDataContext : public virtual TWorkContext, public virtual TReportContext {};

#endif  // MIROL_APP_DATA_CONTEXT_H
