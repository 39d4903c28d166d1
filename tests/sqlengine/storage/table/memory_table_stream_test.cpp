#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/storage/stream/blob_registry.h"
#include "sqlengine/storage/table/memory_table_data.h"
#include "sqlengine/storage/base/memory.h"
#include "tests/sqlengine/storage/support/memory_table_fixture.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"
#include "tests/sqlengine/storage/support/test_streams.h"

namespace {

// A table (ID with a primary index, DATA BLOB) with a hole in its slots.
class TSavedTable : public TBlobTable {
 public:
  explicit TSavedTable(std::uint8_t algorithm = 0) : TBlobTable(algorithm) {}

  static std::string Value(int i) { return std::string(static_cast<std::size_t>(50 + i * 37), static_cast<char>('a' + i)); }

  // Rows 0..4 with values, one without, then row 1 deleted.
  void FillWithHoles() {
    for (int i = 0; i < 5; ++i) ids_.push_back(InsertWith(10 - i, Value(i)));
    Cursor().InitRecord(Cursor().RecordBuffer(), false);
    const std::int32_t id = 99;
    Cursor().SetFieldData(0, &id, Cursor().RecordBuffer());
    ASSERT_TRUE(Table().InsertRecord(Cursor()));
    ids_.push_back(Cursor().CurrentRecordID());
    ASSERT_TRUE(Delete(ids_[1]));
  }
  std::string Save(std::uint8_t algorithm, std::int32_t value, std::uint8_t mode, const std::string& prefix = "") {
    TStringStream stream(prefix);
    stream.Seek(0, TSeekOrigin::soEnd);
    Table().SaveToStream(stream, algorithm, value, mode);
    return stream.Data().substr(prefix.size());
  }

 private:
  std::vector<TTesselRecordID> ids_;
};

std::int64_t Int64At(const std::string& bytes, std::size_t offset) {
  std::int64_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}
std::int32_t Int32At(const std::string& bytes, std::size_t offset) {
  std::int32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

TEST(MemoryTableStreamTest, SavedTablesComeBackWithSlotsBlobsAndIndexesUnderEachAlgorithm) {
  const std::int64_t base = TesselBlobRegistry().Count();
  for (std::uint8_t algorithm : {0, 1, 2, 3}) {
    SCOPED_TRACE(int{algorithm});
    TSavedTable saved(algorithm);
    saved.AddIndex("BY_ID", {"ID"});
    TTesselIndexDef def;
    def.SetName("BY_ID");
    def.SetColumnCount(1);
    def.GetColumn(0).FieldName = "ID";
    def.SetPrimary(true);
    saved.Table().CreateIndex(def, saved.Cursor());
    saved.FillWithHoles();
    const auto contents = saved.Contents();
    // Saved behind 13 unrelated bytes and loaded from a stream of its own:
    // nothing in it may depend on where it was written.
    const std::string bytes = saved.Save(algorithm, 77, 5, std::string(13, 'x'));
    {
      TStringStream stream(bytes);
      TBlobTable loaded_fixture(0, false);
      TTesselMemoryTableData& loaded = loaded_fixture.Load(stream);
      EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(bytes.size()));
      EXPECT_EQ(loaded.Name(), "T");
      EXPECT_EQ(loaded.GetRecordCount(), 5);
      EXPECT_EQ(loaded_fixture.Contents(), contents);
      // Record numbers follow the saved bit map: slot 1 is a hole.
      loaded.SetRecNo(loaded_fixture.Cursor(), 2);
      EXPECT_EQ(loaded_fixture.Cursor().CurrentRecordID().PageNo, 2);
      // The saved index pages serve the loaded rows in key order.
      const std::int32_t index_id = loaded.IndexDefs().FindIndexDef("BY_ID")->ObjectID();
      std::vector<std::int32_t> keys;
      for (const TRow& row : loaded_fixture.Scan(index_id)) keys.push_back(*row[0]);
      EXPECT_EQ(keys, (std::vector<std::int32_t>{6, 7, 8, 10, 99}));
      // The loaded table takes rows, index entries and BLOBs as any other.
      loaded_fixture.InsertWith(1, "new");
      EXPECT_EQ(loaded.GetRecordCount(), 6);
    }
  }
  EXPECT_EQ(TesselBlobRegistry().Count(), base);
}

TEST(MemoryTableStreamTest, TheHeaderCarriesItsFieldsAsLaidOut) {
  TSavedTable saved;
  saved.FillWithHoles();
  const std::string raw = saved.Save(0, 0x1234567, 0);
  ASSERT_GT(raw.size(), 43u + 1 + 8);
  EXPECT_EQ(raw.substr(0, 4), "ACS1");
  double version = 0;
  std::memcpy(&version, raw.data() + 4, 8);
  EXPECT_EQ(version, 3.5);
  EXPECT_EQ(Int64At(raw, 12), 5);
  EXPECT_EQ(Int64At(raw, 20), 0);
  EXPECT_EQ(Int64At(raw, 28), 0);
  EXPECT_EQ(Int32At(raw, 36), 0x1234567);
  EXPECT_EQ(raw[40], 0);
  EXPECT_EQ(raw[41], 1);  // a mode of 0 is written as 1
  EXPECT_EQ(raw[42], 1);
  EXPECT_EQ(raw[43], 'T');

  const std::string zlib = saved.Save(1, 5, 0);
  EXPECT_EQ(zlib[40], 1);
  EXPECT_EQ(zlib[41], 1);
  const std::int64_t head = 43 + 1 + 8;
  EXPECT_EQ(Int32At(zlib, 36), static_cast<std::int64_t>(zlib.size()) - head);
  EXPECT_EQ(Int64At(zlib, 20), static_cast<std::int64_t>(raw.size()) - head);
}

TEST(MemoryTableStreamTest, AnEmptyTableKeepsItsDefinitions) {
  TSavedTable saved;
  saved.Constraints();
  TTesselIndexDef def;
  def.SetName("PK_T");
  def.SetColumnCount(1);
  def.GetColumn(0).FieldName = "ID";
  def.SetPrimary(true);
  saved.Table().CreateIndex(def, saved.Cursor());
  const std::string bytes = saved.Save(0, 0, 1);
  TStringStream stream(bytes);
  TBlobTable loaded_fixture(0, false);
  TTesselMemoryTableData& loaded = loaded_fixture.Load(stream);
  EXPECT_EQ(loaded.GetRecordCount(), 0);
  EXPECT_EQ(loaded.FieldDefs().GetCount(), 2);
  EXPECT_TRUE(loaded.HasBlobFields());
  EXPECT_NE(loaded.IndexDefs().FindIndexDef("PK_T"), nullptr);
  EXPECT_GE(loaded.ConstraintDefs().IndexOfName("PK_T"), 0);
}

TEST(MemoryTableStreamTest, VersionsOutsideTheReadRangeAreRefused) {
  TSavedTable saved;
  saved.FillWithHoles();
  const std::string bytes = saved.Save(0, 0, 1);
  struct TCase {
    double version;
    std::int32_t code;  // 0: loads
  };
  for (const TCase& test_case : std::vector<TCase>{
           {3.5, 0}, {1.03, 0}, {1.02, 10455}, {3.51, 10162}, {1.005, 10454}, {0.9, 10443}}) {
    std::string changed = bytes;
    std::memcpy(changed.data() + 4, &test_case.version, 8);
    TStringStream stream(changed);
    TBlobTable loaded_fixture(0, false);
    if (test_case.code == 0) {
      EXPECT_EQ(loaded_fixture.Load(stream).GetRecordCount(), 5) << test_case.version;
      continue;
    }
    EXPECT_TRUE(RaisesTessel([&] { loaded_fixture.Load(stream); }, test_case.code, "Invalid version number = "))
        << test_case.version;
  }
}

TEST(MemoryTableStreamTest, AStreamThatIsNoSavedTableLeavesTheTableAsItWas) {
  TSavedTable target;
  target.FillWithHoles();
  const auto contents = target.Contents();
  std::string bytes = target.Save(0, 0, 1);
  bytes[3] = '2';
  TStringStream stream(bytes);
  EXPECT_TRUE(RaisesTessel([&] { target.Table().LoadFromStream(target.Cursor(), stream); }, 10161,
                           "Invalid signature = ACS2. Should be ACS1"));
  EXPECT_EQ(target.Table().Name(), "T");
  EXPECT_EQ(target.Contents(), contents);
}

TEST(MemoryTableStreamTest, ACutBodyFailsWithoutLeavingTheTableOrItsBlobs) {
  const std::int64_t base = TesselBlobRegistry().Count();
  std::string bytes;
  {
    TSavedTable saved;
    saved.FillWithHoles();
    bytes = saved.Save(0, 0, 1);
  }
  ASSERT_EQ(TesselBlobRegistry().Count(), base);
  for (std::size_t cut : {bytes.size() - 1, bytes.size() - 60, bytes.size() / 2}) {
    TStringStream stream(bytes.substr(0, cut));
    TBlobTable loaded_fixture(0, false);
    EXPECT_THROW(loaded_fixture.Load(stream), ETesselException) << cut;
    EXPECT_FALSE(loaded_fixture.Database().TableExists("T")) << cut;
    EXPECT_EQ(TesselBlobRegistry().Count(), base + 0) << cut;
  }
}

TEST(MemoryTableStreamTest, ColumnsWiderThanTheStreamAreRefusedBeforeARowBufferIsMade) {
  // Tampered column lengths made a row buffer of up to 2 GB before the
  // first row was read, or overflowed the record layout.
  TMemoryTableFixture saved(
      {{"ID", TTesselFieldType::aftInteger}, {"NAME", TTesselFieldType::aftVarchar, 20}, {"CODE", TTesselFieldType::aftChar, 4}},
      1000);
  saved.Create();
  for (std::int32_t id : {1, 2, 3}) {
    saved.Cursor().InitRecord(saved.Cursor().RecordBuffer(), false);
    saved.Cursor().SetFieldData(0, &id, saved.Cursor().RecordBuffer());
    saved.Cursor().SetFieldData(1, "name", saved.Cursor().RecordBuffer());
    saved.Cursor().SetFieldData(2, "c", saved.Cursor().RecordBuffer());
    ASSERT_TRUE(saved.Table().InsertRecord(saved.Cursor()));
  }
  TStringStream stream;
  saved.Table().SaveToStream(stream, 0, 0, 1);
  const std::string bytes = stream.Data();
  // A column's record: name, object ID (4), data type, field type, length (4).
  auto length_at = [&](const std::string& name) {
    const std::size_t at = bytes.find(static_cast<char>(name.size()) + name);
    EXPECT_NE(at, std::string::npos) << name;
    return at + 1 + name.size() + 4 + 2;
  };
  ASSERT_EQ(Int32At(bytes, length_at("NAME")), 20);
  ASSERT_EQ(Int32At(bytes, length_at("CODE")), 4);
  struct TCase {
    std::int32_t name_length;
    std::int32_t code_length;
  };
  for (const TCase& test_case : std::vector<TCase>{
           {0x40000000, 4}, {0x7ffffffe, 4}, {0x7fffffff, 4}, {0x3ffffff0, 0x3ffffff0}, {5000, 4}}) {
    std::string changed = bytes;
    std::memcpy(changed.data() + length_at("NAME"), &test_case.name_length, 4);
    std::memcpy(changed.data() + length_at("CODE"), &test_case.code_length, 4);
    TStringStream tampered(changed);
    TMemoryTableFixture loaded(1);
    const std::int64_t peak = TesselMemoryManager().PeakUsage();
    EXPECT_THROW(loaded.Load(tampered), ETesselException) << test_case.name_length;
    EXPECT_LT(TesselMemoryManager().PeakUsage(), peak + (std::int64_t{1} << 26)) << test_case.name_length;
    EXPECT_FALSE(loaded.Database().TableExists("T")) << test_case.name_length;
  }
}

TEST(MemoryTableStreamTest, ACompressedBodyIsInflatedNoFurtherThanItsRecordedSize) {
  // A body that inflates to more than its header says was inflated whole
  // before the sizes were compared; a size of 0 let it grow without bound.
  struct TCase {
    std::int64_t body_size;
    std::int32_t code;
  };
  for (std::uint8_t algorithm : {1, 2}) {
    TSavedTable saved(algorithm);
    saved.FillWithHoles();
    const std::string bytes = saved.Save(algorithm, 0, 9);
    const std::int64_t body_size = Int64At(bytes, 20);
    for (const TCase& test_case : std::vector<TCase>{{body_size - 1, 10087}, {1, 10087}, {0, 10160}, {-1, 10160}}) {
      SCOPED_TRACE(int{algorithm});
      std::string changed = bytes;
      std::memcpy(changed.data() + 20, &test_case.body_size, 8);
      TStringStream stream(changed);
      TBlobTable loaded_fixture(0, false);
      EXPECT_TRUE(RaisesTessel([&] { loaded_fixture.Load(stream); }, test_case.code, "")) << test_case.body_size;
    }
  }
}

TEST(MemoryTableStreamTest, AnIndexTreeThatLeadsBackToItselfIsRefused) {
  // A saved index whose root named itself as its child loaded, and every
  // later descent, and the freeing of its pages when the table went, ended
  // in a range error that was no engine error.
  TMemoryTableFixture saved(1);
  saved.AddIndex("BY_A", {"A"});
  saved.Create();
  saved.Insert({1});
  saved.Insert({2});
  const std::int32_t root = saved.Table().IndexDefs().FindIndexDef("BY_A")->IndexObjectID();
  TStringStream stream;
  saved.Table().SaveToStream(stream, 0, 0, 1);
  std::string bytes = stream.Data();
  // The root leaf's header: root and leaf marks, no neighbours.
  const std::string leaf_root = std::string("\x01\x01", 2) + std::string(8, '\xFF');
  const std::size_t header_at = bytes.find(leaf_root);
  ASSERT_NE(header_at, std::string::npos);
  ASSERT_EQ(bytes.rfind(leaf_root), header_at);
  std::uint16_t key_size = 0;
  std::memcpy(&key_size, bytes.data() + header_at + 12, 2);
  // Now a node of one entry whose child is the page itself.
  bytes[header_at + 1] = 0;
  const std::uint16_t count = 1;
  std::memcpy(bytes.data() + header_at + 14, &count, 2);
  std::memcpy(bytes.data() + header_at + 18 + key_size, &root, 4);
  TStringStream tampered(bytes);
  TMemoryTableFixture loaded(1);
  EXPECT_TRUE(RaisesTessel([&] { loaded.Load(tampered); }, 20029, "Index integrity violated. Circular links"));
  EXPECT_FALSE(loaded.Database().TableExists("T"));
}

TEST(MemoryTableStreamTest, NamesOfUpTo255CharactersSave) {
  for (const std::size_t length : {255u, 256u}) {
    TSavedTable saved;
    saved.FillWithHoles();
    saved.Table().SetName(std::string(length, 'N'));
    TStringStream stream;
    if (length == 255) {
      saved.Table().SaveToStream(stream, 0, 0, 1);
      EXPECT_EQ(static_cast<std::uint8_t>(stream.Data()[42]), 255);
    } else {
      EXPECT_TRUE(RaisesTessel([&] { saved.Table().SaveToStream(stream, 0, 0, 1); }, 10157,
                               "Cannot write to stream."));
      EXPECT_EQ(stream.Size(), 0);
    }
  }
}

TEST(MemoryTableStreamTest, APackedBodyTheStreamRefusesStillHasItsSizesInTheHeader) {
  // The header at the start is written again once the body is packed, also
  // when the stream then refuses the packed bytes: the refusal is the
  // failure reported, and the stream stays where it stopped.
  TSavedTable saved(1);
  saved.FillWithHoles();
  const std::string whole = saved.Save(1, 0, 6);
  const std::int64_t limit = static_cast<std::int64_t>(whole.size()) - 10;
  TStringStream stream;
  stream.SetWriteLimit(limit);
  EXPECT_TRUE(RaisesTessel([&] { saved.Table().SaveToStream(stream, 1, 0, 6); }, 10200, "Cannot write to stream."));
  EXPECT_EQ(stream.Data().substr(0, 43), whole.substr(0, 43));
  EXPECT_NE(Int64At(stream.Data(), 20), 0);
  EXPECT_EQ(stream.Position(), limit);
}

TEST(MemoryTableStreamTest, ABodyThatCannotBeCompressedIsAFailure) {
  // A compression that failed left a header that claimed a body of size 0
  // and reported the save as done.
  TSavedTable saved;
  saved.FillWithHoles();
  TStringStream stream;
  EXPECT_TRUE(RaisesTessel([&] { saved.Table().SaveToStream(stream, 9, 0, 1); }, 10085,
                           "Compress buffer failed. CompAlg = 9"));
}

}  // namespace
