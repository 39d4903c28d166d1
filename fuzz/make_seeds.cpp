// make_seeds FOLDER: writes the harnesses' seed corpus, one sub-folder per
// harness, from the fixture writers the tests use (the DBF, memo and index
// byte builders, the reader's own index writer, libxlsxwriter, the engine's
// own table saving and block compression, the settings-file writer) and
// the committed ".xls" fixtures.
#include <sys/stat.h>

#include <xlsxwriter.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/util/xml_document.h"
#include "app/util/zlib_stream.h"
#include "dbf/dbf_file.h"
#include "fuzz/fuzz_input.h"
#include "platform/io/memory_stream.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/cursor/local_cursor_factory.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/local_session.h"
#include "sqlengine/storage/compress/compression.h"
#include "sqlengine/storage/database/memory_database.h"
#include "tests/support/dbf_bytes.h"

namespace {

std::string out_folder;

void Put(const std::string& harness, const std::string& name, const std::string& bytes) {
  const std::string folder = out_folder + "/" + harness;
  ::mkdir(folder.c_str(), 0777);
  std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// ---- DBF ----------------------------------------------------------------------------

DbfBytes SmallTable(std::uint8_t version, bool index) {
  DbfBytes bytes(version);
  if (index) bytes.IndexFlag(1);
  bytes.LanguageId(0xC9).Field("NAME", 'C', 10).Field("AMOUNT", 'N', 8, 2).Field("FLAG", 'L', 1)
      .Field("DAY", 'D', 8).Field("NOTE", 'M', 10)
      .Record({"delta", "4.00", "T", "20240131", "         1"})
      .Record({"alpha", "1.50", "N", "19991231", ""}, true)
      .Record({"\xE0\xE1\xE2", "-3.25", "?", "", "         2"});
  return bytes;
}

// A table whose index the reader's own writer builds: enough records for
// inner pages.
std::string TableWithBuiltIndex(std::string& mdx) {
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 12).Field("N", 'N', 6);
  for (int record = 0; record < 300; ++record) {
    bytes.Record({"k" + std::to_string((record * 7919) % 1000), std::to_string(record)});
  }
  const std::string path = FuzzFolder() + "/B.DBF";
  bytes.WriteTo(path);
  {
    TDbfFile file(path);
    file.SetMode(TFileAccessMode::amOpenExclusive);
    file.Open();
    file.OpenIndex("BYNAME", "NAME", TIndexOptions(), true);
    file.OpenIndex("BYN", "STR(N,6)+NAME", TIndexOptions(), true);
    file.Close();
  }
  mdx = ReadWhole(FuzzFolder() + "/B.mdx");
  return ReadWhole(path);
}

void DbfSeeds() {
  const std::string memo = DbtBytes(512, 3).Text3(1, "first memo").Text3(2, std::string(600, 'm')).Build();
  const std::string memo4 = DbtBytes(512, 3).Text4(1, "dBase IV memo").Build();
  const std::string mdx = MdxBytes(0xC9)
                              .Tag("BYNAME", "NAME", 10, {{"\xE0\xE1\xE2", 3}, {"delta", 1}})
                              .Tag("BYAMT", "AMOUNT", 8, {{"   -3.25", 3}, {"    4.00", 1}}, true)
                              .Build();
  Put("dbf_table", "plain", JoinFuzzInput(3, SmallTable(0x03, false).Build(), "", ""));
  Put("dbf_table", "memo", JoinFuzzInput(2, SmallTable(0x83, false).Build(), memo, ""));
  Put("dbf_table", "memo4_index", JoinFuzzInput(0, SmallTable(0x8B, true).Build(), memo4, mdx));
  Put("dbf_table", "level7", JoinFuzzInput(3, DbfBytes(0x04).Field("ID", 'I', 4).Field("TS", '@', 8)
                                                  .Field("D", 'O', 8).Field("A", '+', 4)
                                                  .Record({U32Le(0x80000001), std::string(8, '\0'),
                                                           DoubleBe(2.5), U32Le(0x80000002)})
                                                  .Build(), "", ""));
  std::string built_mdx;
  const std::string built = TableWithBuiltIndex(built_mdx);
  std::string flagged = built;
  if (flagged.size() > 28) flagged[28] = 1;
  Put("dbf_table", "built_index", JoinFuzzInput(1, flagged, "", built_mdx));

  for (const char* expression : {"NAME", "UPPER(NAME)+CODE", "STR(AMOUNT,10,2)", "DTOS(DAY)", "IIF(FLAG,1,2)",
                                 "SUBSTR(NAME,2,3)", "AMOUNT*2>QTY .AND. .NOT. FLAG", "VAL(CODE)+QTY",
                                 "LEFT(TRIM(NAME),4)$\"Smith\"", "DAY+30", "RECNO()"}) {
    Put("dbf_expression", std::to_string(std::hash<std::string>()(expression)), expression);
  }
}

// ---- Workbooks ----------------------------------------------------------------------

void WorkbookSeeds(const std::string& source_dir) {
  for (const char* name : {"biff5.xls", "biff8.xls", "biff8_1904.xls", "biff5_nocodepage.xls"}) {
    Put("xls", name, ReadWhole(source_dir + "/tests/platform/fixtures/" + name));
  }
  const std::string path = FuzzFolder() + "/seed.xlsx";
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Оборотна ведомост");
  workbook_add_worksheet(workbook, "b3");
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "dd.mm.yyyy");
  worksheet_write_string(sheet, 0, 0, "Сметка", nullptr);
  worksheet_write_number(sheet, 1, 0, 6010, nullptr);
  worksheet_write_number(sheet, 1, 1, -1234.56, nullptr);
  worksheet_write_formula_num(sheet, 2, 1, "=SUM(B2:B2)", nullptr, -1234.56);
  worksheet_write_boolean(sheet, 3, 0, 1, nullptr);
  lxw_datetime day = {2024, 1, 31, 0, 0, 0};
  worksheet_write_datetime(sheet, 4, 0, &day, date);
  worksheet_merge_range(sheet, 7, 0, 8, 1, "Обединени", nullptr);
  workbook_close(workbook);
  Put("xlsx", "trial_balance.xlsx", ReadWhole(path));
}

// ---- Engine tables ------------------------------------------------------------------

void EngineSeeds() {
  TTesselEngine::Startup();
  TTesselLocalCursorFactory factory;
  SetTesselCursorFactory(&factory);
  {
    TTesselLocalSession session(TTesselEngine::Get().DatabaseDataList(), "MEMORY");
    session.SetConnected(true);
    TTesselFieldDefs fields;
    const auto add_field = [&fields](const char* name, TTesselFieldType type, std::int32_t size) -> TTesselFieldDef& {
      TTesselFieldDef& field = fields.AddFieldDef();
      field.SetName(name);
      field.SetFieldType(type, size);
      return field;
    };
    add_field("ID", TTesselFieldType::aftInteger, 0);
    add_field("NAME", TTesselFieldType::aftVarchar, 20);
    add_field("DATA", TTesselFieldType::aftBlob, 0).SetBlobBlockSize(512);
    TTesselIndexDefs indexes;
    TTesselIndexDef& index = indexes.AddIndexDef();
    index.SetName("PK_T");
    index.SetPrimary(true);
    index.SetUnique(true);
    index.SetColumnCount(1);
    index.GetColumn(0).FieldName = "ID";
    TTesselLocalCursor cursor(&session);
    cursor.SetTableName("T");
    cursor.SetInMemory(true);
    cursor.OpenTable(fields, indexes, TTesselConstraintDefs());
    cursor.InitFieldDefs();
    TTesselMemoryPtr buffer = cursor.AllocRecordBuffer();
    cursor.SetRecordBuffer(buffer.get());
    for (std::int32_t id = 1; id <= 6; ++id) {
      cursor.InitRecord(cursor.RecordBuffer(), true);
      cursor.SetFieldData(0, &id, cursor.RecordBuffer());
      const std::string name = "row " + std::to_string(id * 37);
      cursor.SetFieldData(1, name.c_str(), cursor.RecordBuffer());
      if (id % 2 == 0) {
        const std::string blob(static_cast<std::size_t>(id * 150), static_cast<char>('a' + id));
        cursor.OpenBlob(true, 2, 0)->Write(blob.data(), static_cast<std::int64_t>(blob.size()));
        cursor.CloseBlob(2);
      }
      cursor.Insert();
      cursor.Post(true);
    }
    cursor.CloseTable();
    for (std::uint8_t algorithm = 0; algorithm <= 3; ++algorithm) {
      TTesselLocalCursor saver(&session);
      saver.SetTableName("T");
      saver.SetInMemory(true);
      TMemoryStream stream;
      saver.SaveToStream(stream, algorithm, 0, 1);
      Put("engine_table", "algorithm" + std::to_string(algorithm),
          std::string(stream.Memory(), static_cast<std::size_t>(stream.Size())));
    }
    TTesselMemoryDatabaseData& memory = TTesselEngine::Get().MemoryDatabaseData();
    while (memory.TableCount() > 0) memory.Table(0)->DeleteTable(nullptr, true, true);
  }
  TTesselEngine::Shutdown();
}

void CompressionSeeds() {
  const std::string text =
      "Сметка 6010 Заплати и възнаграждения на персонала, нает по трудови правоотношения 1234,56\r\n"
      "Параграф 01-01 Заплати за персонала 932,95; 02-02 Други възнаграждения 25,5\r\n";
  const char* names[] = {"", "zlib", "bzip", "ppm"};
  for (int algorithm = 1; algorithm <= 3; ++algorithm) {
    for (int level : {1, 5, 9}) {
      std::vector<std::uint8_t> packed;
      CompressBuffer(static_cast<TTesselCompressionAlgorithm>(algorithm), level, text.data(), text.size(), packed);
      std::string seed(1, '\0');
      seed += static_cast<char>(text.size() & 0xFF);
      seed += static_cast<char>(text.size() >> 8);
      seed.append(packed.begin(), packed.end());
      Put(std::string("compress_") + names[algorithm], "packed" + std::to_string(level), seed);
      Put(std::string("compress_") + names[algorithm], "text" + std::to_string(level),
          std::string(1, static_cast<char>(level * 2 + 1)) + text);
    }
  }
}

void SettingsSeeds(const std::string& source_dir) {
  const std::string report = ReadWhole(source_dir + "/tests/app/data/report_fixture.xml");
  TMemoryStream plain;
  plain.Write(report.data(), static_cast<std::int64_t>(report.size()));
  TMemoryStream packed;
  ZCompressStream(plain, packed);
  Put("settings_file", "report_plain", std::string(1, '\0') + report);
  Put("settings_file", "report_packed",
      std::string(1, '\1') + std::string(packed.Memory(), static_cast<std::size_t>(packed.Size())));
  TXmlDocument profile(TXmlEscaping::kEntities);
  TXmlNode& root = profile.SetRoot("profile");
  root.SetAttribute("profile_name", "Профил \"1\" & <2>");
  TXmlNode& row = root.AddElement("rows").AddElement("row");
  row.SetAttribute("number", "1");
  TXmlNode& paragraph = row.AddElement("paragraf");
  paragraph.SetAttribute("shif", "01-01");
  paragraph.SetAttribute("sign", "+");
  root.AddElement("sign").SetText("0123456789ABCDEF0123456789ABCDEF");
  Put("settings_file", "profile_plain", std::string(1, '\2') + profile.SaveToString());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds SOURCE_DIR OUT_FOLDER\n");
    return 1;
  }
  out_folder = argv[2];
  ::mkdir(out_folder.c_str(), 0777);
  DbfSeeds();
  WorkbookSeeds(argv[1]);
  EngineSeeds();
  CompressionSeeds();
  SettingsSeeds(argv[1]);
  return 0;
}
