/*
 * Exercises a data set that buffers the rows of a select and writes changes back through separate
 * insert, update and delete statements. A typical test sets the statements, opens the data set,
 * edits fields and posts, then reads the table with Scalar to see what the server really holds.
 * Data sets, plain statements and Scalar work in the one transaction of the fixture, so they see
 * each other's changes before any commit. Further tests cover what depends on that transaction or
 * on other data sets: closing, master and detail, lookups, filters, bookmarks and blob streams.
 */
#include "platform/firebird/fb_dataset.h"

#include <gtest/gtest.h>

#include "platform/data/data_source.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/io/stream.h"
#include "tests/platform/support/fb_test_database.h"

namespace {

class FbDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tables come first and the rows in a second call. The trigger gives STAMP a value no
    // client statement sends, which the refresh test reads back, and the sequence starts high
    // enough to stay clear of the keys used here.
    db_.Execute({
        "create table profile (profile_id integer not null primary key, profile_name varchar(10), "
        "amount numeric(18,2), note blob sub_type text, created date)",
        "create table rows_ (row_id integer not null primary key, profile_id integer, "
        "row_name varchar(5), row_value numeric(18,2))",
        "create sequence gen_profile_id",
        "alter sequence gen_profile_id restart with 100",
        "create table period (period_id integer not null primary key, period_type integer, "
        "period_year integer, stamp varchar(20))",
        "create trigger period_bi for period before insert or update as begin "
        "new.stamp = 'T' || new.period_year; end",
    });
    db_.Execute({
        "insert into profile values (1, 'First', 12345678901234.56, 'note one', '2024-01-31')",
        "insert into profile values (2, 'Second', -0.05, null, null)",
        "insert into rows_ values (10, 1, 'r10', 1.5)",
        "insert into rows_ values (11, 1, 'r11', 2.25)",
        "insert into rows_ values (20, 2, 'r20', 7)",
    });
    Tr().StartTransaction();
  }

  TFbTransaction& Tr() { return db_.Transaction(); }

  // A data set on PROFILE with every editing statement.
  void SetUpProfiles(TFbDataSet& ds) {
    ds.SetSelectSQL("select profile_id, profile_name, amount, note, created from profile "
                    "order by profile_id");
    ds.SetInsertSQL("insert into profile (profile_id, profile_name, amount, note, created) "
                    "values (:profile_id, :profile_name, :amount, :note, :created)");
    // The key appears twice: :profile_id carries the edited value and :OLD_PROFILE_ID the value as
    // read, so the row is still found when the key itself is changed.
    ds.SetModifySQL("update profile set profile_id = :profile_id, profile_name = :profile_name, "
                    "amount = :amount, note = :note, created = :created "
                    "where profile_id = :OLD_PROFILE_ID");
    ds.SetDeleteSQL("delete from profile where profile_id = :old_profile_id");
  }

  // One value read straight from the database through the test's transaction.
  TFbValue Scalar(const std::string& sql) {
    TFbStatement query(Tr());
    query.SetSQL(sql);
    query.ExecQuery();
    if (query.Eof()) return TFbValue();
    return query.Field(0);
  }

  TFbTestDatabase db_;
};

TEST_F(FbDataSetTest, OpensWithFieldsShapedByTheColumns) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_TRUE(ds.Bof());
  const TField& id = ds.FieldByName("PROFILE_ID");
  EXPECT_EQ(id.DataType(), TFieldType::ftInteger);
  EXPECT_TRUE(id.Required());
  const TField& name = ds.FieldByName("profile_name");
  EXPECT_EQ(name.DataType(), TFieldType::ftString);
  EXPECT_EQ(name.Size(), 10);
  EXPECT_FALSE(name.Required());
  const TField& amount = ds.FieldByName("AMOUNT");
  EXPECT_EQ(amount.DataType(), TFieldType::ftBCD);
  // Currency counts in ten-thousandths, so 12345678901234.56 has the raw value 123456789012345600,
  // and -0.05 below has -500.
  EXPECT_EQ(amount.AsCurrency().Raw(), INT64_C(123456789012345600));
  EXPECT_EQ(ds.FieldByName("NOTE").DataType(), TFieldType::ftMemo);
  EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "note one");
  EXPECT_EQ(ds.FieldByName("CREATED").DataType(), TFieldType::ftDate);
  // Dates are day counts in which 45292 is 1 January 2024, so the 31st is 45322.
  EXPECT_EQ(ds.FieldByName("CREATED").AsDateTime(), 45322);  // 2024-01-31
  ds.Next();
  EXPECT_EQ(ds.FieldByName("PROFILE_NAME").AsString(), "Second");
  EXPECT_EQ(ds.FieldByName("AMOUNT").AsCurrency().Raw(), -500);
  EXPECT_TRUE(ds.FieldByName("NOTE").IsNull());
  EXPECT_TRUE(ds.FieldByName("CREATED").IsNull());
  // Stepping past the last record sets Eof but leaves the last record current, so its key can
  // still be read.
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldByName("PROFILE_ID").AsInteger(), 2);
}

TEST_F(FbDataSetTest, EveryFieldKindPostsAndReadsBack) {
  db_.Execute({"create table kinds (id integer not null primary key, s smallint, b bigint, "
               "f double precision, fl float, c char(4), tm time, ts timestamp, bin blob sub_type 0, "
               "n4 numeric(9,4), n6 numeric(18,6))"});
  TFbDataSet ds(Tr());
  ds.SetSelectSQL("select * from kinds");
  ds.SetInsertSQL("insert into kinds values (:id, :s, :b, :f, :fl, :c, :tm, :ts, :bin, :n4, :n6)");
  ds.Open();
  // The number of decimals decides the type of a numeric column: four fit a currency value exactly
  // and give ftBCD, while six do not and give ftFloat.
  const struct {
    const char* name;
    TFieldType type;
  } expected[] = {{"S", TFieldType::ftSmallint}, {"B", TFieldType::ftLargeint},
                  {"F", TFieldType::ftFloat},    {"FL", TFieldType::ftFloat},
                  {"C", TFieldType::ftFixedChar}, {"TM", TFieldType::ftTime},
                  {"TS", TFieldType::ftDateTime}, {"BIN", TFieldType::ftBlob},
                  {"N4", TFieldType::ftBCD},     {"N6", TFieldType::ftFloat}};
  for (const auto& e : expected) EXPECT_EQ(ds.FieldByName(e.name).DataType(), e.type) << e.name;
  EXPECT_EQ(ds.FieldByName("C").Size(), 4);
  ds.Append();
  ds.FieldByName("ID").SetAsInteger(1);
  ds.FieldByName("S").SetAsInteger(-32768);
  ds.FieldByName("B").SetAsLargeInt(INT64_C(-9000000000000000000));
  ds.FieldByName("F").SetAsFloat(0.1);
  ds.FieldByName("FL").SetAsFloat(0.5);
  // Six characters for a char(4) column: the text is cut to "abcd" and the server does not refuse
  // it.
  ds.FieldByName("C").SetAsString("abcdef");
  ds.FieldByName("TM").SetAsDateTime(0.25);              // 06:00
  ds.FieldByName("TS").SetAsDateTime(45351.5);           // 2024-02-29 12:00
  // The length is given because the data starts with a zero byte, where a plain C string would
  // end.
  ds.FieldByName("BIN").SetAsString(std::string("\0\1\2", 3));
  ds.FieldByName("N4").SetAsCurrency(TCurrency::FromRaw(-12345));
  ds.FieldByName("N6").SetAsFloat(1.25);
  ds.Post();
  TFbStatement query(Tr());
  query.SetSQL("select s, b, f, fl, c, tm, ts, bin, n4, n6 from kinds");
  query.ExecQuery();
  EXPECT_EQ(query.Field(0).AsInteger(), -32768);
  EXPECT_EQ(query.Field(1).AsInt64(), INT64_C(-9000000000000000000));
  EXPECT_EQ(query.Field(2).AsDouble(), 0.1);
  EXPECT_EQ(query.Field(3).AsDouble(), 0.5);
  EXPECT_EQ(query.Field(4).AsString(), "abcd");
  // Times are compared with a tolerance of 1e-9 of a day, which is less than a tenth of a
  // millisecond.
  EXPECT_NEAR(query.Field(5).AsDateTime(), 0.25, 1e-9);
  EXPECT_NEAR(query.Field(6).AsDateTime(), 45351.5, 1e-9);
  EXPECT_EQ(query.Field(7).AsString(), std::string("\0\1\2", 3));
  EXPECT_EQ(query.Field(8).Unscaled(), -12345);
  EXPECT_EQ(query.Field(9).AsDouble(), 1.25);
  // Reopening fetches the row anew, so the checks below test the reading of columns and not the
  // values left in the buffer by the edit.
  ds.Close();
  ds.Open();
  EXPECT_EQ(ds.FieldByName("C").AsString(), "abcd");
  EXPECT_NEAR(ds.FieldByName("TM").AsDateTime(), 0.25, 1e-9);
  EXPECT_NEAR(ds.FieldByName("TS").AsDateTime(), 45351.5, 1e-9);
  EXPECT_EQ(ds.FieldByName("N4").AsCurrency().Raw(), -12345);
}

TEST_F(FbDataSetTest, SelectParametersAndBeforeOpen) {
  TFbDataSet ds(Tr());
  ds.SetSelectSQL("select row_id from rows_ where profile_id = :profile_id order by row_id");
  // The handler runs before the select is executed, so the value it sets is the one used.
  ds.BeforeOpen = [](TDataSet& self) {
    static_cast<TFbDataSet&>(self).ParamByName("PROFILE_ID").SetAsInteger(1);
  };
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.Close();
  // If the handler stayed, it would set the parameter back to 1 on the next Open and hide the 2
  // set here.
  ds.BeforeOpen = nullptr;
  ds.ParamByName("profile_id").SetAsInteger(2);
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("ROW_ID").AsInteger(), 20);
  ds.Close();
  // A cleared parameter is sent as null. In SQL nothing equals null, so no row matches.
  ds.ParamByName("profile_id").Clear();
  ds.Open();
  EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(FbDataSetTest, ParamsListTheSelectNamesOnceAndKeepValuesAcrossTexts) {
  TFbDataSet ds(Tr());
  // The :no inside the quoted text and the one inside the comment are not parameters. Profile_Id
  // and PROFILE_ID are the same name, listed once in upper case at the place of its first use.
  ds.SetSelectSQL("select row_id from rows_ where profile_id = :Profile_Id and "
                  "row_name <> ':no' /* :no */ and profile_id = :PROFILE_ID and row_id > :min_id");
  ASSERT_EQ(ds.Params().Count(), 2);
  EXPECT_EQ(ds.Params()[0].Name(), "PROFILE_ID");
  EXPECT_EQ(ds.Params()[1].Name(), "MIN_ID");
  ds.ParamByName("profile_id").SetAsInteger(1);
  ds.ParamByName("min_id").SetAsInteger(10);
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 1);
  // A new text closes the data set and rebuilds the list: MIN_ID goes, while PROFILE_ID keeps its
  // 1. Without the lower bound both rows 10 and 11 are found.
  ds.SetSelectSQL("select row_id from rows_ where profile_id = :profile_id");
  EXPECT_FALSE(ds.Active());
  ASSERT_EQ(ds.Params().Count(), 1);
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(FbDataSetTest, EditPostsWithOldValuesAndCutsTextToTheColumn) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.Open();
  ds.Edit();
  ds.FieldByName("PROFILE_ID").SetAsInteger(100);  // the key itself changes
  ds.FieldByName("PROFILE_NAME").SetAsString("A name much too long");
  // The raw value stands for -9876543210123.45. The column keeps two decimals, so the server holds
  // -987654321012345 with scale 2.
  ds.FieldByName("AMOUNT").SetAsCurrency(TCurrency::FromRaw(-98765432101234500));
  ds.Post();
  // The field itself shows the cut text of ten characters after the post, the same as the table.
  EXPECT_EQ(ds.FieldByName("PROFILE_NAME").AsString(), "A name muc");
  EXPECT_EQ(Scalar("select count(*) from profile where profile_id = 1").AsInteger(), 0);
  EXPECT_EQ(Scalar("select profile_name from profile where profile_id = 100").AsString(), "A name muc");
  const TFbValue amount = Scalar("select amount from profile where profile_id = 100");
  EXPECT_EQ(amount.Unscaled(), INT64_C(-987654321012345));
  EXPECT_EQ(amount.Scale(), 2);
  // The update writes every column, so the note that was never edited must be sent back unchanged.
  EXPECT_EQ(Scalar("select note from profile where profile_id = 100").AsString(), "note one");
}

TEST_F(FbDataSetTest, CurrencyIsRoundedToTheColumnScaleWhenPosted) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.Open();
  struct Case {
    int64_t raw;       // 4 decimals
    int64_t stored;    // 2 decimals
  };
  // 1.2345 becomes 1.23 and 1.2350 becomes 1.24. The negative values mirror this: -1.2350 becomes
  // -1.24 and -1.2349 becomes -1.23.
  for (const Case& c : {Case{12345, 123}, Case{12350, 124}, Case{-12350, -124}, Case{-12349, -123}}) {
    ds.Edit();
    ds.FieldByName("AMOUNT").SetAsCurrency(TCurrency::FromRaw(c.raw));
    ds.Post();
    EXPECT_EQ(Scalar("select amount from profile where profile_id = 1").Unscaled(), c.stored) << c.raw;
  }
}

TEST_F(FbDataSetTest, InsertTakesTheGeneratorKeyBeforeOnNewRecord) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.SetGeneratorField("PROFILE_ID", "GEN_PROFILE_ID");
  int key_seen = 0;
  ds.OnNewRecord = [&](TDataSet& self) {
    key_seen = self.FieldByName("PROFILE_ID").AsInteger();
    self.FieldByName("PROFILE_NAME").SetAsString("New");
  };
  ds.Open();
  ds.Append();
  // The handler already sees the key, so the generator is asked before OnNewRecord runs. After the
  // restart with 100 the first key handed out is 101.
  EXPECT_EQ(key_seen, 101);
  // The generated key is only a proposal and may be overwritten. The number 101 stays used up, so
  // the next insert gets 102.
  ds.FieldByName("PROFILE_ID").SetAsInteger(50);
  // Far longer than a Firebird varchar can be, so the text must go through as a blob.
  ds.FieldByName("NOTE").SetAsString(std::string(100000, 'n'));
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(Scalar("select profile_name from profile where profile_id = 50").AsString(), "New");
  EXPECT_EQ(Scalar("select note from profile where profile_id = 50").AsString(), std::string(100000, 'n'));
  EXPECT_TRUE(Scalar("select amount from profile where profile_id = 50").IsNull());
  // Insert before the first record.
  ds.First();
  // Insert puts the new record in front of the current one. It stays there after the post although
  // 102 is the highest key, because the buffer is not sorted again.
  ds.Insert();
  EXPECT_EQ(key_seen, 102);
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(ds.FieldByName("PROFILE_ID").AsInteger(), 102);
  EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(FbDataSetTest, DeleteRemovesTheRowByItsOldKey) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.Open();
  // The first record is deleted, and the one after it becomes current.
  ds.Delete();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("PROFILE_ID").AsInteger(), 2);
  EXPECT_EQ(Scalar("select count(*) from profile").AsInteger(), 1);
}

TEST_F(FbDataSetTest, FailedPostKeepsTheRecordBeingEdited) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.Open();
  ds.Append();
  ds.FieldByName("PROFILE_ID").SetAsInteger(1);  // taken
  try {
    ds.Post();
    FAIL() << "duplicate key posted";
  } catch (const EFbError& e) {
    EXPECT_NE(std::string(e.what()).find("violation of PRIMARY or UNIQUE KEY"), std::string::npos);
  }
  // The refused record stays in insert state with its values, so correcting the key is enough to
  // post it.
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
  ds.FieldByName("PROFILE_ID").SetAsInteger(3);
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(FbDataSetTest, MissingStatementsRefuseTheChange) {
  TFbDataSet ds(Tr());
  ds.SetSelectSQL("select profile_id, profile_name from profile order by profile_id");
  ds.Open();
  EXPECT_FALSE(ds.CanModify());
  ds.SetModifySQL("update profile set profile_name = :profile_name where profile_id = :old_profile_id");
  EXPECT_TRUE(ds.CanModify());
  // Append itself is allowed without an insert statement. The missing statement is noticed only
  // when the record is posted.
  ds.Append();
  ds.FieldByName("PROFILE_ID").SetAsInteger(9);
  try {
    ds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Cannot insert into dataset. (No insert query.)");
  }
  ds.Cancel();
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  EXPECT_EQ(ds.RecordCount(), 2);
  // TFbQuery stays read-only even when it is given a modify statement, unlike TFbDataSet above.
  TFbQuery query(Tr());
  query.SetSQL("select profile_id from profile");
  query.SetModifySQL("update profile set profile_id = profile_id");
  query.Open();
  EXPECT_FALSE(query.CanModify());
}

TEST_F(FbDataSetTest, RefreshStatementReadsBackWhatTheServerSet) {
  TFbDataSet ds(Tr());
  ds.SetSelectSQL("select period_id, period_type, period_year, stamp from period");
  ds.SetInsertSQL("insert into period (period_id, period_type, period_year) "
                  "values (:period_id, :period_type, :period_year)");
  ds.SetModifySQL("update period set period_year = :period_year where period_id = :old_period_id");
  // Runs after each post with the record's current values and fills the fields it selects. STAMP
  // is not among the inserted columns, so "T2024" can only have come from the trigger by way of
  // this statement.
  ds.SetRefreshSQL("select stamp from period where period_id = :period_id");
  ds.Open();
  ds.Append();
  ds.FieldByName("PERIOD_ID").SetAsInteger(1);
  ds.FieldByName("PERIOD_YEAR").SetAsInteger(2024);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("STAMP").AsString(), "T2024");
  ds.Edit();
  ds.FieldByName("PERIOD_YEAR").SetAsInteger(2025);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("STAMP").AsString(), "T2025");
}

TEST_F(FbDataSetTest, RetainingEndsKeepDataSetsOpenAndHardEndsCloseThem) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.Open();
  ds.Next();
  // Committing here sets the point to which the later RollbackRetaining returns: only the name
  // "Changed" is undone. The data set stays open on its second record through both calls.
  Tr().CommitRetaining();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.FieldByName("PROFILE_ID").AsInteger(), 2);
  ds.Edit();
  ds.FieldByName("PROFILE_NAME").SetAsString("Changed");
  ds.Post();
  Tr().RollbackRetaining();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(Scalar("select profile_name from profile where profile_id = 2").AsString(), "Second");
  // A plain Commit or Rollback ends the transaction for good, and the data sets reading in it are
  // closed with it.
  Tr().Commit();
  EXPECT_FALSE(ds.Active());
  ds.Open();  // starts the transaction again
  EXPECT_TRUE(Tr().InTransaction());
  EXPECT_EQ(ds.RecordCount(), 2);
  Tr().Rollback();
  EXPECT_FALSE(ds.Active());
}

TEST_F(FbDataSetTest, DetailFollowsTheMasterRecord) {
  TFbDataSet master(Tr());
  SetUpProfiles(master);
  TDataSource master_source(&master);
  TFbDataSet detail(Tr());
  detail.SetSelectSQL("select row_id, row_name from rows_ where profile_id = :PROFILE_ID order by row_id");
  detail.SetDataSource(&master_source);
  detail.ParamByName("PROFILE_ID").SetAsInteger(2);  // the master's value wins
  master.Open();
  detail.Open();
  EXPECT_EQ(detail.RecordCount(), 2);
  EXPECT_EQ(detail.FieldByName("ROW_ID").AsInteger(), 10);
  // Moving the master runs the detail's select again with the new PROFILE_ID: two rows for profile
  // 1, one for profile 2.
  master.Next();
  EXPECT_EQ(detail.RecordCount(), 1);
  EXPECT_EQ(detail.FieldByName("ROW_ID").AsInteger(), 20);
  master.First();
  EXPECT_EQ(detail.RecordCount(), 2);
  // A detail that refers back to its master's source would be circular.
  TDataSource detail_source(&detail);
  EXPECT_THROW(master.SetDataSource(&detail_source), EDatabaseError);
}

TEST_F(FbDataSetTest, DetailEditIsPostedBeforeTheMasterScrolls) {
  TFbDataSet master(Tr());
  SetUpProfiles(master);
  TDataSource master_source(&master);
  TFbDataSet detail(Tr());
  detail.SetSelectSQL("select row_id, row_name from rows_ where profile_id = :profile_id order by row_id");
  detail.SetModifySQL("update rows_ set row_name = :row_name where row_id = :old_row_id");
  detail.SetDataSource(&master_source);
  master.Open();
  detail.Open();
  detail.Edit();
  detail.FieldByName("ROW_NAME").SetAsString("edited");
  // The move would replace the detail's rows, so the pending edit is posted first and row 10 gets
  // the new name. The column holds five characters, hence "edite".
  master.Next();
  EXPECT_EQ(Scalar("select row_name from rows_ where row_id = 10").AsString(), "edite");
}

TEST_F(FbDataSetTest, CalculatedAndLookupFields) {
  TFbDataSet profiles(Tr());
  SetUpProfiles(profiles);
  profiles.Open();
  TFbDataSet rows(Tr());
  rows.SetSelectSQL("select row_id, profile_id, row_value from rows_ order by row_id");
  // Once fields are created by hand, the select's columns need them too, beside the calculated and
  // the lookup field.
  rows.CreateField("ROW_ID", TFieldType::ftInteger);
  rows.CreateField("PROFILE_ID", TFieldType::ftInteger);
  rows.CreateField("ROW_VALUE", TFieldType::ftBCD, 2);
  rows.CreateField("DOUBLED", TFieldType::ftString, 10, TFieldKind::fkCalculated);
  TField& lookup = rows.CreateField("PROFILE", TFieldType::ftString, 10, TFieldKind::fkLookup);
  // The PROFILE_ID of the current row is looked up in the profiles data set, which was opened
  // above, and the PROFILE_NAME found there becomes the value.
  lookup.SetLookupDataSet(&profiles);
  lookup.SetKeyFields("PROFILE_ID");
  lookup.SetLookupKeyFields("PROFILE_ID");
  lookup.SetLookupResultField("PROFILE_NAME");
  rows.OnCalcFields = [](TDataSet& self) {
    self.FieldByName("DOUBLED").SetAsString(std::to_string(self.FieldByName("ROW_VALUE").AsCurrency().Raw() * 2));
  };
  rows.Open();
  // The value 1.5 has the raw value 15000, and doubled that is 30000. The last row's 7 gives
  // 140000 in the same way.
  EXPECT_EQ(rows.FieldByName("DOUBLED").AsString(), "30000");
  EXPECT_EQ(rows.FieldByName("PROFILE").AsString(), "First");
  rows.Last();
  EXPECT_EQ(rows.FieldByName("DOUBLED").AsString(), "140000");
  EXPECT_EQ(rows.FieldByName("PROFILE").AsString(), "Second");
}

TEST_F(FbDataSetTest, NarrowerPersistentTextFieldSeesAndWritesWhatFits) {
  TFbDataSet ds(Tr());
  ds.SetSelectSQL("select profile_id, profile_name from profile order by profile_id");
  ds.SetModifySQL("update profile set profile_name = :profile_name where profile_id = :old_profile_id");
  ds.CreateField("PROFILE_ID", TFieldType::ftInteger);
  // A narrower field cuts in both directions: "First" is read as "Fir", and "Longer" is written as
  // "Lon", which replaces the whole stored name.
  ds.CreateField("PROFILE_NAME", TFieldType::ftString, 3);  // the column holds 10
  ds.Open();
  EXPECT_EQ(ds.FieldByName("PROFILE_NAME").AsString(), "Fir");
  ds.Edit();
  ds.FieldByName("PROFILE_NAME").SetAsString("Longer");
  ds.Post();
  EXPECT_EQ(Scalar("select profile_name from profile where profile_id = 1").AsString(), "Lon");
  ds.Close();
  // A persistent field wider than its column is refused.
  ds.ClearFields();
  ds.CreateField("PROFILE_ID", TFieldType::ftInteger);
  ds.CreateField("PROFILE_NAME", TFieldType::ftString, 11);
  EXPECT_THROW(ds.Open(), EDatabaseError);
  EXPECT_FALSE(ds.Active());
}

TEST_F(FbDataSetTest, FilterLineTakesConditionsWithTheirOwnParameters) {
  TFbDataSet ds(Tr());
  ds.SetSelectSQL("select row_id, row_name from rows_\nwhere profile_id = :profile_id and\n"
                  "/*Filter*/ 1=1\norder by row_id");
  ds.ParamByName("profile_id").SetAsInteger(1);
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 2);
  // The filter has a parameter list of its own, apart from the select's Params, so profile_id
  // keeps its value whatever the filter does.
  ds.FilterParams().CreateParam(TFieldType::ftString, "FILTER_1").SetAsString("r1' or 1=1 --");
  // The server sizes a parameter by the column it meets: text longer than
  // the column needs a cast.
  const char* conditions = "row_name starting with cast(:FILTER_1 as varchar(100))";
  ASSERT_TRUE(ds.SetFilterConditions(conditions));
  // The conditions are put in parentheses, so an "or" among them could not loosen the profile_id
  // condition in front.
  EXPECT_EQ(ds.EffectiveSelectSQL(),
            "select row_id, row_name from rows_\nwhere profile_id = :profile_id and\n"
            "/*Filter*/ (row_name starting with cast(:FILTER_1 as varchar(100)))\norder by row_id");
  EXPECT_TRUE(ds.Active());
  EXPECT_TRUE(ds.IsEmpty());  // the value is data, never SQL
  ds.FilterParams().ParamByName("FILTER_1").SetAsString("r11");
  // The text is the same as before and only the parameter's value is new, yet the call must still
  // read the rows again.
  ds.SetFilterConditions(conditions);
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("ROW_ID").AsInteger(), 11);
  // Empty conditions lift the filter, and both rows of profile 1 are back.
  ds.SetFilterConditions("");
  EXPECT_EQ(ds.RecordCount(), 2);

  TFbDataSet plain(Tr());
  plain.SetSelectSQL("select row_id from rows_");
  EXPECT_FALSE(plain.HasFilterLine());
  EXPECT_FALSE(plain.SetFilterConditions("row_id = 1"));
  EXPECT_EQ(plain.EffectiveSelectSQL(), "select row_id from rows_");
}

TEST_F(FbDataSetTest, LocateFindsByFieldValues) {
  TFbDataSet ds(Tr());
  ds.SetSelectSQL("select row_id, row_name, row_value from rows_ order by row_id");
  ds.Open();
  EXPECT_TRUE(ds.Locate("ROW_NAME", TVariant("r20"), {}));
  EXPECT_EQ(ds.FieldByName("ROW_ID").AsInteger(), 20);
  // Several fields are named with semicolons between them, in any case, and their values come as
  // an array in the same order.
  EXPECT_TRUE(ds.Locate("row_id;row_name", TVariant::Array({TVariant(11), TVariant("r11")}), {}));
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_FALSE(ds.Locate("ROW_NAME", TVariant("zz"), {}));
  // A search that finds nothing leaves the current record where it was.
  EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(FbDataSetTest, BookmarksSurviveInsertsBeforeThem) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.Open();
  ds.Last();
  // The bookmark marks the record and not its number: taken at position 2, it leads to position 3
  // after the insert in front and to 2 again once that record is deleted.
  const TBookmark mark = ds.GetBookmark();
  ds.First();
  ds.Insert();
  ds.FieldByName("PROFILE_ID").SetAsInteger(7);
  ds.Post();
  EXPECT_TRUE(ds.BookmarkValid(mark));
  ds.GotoBookmark(mark);
  EXPECT_EQ(ds.FieldByName("PROFILE_ID").AsInteger(), 2);
  EXPECT_EQ(ds.RecNo(), 3);
  ds.SetRecNo(1);
  EXPECT_EQ(ds.FieldByName("PROFILE_ID").AsInteger(), 7);
  ds.Delete();
  ds.GotoBookmark(mark);
  EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(FbDataSetTest, RefreshReadsChangesAndKeepsThePosition) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.Open();
  ds.Next();
  // These changes go past the data set, which learns of them only when Refresh runs the select
  // again. The position stays on the second record.
  TFbStatement change(Tr());
  change.SetSQL("update profile set profile_name = 'Renamed' where profile_id = 2");
  change.ExecQuery();
  change.SetSQL("insert into profile (profile_id) values (3)");
  change.ExecQuery();
  ds.Refresh();
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(ds.FieldByName("PROFILE_NAME").AsString(), "Renamed");
}

TEST_F(FbDataSetTest, BlobStreamsReadAndWriteTheRecordBeingEdited) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.Open();
  TField& note = ds.FieldByName("NOTE");
  {
    // The size is that of "note one", eight bytes. Reading is allowed while browsing, but a stream
    // for writing needs the record to be in edit state.
    std::unique_ptr<TStream> reader = ds.CreateBlobStream(note, TBlobStreamMode::bmRead);
    EXPECT_EQ(reader->Size(), 8);
    EXPECT_THROW(ds.CreateBlobStream(note, TBlobStreamMode::bmWrite), EDatabaseError);  // browsing
  }
  EXPECT_THROW(ds.CreateBlobStream(ds.FieldByName("PROFILE_NAME"), TBlobStreamMode::bmRead),
               EDatabaseError);
  ds.Edit();
  {
    std::unique_ptr<TStream> appender = ds.CreateBlobStream(note, TBlobStreamMode::bmReadWrite);
    // Without the seek the text would be written from the start of the value, over "note one".
    appender->Seek(0, TSeekOrigin::soEnd);
    appender->WriteBuffer(" and two", 8);
  }
  EXPECT_EQ(note.AsString(), "note one and two");
  // The edited value changes through the stream while the old one stays as it was read.
  EXPECT_EQ(note.OldValue().AsString(), "note one");
  {
    // Opening for writing alone empties the value.
    std::unique_ptr<TStream> truncating = ds.CreateBlobStream(note, TBlobStreamMode::bmWrite);
  }
  EXPECT_EQ(note.AsString(), "");
  note.SetAsString("final");
  ds.Post();
  EXPECT_EQ(Scalar("select note from profile where profile_id = 1").AsString(), "final");
  ds.Edit();
  // Clear stores null, which is not the same as the empty text left by the truncating stream.
  note.Clear();
  ds.Post();
  EXPECT_TRUE(Scalar("select note from profile where profile_id = 1").IsNull());
}

TEST_F(FbDataSetTest, ClosingTheDatabaseClosesDataSetsThatOpenAgainAfterwards) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.Open();
  ds.Edit();
  ds.FieldByName("PROFILE_NAME").SetAsString("lost");
  // The pending edit is dropped and not posted: after reopening, the name is still "First". The
  // same data set object can then be edited and posted as before.
  db_.Database().Close();
  EXPECT_FALSE(ds.Active());
  db_.Database().Open();
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName("PROFILE_NAME").AsString(), "First");
  ds.Edit();
  ds.FieldByName("PROFILE_NAME").SetAsString("kept");
  ds.Post();
  EXPECT_EQ(Scalar("select profile_name from profile where profile_id = 1").AsString(), "kept");
}

TEST_F(FbDataSetTest, CyrillicTextThroughFields) {
  TFbDataSet ds(Tr());
  SetUpProfiles(ds);
  ds.Open();
  const std::string name = "\xcf\xf0\xee\xf4\xe8\xeb 1";  // "Профил 1"
  ds.Edit();
  ds.FieldByName("PROFILE_NAME").SetAsString(name);
  ds.FieldByName("NOTE").SetAsString("\xc1\xe5\xeb\xe5\xe6\xea\xe0");
  ds.Post();
  ds.Close();
  ds.Open();
  EXPECT_EQ(ds.FieldByName("PROFILE_NAME").AsString(), name);
  EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "\xc1\xe5\xeb\xe5\xe6\xea\xe0");
  // Upper-casing is done by the server, so it works only if the bytes arrived as letters of the
  // database's character set: 0xf0 comes back as 0xd0.
  EXPECT_EQ(Scalar("select upper(profile_name) from profile where profile_id = 1").AsString(),
            "\xcf\xd0\xce\xd4\xc8\xcb 1");
}

TEST_F(FbDataSetTest, BadSelectLeavesTheDataSetClosed) {
  TFbDataSet ds(Tr());
  ds.SetSelectSQL("select no_such_column from profile");
  try {
    ds.Open();
    FAIL();
  } catch (const EFbError& e) {
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_COLUMN"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(ds.Active());
  // The failed Open leaves nothing behind that would stand in the way, and a corrected select
  // opens on the same object.
  ds.SetSelectSQL("select profile_id from profile");
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 2);
}

}  // namespace
