// The schema upgrade on databases made from the starting schema: the whole
// schema after a first start, a second start that changes nothing but the
// trigger, the repairs of older databases, and the procedures and trigger
// the upgrade creates.
#include "app/schema/schema_upgrade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/schema_listing.h"
#include "tests/app/support/test_database.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Gives each test a database of its own in the starting schema. The helpers open a new probe on
// its path for each call and drop it afterwards, so a test sees what was committed to the file and
// holds no connection open while Upgrade runs on its own.
class SchemaUpgradeTest : public ::testing::Test {
 protected:
  // One start's worth of upgrade, on a connection of its own, with the
  // transaction started first as the start-up does.
  void Upgrade() {
    // The statement needs the transaction and the transaction the database, so they are declared
    // in that order and destroyed in the reverse one.
    TFbDatabase database;
    database.SetDatabaseName(db_->Path());
    database.Open();
    TFbTransaction transaction(database);
    TFbStatement sql(transaction);
    transaction.StartTransaction();
    TSchemaUpgrade(transaction, sql).Run();
    // Run has to end with a transaction in progress, because the caller goes on working in it. The
    // Commit below relies on this too.
    EXPECT_TRUE(transaction.InTransaction()) << "the upgrade must keep the transaction open";
    transaction.Commit();
    database.Close();
  }

  TRows Query(const std::string& sql) { return TDbProbe(db_->Path()).Query(sql); }
  std::string Scalar(const std::string& sql) { return TDbProbe(db_->Path()).Scalar(sql); }
  void Execute(const std::string& sql) { TDbProbe(db_->Path()).Execute(sql); }
  std::vector<std::string> Listing() {
    TDbProbe probe(db_->Path());
    return SchemaListing(probe);
  }
  std::string DbVersion() {
    return Scalar(
        "select param_value from parameters where param_name = 'DB_VERSION' and "
        "param_type = 'SYSTEM'");
  }

  // Held by pointer so that a test with several cases can put a fresh database in its place. The
  // new one is made before the old one is destroyed, so both exist for a moment.
  std::unique_ptr<TTestDatabase> db_ = std::make_unique<TTestDatabase>();
};

// Everything a comparison of two starts should see: the catalogue entries
// that change when a table, column or procedure is touched, the generators'
// values and the data.
TRows StateSnapshot(TDbProbe& probe) {
  TRows state;
  // The rows of all queries go into one list and may differ in width. The literal in the first
  // column tells which query a row came from when a comparison fails.
  const auto append = [&](const std::string& sql) {
    for (auto& row : probe.Query(sql)) state.push_back(std::move(row));
  };
  // Firebird counts a table's format up when its structure is altered, so a change made and undone
  // again is seen even though the columns look the same.
  append("select 'format', rdb$relation_name, rdb$format from rdb$relations "
         "where coalesce(rdb$system_flag, 0) = 0 order by 2");
  // The id shows a procedure that was dropped and made again with the same text.
  append("select 'procedure', rdb$procedure_name, rdb$procedure_id, rdb$procedure_source "
         "from rdb$procedures where coalesce(rdb$system_flag, 0) = 0 order by 2");
  // A step of 0 reads a generator without advancing it, so the snapshot does not disturb what it
  // compares. The condition on one name serves to give a single row that holds both values.
  append("select 'generator', rdb$generator_name, gen_id(gen_profile_id, 0), "
         "gen_id(gen_period_id, 0) from rdb$generators where rdb$generator_name = 'GEN_PROFILE_ID'");
  append("select 'parameter', param_name, param_type, param_value from parameters order by 2");
  append("select 'profile', profile_id, profile_name, b3_data_type, paragraf_type from profile "
         "order by 2");
  // Each listing line becomes a row with a single column. The second-start test depends on that
  // form when it looks for the trigger's line.
  for (auto& line : SchemaListing(probe)) state.push_back({std::move(line)});
  return state;
}

TEST_F(SchemaUpgradeTest, FirstStartGivesTheCompleteSchemaAndVersion) {
  Upgrade();
  // The lists are compared in order, so a missing, an additional or a moved line fails.
  EXPECT_EQ(Listing(), ReadDataLines("schema_objects.txt"));
  EXPECT_EQ(DbVersion(), "2.0");
}

TEST_F(SchemaUpgradeTest, ANewDatabaseStartsWithoutTheUpgradesObjects) {
  // This guards the tests of the upgrade: if the starting schema already held these objects, a
  // first start would seem to create them while doing nothing.
  const auto listing = Listing();
  for (const char* missing :
       {"TABLE AUDIT_FIELDS", "TABLE PARAGRAF_LIST", "DOMAIN DOM_DATA BLOB SUB_TYPE 0 SEGMENT SIZE 80",
        "COLUMN PROFILE.B3_ROW_RAZH_END DOM_INT", "COLUMN SMETKI.SMETKI_USER DOM_INT"}) {
    EXPECT_EQ(std::count(listing.begin(), listing.end(), missing), 0) << missing;
  }
  // The short domain is the one the widening test starts from.
  EXPECT_NE(std::count(listing.begin(), listing.end(), "COLUMN PROFILE.PROFILE_NAME DOM_V10"), 0);
  EXPECT_EQ(DbVersion(), "1.0");
}

TEST_F(SchemaUpgradeTest, SecondStartChangesNothingButTheTrigger) {
  Upgrade();
  // The one difference the second start has to undo. Without it the test could not tell a trigger
  // that was checked from one that was ignored.
  Execute("alter trigger PROFILE_BIU0 inactive");
  TRows before;
  {
    // The block ends the probe, and with it its connection, before the next upgrade runs.
    TDbProbe probe(db_->Path());
    before = StateSnapshot(probe);
  }
  Upgrade();
  TDbProbe probe(db_->Path());
  TRows after = StateSnapshot(probe);
  // The trigger is back as the upgrade writes it, active.
  const std::vector<std::string> inactive = {
      "TRIGGER PROFILE_BIU0 ON PROFILE BEFORE INSERT OR UPDATE POSITION 0 INACTIVE"};
  const std::vector<std::string> active = {
      "TRIGGER PROFILE_BIU0 ON PROFILE BEFORE INSERT OR UPDATE POSITION 0 ACTIVE"};
  // Exactly one inactive line must be there, or the replacement below would change nothing and its
  // purpose would be lost.
  ASSERT_EQ(std::count(before.begin(), before.end(), inactive), 1);
  EXPECT_EQ(std::count(after.begin(), after.end(), active), 1);
  // The expected change is made in the old snapshot, in the same place, so that everything else
  // can then be compared in a single step.
  std::replace(before.begin(), before.end(), inactive, active);
  EXPECT_EQ(before, after);
}

// The upgrade reads what exists once, before its first step: outside a run
// every check asks the server, so objects made after the run are seen.
TEST_F(SchemaUpgradeTest, ChecksOutsideARunSeeTheDatabaseAsItIsNow) {
  Upgrade();
  TFbDatabase database;
  database.SetDatabaseName(db_->Path());
  database.Open();
  TFbTransaction transaction(database);
  TFbStatement sql(transaction);
  transaction.StartTransaction();
  TSchemaUpgrade upgrade(transaction, sql);
  // The same object answers the checks below, so whatever Run had read for its own use must no
  // longer be consulted once it has returned.
  upgrade.Run();
  // Names are given in lower and upper case on purpose: both have to find the catalogue's
  // upper-case entry.
  EXPECT_TRUE(upgrade.ColumnExists("smetki", "smetki_user"));
  EXPECT_TRUE(upgrade.TableExists("PARAGRAF_LIST"));
  EXPECT_TRUE(upgrade.DomainExists("DOM_BLOB_TXT"));
  // Both are asked before they exist. An answer remembered from here would come back as false
  // after the objects are made.
  EXPECT_FALSE(upgrade.TableExists("LATER_TABLE"));
  EXPECT_FALSE(upgrade.ColumnExists("PROFILE", "LATER_COLUMN"));
  // The objects are made on another connection. Ending this transaction first keeps it out of the
  // way of those changes, and the one started afterwards can see what was committed.
  transaction.Commit();
  Execute("create table LATER_TABLE (a integer)");
  Execute("alter table profile add later_column integer");
  transaction.StartTransaction();
  EXPECT_TRUE(upgrade.TableExists("later_table"));
  EXPECT_TRUE(upgrade.ColumnExists("PROFILE", "LATER_COLUMN"));
  transaction.Commit();
  database.Close();
}

// A trigger written again at every start replaces its dependency rows, and
// the server collects the old ones while the person works. The rows stay
// the versions they were when the trigger is already as written; a body changed by
// hand is written back.
TEST_F(SchemaUpgradeTest, StartsLeaveACurrentTriggerAndItsDependenciesInPlace) {
  // The record version tells which transaction wrote a row, so it changes when a dependency row is
  // replaced by an identical one. The ordered inner query joins the versions into one text that
  // two starts can be compared by.
  const std::string dependencies =
      "select list(v) from (select rdb$record_version v from rdb$dependencies "
      "where rdb$dependent_name = 'PROFILE_BIU0' order by rdb$depended_on_name, rdb$field_name)";
  // The source is a blob, and the cast turns it into plain text. A trigger body longer than 2000
  // characters would make the query fail.
  const std::string source =
      "select cast(rdb$trigger_source as varchar(2000)) from rdb$triggers where rdb$trigger_name = 'PROFILE_BIU0'";
  Upgrade();
  const std::string keys = Scalar(dependencies);
  const std::string written = Scalar(source);
  // Without dependency rows the list would be null both times, and the comparison below would hold
  // without proving anything.
  ASSERT_NE(keys, "<null>");
  Upgrade();
  EXPECT_EQ(Scalar(dependencies), keys);

  // Table, events, position and activity stay the same and just the body differs, so the upgrade
  // has to compare the text to notice it.
  Execute(
      "create or alter trigger PROFILE_BIU0 for PROFILE active before insert or update position 0 "
      "as begin end");
  // Makes sure that the change by hand took effect before its repair is tested.
  ASSERT_NE(Scalar(source), written);
  Upgrade();
  EXPECT_EQ(Scalar(source), written);
}

TEST_F(SchemaUpgradeTest, ExistingColumnsKeepTheProcedureTextsTheDatabaseHas) {
  Upgrade();
  // Both procedures get stub bodies that no upgrade would write, so any rewriting shows in their
  // source. The columns they came with are in place, and that is what makes the upgrade leave them
  // alone.
  Execute("create or alter procedure PROC_DELETE_DATA (PROFILE_ID INTEGER, PERIOD_ID INTEGER, "
          "DELETEUSERSMETKI INTEGER) as begin end");
  Execute("create or alter procedure PROC_ADD_PROFILE2 returns (ID INTEGER) as begin ID = 7; end");
  Upgrade();
  // The server keeps the text that follows "as", which is why the header is not part of the
  // expected source.
  EXPECT_EQ(Scalar("select trim(rdb$procedure_source) from rdb$procedures "
                   "where rdb$procedure_name = 'PROC_DELETE_DATA'"),
            "begin end");
  EXPECT_EQ(Scalar("select trim(rdb$procedure_source) from rdb$procedures "
                   "where rdb$procedure_name = 'PROC_ADD_PROFILE2'"),
            "begin ID = 7; end");
}

TEST_F(SchemaUpgradeTest, RepairsADatabaseWithoutAuditFields) {
  Upgrade();
  // The table and its generator are both removed, so the upgrade has to bring back each of them
  // for the full listing to match.
  Execute("drop table AUDIT_FIELDS");
  Execute("drop sequence GEN_AUDIT_FIELDS_ID");
  ASSERT_EQ(Scalar("select count(*) from rdb$relations where rdb$relation_name = 'AUDIT_FIELDS'"),
            "0");
  Upgrade();
  EXPECT_EQ(Listing(), ReadDataLines("schema_objects.txt"));
  // The cascades work: a profile's and a period's audit lines go with them.
  Execute("insert into period (period_id, period_type, period_year) values (1, 3, 2024)");
  // The key is drawn from the generator made again, so the insert also proves that the generator
  // can be used.
  Execute("insert into audit_fields (af_id, period_id, profile_id) "
          "values (gen_id(gen_audit_fields_id, 1), 1, 1)");
  EXPECT_EQ(Scalar("select count(*) from audit_fields"), "1");
  Execute("delete from period");
  EXPECT_EQ(Scalar("select count(*) from audit_fields"), "0");
}

TEST_F(SchemaUpgradeTest, WidensAShortProfileName) {
  const std::string long_name(50, 'x');
  // Fifty characters do not fit the starting DOM_V10. The same update succeeds after the upgrade,
  // which shows that the column really took the new width.
  EXPECT_THROW(Execute("update profile set profile_name = '" + long_name + "'"), EFbError);
  Upgrade();
  EXPECT_EQ(Scalar("select rdb$field_source from rdb$relation_fields "
                   "where rdb$relation_name = 'PROFILE' and rdb$field_name = 'PROFILE_NAME'"),
            "DOM_V50");
  Execute("update profile set profile_name = '" + long_name + "'");
  EXPECT_EQ(Scalar("select profile_name from profile"), long_name);
}

TEST_F(SchemaUpgradeTest, MovesAProfileNameOfAnotherDomainToDomV50UnlessItIsWider) {
  struct Case {
    const char* domain;
    const char* expected;
  };
  // The domain decides and not just the width: a column of exactly 50 characters on another domain
  // is moved as well, while one of 60 keeps its domain.
  const Case cases[] = {
      {"varchar(50)", "DOM_V50"},
      {"varchar(30)", "DOM_V50"},
      // Narrowing would cut stored names; the column stays as it is.
      {"varchar(60)", "DOM_OTHER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    // A new database for each case, because the upgrade of the case before cannot be taken back.
    db_ = std::make_unique<TTestDatabase>();
    Execute("create domain DOM_OTHER as " + std::string(c.domain));
    Execute("alter table profile alter column profile_name type DOM_OTHER");
    Upgrade();
    EXPECT_EQ(Scalar("select rdb$field_source from rdb$relation_fields "
                     "where rdb$relation_name = 'PROFILE' and rdb$field_name = 'PROFILE_NAME'"),
              c.expected);
    // A further start must also get through, above all where the column was left on the other
    // domain and is met again.
    Upgrade();
  }
}

TEST_F(SchemaUpgradeTest, RepairsADatabaseWithoutB3RowRazhEnd) {
  struct Case {
    const char* name;
    const char* prepare_parameters;  // what the PARAMETERS table holds
  };
  // The two cases need different steps from the upgrade: a line that exists is updated, a missing
  // one has to be inserted.
  const Case cases[] = {
      {"old version line", "update parameters set param_value = '1.0'"},
      // The update alone would find nothing to change here.
      {"no version line", "delete from parameters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db_ = std::make_unique<TTestDatabase>();
    Upgrade();
    // The procedure goes before the column, as Firebird refuses to drop a column while a procedure
    // depends on it. The upgrade has to restore both.
    Execute("drop procedure PROC_ADD_PROFILE2");
    Execute("alter table profile drop B3_ROW_RAZH_END");
    Execute(c.prepare_parameters);
    Upgrade();
    EXPECT_EQ(DbVersion(), "2.0");
    // One line in either case: the version is neither left out nor added a second time beside the
    // old one.
    EXPECT_EQ(Scalar("select count(*) from parameters"), "1");
    EXPECT_EQ(Listing(), ReadDataLines("schema_objects.txt"));
  }
}

TEST_F(SchemaUpgradeTest, AddsTheOtherProgramsTablesAndViewWhereTheyAreMissing) {
  struct Case {
    const char* name;
    // The order matters because the view depends on tables, and Firebird does not drop a table
    // that a view still uses. SC_SAL can go alone, since the view does not read it.
    std::vector<const char*> drops;  // run after a first start, in order
  };
  const Case cases[] = {
      {"a database from before them",
       {"drop view VIEW_SC_KONTIR", "drop table SC_SMETPLAN", "drop table SC_SAL", "drop table SC_KONTIR",
        "drop table SC_DNEVNIK"}},
      {"one table missing", {"drop table SC_SAL"}},
      {"the view missing", {"drop view VIEW_SC_KONTIR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db_ = std::make_unique<TTestDatabase>();
    Upgrade();
    for (const char* drop : c.drops) Execute(drop);
    Upgrade();
    EXPECT_EQ(Listing(), ReadDataLines("schema_objects.txt"));
  }
  // The copy gives its values in the tables' column order.
  const auto Columns = [this](const char* table) {
    // Field positions give the order in which values without column names are stored. The names
    // are trimmed because the catalogue pads them with blanks.
    std::string columns;
    for (const auto& row : Query(std::string("select trim(rdb$field_name) from rdb$relation_fields "
                                             "where rdb$relation_name = '") +
                                 table + "' order by rdb$field_position")) {
      columns += (columns.empty() ? "" : ",") + row[0];
    }
    return columns;
  };
  // These checks run on the database of the last case, after its repair.
  EXPECT_EQ(Columns("SC_SMETPLAN"), "SPLAN,NOMER,NAME,TIPS,A1,A2");
  EXPECT_EQ(Columns("SC_SAL"), "SAL,SPLAN,DSUM,KSUM");
  EXPECT_EQ(Columns("SC_KONTIR"), "KONTIR,DNEVNIK,DT,KT,SUMA");
  EXPECT_EQ(Columns("SC_DNEVNIK"), "DNEVNIK,COP,DATAV,VIDD,N,DATAI,DANN,KONTR,ZAB,KODD,TYPSD,KLON");
  EXPECT_EQ(Columns("VIEW_SC_KONTIR"), "DATAV,KONTIR,DNEVNIK,DT,KT,SUMA");
}

// Stored data of one profile with one row: a paragraph amount, one derived
// and one hand-entered account value (user flag 1) and one whose flag is
// null, and a trial-balance line, in periods 1 and 2.
class ProcDeleteDataTest : public SchemaUpgradeTest {
 protected:
  void SetUp() override {
    // The upgrade has to come first: the inserts below fill SMETKI_USER, a column the starting
    // schema does not have.
    Upgrade();
    // Parents come before the lines that refer to them, and the keys are fixed so that the tests
    // can name them: 30 is derived, 31 entered by hand, 32 without a flag. ROWS is quoted because
    // it is a reserved word in Firebird.
    for (const char* sql : {
             "insert into period (period_id, period_type, period_year) values (1, 3, 2024)",
             "insert into period (period_id, period_type, period_year) values (2, 6, 2024)",
             "insert into \"ROWS\" (row_id, profile_id, row_number) values (10, 1, 1)",
             "insert into smetkoplan (sm_id, sm_smetka, sm_smetka_value_col) values (5, '6011', 'KSDT')",
             "insert into paragraf (pf_id, row_id, pf_shif) values (20, 10, '0101')",
             "insert into smetki (smetki_id, row_id, sm_id, smetki_user, smetki_val_col) values (30, 10, 5, 0, 'OBDT')",
             "insert into smetki (smetki_id, row_id, sm_id, smetki_user, smetki_val_col) values (31, 10, 5, 1, 'OBKT')",
             "insert into smetki (smetki_id, row_id, sm_id, smetki_user, smetki_val_col) values (32, 10, 5, null, 'KSDT')",
         }) {
      Execute(sql);
    }
    // Both periods get the same lines, so period 2 serves as the control for a deletion in period
    // 1.
    for (const char* period : {"1", "2"}) {
      const std::string p = period;
      Execute("insert into paragraf_data (pf_id, pd_value, period_id) values (20, 1.5, " + p + ")");
      for (const char* account : {"30", "31", "32"}) {
        Execute("insert into smetki_data (smetki_id, sm_value, period_id) values (" +
                std::string(account) + ", 2, " + p + ")");
      }
      Execute("insert into tbalance (profile_id, period_id, smetka, obdt) values (1, " + p +
              ", '6011', 3)");
    }
  }

  // The accounts whose values are left, per period.
  std::string AccountsLeft(const char* period) {
    // Each key is followed by a blank, the last one too, so the expected texts end in a blank and
    // an empty text means that nothing is left.
    std::string left;
    for (const auto& row : Query("select smetki_id from smetki_data where period_id = " +
                                 std::string(period) + " order by smetki_id")) {
      left += row[0] + " ";
    }
    return left;
  }
};

TEST_F(ProcDeleteDataTest, DeletesThePeriodsDataAndKeepsHandEnteredValuesUnlessAskedTo) {
  struct Case {
    const char* flag;
    const char* accounts_left;
  };
  // A null argument acts like 0, and an account whose own flag is null counts as derived: 32 goes
  // with 30, and 31 stays. With 1 all three go.
  const Case cases[] = {
      {"0", "31 "},
      {"null", "31 "},
      {"1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    // A case may leave account 31 behind, so the values are cleared before they are inserted
    // again.
    Execute("delete from smetki_data where period_id = 1");
    for (const char* account : {"30", "31", "32"}) {
      Execute("insert into smetki_data (smetki_id, sm_value, period_id) values (" +
              std::string(account) + ", 2, 1)");
    }
    // On the first pass this comes on top of the line SetUp stored, and both have to go. Later
    // passes start from none, as the procedure has emptied the period.
    Execute("insert into paragraf_data (pf_id, pd_value, period_id) values (20, 1.5, 1)");
    Execute("insert into tbalance (profile_id, period_id, smetka, obdt) values (1, 1, '6011', 3)");
    Execute("execute procedure PROC_DELETE_DATA(1, 1, " + std::string(c.flag) + ")");
    EXPECT_EQ(AccountsLeft("1"), c.accounts_left);
    EXPECT_EQ(Scalar("select count(*) from paragraf_data where period_id = 1"), "0");
    EXPECT_EQ(Scalar("select count(*) from tbalance where period_id = 1"), "0");
    // The other period is untouched.
    EXPECT_EQ(AccountsLeft("2"), "30 31 32 ");
    EXPECT_EQ(Scalar("select count(*) from paragraf_data where period_id = 2"), "1");
    EXPECT_EQ(Scalar("select count(*) from tbalance where period_id = 2"), "1");
  }
}

TEST_F(ProcDeleteDataTest, LeavesOtherProfilesAlone) {
  Execute("execute procedure PROC_ADD_PROFILE('Втори')");
  // The highest key is that of the profile just added, which has no data. Flag 1 asks for the
  // widest deletion, so a procedure that ignored the profile would empty period 1 of the first
  // one.
  Execute("execute procedure PROC_DELETE_DATA((select max(profile_id) from profile), 1, 1)");
  EXPECT_EQ(AccountsLeft("1"), "30 31 32 ");
  EXPECT_EQ(Scalar("select count(*) from tbalance where period_id = 1"), "1");
}

class ProfileTriggerTest : public SchemaUpgradeTest {
 protected:
  void SetUp() override { Upgrade(); }
};

TEST_F(ProfileTriggerTest, SetsTheParagraphPatternByKindOnInsertAndUpdate) {
  struct Case {
    const char* kind;
    const char* expected;
  };
  // For B3 the hyphen is optional, so both 0101 and 01-01 match. For BO3 it is required and 0101
  // does not match. Any other kind, or none, must leave the pattern as it was given.
  const Case cases[] = {
      {"'B3'", "\\d{1,2}-?\\d{1,2}"},
      {"'BO3'", "\\d{1,2}-\\d{1,2}"},
      {"'PFSDDBF'", "keep"},
      {"null", "keep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Removes the line of the case before, so that the single-value queries below find one profile
    // of this name.
    Execute("delete from profile where profile_name = 'T'");
    Execute("insert into profile (profile_name, paragraf_type, b3_data_type) values ('T', 'keep', " +
            std::string(c.kind) + ")");
    EXPECT_EQ(Scalar("select paragraf_type from profile where profile_name = 'T'"), c.expected);
    // Puts the pattern back and clears the kind, so the update that follows is tested from a known
    // state. With a null kind the trigger must leave "keep" alone, or the last check would fail.
    Execute("update profile set paragraf_type = 'keep', b3_data_type = null "
            "where profile_name = 'T'");
    // The statement names just the kind, so a changed pattern can come from nowhere but the
    // trigger.
    Execute("update profile set b3_data_type = " + std::string(c.kind) +
            " where profile_name = 'T'");
    EXPECT_EQ(Scalar("select paragraf_type from profile where profile_name = 'T'"), c.expected);
  }
}

TEST_F(ProfileTriggerTest, GivesANewProfileWithoutKeyTheNextGeneratorValue) {
  // Reading with step 0 does not use up a value, so the expected key is the current value plus
  // one. Nothing else may draw from the generator before the insert.
  const std::string next = Scalar("select gen_id(gen_profile_id, 0) + 1 from rdb$database");
  Execute("insert into profile (profile_name) values ('Без ключ')");
  EXPECT_EQ(Scalar("select profile_id from profile where profile_name = 'Без ключ'"), next);
  // A key that is given must be kept and not replaced by a generated one.
  Execute("insert into profile (profile_id, profile_name) values (500, 'С ключ')");
  EXPECT_EQ(Scalar("select profile_id from profile where profile_name = 'С ключ'"), "500");
}

// The base schema fills the keys that the program leaves out of its inserts
// and removes a profile's or a row's lines with it.
TEST_F(ProfileTriggerTest, BaseTablesFillTheirKeysAndDeleteDependentLines) {
  // The key is left out here and in the inserts below. The tests read the generated ones back and
  // use them as references.
  Execute("insert into period (period_type, period_year) values (12, 2023)");
  Execute("execute procedure PROC_ADD_ROW(1, 'Ред', 1)");
  const std::string row = Scalar("select max(row_id) from \"ROWS\"");
  const std::string period = Scalar("select max(period_id) from period");
  Execute("execute procedure PROC_ADD_SMETKA('6011', 'Сметка', 'KSDT')");
  // The same account a second time, with another name and column: the chart must keep the first
  // entry and gain no second one.
  Execute("execute procedure PROC_ADD_SMETKA('6011', 'Друго име', 'OBDT')");
  EXPECT_EQ(Query("select sm_smetka, sm_smetka_name, sm_smetka_value_col from smetkoplan"),
            (TRows{{"6011", "Сметка", "KSDT"}}));
  const std::string chart = Scalar("select sm_id from smetkoplan");
  // The order follows the references: the paragraph and the account come before their values,
  // which pick up the generated keys with a select.
  for (const std::string& sql : {
           "insert into paragraf (pf_shif, pf_name, pf_address, row_id, pf_sign) "
           "values ('0101', 'П', 'F12', " + row + ", '+')",
           "insert into smetki (sm_id, smetki__address, smetki_val_col, row_id, smetki_sign) "
           "values (" + chart + ", 'C5', 'KSDT', " + row + ", '-')",
           "insert into paragraf_data (pf_id, pd_value, period_id) "
           "select pf_id, 10.25, " + period + " from paragraf",
           "insert into smetki_data (smetki_id, sm_value, period_id) "
           "select smetki_id, 4, " + period + " from smetki",
           "insert into razlika (tip, row_id, sm_id, sm_val_kol, r_value, period_id) "
           "values (1, " + row + ", " + chart + ", 'OBDT', 1, " + period + ")",
           "insert into osn_razlika_data (row_id, period_id, row_osn_razlika) "
           "values (" + row + ", " + period + ", 'бележка')",
           "insert into tbalance (profile_id, period_id, smetka, obdt) "
           "values (1, " + period + ", '6011', 3)",
       }) {
    Execute(sql);
  }
  // In smetki_data sm_id is the line's own key, filled by the schema, while in smetki the column
  // of that name refers to the chart.
  for (const char* key : {"select pf_id from paragraf", "select smetki_id from smetki",
                          "select sm_id from smetki_data", "select r_id from razlika",
                          "select osn_id from osn_razlika_data", "select tb_id from tbalance"}) {
    EXPECT_NE(Scalar(key), "<null>") << key;
  }
  // The stored value carries just the paragraph's key. The view has to find the row through the
  // paragraph.
  EXPECT_EQ(Query("select row_id, period_id, pd_value from view_paragraf_data"),
            (TRows{{row, period, "10,25"}}));
  EXPECT_EQ(Query("select row_id, period_id, smetka_value from view_smetki_data"),
            (TRows{{row, period, "4"}}));
  // A chart account in use cannot go.
  EXPECT_THROW(Execute("delete from smetkoplan"), EFbError);
  // One deletion has to reach every level: the profile's rows, their paragraphs and accounts, and
  // the values stored under those.
  Execute("delete from profile where profile_id = 1");
  for (const char* table : {"\"ROWS\"", "paragraf", "smetki", "paragraf_data", "smetki_data",
                            "razlika", "osn_razlika_data", "tbalance"}) {
    EXPECT_EQ(Scalar("select count(*) from " + std::string(table)), "0") << table;
  }
  // The chart is not part of a profile, so its account outlives the lines that used it.
  EXPECT_EQ(Scalar("select count(*) from smetkoplan"), "1");
}

}  // namespace
