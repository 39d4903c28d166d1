// Expression search benchmark: the condition of the application's paragraph
// sums, "shif = :par AND pgroup = :group", over a memory table of N rows
// (shif Varchar(10), pgroup Integer, ob_pvalue Double), in one run:
//
//   search     the condition parsed into an engine expression with its
//              parameters, SearchRecords collecting the matching rows;
//   predicate  the peer: the same search with a hand-written predicate that
//              tests the two fields straight on the record buffer.
// Each runs several times; medians and the ratio expression / predicate are
// printed.
//
// Usage: expression_search_bench [--rows N] [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/table/memory_table_data.h"
#include "tests/sqlengine/storage/support/test_cursor.h"
#include "tests/sqlengine/storage/support/test_session.h"

namespace {

using TClock = std::chrono::steady_clock;
// With 5 dividing 40, a row's group follows from its paragraph: rows numbered 7, 47, 87 and so on
// hold P7 and always group 2. The search for P7 and 2 therefore matches one row in 40, 25,000 of
// the default 1,000,000. Pairing P7 with another group would match nothing.
constexpr int kParagraphs = 40;
constexpr int kGroups = 5;

// Takes its own copy, so sorting leaves the caller's run order alone. For an even count it returns
// the upper of the two middle values, index 2 of 4.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// An exception from the work passes straight through, so a failed run yields no time.
double Seconds(const std::function<void()>& work) {
  const auto start = TClock::now();
  work();
  return std::chrono::duration<double>(TClock::now() - start).count();
}

std::string Paragraph(int number) { return "P" + std::to_string(number); }

// "shif = text AND pgroup = group" on a record buffer.
class TEqualityPredicate : public TTesselBaseExpression {
 public:
  // Expects the text field as item 0 and the integer group as item 1. Offsets and size are read
  // once here, which keeps field definition lookups out of the test made per record.
  TEqualityPredicate(const TTesselFieldDefs& fields, std::string text, std::int32_t group)
      : text_offset_(fields.GetItem(0).DataOffset()), text_size_(fields.GetItem(0).DataSize()),
        group_offset_(fields.GetItem(1).DataOffset()), text_(std::move(text)), group_(group) {}
  bool IsEmpty() const override { return false; }
  // Keeps only the pointer, not a copy of the record. It has to be set before EvaluateAsBoolean,
  // which reads through it unchecked.
  void SetRecordBuffer(std::uint8_t* record_buffer) override { record_ = record_buffer; }
  bool EvaluateAsBoolean() override {
    // A set bit marks the field as null, and a null in either field is no match, as with SQL
    // equality under AND.
    if (GetBit(0, record_) || GetBit(1, record_)) return false;
    const std::uint8_t* text = record_ + text_offset_;
    // The stored text ends at its first zero byte. The search stops at the field's size, and text
    // without a zero there counts as filling the field.
    const void* zero = std::memchr(text, 0, static_cast<std::size_t>(text_size_));
    const std::size_t length = zero == nullptr ? static_cast<std::size_t>(text_size_)
                                               : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text);
    // Lengths are compared first, so P1 does not match P10 and memcmp stays within both texts.
    if (length != text_.size() || std::memcmp(text, text_.data(), length) != 0) return false;
    std::int32_t group = 0;
    // Copied bytewise because the offset within the record need not be aligned for a 32-bit
    // integer.
    std::memcpy(&group, record_ + group_offset_, sizeof(group));
    return group == group_;
  }
  void AddCondition(TTesselExprNode*) override {}
  // Adds nothing to the list, so the predicate offers no comparison for an index to serve.
  void GetIndexCandidates(std::vector<TTesselIndexableComparison>&) override {}
  void TakeOutCondition(TTesselExprNode*) override {}
  bool HasOverlongStringConstant() const override { return false; }
  void BuildPrimaryKeyCondition(TTesselCursor&, TTesselCursor&, const TTesselIndexDef&,
                                const TTesselConstraintDefForeignKeyAction&) override {}
  void BuildForeignKeyCondition(TTesselCursor&, TTesselCursor&, const TTesselIndexDef&,
                                const TTesselConstraintDefForeignKeyAction&) override {}

 private:
  std::int32_t text_offset_;
  std::int32_t text_size_;
  std::int32_t group_offset_;
  std::string text_;
  std::int32_t group_;
  std::uint8_t* record_ = nullptr;
};

// A ratio above 1 means the parsed expression took longer than the predicate.
void PrintPhase(const char* name, const std::vector<double>& ours, const std::vector<double>& peer) {
  std::printf("%-10s expression %9.3f s   predicate %9.3f s   ratio %7.2f\n", name, Median(ours), Median(peer),
              Median(ours) / Median(peer));
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t rows = 1000000;
  int runs = 5;
  // Options are read as name and value pairs; an unknown pair is skipped, and so is a last
  // argument without a value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoll(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  try {
    TTesselMemoryDatabaseData database;
    TTestSession session;
    TTestCursor cursor({{"shif", TTesselFieldType::aftVarchar, 10},
                        {"pgroup", TTesselFieldType::aftInteger},
                        {"ob_pvalue", TTesselFieldType::aftDouble}});
    cursor.SetSession(&session);
    cursor.SetTableName("dbf");
    TTesselFieldDefs fields;
    fields.Assign(cursor.FieldDefs());
    TTesselTableData* table = database.CreateTableData(cursor);
    table->CreateTable(cursor, fields, TTesselConstraintDefs(), TTesselIndexDefs());
    for (std::int64_t row = 0; row < rows; ++row) {
      const std::string shif = Paragraph(static_cast<int>(row % kParagraphs));
      const std::int32_t group = static_cast<std::int32_t>(row % kGroups);
      const double value = static_cast<double>(row) / 100;
      cursor.SetFieldData(0, shif.c_str(), cursor.RecordBuffer());
      cursor.SetFieldData(1, &group, cursor.RecordBuffer());
      cursor.SetFieldData(2, &value, cursor.RecordBuffer());
      if (!table->InsertRecord(cursor)) throw std::runtime_error("insert refused");
    }
    TTesselSQLParams params;
    TTesselSQLParam& par = params.AddParam();
    par.SetName("par");
    par.SetAsString(Paragraph(7));
    TTesselSQLParam& group = params.AddParam();
    group.SetName("group");
    group.SetAsInteger(2);
    std::vector<double> expression_times;
    std::vector<double> predicate_times;
    // Marks that no search has counted yet; 0 could not, being a possible count.
    std::int64_t matched = -1;
    for (int run = 0; run < runs; ++run) {
      expression_times.push_back(Seconds([&] {
        // Lexing, parsing and setting up the bitmap fall inside the measured time, not just the
        // search over the rows.
        TTesselLexer lexer("shif = :par AND pgroup = :group", &params);
        lexer.NextStatement();
        TTesselExpression expression;
        expression.SetCursor(&cursor);
        expression.Parse(lexer);
        TTesselRecordBitmap bitmap(table);
        bitmap.SetActive(true);
        table->SearchRecords(cursor, &expression, TTesselTableData::TSearchUse::kCollect, &bitmap, nullptr, true,
                             true, nullptr);
        // Every run must find the same number of rows as the one before; the first has nothing to
        // compare with.
        if (matched >= 0 && bitmap.GetCount() != matched) throw std::runtime_error("expression count differs");
        matched = bitmap.GetCount();
      }));
      predicate_times.push_back(Seconds([&] {
        // These values must equal the parameters par and group set above, or the two searches
        // would answer different questions.
        TEqualityPredicate predicate(table->FieldDefs(), Paragraph(7), 2);
        TTesselRecordBitmap bitmap(table);
        bitmap.SetActive(true);
        table->SearchRecords(cursor, &predicate, TTesselTableData::TSearchUse::kCollect, &bitmap, nullptr, true,
                             true, nullptr);
        // Relies on the expression search having run first in this round, since that is what sets
        // the count.
        if (bitmap.GetCount() != matched) throw std::runtime_error("predicate count differs");
      }));
    }
    std::printf("expression search, %lld rows, %d runs, medians (%lld rows match)\n", static_cast<long long>(rows),
                runs, static_cast<long long>(matched));
    PrintPhase("search", expression_times, predicate_times);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "expression_search_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
