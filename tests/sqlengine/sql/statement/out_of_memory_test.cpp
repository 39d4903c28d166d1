// Running out of memory in a statement: wherever an allocation fails (the
// engine's own blocks or the standard library's containers and strings),
// the statement ends with the engine's out-of-memory error 30015, never
// with an error that is not the engine's, and what is stored stays as it
// was. It was "error 00000: std::bad_alloc" from a LIKE pattern of many
// "%" that took text length x "%" count bits.
//
// Each statement runs again and again with one allocation after its start
// refused: each of the first ones (where a statement sets itself up), then
// ones spread over the rest of the allocations a whole run makes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/sql/statement/local_sql_processor.h"
#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

namespace {

// Allocations still to pass before one is refused; negative: none refused.
std::atomic<long> allocations_to_refusal{-1};
std::atomic<bool> refused{false};

void* Allocate(std::size_t size) {
  if (allocations_to_refusal.load(std::memory_order_relaxed) >= 0 &&
      allocations_to_refusal.fetch_sub(1, std::memory_order_relaxed) == 0) {
    refused = true;
    throw std::bad_alloc();
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

// Every allocation of this test program passes through here.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

// The first allocations of a statement refused one by one, then this many
// more spread over the rest.
constexpr long kFirstRefusals = 60;
constexpr long kSpreadRefusals = 120;
constexpr long kNoRefusal = 1L << 40;

class OutOfMemoryTest : public TStatementTest {
 protected:
  void SetUp() override {
    TStatementTest::SetUp();
    MakeTable("T", {{"s", TTesselFieldType::aftVarchar, 20}, {"k"}, {"v", TTesselFieldType::aftDouble}}, {});
    Run("create index t_k on T (k)");
    Refill();
    first_rows_ = TableRows("T");
  }

  void Refill() {
    Run("delete from T");
    Run("insert into T values ('apple', 1, 1.5)");
    Run("insert into T values ('banana', 2, 2)");
    Run("insert into T values ('cherry', 3, null)");
    Run("insert into T values ('apple', 4, 4.25)");
    Run("insert into T values (null, 5, 5)");
  }

  // Runs `sql` with the allocation numbered `refusal` refused; whether one
  // was refused. A failure must be 30015 and leave T as it was; a success
  // (the engine did without the memory) is undone for the next run.
  bool RunRefusing(const std::string& sql, long refusal) {
    refused = false;
    std::int32_t code = 0;
    std::string message;
    try {
      // Only the statement's own run: the processor is made and its result
      // read without refusals.
      TTesselLocalSQLProcessor processor;
      processor.SetSQL(sql);
      allocations_to_refusal = refusal;
      TTesselCursor* result = processor.Execute();
      allocations_to_refusal = -1;
      ReadResult(result);
    } catch (const ETesselException& error) {
      allocations_to_refusal = -1;
      code = error.NativeError();
      message = error.what();
    } catch (const std::exception& error) {
      allocations_to_refusal = -1;
      ADD_FAILURE() << sql << " (refusal " << refusal << "): not the engine's error: " << error.what();
      return true;
    }
    allocations_to_refusal = -1;
    if (code != 0) {
      EXPECT_EQ(code, kGetMemError30015.code) << sql << " (refusal " << refusal << "): " << message;
      EXPECT_EQ(TableRows("T"), first_rows_) << sql << " (refusal " << refusal << ")";
    } else if (sql.rfind("select", 0) != 0) {
      Refill();
    }
    return refused;
  }

  std::vector<TTextRow> first_rows_;
};

TEST_F(OutOfMemoryTest, EveryRefusedAllocationEndsAStatementWithTheEnginesErrorAndChangesNothing) {
  const std::vector<std::string> statements = {
      "select s, count(*) from T where s like '%a%n%' group by s",
      "select distinct s from T where k in (1, 2, 3, 4, 6, 7, 8, 9, 10) order by s",
      "select a.s, b.k from T a, T b where a.k = b.k and a.v > 1",
      "update T set v = v + 1, s = 'x' || s where s like '%an%' or k > 3",
      "delete from T where k between 2 and 4",
      "insert into T select s, k + 10, v from T where k < 4",
  };
  for (const std::string& sql : statements) {
    // A run without a refusal counts the allocations.
    long allocations = 0;
    {
      TTesselLocalSQLProcessor processor;
      processor.SetSQL(sql);
      allocations_to_refusal = kNoRefusal;
      processor.Execute();
      allocations = kNoRefusal - allocations_to_refusal.exchange(-1);
    }
    Refill();
    ASSERT_GT(allocations, kFirstRefusals) << sql;
    std::vector<long> refusals;
    for (long refusal = 0; refusal < kFirstRefusals; ++refusal) refusals.push_back(refusal);
    for (long step = 0; step < kSpreadRefusals; ++step) {
      refusals.push_back(kFirstRefusals + step * (allocations - kFirstRefusals) / kSpreadRefusals);
    }
    for (const long refusal : refusals) RunRefusing(sql, refusal);
  }
}

}  // namespace
