// Text reads of 8-bit string fields: they reach the descendant through its
// GetFieldText hook (the default takes GetFieldData's zero-terminated text),
// except where the value lives in the data set itself (calculated fields)
// or is being validated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/data/dataset.h"
#include "platform/data/string_field.h"
#include "tests/platform/support/memory_dataset.h"

namespace {

// Serves every string value from the hook: the stored text with "@" in
// front, or null with junk left in `out` when null_text is set.
class TTextHookDataSet : public TTestMemoryDataSet {
 public:
  int text_calls = 0;
  bool null_text = false;

 protected:
  bool GetFieldText(const TField& field, const std::byte* record, std::string& out) override {
    ++text_calls;
    if (null_text) {
      out = "junk";
      return false;
    }
    if (!TDataSet::GetFieldText(field, record, out)) return false;
    out.insert(0, "@");
    return true;
  }
};

class FieldTextHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds_.FieldDefs().Add("NAME", TFieldType::ftString, 10);
    ds_.CreateField("NAME", TFieldType::ftString, 10);
    ds_.CreateField("LABEL", TFieldType::ftString, 12, TFieldKind::fkCalculated);
    ds_.OnCalcFields = [](TDataSet& ds) { ds.FieldByName("LABEL").SetAsString("calc"); };
    ds_.Open();
    ds_.Append();
    ds_.FieldByName("NAME").SetAsString("12");
    ds_.Post();
    ds_.text_calls = 0;
  }

  TField& Name() { return ds_.FieldByName("NAME"); }

  TTextHookDataSet ds_;
};

TEST_F(FieldTextHookTest, EveryTextReadOfADataFieldTakesTheHooksText) {
  EXPECT_EQ(Name().AsString(), "@12");
  std::string out = "previous";
  EXPECT_TRUE(static_cast<TStringField&>(Name()).GetValue(out));
  EXPECT_EQ(out, "@12");
  EXPECT_EQ(Name().Value().AsString(), "@12");
  EXPECT_EQ(Name().DisplayText(), "@12");
  EXPECT_EQ(ds_.text_calls, 4);
}

TEST_F(FieldTextHookTest, ANullFromTheHookReadsAsAnEmptyText) {
  ds_.null_text = true;
  EXPECT_EQ(Name().AsString(), "");
  std::string out = "previous";
  EXPECT_FALSE(static_cast<TStringField&>(Name()).GetValue(out));
  EXPECT_EQ(out, "");
  EXPECT_EQ(ds_.text_calls, 2);
}

TEST_F(FieldTextHookTest, CalculatedTextAndTheValueBeingValidatedAreReadInPlace) {
  EXPECT_EQ(ds_.FieldByName("LABEL").AsString(), "calc");
  std::string seen;
  bool seen_null = false;
  Name().OnValidate = [&](TField& field) {
    seen = field.AsString();
    seen_null = field.IsNull();
  };
  ds_.Edit();
  Name().SetAsString("new");
  EXPECT_EQ(seen, "new");
  Name().Clear();
  EXPECT_EQ(seen, "");
  EXPECT_TRUE(seen_null);
  ds_.Cancel();
  EXPECT_EQ(ds_.text_calls, 0);
}

TEST(FieldTextDefaultTest, TextEndsAtTheFirstZeroOrAtTheFieldSize) {
  struct TCase {
    const char* what;
    const char* native;  // Size + 1 = 6 bytes, stored as they are
    const char* text;
  };
  const TCase cases[] = {
      {"zero-terminated", "abc\0\0\0", "abc"},
      {"zero inside", "ab\0cd\0", "ab"},
      {"full", "abcde\0", "abcde"},
      {"no terminator", "abcdeX", "abcde"},
      {"empty", "\0\0\0\0\0\0", ""},
  };
  TTestMemoryDataSet ds;
  ds.FieldDefs().Add("CODE", TFieldType::ftString, 5);
  ds.Open();
  TStringField& code = static_cast<TStringField&>(ds.FieldByName("CODE"));
  ds.Append();
  std::string out;
  for (const TCase& c : cases) {
    code.SetData(c.native);
    EXPECT_EQ(code.AsString(), c.text) << c.what;
    EXPECT_TRUE(code.GetValue(out)) << c.what;
    EXPECT_EQ(out, c.text) << c.what;
  }
  code.Clear();
  EXPECT_FALSE(code.GetValue(out));
  EXPECT_EQ(out, "");
  ds.Cancel();
}

}  // namespace
