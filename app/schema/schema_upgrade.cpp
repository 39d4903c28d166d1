// The upgrade steps and their SQL; see schema_upgrade.h for the order and
// the commit points.
#include "app/schema/schema_upgrade.h"

#include <string>
#include <vector>

#include "app/schema/sc_schema.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/scope_guard.h"

namespace {

// Folds only ASCII a to z, whatever the locale; other bytes pass through unchanged. Firebird
// stores unquoted names in upper case, so "Den_Add" must become "DEN_ADD" before it is compared
// with a catalogue name.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// One column to add. The domain must already be committed when the step runs, and the table is
// written in its stored upper case because AddColumn puts it in quotes.
struct TColumnStep {
  std::string_view table;
  std::string_view column;
  std::string_view domain;
};

// Steps 1 to 12.
constexpr TColumnStep kProfileColumns[] = {
    {"PROFILE", "PROFILE_TSTAMP", "DOM_V20"},      {"PROFILE", "PARAGRAF_TYPE", "DOM_V50"},
    {"PROFILE", "B3_ROW_PRIHOD_BEGIN", "DOM_INT"}, {"PROFILE", "B3_ROW_PRIHOD_END", "DOM_INT"},
    {"PROFILE", "B3_ROW_TRANS_BEGIN", "DOM_INT"},  {"PROFILE", "B3_ROW_TRANS_END", "DOM_INT"},
    {"PROFILE", "B3_ROW_FIN_BEGIN", "DOM_INT"},    {"PROFILE", "B3_ROW_FIN_END", "DOM_INT"},
    {"PROFILE", "B3_ROW_RAZH_BEGIN", "DOM_INT"},   {"PROFILE", "READ_DATA_FROM_DBF", "DOM_BOOL"},
    {"PROFILE", "B3_DATA_TYPE", "DOM_V20"},        {"PROFILE", "BALANCE_DATA_TYPE", "DOM_V20"},
};

// Steps 14 to 20.
constexpr TColumnStep kLaterColumns[] = {
    {"PROFILE", "B3_SMI", "DOM_DATA"},          {"PROFILE", "BALANCE_SMI", "DOM_DATA"},
    {"PROFILE", "B3_RPAR_MARKER", "DOM_V20"},   {"ROWS", "DEN_ADD_SMETKI", "DOM_INT"},
    {"ROWS", "DIFFERENCE_CALC_ALG", "DOM_V20"}, {"ROWS", "REST_CALC_ALG", "DOM_V20"},
    {"PROFILE", "DBF_FIELD_NAME", "DOM_V20"},
};

// The comparison is exact, so ColumnExists folds both names before it binds them.
constexpr std::string_view kColumnExistsSql =
    "select RDB$FIELD_NAME from RDB$RELATION_FIELDS "
    "where RDB$RELATION_NAME = :TABLE_NAME and RDB$FIELD_NAME = :FIELD_NAME";
// The server folds the name here, so TableExists can bind its argument as it came. Views are
// relations too and are found the same way.
constexpr std::string_view kTableExistsSql =
    "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = UPPER(:TABLE_NAME)";
// The join to rdb$types yields a row only when the domain exists and the server has a name for its
// field type. The domain name is matched exactly as given, without folding.
constexpr std::string_view kDomainExistsSql =
    "select f.rdb$field_name, t.rdb$type_name from rdb$fields f "
    "join rdb$types t on t.rdb$field_name = 'RDB$FIELD_TYPE' and t.rdb$type = f.rdb$field_type "
    "where f.rdb$field_name=:DOM";
// The same three questions for every object at once: user columns and
// relations, and domains with a field type the server names.
constexpr std::string_view kKnownObjectsSql =
    "select 'C', trim(RDB$RELATION_NAME) || '.' || trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS "
    "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
    "union all select 'T', trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
    "union all select 'D', trim(f.rdb$field_name) from rdb$fields f "
    "join rdb$types t on t.rdb$field_name = 'RDB$FIELD_TYPE' and t.rdb$type = f.rdb$field_type";
// Yields a row when the column already stands on DOM_V50, which means that nothing is left to
// widen.
constexpr std::string_view kProfileNameDomainSql =
    "select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS "
    "where RDB$RELATION_NAME = :TABLE_NAME and RDB$FIELD_NAME = :FIELD_NAME "
    "and RDB$FIELD_SOURCE = 'DOM_V50'";

// Follows the column to the domain it uses now and yields a row when that domain holds 50
// characters or fewer. A null length counts as 0 and therefore fits.
constexpr std::string_view kProfileNameFitsSql =
    "select f.RDB$FIELD_NAME from RDB$RELATION_FIELDS rf "
    "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
    "where rf.RDB$RELATION_NAME = :TABLE_NAME and rf.RDB$FIELD_NAME = :FIELD_NAME "
    "and coalesce(f.RDB$CHARACTER_LENGTH, 0) <= 50";

// The last column uses DOM_BLOB_TXT, so that domain has to be created and committed before this
// statement runs.
constexpr std::string_view kCreateAuditFields = R"sql(CREATE TABLE AUDIT_FIELDS (
  AF_ID DOM_ID NOT NULL,
  PERIOD_ID DOM_ID,
  PROFILE_ID DOM_ID,
  AF_FILE_NUMBER DOM_V20,
  AF_RDI_NUMBER DOM_V20,
  AF_AUDITED_ENTITY_NAME DOM_V150,
  AF_CREATED_BY DOM_V150,
  AF_CREATED_DATE DOM_DATE,
  AF_REVIEWED_BY DOM_V150,
  AF_REVIEWER_DATE DOM_DATE,
  AF_ENTITYS_REVIEWER_NAME DOM_V150,
  AF_ENTITYS_REVIEWER_POS DOM_V150,
  AF_FINAL_CONCLUSION DOM_BLOB_TXT))sql";
constexpr std::string_view kAuditFieldsKey =
    "ALTER TABLE AUDIT_FIELDS ADD CONSTRAINT PK_AUDIT_FIELDS PRIMARY KEY (AF_ID)";
// AF_ID may not be null and the upgrade gives this table no trigger that fills it, so an insert
// has to supply the key itself.
constexpr std::string_view kAuditFieldsSequence = "CREATE SEQUENCE GEN_AUDIT_FIELDS_ID;";
constexpr std::string_view kAuditFieldsPeriodKey =
    "ALTER TABLE AUDIT_FIELDS ADD CONSTRAINT FK_AUDIT_FIELDS_PERIOD_ID "
    "FOREIGN KEY (PERIOD_ID) REFERENCES PERIOD (PERIOD_ID) "
    "ON DELETE CASCADE ON UPDATE CASCADE";
// The index behind this key is named explicitly. Despite its name it indexes PROFILE_ID, so look
// for FK_AUDIT_FIELDS_PERIOD when you examine the profile key.
constexpr std::string_view kAuditFieldsProfileKey =
    "ALTER TABLE AUDIT_FIELDS ADD CONSTRAINT FK_AUDIT_FIELDS_PROFILE_ID "
    "FOREIGN KEY (PROFILE_ID) REFERENCES PROFILE (PROFILE_ID) "
    "ON DELETE CASCADE ON UPDATE CASCADE using index FK_AUDIT_FIELDS_PERIOD";

// The server no longer lets a client write RDB$RELATION_FIELDS; moving the
// column to the domain through ALTER TABLE gives the same catalogue entry.
constexpr std::string_view kWidenProfileName = "ALTER TABLE PROFILE ALTER COLUMN PROFILE_NAME TYPE DOM_V50";

// Looks the profile up by name and takes the lowest PROFILE_ID if several match. Without a match
// it draws a new key and inserts; otherwise it deletes the profile's rows, with whatever cascades
// from them, and overwrites its settings under the old key. ID is returned in both cases. Both
// writes fire PROFILE_BIU0, so for a profile whose B3_DATA_TYPE is 'B3' or 'BO3' the trigger
// replaces the PARAGRAF_TYPE passed here.
constexpr std::string_view kProcAddProfile2 = R"sql(CREATE OR ALTER PROCEDURE PROC_ADD_PROFILE2 (
  PROFILE_NAME VARCHAR(10),
  B3_SHEET VARCHAR(50),
  B3_PARAGRAF_COL VARCHAR(2),
  B3_SUBPARAGRAF_COL VARCHAR(2),
  B3_NAME_COL VARCHAR(2),
  B3_SUBNAME_COL VARCHAR(2),
  B3_VALUE_COL VARCHAR(2),
  B3_REC_COUNT INTEGER,
  BALANCE_SHEET VARCHAR(50),
  BALANCE_SMETKA_COL VARCHAR(2),
  BALANCE_NAME_COL VARCHAR(2),
  BALANCE_NSDT_COL VARCHAR(2),
  BALANCE_NSKT_COL VARCHAR(2),
  BALANCE_OBDT_COL VARCHAR(2),
  BALANCE_OBKT_COL VARCHAR(2),
  BALANCE_KSDT_COL VARCHAR(2),
  BALANCE_KSKT_COL VARCHAR(2),
  BALANCE_REC_COUNT VARCHAR(10),
  BALANCE_REC_BEGIN INTEGER,
  BALANCE_REC_END INTEGER,
  BALANCE_ROUND VARCHAR(5),
  PROFILE_TSTAMP VARCHAR(20),
  B3_ROW_PRIHOD_BEGIN INTEGER,
  B3_ROW_PRIHOD_END INTEGER,
  B3_ROW_TRANS_BEGIN INTEGER,
  B3_ROW_TRANS_END INTEGER,
  B3_ROW_FIN_BEGIN INTEGER,
  B3_ROW_FIN_END INTEGER,
  B3_ROW_RAZH_BEGIN INTEGER,
  B3_ROW_RAZH_END INTEGER,
  PARAGRAF_TYPE VARCHAR(50),
  READ_DATA_FROM_DBF VARCHAR(5))
RETURNS (ID INTEGER)
AS
BEGIN
  ID = NULL;
  SELECT FIRST 1 PROFILE_ID FROM PROFILE
  WHERE PROFILE_NAME = :PROFILE_NAME
  ORDER BY PROFILE_ID
  INTO :ID;
  IF (ID IS NULL) THEN
  BEGIN
    ID = GEN_ID(GEN_PROFILE_ID, 1);
    INSERT INTO PROFILE (PROFILE_ID, PROFILE_NAME, B3_SHEET, B3_PARAGRAF_COL,
      B3_SUBPARAGRAF_COL, B3_NAME_COL, B3_SUBNAME_COL, B3_VALUE_COL, B3_REC_COUNT,
      BALANCE_SHEET, BALANCE_SMETKA_COL, BALANCE_NAME_COL, BALANCE_NSDT_COL,
      BALANCE_NSKT_COL, BALANCE_OBDT_COL, BALANCE_OBKT_COL, BALANCE_KSDT_COL,
      BALANCE_KSKT_COL, BALANCE_REC_COUNT, BALANCE_REC_BEGIN, BALANCE_REC_END,
      BALANCE_ROUND, PROFILE_TSTAMP, B3_ROW_PRIHOD_BEGIN, B3_ROW_PRIHOD_END,
      B3_ROW_TRANS_BEGIN, B3_ROW_TRANS_END, B3_ROW_FIN_BEGIN, B3_ROW_FIN_END,
      B3_ROW_RAZH_BEGIN, B3_ROW_RAZH_END, PARAGRAF_TYPE, READ_DATA_FROM_DBF)
    VALUES (:ID, :PROFILE_NAME, :B3_SHEET, :B3_PARAGRAF_COL,
      :B3_SUBPARAGRAF_COL, :B3_NAME_COL, :B3_SUBNAME_COL, :B3_VALUE_COL, :B3_REC_COUNT,
      :BALANCE_SHEET, :BALANCE_SMETKA_COL, :BALANCE_NAME_COL, :BALANCE_NSDT_COL,
      :BALANCE_NSKT_COL, :BALANCE_OBDT_COL, :BALANCE_OBKT_COL, :BALANCE_KSDT_COL,
      :BALANCE_KSKT_COL, :BALANCE_REC_COUNT, :BALANCE_REC_BEGIN, :BALANCE_REC_END,
      :BALANCE_ROUND, :PROFILE_TSTAMP, :B3_ROW_PRIHOD_BEGIN, :B3_ROW_PRIHOD_END,
      :B3_ROW_TRANS_BEGIN, :B3_ROW_TRANS_END, :B3_ROW_FIN_BEGIN, :B3_ROW_FIN_END,
      :B3_ROW_RAZH_BEGIN, :B3_ROW_RAZH_END, :PARAGRAF_TYPE, :READ_DATA_FROM_DBF);
  END
  ELSE
  BEGIN
    DELETE FROM "ROWS" WHERE PROFILE_ID = :ID;
    UPDATE PROFILE SET
      B3_SHEET = :B3_SHEET,
      B3_PARAGRAF_COL = :B3_PARAGRAF_COL,
      B3_SUBPARAGRAF_COL = :B3_SUBPARAGRAF_COL,
      B3_NAME_COL = :B3_NAME_COL,
      B3_SUBNAME_COL = :B3_SUBNAME_COL,
      B3_VALUE_COL = :B3_VALUE_COL,
      B3_REC_COUNT = :B3_REC_COUNT,
      BALANCE_SHEET = :BALANCE_SHEET,
      BALANCE_SMETKA_COL = :BALANCE_SMETKA_COL,
      BALANCE_NAME_COL = :BALANCE_NAME_COL,
      BALANCE_NSDT_COL = :BALANCE_NSDT_COL,
      BALANCE_NSKT_COL = :BALANCE_NSKT_COL,
      BALANCE_OBDT_COL = :BALANCE_OBDT_COL,
      BALANCE_OBKT_COL = :BALANCE_OBKT_COL,
      BALANCE_KSDT_COL = :BALANCE_KSDT_COL,
      BALANCE_KSKT_COL = :BALANCE_KSKT_COL,
      BALANCE_REC_COUNT = :BALANCE_REC_COUNT,
      BALANCE_REC_BEGIN = :BALANCE_REC_BEGIN,
      BALANCE_REC_END = :BALANCE_REC_END,
      BALANCE_ROUND = :BALANCE_ROUND,
      PROFILE_TSTAMP = :PROFILE_TSTAMP,
      B3_ROW_PRIHOD_BEGIN = :B3_ROW_PRIHOD_BEGIN,
      B3_ROW_PRIHOD_END = :B3_ROW_PRIHOD_END,
      B3_ROW_TRANS_BEGIN = :B3_ROW_TRANS_BEGIN,
      B3_ROW_TRANS_END = :B3_ROW_TRANS_END,
      B3_ROW_FIN_BEGIN = :B3_ROW_FIN_BEGIN,
      B3_ROW_FIN_END = :B3_ROW_FIN_END,
      B3_ROW_RAZH_BEGIN = :B3_ROW_RAZH_BEGIN,
      B3_ROW_RAZH_END = :B3_ROW_RAZH_END,
      PARAGRAF_TYPE = :PARAGRAF_TYPE,
      READ_DATA_FROM_DBF = :READ_DATA_FROM_DBF
    WHERE PROFILE_ID = :ID;
  END
END)sql";

// The name and type together pick the line, so other PARAMETERS lines stay untouched. The number
// of affected rows tells SetDbVersion whether the line was there.
constexpr std::string_view kUpdateDbVersion =
    "update parameters set param_value = :pv where param_name =:param_name and "
    "param_type=:param_type";
constexpr std::string_view kInsertDbVersion =
    "insert into parameters (param_name, param_type, param_value) "
    "values (:param_name, :param_type, :pv)";

// A DELETEUSERSMETKI other than 1, null included, keeps the values entered
// by hand.
constexpr std::string_view kProcDeleteData = R"sql(CREATE OR ALTER PROCEDURE PROC_DELETE_DATA (
  PROFILE_ID INTEGER,
  PERIOD_ID INTEGER,
  DELETEUSERSMETKI INTEGER)
AS
DECLARE VARIABLE ROW_ID INTEGER;
BEGIN
  FOR SELECT ROW_ID FROM "ROWS" WHERE PROFILE_ID = :PROFILE_ID INTO :ROW_ID DO
  BEGIN
    DELETE FROM PARAGRAF_DATA
    WHERE PERIOD_ID = :PERIOD_ID
      AND PF_ID IN (SELECT PF_ID FROM PARAGRAF WHERE ROW_ID = :ROW_ID);
    IF (DELETEUSERSMETKI = 1) THEN
      DELETE FROM SMETKI_DATA
      WHERE PERIOD_ID = :PERIOD_ID
        AND SMETKI_ID IN (SELECT SMETKI_ID FROM SMETKI WHERE ROW_ID = :ROW_ID);
    ELSE
      DELETE FROM SMETKI_DATA
      WHERE PERIOD_ID = :PERIOD_ID
        AND SMETKI_ID IN (SELECT SMETKI_ID FROM SMETKI
                          WHERE ROW_ID = :ROW_ID AND COALESCE(SMETKI_USER, 0) <> 1);
  END
  DELETE FROM TBALANCE WHERE PROFILE_ID = :PROFILE_ID AND PERIOD_ID = :PERIOD_ID;
END)sql";

// The table has no primary key and every column may be null, so nothing here stops repeated lines
// for one profile.
constexpr std::string_view kCreateParagrafList = R"sql(CREATE TABLE PARAGRAF_LIST (
  PROFILE_ID DOM_ID,
  PL_SHIF DOM_V5,
  PL_NAME DOM_V150,
  PL_TYPE DOM_V20,
  PL_ADDRESS DOM_V10))sql";
constexpr std::string_view kParagrafListProfileKey =
    "ALTER TABLE PARAGRAF_LIST ADD CONSTRAINT FK_PARAGRAF_LIST_PROFILE "
    "FOREIGN KEY (PROFILE_ID) REFERENCES PROFILE (PROFILE_ID) "
    "ON DELETE CASCADE ON UPDATE CASCADE";

// The pattern follows the data type on every insert and update: 'B3' makes the hyphen optional, so
// both "10-15" and "1015" match, while 'BO3' requires it and takes only "10-15". With any other
// value, null included, PARAGRAF_TYPE stays as the writer set it. The raw string literal carries
// the backslashes to the server unchanged.
constexpr std::string_view kProfileTrigger = R"sql(CREATE OR ALTER TRIGGER PROFILE_BIU0 FOR PROFILE
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
  IF (NEW.B3_DATA_TYPE = 'B3') THEN NEW.PARAGRAF_TYPE = '\d{1,2}-?\d{1,2}';
  IF (NEW.B3_DATA_TYPE = 'BO3') THEN NEW.PARAGRAF_TYPE = '\d{1,2}-\d{1,2}';
  IF (NEW.PROFILE_ID IS NULL) THEN NEW.PROFILE_ID = GEN_ID(GEN_PROFILE_ID, 1);
END)sql";

// The server keeps a trigger's text from its "AS" on; the trigger is as
// written when that text, its table, kind, position and state all agree.
constexpr std::string_view kProfileTriggerCurrentSql =
    "select RDB$TRIGGER_NAME from RDB$TRIGGERS "
    "where RDB$TRIGGER_NAME = :TRIGGER_NAME and RDB$RELATION_NAME = 'PROFILE' "
    "and RDB$TRIGGER_TYPE = 17 and RDB$TRIGGER_SEQUENCE = 0 and coalesce(RDB$TRIGGER_INACTIVE, 0) = 0 "
    "and cast(RDB$TRIGGER_SOURCE as varchar(2000)) = :TRIGGER_SOURCE";

// The match begins at the line break before "AS", and adding 1 steps over it, so the result starts
// with "AS" and runs to the final END. The "AS" must stay alone on its line: without a match, npos
// + 1 wraps to 0 and the whole statement would be compared, which never equals the stored text.
std::string_view ProfileTriggerSource() { return kProfileTrigger.substr(kProfileTrigger.find("\nAS\n") + 1); }

// An account and its value column stand once in a row: among the row's own
// accounts, among the accounts added to it in one period, and between the
// two (an added "Дебит" is the turnover debit, the column "OBDT" of the
// row's own accounts). A second line would be summed twice. The server
// refuses it whatever writes it, naming the account, the column, the row's
// number and where the first line is ("S" the row's own accounts, "A" an
// added account); the application tells it in Bulgarian
// (app/errors/error_text.h). A line kept as it was (a changed address or
// amount) passes, so a database that holds a repeat from before stays
// editable.
constexpr std::string_view kAccountTwiceException =
    "CREATE OR ALTER EXCEPTION E_ACCOUNT_TWICE_IN_ROW 'Account @1 column @2 stands twice in row @3 (@4)'";
// A row means that the exception exists with exactly this message; a missing exception and a
// changed text give the same answer, and both lead to a rewrite.
constexpr std::string_view kAccountTwiceExceptionCurrentSql =
    "select RDB$EXCEPTION_NAME from RDB$EXCEPTIONS where RDB$EXCEPTION_NAME = :NAME "
    "and cast(RDB$MESSAGE as varchar(1023)) = :MESSAGE";
// Must stay identical to the text inside kAccountTwiceException. If the two drift apart, the check
// fails at every start and the exception is written again each time.
constexpr std::string_view kAccountTwiceMessage = "Account @1 column @2 stands twice in row @3 (@4)";

// A null column counts as '' and blanks are trimmed, so 'OBDT' and 'OBDT ' are the same column.
// Added accounts are searched in every period, because the row's own account has no period and
// would meet each of them. On an insert whose SMETKI_ID is still null, IS DISTINCT FROM makes
// every stored line count as another line. ORIGIN starts null and stays so when neither search
// finds anything, which lets the write pass.
constexpr std::string_view kAccountsOnceTrigger = R"sql(CREATE OR ALTER TRIGGER SMETKI_ONCE_IN_ROW FOR SMETKI
ACTIVE BEFORE INSERT OR UPDATE POSITION 10
AS
DECLARE ORIGIN CHAR(1);
DECLARE CODE VARCHAR(6);
DECLARE NUM INTEGER;
DECLARE COL VARCHAR(4);
BEGIN
  IF (NEW.ROW_ID IS NULL OR NEW.SM_ID IS NULL) THEN EXIT;
  COL = TRIM(COALESCE(NEW.SMETKI_VAL_COL, ''));
  IF (UPDATING) THEN
    IF (NEW.ROW_ID IS NOT DISTINCT FROM OLD.ROW_ID AND NEW.SM_ID IS NOT DISTINCT FROM OLD.SM_ID
        AND COL = TRIM(COALESCE(OLD.SMETKI_VAL_COL, ''))) THEN EXIT;
  IF (EXISTS(SELECT 1 FROM SMETKI S WHERE S.ROW_ID = NEW.ROW_ID AND S.SM_ID = NEW.SM_ID
             AND TRIM(COALESCE(S.SMETKI_VAL_COL, '')) = :COL
             AND S.SMETKI_ID IS DISTINCT FROM NEW.SMETKI_ID)) THEN ORIGIN = 'S';
  ELSE IF (EXISTS(SELECT 1 FROM RAZLIKA R WHERE R.TIP = 1 AND R.ROW_ID = NEW.ROW_ID AND R.SM_ID = NEW.SM_ID
                  AND TRIM(COALESCE(R.SM_VAL_KOL, '')) = :COL)) THEN ORIGIN = 'A';
  IF (ORIGIN IS NULL) THEN EXIT;
  SELECT TRIM(SM_SMETKA) FROM SMETKOPLAN WHERE SM_ID = NEW.SM_ID INTO :CODE;
  SELECT ROW_NUMBER FROM "ROWS" WHERE ROW_ID = NEW.ROW_ID INTO :NUM;
  EXCEPTION E_ACCOUNT_TWICE_IN_ROW USING (COALESCE(CODE, ''), COL, COALESCE(NUM, ''), ORIGIN);
END)sql";

// Only lines with TIP 1 are checked, and a line changed from another TIP to 1 is checked like a
// new one. Periods separate added accounts: account 7 with 'OBDT' may be added to a row in period
// 1 and again in period 2, but a second time in period 1 raises 'A'. If the row's own accounts
// already hold it, 'S' is raised whatever the period. Two null periods count as the same period.
constexpr std::string_view kAddedOnceTrigger = R"sql(CREATE OR ALTER TRIGGER RAZLIKA_ONCE_IN_ROW FOR RAZLIKA
ACTIVE BEFORE INSERT OR UPDATE POSITION 10
AS
DECLARE ORIGIN CHAR(1);
DECLARE CODE VARCHAR(6);
DECLARE NUM INTEGER;
DECLARE COL VARCHAR(4);
BEGIN
  IF (NEW.TIP IS DISTINCT FROM 1 OR NEW.ROW_ID IS NULL OR NEW.SM_ID IS NULL) THEN EXIT;
  COL = TRIM(COALESCE(NEW.SM_VAL_KOL, ''));
  IF (UPDATING) THEN
    IF (OLD.TIP IS NOT DISTINCT FROM 1 AND NEW.ROW_ID IS NOT DISTINCT FROM OLD.ROW_ID
        AND NEW.SM_ID IS NOT DISTINCT FROM OLD.SM_ID AND NEW.PERIOD_ID IS NOT DISTINCT FROM OLD.PERIOD_ID
        AND COL = TRIM(COALESCE(OLD.SM_VAL_KOL, ''))) THEN EXIT;
  IF (EXISTS(SELECT 1 FROM SMETKI S WHERE S.ROW_ID = NEW.ROW_ID AND S.SM_ID = NEW.SM_ID
             AND TRIM(COALESCE(S.SMETKI_VAL_COL, '')) = :COL)) THEN ORIGIN = 'S';
  ELSE IF (EXISTS(SELECT 1 FROM RAZLIKA R WHERE R.TIP = 1 AND R.ROW_ID = NEW.ROW_ID AND R.SM_ID = NEW.SM_ID
                  AND R.PERIOD_ID IS NOT DISTINCT FROM NEW.PERIOD_ID
                  AND TRIM(COALESCE(R.SM_VAL_KOL, '')) = :COL
                  AND R.R_ID IS DISTINCT FROM NEW.R_ID)) THEN ORIGIN = 'A';
  IF (ORIGIN IS NULL) THEN EXIT;
  SELECT TRIM(SM_SMETKA) FROM SMETKOPLAN WHERE SM_ID = NEW.SM_ID INTO :CODE;
  SELECT ROW_NUMBER FROM "ROWS" WHERE ROW_ID = NEW.ROW_ID INTO :NUM;
  EXCEPTION E_ACCOUNT_TWICE_IN_ROW USING (COALESCE(CODE, ''), COL, COALESCE(NUM, ''), ORIGIN);
END)sql";

// Only the name, the active state and the text from "AS" on are compared. A change made solely
// above "AS", such as a new position, does not by itself cause the trigger to be rewritten.
constexpr std::string_view kTriggerCurrentSql =
    "select RDB$TRIGGER_NAME from RDB$TRIGGERS "
    "where RDB$TRIGGER_NAME = :TRIGGER_NAME and coalesce(RDB$TRIGGER_INACTIVE, 0) = 0 "
    "and cast(RDB$TRIGGER_SOURCE as varchar(4000)) = :TRIGGER_SOURCE";

// Cuts the text in the same way as ProfileTriggerSource, so these triggers also need "AS" alone on
// its line.
std::string_view TriggerSource(std::string_view trigger) { return trigger.substr(trigger.find("\nAS\n") + 1); }

}  // namespace

TSchemaUpgrade::TSchemaUpgrade(TFbTransaction& transaction, TFbStatement& sql) : transaction_(transaction), sql_(sql) {}

void TSchemaUpgrade::Run() {
  // Remembered because the steps commit and restart the transaction themselves; at the end its
  // first state can no longer be read from the transaction.
  const bool was_active = transaction_.InTransaction();
  if (!was_active) transaction_.StartTransaction();
  // Clears the snapshot on every way out, an exception included. Calls to ColumnExists,
  // TableExists or DomainExists after Run then ask the server instead of relying on old answers.
  const TScopeGuard forget([this] { known_.reset(); });
  // Comes before the first step because it ends in a rollback, and because most later checks are
  // answered from what it reads.
  ReadKnownObjects();

  for (const auto& step : kProfileColumns) AddColumnIfMissing(step.table, step.column, step.domain);
  // Has to stand between the two column lists: B3_SMI and BALANCE_SMI in the second one are
  // declared with this domain.
  CreateDomainIfMissing("DOM_DATA", "BLOB SUB_TYPE 0 SEGMENT SIZE 80");
  for (const auto& step : kLaterColumns) AddColumnIfMissing(step.table, step.column, step.domain);
  CreateDomainIfMissing("DOM_BLOB_TXT", "BLOB SUB_TYPE 1 SEGMENT SIZE 80");
  if (!TableExists("AUDIT_FIELDS")) CreateAuditFields();
  WidenProfileName();
  // The column stands for the whole step. Once it exists, neither the procedure nor the version
  // line is written again, so a changed procedure text needs a condition of its own to reach
  // existing databases.
  if (!ColumnExists("PROFILE", "B3_ROW_RAZH_END")) AddProfileRowBounds();
  if (!ColumnExists("SMETKI", "SMETKI_USER")) AddUserAccounts();
  AddScTables();
  // Written again at every start, the trigger would replace its dependency
  // rows each time, leaving old versions for the server to collect while
  // the person works. Checked here: a check rolls back what is pending.
  const bool trigger_current =
      RunCheck(kProfileTriggerCurrentSql, "TRIGGER_NAME", "PROFILE_BIU0", "TRIGGER_SOURCE", ProfileTriggerSource());
  const TAccountOnceChecks account_once = CheckAccountOnceInRow();
  if (!TableExists("PARAGRAF_LIST")) CreateParagrafList();
  // The trigger body names B3_DATA_TYPE and PARAGRAF_TYPE, which the first column list has added
  // and committed by now.
  if (!trigger_current) ExecuteRaw(kProfileTrigger);
  // If the exception has to be written, the commit inside also makes PARAGRAF_LIST and the profile
  // trigger permanent. Otherwise they stay pending until the commit below.
  AddAccountOnceInRow(account_once);

  // Hands the transaction back as it was found: still open for a caller that had started it,
  // closed when Run opened it.
  if (was_active) {
    transaction_.CommitRetaining();
  } else {
    transaction_.Commit();
  }
}

// The returned state must be kept by the caller, which needs it to choose between the retaining
// and the plain form when it ends the operation.
bool TSchemaUpgrade::BeginOperation() {
  const bool was_active = transaction_.InTransaction();
  if (!was_active) transaction_.StartTransaction();
  return was_active;
}

// A check only reads, so a rollback ends it without loss, provided nothing else is pending. The
// statement is closed first so that no open cursor is left when the transaction ends. During Run
// the transaction is active, so the retaining form is used.
void TSchemaUpgrade::EndCheck(bool was_active) {
  sql_.Close();
  if (was_active) {
    transaction_.RollbackRetaining();
  } else {
    transaction_.Rollback();
  }
}

// Answers whether the query gives at least one row; the values in the row are not read. Anything
// uncommitted in the transaction is lost afterwards, so a new call has to stand before the first
// pending statement of its step.
bool TSchemaUpgrade::RunCheck(std::string_view select, std::string_view param1, std::string_view value1,
                              std::string_view param2, std::string_view value2) {
  const bool was_active = BeginOperation();
  sql_.Close();
  // The statement object is shared, so parameter parsing is switched on here rather than assumed;
  // without it the ":name" markers would not become parameters.
  sql_.SetParamCheck(true);
  sql_.SetSQL(select);
  sql_.ClearParams();
  sql_.ParamByName(param1).SetString(value1);
  // An empty second name marks a query with one parameter, as DomainExists and TableExists use it.
  if (!param2.empty()) sql_.ParamByName(param2).SetString(value2);
  bool found = false;
  try {
    sql_.ExecQuery();
    found = !sql_.Eof();
  } catch (...) {
    // Ends the transaction in the failing case as well, so that the caller gets the error with the
    // transaction in the state it had before the check.
    EndCheck(was_active);
    throw;
  }
  EndCheck(was_active);
  return found;
}

// Replaces some thirty single checks with one query whose rows carry a kind and a name. Like every
// check it ends in a rollback.
void TSchemaUpgrade::ReadKnownObjects() {
  const bool was_active = BeginOperation();
  sql_.Close();
  sql_.SetParamCheck(true);
  sql_.SetSQL(kKnownObjectsSql);
  // Filled locally and moved into known_ only after the reading has succeeded. A failure halfway
  // therefore cannot leave a partial snapshot that reports existing objects as missing.
  TKnownObjects known;
  try {
    sql_.ExecQuery();
    for (; !sql_.Eof(); sql_.Next()) {
      const std::string kind = sql_.Field(0).AsString();
      std::string name = sql_.Field(1).AsString();
      if (kind == "C") {
        known.columns.insert(std::move(name));
      } else if (kind == "T") {
        known.tables.insert(std::move(name));
      } else {
        // The query produces only 'C', 'T' and 'D', so what remains here is a domain. A new kind
        // added to the query needs its own branch.
        known.domains.insert(std::move(name));
      }
    }
  } catch (...) {
    EndCheck(was_active);
    throw;
  }
  EndCheck(was_active);
  known_ = std::move(known);
}

// With a snapshot the answer is a set lookup: ("rows", "den_add_smetki") becomes the key
// "ROWS.DEN_ADD_SMETKI". Without one, the same folded names go to the server and the call ends in
// a rollback.
bool TSchemaUpgrade::ColumnExists(std::string_view table, std::string_view column) {
  if (known_) return known_->columns.contains(Upper(table) + "." + Upper(column));
  return RunCheck(kColumnExistsSql, "TABLE_NAME", Upper(table), "FIELD_NAME", Upper(column));
}

bool TSchemaUpgrade::TableExists(std::string_view table) {
  if (known_) return known_->tables.contains(Upper(table));
  return RunCheck(kTableExistsSql, "TABLE_NAME", table);
}

// The name is not folded on either path, so it must be passed as the catalogue stores it, in upper
// case for an unquoted domain.
bool TSchemaUpgrade::DomainExists(std::string_view domain) {
  if (known_) return known_->domains.contains(std::string(domain));
  return RunCheck(kDomainExistsSql, "DOM", domain);
}

// The table name is quoted, as "ROWS" is in the other statements, and so must be given in its
// stored case; the column and domain are unquoted and the server folds them. The commit takes
// along anything else pending in the transaction.
void TSchemaUpgrade::AddColumn(std::string_view table, std::string_view column, std::string_view domain) {
  const bool was_active = BeginOperation();
  Execute("ALTER TABLE \"" + std::string(table) + "\" ADD " + std::string(column) + " " + std::string(domain));
  if (was_active) {
    transaction_.CommitRetaining();
  } else {
    transaction_.Commit();
  }
  // Recorded only after the commit, so a failed ALTER TABLE never makes the snapshot claim a
  // column that is not there.
  if (known_) known_->columns.insert(Upper(table) + "." + Upper(column));
}

// The state returned by BeginOperation is deliberately irrelevant here: CommitAndRestart leaves a
// transaction open even when none was active before the call.
void TSchemaUpgrade::CreateDomain(std::string_view name, std::string_view type) {
  BeginOperation();
  Execute("CREATE DOMAIN " + std::string(name) + " AS " + std::string(type) + ";");
  CommitAndRestart();
  if (known_) known_->domains.insert(std::string(name));
}

// For statements without server-side ":name" references, since parameter parsing is on. It neither
// starts nor commits a transaction: one must be active, and the change stays pending until the
// caller commits.
void TSchemaUpgrade::Execute(std::string_view sql_text) {
  sql_.Close();
  sql_.SetParamCheck(true);
  sql_.SetSQL(sql_text);
  sql_.ExecQuery();
  sql_.Close();
}

// For procedure and trigger bodies, whose ":ID" or ":COL" belongs to the server and must not be
// taken for a client parameter. Parsing is switched on again on both the normal and the failing
// path, because later users of the shared statement depend on it.
void TSchemaUpgrade::ExecuteRaw(std::string_view sql_text) {
  sql_.Close();
  sql_.SetParamCheck(false);
  sql_.SetSQL(sql_text);
  try {
    sql_.ExecQuery();
  } catch (...) {
    sql_.SetParamCheck(true);
    throw;
  }
  sql_.Close();
  sql_.SetParamCheck(true);
}

// Makes everything pending permanent and continues in a new transaction, so the next statement can
// refer to the objects just made. No rollback of a later check can undo them any more.
void TSchemaUpgrade::CommitAndRestart() {
  sql_.Close();
  transaction_.Commit();
  transaction_.StartTransaction();
}

void TSchemaUpgrade::AddColumnIfMissing(std::string_view table, std::string_view column, std::string_view domain) {
  if (!ColumnExists(table, column)) AddColumn(table, column, domain);
}

void TSchemaUpgrade::CreateDomainIfMissing(std::string_view name, std::string_view type) {
  if (!DomainExists(name)) CreateDomain(name, type);
}

// The table, its key and its sequence are committed together, then each foreign key on its own.
// Only AddColumn and CreateDomain update known_, so a later step that asked for AUDIT_FIELDS in
// the same run would still hear that it is missing; the same holds for the other tables created
// here.
void TSchemaUpgrade::CreateAuditFields() {
  Execute(kCreateAuditFields);
  Execute(kAuditFieldsKey);
  Execute(kAuditFieldsSequence);
  CommitAndRestart();
  Execute(kAuditFieldsPeriodKey);
  CommitAndRestart();
  Execute(kAuditFieldsProfileKey);
  CommitAndRestart();
}

// A column already wider than DOM_V50 stays as it is: the server cannot
// narrow it, and narrowing would cut the names it holds.
void TSchemaUpgrade::WidenProfileName() {
  // This and the next check ask the server directly, because the snapshot holds no domains of
  // columns. Both stand before the ALTER TABLE, which their rollback would otherwise discard.
  if (RunCheck(kProfileNameDomainSql, "TABLE_NAME", "PROFILE", "FIELD_NAME", "PROFILE_NAME")) {
    return;
  }
  // A column of 10 characters gives a row (10 <= 50) and is widened; one of 80 gives none and is
  // left alone.
  if (!RunCheck(kProfileNameFitsSql, "TABLE_NAME", "PROFILE", "FIELD_NAME", "PROFILE_NAME")) {
    return;
  }
  Execute(kWidenProfileName);
  CommitAndRestart();
}

void TSchemaUpgrade::AddProfileRowBounds() {
  // AddColumn commits, which the procedure needs: its body reads and writes B3_ROW_RAZH_END and
  // could not be compiled without it.
  AddColumn("PROFILE", "B3_ROW_RAZH_END", "DOM_INT");
  ExecuteRaw(kProcAddProfile2);
  CommitAndRestart();
  // Comes after the procedure is committed, so the new version is not recorded when creating the
  // procedure fails.
  SetDbVersion();
  transaction_.CommitRetaining();
}

// The update alone would leave a database without the line at its old
// version for ever; the line is written whether it existed or not.
void TSchemaUpgrade::SetDbVersion() {
  sql_.Close();
  sql_.SetParamCheck(true);
  sql_.SetSQL(kUpdateDbVersion);
  sql_.ClearParams();
  sql_.ParamByName("pv").SetString(kCurrentDbVersion);
  sql_.ParamByName("param_name").SetString("DB_VERSION");
  sql_.ParamByName("param_type").SetString("SYSTEM");
  sql_.ExecQuery();
  // Read before the statement is closed and reused. A line that already holds the current version
  // still counts as affected, so no second line is inserted.
  const bool updated = sql_.RowsAffected() > 0;
  sql_.Close();
  if (updated) return;
  sql_.SetSQL(kInsertDbVersion);
  sql_.ExecQuery();
  sql_.Close();
}

// The column comes first because PROC_DELETE_DATA filters on SMETKI_USER. As in
// AddProfileRowBounds, the procedure is written only together with its column.
void TSchemaUpgrade::AddUserAccounts() {
  AddColumn("SMETKI", "SMETKI_USER", "DOM_INT");
  ExecuteRaw(kProcDeleteData);
  CommitAndRestart();
}

// Commits nothing: both statements stay pending until a later commit in Run, so no check may be
// placed between this call and that commit.
void TSchemaUpgrade::CreateParagrafList() {
  Execute(kCreateParagrafList);
  Execute(kParagrafListProfileKey);
}

// The checks run before anything of the final steps is pending (a check
// rolls back what is); the triggers need their exception committed.
TSchemaUpgrade::TAccountOnceChecks TSchemaUpgrade::CheckAccountOnceInRow() {
  TAccountOnceChecks current;
  current.exception =
      RunCheck(kAccountTwiceExceptionCurrentSql, "NAME", "E_ACCOUNT_TWICE_IN_ROW", "MESSAGE", kAccountTwiceMessage);
  current.accounts = RunCheck(kTriggerCurrentSql, "TRIGGER_NAME", "SMETKI_ONCE_IN_ROW", "TRIGGER_SOURCE",
                              TriggerSource(kAccountsOnceTrigger));
  current.added = RunCheck(kTriggerCurrentSql, "TRIGGER_NAME", "RAZLIKA_ONCE_IN_ROW", "TRIGGER_SOURCE",
                           TriggerSource(kAddedOnceTrigger));
  return current;
}

// Each object is judged separately. If only the exception's message has changed, it alone is
// replaced and both triggers stay. The triggers are left pending for the commit at the end of Run.
void TSchemaUpgrade::AddAccountOnceInRow(const TAccountOnceChecks& current) {
  if (!current.exception) {
    ExecuteRaw(kAccountTwiceException);
    CommitAndRestart();
  }
  if (!current.accounts) ExecuteRaw(kAccountsOnceTrigger);
  if (!current.added) ExecuteRaw(kAddedOnceTrigger);
}

// Every check comes before the first statement: a check rolls back what is
// pending. The view needs its tables committed before it can refer to them.
void TSchemaUpgrade::AddScTables() {
  std::vector<std::string_view> missing;
  for (const TScSchemaObject& table : ScTables()) {
    if (!TableExists(table.name)) missing.push_back(table.create);
  }
  // The snapshot's tables include views, so the same check serves here.
  const bool view_missing = !TableExists(ScPostingsView().name);
  for (const std::string_view create : missing) Execute(create);
  // With three of the four tables present, only the fourth is created and committed before the
  // view. With all four present nothing is pending, and the view can be created at once.
  if (!missing.empty()) CommitAndRestart();
  if (!view_missing) return;
  Execute(ScPostingsView().create);
  CommitAndRestart();
}
