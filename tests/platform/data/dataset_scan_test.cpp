// The scanning contract of the data-set framework: walking the records with
// Next and reading fields allocates no memory per record (buffers and field
// value buffers are reused), whatever a filter, calculated fields and a
// linked data source add; and the base class's own record count.
//
// Allocations are counted through the sanitizer's allocation hooks, so the
// check runs in the sanitizer build (the one the tests run in) and is
// skipped elsewhere.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/string_field.h"
#include "tests/platform/support/memory_dataset.h"

// Provided by the sanitizer runtime when there is one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void* memory, std::size_t size),
    void (*free_hook)(const volatile void* memory)) __attribute__((weak));

namespace {

bool counting_allocations = false;
long allocations = 0;

void CountAllocation(const volatile void*, std::size_t) {
  if (counting_allocations) ++allocations;
}

void IgnoreFree(const volatile void*) {}

// Installs the hook once per process; false without a sanitizer runtime.
bool AllocationCountingAvailable() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
  return installed;
}

}  // namespace

namespace {

class TCountingLink : public TDataLink {
 public:
  int scrolls = 0;

 protected:
  void DataSetScrolled(int) override { ++scrolls; }
};

class DataSetScanTest : public ::testing::Test {
 protected:
  static constexpr int kRows = 2000;

  void SetUp() override {
    ds_.FieldDefs().Add("ID", TFieldType::ftInteger);
    ds_.FieldDefs().Add("SHIF", TFieldType::ftString, 20);
    ds_.FieldDefs().Add("AMOUNT", TFieldType::ftFloat);
    ds_.CreateField("ID", TFieldType::ftInteger);
    ds_.CreateField("SHIF", TFieldType::ftString, 20);
    ds_.CreateField("AMOUNT", TFieldType::ftFloat);
    ds_.CreateField("DOUBLED", TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
    ds_.Open();
    for (int i = 0; i < kRows; ++i) {
      ds_.Append();
      ds_.FieldByName("ID").SetAsInteger(i);
      ds_.FieldByName("SHIF").SetAsString("paragraph " + std::to_string(i % 97));
      ds_.FieldByName("AMOUNT").SetAsFloat(i * 0.5);
      ds_.Post();
    }
  }

  TTestMemoryDataSet ds_;
};

TEST_F(DataSetScanTest, NextWithFieldReadsAllocatesNothingPerRecord) {
  if (!AllocationCountingAvailable()) GTEST_SKIP() << "allocations are counted in the sanitizer build";
  ds_.OnCalcFields = [](TDataSet& ds) {
    ds.FieldByName("DOUBLED").SetAsFloat(ds.FieldByName("AMOUNT").AsFloat() * 2);
  };
  ds_.SetOnFilterRecord([](TDataSet& ds, bool& accept) { accept = ds.FieldByName("ID").AsInteger() % 3 != 0; });
  ds_.SetFiltered(true);
  TDataSource source(&ds_);
  TCountingLink link;
  link.SetDataSource(&source);

  // Look the fields up once, before the loop.
  TField& id = ds_.FieldByName("ID");
  auto& shif = static_cast<TStringField&>(ds_.FieldByName("SHIF"));
  TField& amount = ds_.FieldByName("AMOUNT");
  TField& doubled = ds_.FieldByName("DOUBLED");
  std::string text;
  text.reserve(32);
  auto scan = [&]() {
    double sum = 0;
    long count = 0;
    for (ds_.First(); !ds_.Eof(); ds_.Next()) {
      sum += amount.AsFloat() + doubled.AsFloat() + id.AsInteger();
      shif.GetValue(text);
      count += text.size() > 0 ? 1 : 0;
    }
    return count;
  };
  long expected = scan();  // warms every reusable buffer
  allocations = 0;
  counting_allocations = true;
  long count = scan();
  counting_allocations = false;
  EXPECT_EQ(count, expected);
  EXPECT_EQ(count, kRows - (kRows + 2) / 3);
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(link.scrolls, 0);
}

// A descendant that leaves the record count to the base class.
class TUncountedDataSet : public TTestMemoryDataSet {
 protected:
  int GetRecordCount() override { return TDataSet::GetRecordCount(); }
};

TEST(DataSetRecordCountTest, TheBaseCountsTheRecordsAFilterLetsThroughAndKeepsThePosition) {
  TUncountedDataSet ds;
  ds.FieldDefs().Add("ID", TFieldType::ftInteger);
  ds.Open();
  for (int i = 1; i <= 6; ++i) {
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(i);
    ds.Post();
  }
  ds.First();
  ds.Next();
  EXPECT_EQ(ds.RecordCount(), 6);
  ds.SetOnFilterRecord([](TDataSet& dataset, bool& accept) { accept = dataset.FieldByName("ID").AsInteger() > 2; });
  ds.SetFiltered(true);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 4);
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 4);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 5);
  ds.Close();
  EXPECT_THROW(ds.RecordCount(), EDatabaseError);
}

}  // namespace
