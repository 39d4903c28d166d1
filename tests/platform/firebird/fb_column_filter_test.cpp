// A grid's filter row on a Firebird data set: the typed texts become
// conditions with parameters on the select's filter line, a text its column
// cannot take changes nothing, and a select without a filter line is left
// alone.
#include "platform/firebird/fb_column_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/column_filter.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/text/format_settings.h"
#include "platform/text/text_format.h"
#include "tests/platform/support/fb_test_database.h"

namespace {

// The condition on the marker's line is the part a filter takes the place of. As a bare 1=1 it
// lets every row through, and the order by has a line of its own so that it stays outside the
// filter.
constexpr const char* kFilteredSelect =
    "select item_id, item_name, amount, made, note, picture from item\n"
    "where\n"
    "/*Filter*/ 1=1\n"
    "order by item_id";

class FbColumnFilterTest : public ::testing::Test {
 protected:
  // The separators and date format must be set before any text is filtered: "2,25" and
  // "31.03.2024" are read by them. The four rows are made to tell the cases apart by mixed case, a
  // literal percent sign, equal amounts and dates, and nulls.
  void SetUp() override {
    FormatSettings().decimal_separator = ',';
    FormatSettings().date_separator = '.';
    FormatSettings().short_date_format = "dd.mm.yyyy";
    db_.Execute({
        "create table item (item_id integer not null primary key, item_name varchar(10), "
        "amount numeric(18,2), made date, note blob sub_type text, picture blob sub_type binary)",
    });
    db_.Execute({
        "insert into item values (1, 'Alpha', 7, '2024-01-31', 'one', 'one')",
        "insert into item values (2, 'alpine', 2.25, '2024-03-31', null, null)",
        "insert into item values (3, 'Beta', 7, '2024-03-31', null, null)",
        "insert into item values (4, 'a%b', 0, null, 'Once', null)",
    });
    db_.Transaction().StartTransaction();
    items_.SetSelectSQL(kFilteredSelect);
    items_.SetModifySQL("update item set item_name = :item_name where item_id = :old_item_id");
    items_.Open();
  }

  // The filter of one column named like its field.
  TColumnFilter On(const char* field, std::string text) {
    // The filter holds a pointer to the field inside items_, not a copy, so it may be used only as
    // long as that field exists.
    return {field, &items_.FieldByName(field), std::move(text)};
  }

  // Walks the whole data set and leaves it at its end. The select orders by item_id, so the
  // expected lists are in ascending order.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (items_.First(); !items_.Eof(); items_.Next()) {
      ids.push_back(items_.FieldByName("ITEM_ID").AsInteger());
    }
    return ids;
  }

  TFbTestDatabase db_;
  // Declared after db_ because its initializer takes the transaction from there. Members are
  // destroyed in reverse order, so the data set goes before the database it works on.
  TFbDataSet items_{db_.Transaction()};
};

TEST_F(FbColumnFilterTest, ConditionsNameTheColumnAndCarryTheTextAsAParameter) {
  TFbColumnFilter filter;
  // The star becomes % and the question mark _, so "a*c?" is sent as "a%c_". The cast is as long
  // as that pattern, four characters.
  filter.Add("i.item_name", items_.FieldByName("ITEM_NAME"), "a*c?");
  filter.Add("AMOUNT", items_.FieldByName("AMOUNT"), "2,5");
  filter.Add("MADE", items_.FieldByName("MADE"), "");  // no text, no condition
  EXPECT_EQ(filter.Conditions(),
            "upper(i.item_name) like upper(cast(:GRID_FILTER_1 as varchar(4))) and "
            "AMOUNT = :GRID_FILTER_2");
  TParams params;
  // A parameter already in the list must be gone after FillParams, which leaves only the two that
  // the conditions name.
  params.CreateParam(TFieldType::ftInteger, "LEFT_OVER");
  filter.FillParams(params);
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params.ParamByName("GRID_FILTER_1").AsString(), "a%c_");
  EXPECT_DOUBLE_EQ(params.ParamByName("GRID_FILTER_2").AsFloat(), 2.5);
}

TEST_F(FbColumnFilterTest, TextsMatchTheBeginningWithoutRegardToCaseAndNumbersAndDatesExactly) {
  struct TCase {
    std::vector<std::pair<const char*, const char*>> texts;  // field, typed text
    std::vector<int> ids;
  };
  // Every case runs on the same open data set, so each one also shows that its filters replace
  // those of the case before. "?l?ine" finds only alpine because each question mark stands for
  // exactly one character. Row 4 has no date and so meets no date condition.
  const TCase cases[] = {
      {{{"ITEM_NAME", "al"}}, {1, 2}},
      {{{"ITEM_NAME", "*PH*"}}, {1}},
      {{{"ITEM_NAME", "?l?ine"}}, {2}},
      {{{"ITEM_NAME", "x' or 1=1 --"}}, {}},  // the text is data, never SQL
      {{{"AMOUNT", "7"}}, {1, 3}},
      {{{"AMOUNT", "2,25"}}, {2}},
      {{{"MADE", "31.03.2024"}}, {2, 3}},
      {{{"NOTE", "on"}}, {1, 4}},
      {{{"AMOUNT", "7"}, {"MADE", "31.03.2024"}}, {3}},
      {{}, {1, 2, 3, 4}},  // no texts: every record again
  };
  for (const TCase& c : cases) {
    std::vector<TColumnFilter> filters;
    for (const auto& [field, text] : c.texts) filters.push_back(On(field, text));
    ASSERT_TRUE(items_.ApplyColumnFilters(filters));
    EXPECT_TRUE(items_.Active());
    EXPECT_EQ(Ids(), c.ids) << (c.texts.empty() ? "" : c.texts[0].second);
  }
}

TEST_F(FbColumnFilterTest, APendingEditIsStoredBeforeTheRecordsAreReadAgain) {
  items_.Edit();
  items_.FieldByName("ITEM_NAME").SetAsString("Alto");
  // The edited record is row 1, stored as Alpha, which does not begin with "alt". It can be found
  // only if the new name reached the table before the select ran again.
  ASSERT_TRUE(items_.ApplyColumnFilters(std::vector<TColumnFilter>{On("ITEM_NAME", "alt")}));
  EXPECT_EQ(Ids(), std::vector<int>{1});
  TFbStatement query(db_.Transaction());
  query.SetSQL("select item_name from item where item_id = 1");
  query.ExecQuery();
  EXPECT_EQ(query.Field(0).AsString(), "Alto");
}

TEST_F(FbColumnFilterTest, ATextItsColumnCannotTakeChangesNothing) {
  // Starting from a filter that is already applied lets the end of the test tell an untouched
  // filter from a cleared one.
  ASSERT_TRUE(items_.ApplyColumnFilters(std::vector<TColumnFilter>{On("ITEM_NAME", "al")}));
  items_.Edit();
  items_.FieldByName("ITEM_NAME").SetAsString("Alto");
  const std::string conditions = items_.FilterConditions();
  // The first text is good and only the second fails, so all texts must be converted before the
  // edit is posted or any condition replaced.
  EXPECT_THROW(items_.ApplyColumnFilters(
                   std::vector<TColumnFilter>{On("ITEM_NAME", "b"), On("AMOUNT", "seven")}),
               EConvertError);
  EXPECT_THROW(items_.ApplyColumnFilters(std::vector<TColumnFilter>{On("MADE", "31.02.2024")}),
               EConvertError);
  // Caught by hand to compare the message. ADD_FAILURE lets the test go on to the state checks
  // below, where FAIL would return from it.
  try {
    items_.ApplyColumnFilters(std::vector<TColumnFilter>{On("PICTURE", "one")});
    ADD_FAILURE() << "a binary column was filtered";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "Field 'PICTURE' cannot be filtered");
  }
  // The edit is still pending and the filter as it was.
  EXPECT_EQ(items_.State(), TDataSetState::dsEdit);
  EXPECT_EQ(items_.FieldByName("ITEM_NAME").AsString(), "Alto");
  EXPECT_EQ(items_.FilterConditions(), conditions);
  items_.Cancel();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
}

TEST_F(FbColumnFilterTest, ASelectWithoutAFilterLineIsNotFilteredByColumns) {
  TFbDataSet plain(db_.Transaction());
  plain.SetSelectSQL("select item_id, item_name from item order by item_id");
  plain.SetModifySQL("update item set item_name = :item_name where item_id = :old_item_id");
  plain.Open();
  plain.Edit();
  plain.FieldByName("ITEM_NAME").SetAsString("Alto");
  const TColumnFilter filter{"ITEM_NAME", &plain.FieldByName("ITEM_NAME"), "al"};
  // The refusal comes back as false, not as an exception, and before anything is touched: the edit
  // is still pending, all four rows are there and the select text is the same.
  EXPECT_FALSE(plain.ApplyColumnFilters({&filter, 1}));
  EXPECT_EQ(plain.State(), TDataSetState::dsEdit);
  EXPECT_EQ(plain.RecordCount(), 4);
  EXPECT_EQ(plain.EffectiveSelectSQL(), "select item_id, item_name from item order by item_id");
  plain.Cancel();
}

}  // namespace
