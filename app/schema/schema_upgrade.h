// The schema upgrade that runs at every start, right after the connection is
// open and the transaction started: it brings a database of any earlier
// installation (and every new one, made from app/schema/initial_schema.h) to the
// current schema.
//
// Steps, in this order; each "add" runs only when its object is missing:
//   1-12  PROFILE columns PROFILE_TSTAMP, PARAGRAF_TYPE, the seven B3 row
//         bounds up to B3_ROW_RAZH_BEGIN, READ_DATA_FROM_DBF, B3_DATA_TYPE,
//         BALANCE_DATA_TYPE
//   13    domain DOM_DATA (binary BLOB)
//   14-16 PROFILE columns B3_SMI, BALANCE_SMI, B3_RPAR_MARKER
//   17-19 "ROWS" columns DEN_ADD_SMETKI, DIFFERENCE_CALC_ALG, REST_CALC_ALG
//   20    PROFILE column DBF_FIELD_NAME
//   21    domain DOM_BLOB_TXT (text BLOB)
//   22    table AUDIT_FIELDS with its key, sequence and two foreign keys
//   23    PROFILE_NAME moved to the domain DOM_V50 (unless it is wider)
//   24    PROFILE column B3_ROW_RAZH_END, procedure PROC_ADD_PROFILE2, and
//         the PARAMETERS line DB_VERSION / SYSTEM set to "2.0"
//   25    SMETKI column SMETKI_USER and procedure PROC_DELETE_DATA
//   26    the other accounting program's tables SC_SMETPLAN, SC_SAL,
//         SC_KONTIR, SC_DNEVNIK and the view VIEW_SC_KONTIR
//         (app/schema/sc_schema.h), each when it is missing
//   27    table PARAGRAF_LIST with its foreign key
//   28    trigger PROFILE_BIU0, replaced at every start
//   29    exception E_ACCOUNT_TWICE_IN_ROW and the triggers SMETKI_ONCE_IN_ROW
//         and RAZLIKA_ONCE_IN_ROW: an account and its column stand once in a
//         row, among its own accounts and those added to it; each written
//         when missing or not as written
// Steps 24 and 25 create their procedures only together with their column,
// so a database whose columns exist keeps the procedure texts it has.
//
// Commits: adding a column and the final step commit retaining (the
// transaction stays open); creating a domain, steps 22 to 25 and a step 26
// that creates something commit and start the transaction again. The checks roll back retaining, so the
// upgrade must run before any other work is pending in the transaction.
// A failing statement raises EFbError to the caller; what was committed
// before it stays.
//
// Where the server refuses what an older server allowed, the step does the
// equivalent: step 23 changes the column with ALTER TABLE instead of writing
// the system table RDB$RELATION_FIELDS (and leaves a column wider than 50
// characters alone, which the server cannot narrow without cutting names),
// and step 24 inserts the DB_VERSION line when the update finds none.
#ifndef MIROL_APP_SCHEMA_UPGRADE_H
#define MIROL_APP_SCHEMA_UPGRADE_H

#include <optional>
#include <set>
#include <string>
#include <string_view>

class TFbStatement;
class TFbTransaction;

class TSchemaUpgrade {
 public:
  // Both must outlive this object; `sql` is the shared statement of the
  // main module and must belong to `transaction`.
  TSchemaUpgrade(TFbTransaction& transaction, TFbStatement& sql);

  // UpgradeDatabaseSchema: the steps above.
  void Run();

  // The supporting operations. Each starts the transaction when it is not
  // active; the checks end with a rollback (retaining when the transaction
  // was active before), AddColumn with a commit (retaining likewise).
  bool ColumnExists(std::string_view table, std::string_view column);
  bool TableExists(std::string_view table);
  bool DomainExists(std::string_view domain);
  void AddColumn(std::string_view table, std::string_view column, std::string_view domain);
  // CREATE DOMAIN, then a plain commit and a new start.
  void CreateDomain(std::string_view name, std::string_view type);

 private:
  bool BeginOperation();
  void EndCheck(bool was_active);
  bool RunCheck(std::string_view select, std::string_view param1, std::string_view value1, std::string_view param2 = {},
                std::string_view value2 = {});
  void Execute(std::string_view sql_text);
  void ExecuteRaw(std::string_view sql_text);
  void CommitAndRestart();

  void AddColumnIfMissing(std::string_view table, std::string_view column, std::string_view domain);
  void CreateDomainIfMissing(std::string_view name, std::string_view type);
  void CreateAuditFields();
  void WidenProfileName();
  void AddProfileRowBounds();
  void SetDbVersion();
  void AddUserAccounts();
  void CreateParagrafList();
  void AddScTables();
  struct TAccountOnceChecks {
    bool exception = false;
    bool accounts = false;
    bool added = false;
  };
  TAccountOnceChecks CheckAccountOnceInRow();
  void AddAccountOnceInRow(const TAccountOnceChecks& current);

  // What exists of the objects the steps check for, read in one statement
  // before the first step and kept up to date by the steps that create.
  // Each step checks only objects no earlier step creates, so the answers
  // are those a check of its own would give, without a round trip to the
  // server for each of some thirty checks at every start.
  struct TKnownObjects {
    std::set<std::string> columns;  // "TABLE.FIELD", as stored
    std::set<std::string> tables;   // relations, views included
    std::set<std::string> domains;  // with a field type the server names
  };
  void ReadKnownObjects();

  TFbTransaction& transaction_;
  TFbStatement& sql_;
  std::optional<TKnownObjects> known_;  // set while Run runs
};

// The version step 24 writes into PARAMETERS.
inline constexpr std::string_view kCurrentDbVersion = "2.0";

#endif  // MIROL_APP_SCHEMA_UPGRADE_H
