// The scanning contract of the data-set framework: walking the records with
// Next and reading fields allocates no memory per record (buffers and field
// value buffers are reused), whatever a filter, calculated fields and a
// linked data source add; and the base class's own record count.
//
// This file replaces the global allocation functions of the test program
// with ones that count while a scan is being measured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "platform/data_source.h"
#include "platform/dataset.h"
#include "platform/string_field.h"
#include "support/memory_dataset.h"

namespace {

thread_local bool counting_allocations = false;
thread_local long allocations = 0;

}  // namespace

// The compiler cannot see that these functions pair with each other and
// warns about free() on memory from operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting_allocations) ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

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

  TMemoryDataSet ds_;
};

TEST_F(DataSetScanTest, NextWithFieldReadsAllocatesNothingPerRecord) {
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
class TUncountedDataSet : public TMemoryDataSet {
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
