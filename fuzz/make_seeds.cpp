// make_seeds SOURCE_DIR FOLDER: writes the harnesses' seed corpus, one
// sub-folder per harness, from the fixture writers the tests use (the DBF,
// memo and index byte builders, the reader's own index writer,
// libxlsxwriter, the engine's own table saving and block compression, the
// settings-file and report writers, the import-description writer), the
// committed ".xls" fixtures and hand-written SQL; and sql_text.dict, the
// SQL harness's dictionary, from the lexer's reserved words.
#include <sys/stat.h>

#include <xlsxwriter.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/inputs/import_description.h"
#include "app/report/save_report.h"
#include "app/util/xml_document.h"
#include "app/util/zlib_stream.h"
#include "dbf/file/dbf_file.h"
#include "fuzz/fuzz_input.h"
#include "platform/io/memory_stream.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/cursor/local_cursor_factory.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/local_session.h"
#include "sqlengine/storage/base/const.h"
#include "sqlengine/storage/compress/compression.h"
#include "sqlengine/storage/database/memory_database.h"
#include "tests/support/dbf_bytes.h"

namespace {

// Set once by main before any seed function runs, and read by Put and SqlSeeds. Code that writes
// seeds must therefore run after that assignment.
std::string out_folder;

// Stores one seed as out_folder/harness/name. The sub-folder is made on demand, and for later
// seeds of the same harness mkdir merely reports that it exists, which is ignored. Since mkdir
// makes one level only, out_folder itself has to exist first. Two seeds of one harness with the
// same name overwrite each other, so names must be distinct within a harness.
void Put(const std::string& harness, const std::string& name, const std::string& bytes) {
  const std::string folder = out_folder + "/" + harness;
  ::mkdir(folder.c_str(), 0777);
  std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

// Reads in binary, so bytes arrive unchanged. A path that cannot be opened gives an empty string
// rather than an error.
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// ---- DBF ----------------------------------------------------------------------------

DbfBytes SmallTable(std::uint8_t version, bool index) {
  DbfBytes bytes(version);
  if (index) bytes.IndexFlag(1);
  // These records are tied to the memo and index bytes in DbfSeeds. The NOTE values 1 and 2 are
  // memo block numbers, and the hand-built tags point at records 3 and 1 by position, repeating
  // their NAME and AMOUNT as keys. Reordering or editing records here means changing those tags
  // too.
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
  // Keys must arrive unsorted and without repeats. Multiplying by 7919, which shares no factor
  // with 1000, does both for record numbers below 1000: records 0, 1, 2 and 3 give k0, k919, k838
  // and k757.
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 12).Field("N", 'N', 6);
  for (int record = 0; record < 300; ++record) {
    bytes.Record({"k" + std::to_string((record * 7919) % 1000), std::to_string(record)});
  }
  const std::string path = FuzzFolder() + "/B.DBF";
  bytes.WriteTo(path);
  {
    // The inner block ends the file object's life before the files are read back, so the bytes
    // taken below are those of a closed table and index.
    TDbfFile file(path);
    file.SetMode(TFileAccessMode::amOpenExclusive);
    file.Open();
    file.OpenIndex("BYNAME", "NAME", TIndexOptions(), true);
    // STR pads the number to the field's width of 6, so the joined key is always 6 + 12 characters
    // and its text order follows the numeric order of N.
    file.OpenIndex("BYN", "STR(N,6)+NAME", TIndexOptions(), true);
    file.Close();
  }
  // Both tags were opened by bare name and are read back from one index file named after the
  // table, with a lower-case extension. On a case-sensitive file system the spelling here matters.
  mdx = ReadWhole(FuzzFolder() + "/B.mdx");
  return ReadWhole(path);
}

// Single index files of each key type, built by the reader's own writer
// over a table of a few hundred records (inner pages).
void NdxSeeds() {
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 12).Field("N", 'N', 8, 2).Field("DAY", 'D', 8);
  // The three fields give the indexes different key patterns. NAME never repeats. N runs from
  // -100.50 to 99.50 and has 200 values for 300 records, so record 200 repeats record 0. DAY has
  // only twelve values, each shared by 25 records. The month is record % 12 + 1 with a zero added
  // below 10: record 0 gives 20240115, record 9 gives 20241015.
  for (int record = 0; record < 300; ++record) {
    bytes.Record({"k" + std::to_string((record * 7919) % 1000), std::to_string((record * 31) % 200 - 100) + ".50",
                  "2024" + std::string(record % 12 < 9 ? "0" : "") + std::to_string(record % 12 + 1) + "15"});
  }
  const std::string path = FuzzFolder() + "/N.DBF";
  const struct {
    const char* name;
    const char* expression;
  } indexes[] = {{"text", "NAME"}, {"number", "N"}, {"date", "DTOS(DAY)"}, {"expression", "UPPER(NAME)+STR(N,8,2)"}};
  for (const auto& index : indexes) {
    // The table is written afresh for each index, so nothing an earlier round did to N.DBF reaches
    // the next seed.
    bytes.WriteTo(path);
    const std::string ndx = FuzzFolder() + "/N.NDX";
    // Every round uses the same index name, so the previous index has to go before the next
    // expression is built. In the first round there is nothing to remove, and the failure is
    // ignored.
    std::remove(ndx.c_str());
    {
      TDbfFile file(path);
      file.SetMode(TFileAccessMode::amOpenExclusive);
      file.Open();
      // Here the index is given as a path to a file of its own, unlike the bare tag names in
      // TableWithBuiltIndex.
      file.OpenIndex(ndx, index.expression, TIndexOptions(), true);
      file.Close();
    }
    // With flags 0 the harness searches for the text "a" and then sets a range from "a" to "eee"
    // (the key for flags 30). The third part is empty because that harness does not use it.
    Put("dbf_ndx", index.name, JoinFuzzInput(0, ReadWhole(path), ReadWhole(ndx), ""));
  }
}

void DbfSeeds() {
  // The second text is 600 bytes, more than a 512-byte block, so reading it has to cross a block
  // boundary.
  const std::string memo = DbtBytes(512, 3).Text3(1, "first memo").Text3(2, std::string(600, 'm')).Build();
  const std::string memo4 = DbtBytes(512, 3).Text4(1, "dBase IV memo").Build();
  // Key lengths equal the widths of NAME (10) and AMOUNT (8), and the amounts are padded on the
  // left to 8 characters just as they stand in the table.
  const std::string mdx = MdxBytes(0xC9)
                              .Tag("BYNAME", "NAME", 10, {{"\xE0\xE1\xE2", 3}, {"delta", 1}})
                              .Tag("BYAMT", "AMOUNT", 8, {{"   -3.25", 3}, {"    4.00", 1}}, true)
                              .Build();
  // The flags must agree with the parts supplied: bit 0 leaves the memo out and bit 1 the index.
  // So 3 means the table alone, 2 table and memo, 0 all three, and 1, used for built_index below,
  // table and index.
  Put("dbf_table", "plain", JoinFuzzInput(3, SmallTable(0x03, false).Build(), "", ""));
  Put("dbf_table", "memo", JoinFuzzInput(2, SmallTable(0x83, false).Build(), memo, ""));
  Put("dbf_table", "memo4_index", JoinFuzzInput(0, SmallTable(0x8B, true).Build(), memo4, mdx));
  // These field types hold binary values, not text, so the record is put together from raw bytes
  // that exactly fill the widths 4, 8, 8 and 4.
  Put("dbf_table", "level7", JoinFuzzInput(3, DbfBytes(0x04).Field("ID", 'I', 4).Field("TS", '@', 8)
                                                  .Field("D", 'O', 8).Field("A", '+', 4)
                                                  .Record({U32Le(0x80000001), std::string(8, '\0'),
                                                           DoubleBe(2.5), U32Le(0x80000002)})
                                                  .Build(), "", ""));
  std::string built_mdx;
  const std::string built = TableWithBuiltIndex(built_mdx);
  std::string flagged = built;
  // Byte 28 of a DBF header says whether the table has a production index. It is set in a copy of
  // the bytes so that the table announces the index passed with it. The size check keeps the write
  // inside the string if the file came back empty.
  if (flagged.size() > 28) flagged[28] = 1;
  Put("dbf_table", "built_index", JoinFuzzInput(1, flagged, "", built_mdx));

  for (const char* expression : {"NAME", "UPPER(NAME)+CODE", "STR(AMOUNT,10,2)", "DTOS(DAY)", "IIF(FLAG,1,2)",
                                 "SUBSTR(NAME,2,3)", "AMOUNT*2>QTY .AND. .NOT. FLAG", "VAL(CODE)+QTY",
                                 "LEFT(TRIM(NAME),4)$\"Smith\"", "DAY+30", "RECNO()"}) {
    // The expressions contain quotes, asterisks and comparison signs that make poor file names, so
    // a hash names the seed. The standard promises the same std::hash value only within one run,
    // so another library may give other names.
    Put("dbf_expression", std::to_string(std::hash<std::string>()(expression)), expression);
  }
}

// ---- Workbooks ----------------------------------------------------------------------

void WorkbookSeeds(const std::string& source_dir) {
  // The fixtures are copied byte for byte, so source_dir must be the root of the source tree.
  for (const char* name : {"biff5.xls", "biff8.xls", "biff8_1904.xls", "biff5_nocodepage.xls"}) {
    Put("xls", name, ReadWhole(source_dir + "/tests/platform/fixtures/" + name));
  }
  const std::string path = FuzzFolder() + "/seed.xlsx";
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Оборотна ведомост");
  workbook_add_worksheet(workbook, "b3");
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "dd.mm.yyyy");
  // Rows and columns count from 0 in this library: (1, 1) is B2, the cell the formula in B3 adds
  // up, and the merged range is A8:B9.
  worksheet_write_string(sheet, 0, 0, "Сметка", nullptr);
  worksheet_write_number(sheet, 1, 0, 6010, nullptr);
  worksheet_write_number(sheet, 1, 1, -1234.56, nullptr);
  // The library does not calculate formulas. The result is passed in and stored beside the
  // formula, so it must be kept equal to B2 by hand.
  worksheet_write_formula_num(sheet, 2, 1, "=SUM(B2:B2)", nullptr, -1234.56);
  worksheet_write_boolean(sheet, 3, 0, 1, nullptr);
  lxw_datetime day = {2024, 1, 31, 0, 0, 0};
  // A workbook stores a date as a plain number; only the cell's number format marks it as a date,
  // hence the format argument.
  worksheet_write_datetime(sheet, 4, 0, &day, date);
  worksheet_merge_range(sheet, 7, 0, 8, 1, "Обединени", nullptr);
  // Closing is what writes the file, and it also frees the workbook with its sheets and formats.
  // Nothing may use those pointers afterwards, and the file can be read only from here on.
  workbook_close(workbook);
  Put("xlsx", "trial_balance.xlsx", ReadWhole(path));
}

// ---- Engine tables ------------------------------------------------------------------

void EngineSeeds() {
  TTesselEngine::Startup();
  // The engine is given the address of this local object, so it is declared outside the inner
  // block and outlives the session and every cursor. The block in turn ends the session before
  // Shutdown.
  TTesselLocalCursorFactory factory;
  SetTesselCursorFactory(&factory);
  {
    TTesselLocalSession session(TTesselEngine::Get().DatabaseDataList(), "MEMORY");
    session.SetConnected(true);
    TTesselFieldDefs fields;
    // Returns the new definition so that a caller can refine it at once, as the BLOB field does
    // with its block size. The order of the calls fixes the field numbers used below: ID 0, NAME
    // 1, DATA 2.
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
    // The cursor gets a plain pointer while the smart pointer keeps ownership, so buffer must stay
    // alive as long as records are filled through the cursor.
    cursor.SetRecordBuffer(buffer.get());
    for (std::int32_t id = 1; id <= 6; ++id) {
      cursor.InitRecord(cursor.RecordBuffer(), true);
      cursor.SetFieldData(0, &id, cursor.RecordBuffer());
      const std::string name = "row " + std::to_string(id * 37);
      cursor.SetFieldData(1, name.c_str(), cursor.RecordBuffer());
      // Only even rows get a BLOB; odd ones leave the field as InitRecord set it. Sizes fall on
      // both sides of the 512-byte block: row 2 has 300 bytes, row 4 has 600 and row 6 has 900.
      // Each BLOB is closed before the row is inserted and posted.
      if (id % 2 == 0) {
        const std::string blob(static_cast<std::size_t>(id * 150), static_cast<char>('a' + id));
        cursor.OpenBlob(true, 2, 0)->Write(blob.data(), static_cast<std::int64_t>(blob.size()));
        cursor.CloseBlob(2);
      }
      cursor.Insert();
      cursor.Post(true);
    }
    cursor.CloseTable();
    // The table lives in the memory database and outlasts the cursor that filled it, so each pass
    // opens a new cursor by name and saves the same six rows, differing only in the algorithm
    // number.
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
  // Indexed by algorithm number, so the order must match the numbers cast to
  // TTesselCompressionAlgorithm below. Entry 0 only fills the place, as the loop starts at 1.
  const char* names[] = {"", "zlib", "bzip", "ppm"};
  for (int algorithm = 1; algorithm <= 3; ++algorithm) {
    for (int level : {1, 5, 9}) {
      std::vector<std::uint8_t> packed;
      CompressBuffer(static_cast<TTesselCompressionAlgorithm>(algorithm), level, text.data(), text.size(), packed);
      // A packed seed is a zero byte, the unpacked length in two bytes with the low one first,
      // then the packed data. A length of 300, for example, is written 2C 01. Two bytes hold at
      // most 65535, so the text must stay shorter than that.
      std::string seed(1, '\0');
      seed += static_cast<char>(text.size() & 0xFF);
      seed += static_cast<char>(text.size() >> 8);
      seed.append(packed.begin(), packed.end());
      Put(std::string("compress_") + names[algorithm], "packed" + std::to_string(level), seed);
      // A text seed starts with an odd byte, while a packed one starts with 0. The bits above the
      // lowest hold the level: 1, 5 and 9 become 3, 11 and 19.
      Put(std::string("compress_") + names[algorithm], "text" + std::to_string(level),
          std::string(1, static_cast<char>(level * 2 + 1)) + text);
    }
  }
}

// ---- SQL text ---------------------------------------------------------------------

// Statements over the harness's tables A and B, then the table component's
// operations (see sql_text_fuzz.cpp), and the lexer's words as the
// fuzzer's dictionary.
void SqlSeeds() {
  // Each entry is a seed name and its whole content. In "operations" a line holding only @@ ends
  // the SQL; after it comes one operation per line, its arguments separated by tabs.
  const char* const seeds[][2] = {
      {"select", "select * from A;\nselect ID, S, M * 2 as twice from A where S is not null order by S desc;\n"
                 "select count(*), sum(M), avg(I64), min(D), max(DT) from A;\n"
                 "select top 2 a.ID, b.NAME from A a join B b on a.ID = b.AID order by 1;\n"
                 "select AID, sum(AMOUNT) from B group by AID having sum(AMOUNT) > 0;\n"
                 "select ID from A where ID in (select AID from B) union select N from B;\n"
                 "select upper(S), trim(C), substring(S from 2 for 3), extract(year from D), cast(M as integer)"
                 " from A where S like 'x%' or D between TODATE('01.01.2024','dd.mm.yyyy') and CURRENT_DATE;"},
      {"change", "insert into A (ID, S, M) values (10, 'ten', 10.1);\n"
                 "update A set S = S + '!', M = M + 1 where ID > 2;\n"
                 "delete from B where NAME is null;\ninsert into B select ID, 9, S, M from A where ID = 10;\n"
                 "alter table B add column NOTE memo;\ncreate index B_NAME on B (NAME desc);\n"
                 "start transaction;\ndelete from A;\nrollback;\nselect * from A;\ndrop table B;"},
      {"errors", "select from;\nselect 'unterminated from A;\nselect ((1) from A;\nselect 0x123456789012345678 from A;\n"
                 "insert into A (ID) values (1);\ninsert into A (ID, I64) values (20, 9000000000);\n"
                 "select :p from A;\ncreate table A (x integer);"},
      {"operations", "select * from B\n@@\nf S <> 'x'\nF\nr A_S\nn\ne 1\tabc\t\\N\ni 7\tnew\tnew\na 8\n"
                     "l S\tx\nd\nx\ntB\ni 5\t5\tfive\t1.25\nx\n"
                     "qselect * from A where ID > :id and S <> :s|1|x\nqupdate B set NAME = :n where AID = :a|z|1"},
  };
  for (const auto& seed : seeds) Put("sql_text", seed[0], seed[1]);
  // The dictionary goes beside the harness folders, not into sql_text, where it would count as a
  // seed.
  std::ofstream dictionary(out_folder + "/sql_text.dict", std::ios::binary);
  // Dictionary entries are quoted strings in which a backslash starts an escape. The words are
  // written as they are, so none may contain a quote or a backslash.
  for (std::string_view word : kReservedWords) dictionary << "\"" << word << "\"\n";
  // These are escaped twice, once for C++ and once for the dictionary. "\\x0A@@\\x0A" reaches the
  // file as \x0A@@\x0A, which the fuzzer reads as @@ between two line feeds.
  for (const char* token : {"(", ")", ",", ";", "'", "\\\"", "[", "]", "*", "<>", ">=", "<=", "||", ":", "--",
                            "/*", "*/", "0x", "$", "\\x0A@@\\x0A", "\\x0A", "\\x09", "A", "B", "ID", "S", "M", "D", "BL",
                            "PK_A", "A_S", "A_I64", "AID", "NAME", "AMOUNT"}) {
    dictionary << "\"" << token << "\"\n";
  }
}

// ---- Report files and import descriptions ------------------------------------------

void ReportSeeds(const std::string& source_dir) {
  // The harness signs the plain XML itself (flag 0); the stored form (flag
  // 1) is the zlib stream the program writes.
  const std::string report = ReadWhole(source_dir + "/tests/app/data/report_fixture.xml");
  // The flag byte is built with a count because a "\0" literal would be taken as an empty string
  // and the flag would be lost.
  Put("report_file", "plain", std::string(1, '\0') + report);
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  document.LoadFromString(report);
  const std::string path = FuzzFolder() + "/seed.mrf";
  WriteReportFile(document, path);
  Put("report_file", "stored", std::string(1, '\1') + ReadWhole(path));
  // Decimal commas and points are mixed on purpose within one row, next to empty values and a row
  // whose number is no number. The figures of row 1 fit together: 12,50 less -1.25 is 13,75, and 3
  // more is 16.75.
  Put("report_file", "rows",
      std::string(1, '\0') +
          "<?xml version=\"1.0\" encoding=\"Windows-1251\"?><report version=\"3.0\" division_shif=\"0777\" "
          "division_name=\"x\" profile=\"p\" period_begin=\"01.01.2024\" period_end=\"31.03.2024\"><rows>"
          "<row number=\"1\" razlika=\"13,75\" r_suma=\"\" ostatak=\"16.75\"><osn_razlika><![CDATA[note]]></osn_razlika>"
          "<paragraf shif=\"01-01\" value=\"12,50\"/><smetka shif=\"6010\" value=\"-1.25\" tip=\"1\" val_col=\"OBDT\"/>"
          "<razlika smetka=\"4010\" val_col=\"OBKT\" value=\"3\" tip=\"2\"/></row><row number=\"x\"/></rows>"
          "<TBALANCE><line smetka=\"6010\" value_col=\"OBDT\" sum=\"1\" IZMENENIE=\"\" nsdt=\"1\"/></TBALANCE>"
          "<TBALANCE2><line smetka=\"6010\" sum_dt=\"2\" sum_kt=\"3\"/></TBALANCE2>"
          "<TBALANCE3><line smetka=\"6010\" col=\"OBDT\" suma=\"4\" razlika=\"5\"/></TBALANCE3></report>");
}

void ImportDescriptionSeeds() {
  // The source is left at its default here, while the other two descriptions set theirs. Columns
  // are named both by letter and by number, and the snowman is a character that Windows-1251 does
  // not have.
  TImportDescription text;
  text.file_name = "оборотна.csv";
  text.header_rows = 2;
  text.first_row = 4;
  text.mappings = {{"SMETKA", "A"}, {"Сума", "3"}};
  text.delimiter = '\t';
  text.quote.reset();
  text.encoding = TTextEncoding::kUtf8;
  text.thousand_separator = ' ';
  text.date_format = "d.m.yy";
  text.skip_empty = {"A", "C"};
  text.skip_texts = {{"B", "Общо"}, {"A", "☃"}};
  TImportDescription excel;
  excel.source = TImportSourceKind::kExcel;
  excel.sheet = "Лист1";
  excel.mappings = {{"PAR", "B"}};
  TImportDescription dbf;
  dbf.source = TImportSourceKind::kDbf;
  dbf.mappings = {{"SHIF", "KOD"}, {"VALUE", "SUMA"}};
  Put("import_description", "text", ImportDescriptionText(text));
  Put("import_description", "excel", ImportDescriptionText(excel));
  Put("import_description", "dbf", ImportDescriptionText(dbf));
  // Unlike the three seeds above, this one does not come from the writer: it has a comment line, a
  // lower-case section name, few keys and blanks around the skipped text.
  Put("import_description", "hand", "; written by hand\n[common]\nformat=MirolImport\nversion=1\nsourcetype=Text\n"
                                    "[TEXT]\nDelimiter=Tab\nQuote=\n[DataFormat]\nThousandSeparator=Space\n"
                                    "[Condition]\nSkipText1=B;  Общо  \n");
}

void SettingsSeeds(const std::string& source_dir) {
  const std::string report = ReadWhole(source_dir + "/tests/app/data/report_fixture.xml");
  TMemoryStream plain;
  plain.Write(report.data(), static_cast<std::int64_t>(report.size()));
  TMemoryStream packed;
  ZCompressStream(plain, packed);
  // The first byte tells the kinds of settings seed apart: 0 for a plain report, 1 for the same
  // report compressed, 2 for a profile.
  Put("settings_file", "report_plain", std::string(1, '\0') + report);
  Put("settings_file", "report_packed",
      std::string(1, '\1') + std::string(packed.Memory(), static_cast<std::size_t>(packed.Size())));
  TXmlDocument profile(TXmlEscaping::kEntities);
  TXmlNode& root = profile.SetRoot("profile");
  // The quotes, ampersand and angle brackets cannot all stand as they are in an attribute, so
  // saving has to escape them and loading has to turn them back.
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
  // This comes before the first seed function because Put builds its paths from it. Only the last
  // folder of the path is created, so its parent must exist. The seed functions share the scratch
  // folder but use different file names there, so none depends on another having run.
  out_folder = argv[2];
  ::mkdir(out_folder.c_str(), 0777);
  DbfSeeds();
  NdxSeeds();
  WorkbookSeeds(argv[1]);
  EngineSeeds();
  CompressionSeeds();
  SettingsSeeds(argv[1]);
  SqlSeeds();
  ReportSeeds(argv[1]);
  ImportDescriptionSeeds();
  return 0;
}
