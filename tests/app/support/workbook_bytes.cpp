// Input workbooks from a list of cells; see workbook_bytes.h.
#include "tests/app/support/workbook_bytes.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

namespace {

// 0-based row and column of an A1 address.
void SplitAddress(const std::string& address, int& row, int& column) {
  // The letters are digits of base 26 without a zero, A = 1 to Z = 26. For "AB12" the loop gives
  // 1, then 1 * 26 + 2 = 28, so after the shift the column is 27 and the row 11. Letters must be
  // capitals, and std::stoi throws when no number follows them.
  column = 0;
  std::size_t pos = 0;
  for (; pos < address.size() && address[pos] >= 'A' && address[pos] <= 'Z'; ++pos) {
    column = column * 26 + (address[pos] - 'A' + 1);
  }
  column -= 1;
  row = std::stoi(address.substr(pos)) - 1;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check covers both steps, since a failed open leaves the stream in the failed state as
  // well.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string NumberText(double value) {
  char buffer[32];
  // Seventeen significant digits let a finite double read back as exactly the same value; 0.1 is
  // written as 0.10000000000000001.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// ---------------------------------------------------------------- .xlsx

std::string Escaped(const std::string& text) {
  std::string out;
  // Working character by character on the input keeps the ampersands of the added entities from
  // being escaped again.
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// Without xml:space a reader may drop blanks at the ends of the text.
std::string TextElement(const std::string& text) {
  return "<t xml:space=\"preserve\">" + Escaped(text) + "</t>";
}

constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelationships[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string Relationship(int id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + kRelationships + "/" + type +
         "\" Target=\"" + target + "\"/>";
}

std::string RelationshipsPart(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// Shared text goes to the end of `shared` and the cell keeps just its index, so all sheets of a
// workbook must be given the same list, and the list can be written out only after the last sheet.
// Equal texts are not merged: two cells with the same text get two entries.
std::string XlsxCell(const TFixtureCell& cell, std::vector<std::string>& shared) {
  const std::string head = "<c r=\"" + cell.address + "\"";
  switch (cell.kind) {
    case TFixtureCellKind::kNumber:
      return head + "><v>" + NumberText(cell.number) + "</v></c>";
    case TFixtureCellKind::kDate:
      // The s attribute is a position in the cellXfs list that WriteXlsx writes: 1 is number
      // format 14 and 2 is format 21. Dates and times are otherwise plain numbers.
      return head + " s=\"1\"><v>" + NumberText(cell.number) + "</v></c>";
    case TFixtureCellKind::kTime:
      return head + " s=\"2\"><v>" + NumberText(cell.number) + "</v></c>";
    case TFixtureCellKind::kSharedText:
      shared.push_back(cell.text);
      return head + " t=\"s\"><v>" + std::to_string(shared.size() - 1) + "</v></c>";
    case TFixtureCellKind::kInlineText:
      return head + " t=\"inlineStr\"><is>" + TextElement(cell.text) + "</is></c>";
    case TFixtureCellKind::kBoolean:
      return head + " t=\"b\"><v>" + (cell.number != 0 ? "1" : "0") + "</v></c>";
    case TFixtureCellKind::kError:
      return head + " t=\"e\"><v>#N/A</v></c>";
    case TFixtureCellKind::kFormulaNumber:
      // The formula is a fixed one and the cached value is the test's, so the two need not agree:
      // a reader that recalculates would get 2 whatever the fixture says.
      return head + "><f>1+1</f><v>" + NumberText(cell.number) + "</v></c>";
    case TFixtureCellKind::kFormulaText:
      return head + " t=\"str\"><f>A1&amp;\"\"</f><v>" + Escaped(cell.text) + "</v></c>";
    case TFixtureCellKind::kFormulaError:
      return head + " t=\"e\"><f>NA()</f><v>#N/A</v></c>";
    case TFixtureCellKind::kBlank:
      return head + " s=\"0\"/>";
  }
  return {};
}

std::string XlsxSheet(const TFixtureSheet& sheet, std::vector<std::string>& shared) {
  // The nested maps put rows and cells in ascending order however the test listed them. Of two
  // cells with the same address the later one wins. The pointers refer into sheet.cells, which
  // outlives the map.
  std::map<int, std::map<int, const TFixtureCell*>> rows;
  for (const TFixtureCell& cell : sheet.cells) {
    int row = 0;
    int column = 0;
    SplitAddress(cell.address, row, column);
    rows[row][column] = &cell;
  }
  std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"") + kMain +
                    "\"><sheetData>";
  for (const auto& [row, cells] : rows) {
    xml += "<row r=\"" + std::to_string(row + 1) + "\">";
    for (const auto& [column, cell] : cells) xml += XlsxCell(*cell, shared);
    xml += "</row>";
  }
  xml += "</sheetData>";
  // The element is left out altogether when there is nothing to merge.
  if (!sheet.merges.empty()) {
    xml += "<mergeCells count=\"" + std::to_string(sheet.merges.size()) + "\">";
    for (const std::string& merge : sheet.merges) xml += "<mergeCell ref=\"" + merge + "\"/>";
    xml += "</mergeCells>";
  }
  return xml + "</worksheet>";
}

std::string Zip(const std::map<std::string, std::string>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source failed");
  // zip_close gives up the archive's hold on the source; this extra reference keeps the buffer
  // alive so the finished bytes can be read back, and zip_source_free below releases it.
  zip_source_keep(source);
  for (const auto& [name, content] : parts) {
    // The final 0 leaves the memory with the caller. libzip reads it in zip_close, so `parts` has
    // to stay unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (data == nullptr || zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
      throw std::runtime_error("zip_file_add failed");
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  zip_stat_t stat;
  zip_source_open(source);
  zip_source_stat(source, &stat);
  std::string bytes(stat.size, '\0');
  zip_source_read(source, bytes.data(), bytes.size());
  zip_source_close(source);
  zip_source_free(source);
  zip_error_fini(&error);
  return bytes;
}

// ---------------------------------------------------------------- .xls

void Put16(std::string& out, std::uint32_t value) {
  // Low byte first whatever the host's order: 0x0809 becomes 09 08. Bits above the sixteenth are
  // dropped.
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void PutDouble(std::string& out, double value) {
  char bytes[8];
  // Copies the host's own bytes, so the little-endian order the format wants depends on a
  // little-endian host, unlike in Put16.
  std::memcpy(bytes, &value, 8);
  out.append(bytes, 8);
}

// UTF-8 to UTF-16LE code units (the fixtures' texts are of the BMP).
std::string Utf16(const std::string& text, std::size_t& count) {
  std::string out;
  count = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::uint32_t code = lead;
    std::size_t length = 1;
    // The lead byte tells the length and holds the top bits, and each following byte adds six. For
    // D0 94 the code starts as 0x10 and becomes 0x10 * 64 + 0x14 = 0x414. `count` is in code
    // units, half the number of bytes returned.
    if (lead >= 0xE0) {
      code = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xC0) {
      code = lead & 0x1F;
      length = 2;
    }
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    Put16(out, code);
    ++count;
    pos += length;
  }
  return out;
}

// A BIFF8 string: its character count (16 or 8 bits), the flags byte
// (uncompressed UTF-16) and the characters.
std::string Biff8String(const std::string& text, bool short_count = false) {
  std::size_t count = 0;
  // The count is of characters, not bytes: "Ред" gives 03 00, the flags byte 01 and then six
  // bytes.
  const std::string chars = Utf16(text, count);
  std::string out;
  if (short_count) {
    out += static_cast<char>(count);
  } else {
    Put16(out, static_cast<std::uint32_t>(count));
  }
  out += '\x01';
  return out + chars;
}

// The size covers the data without the four header bytes. Nothing is split into continuation
// records, so the data has to stay within BIFF8's limit of 8224 bytes a record.
std::string Record(std::uint16_t type, const std::string& data) {
  std::string out;
  Put16(out, type);
  Put16(out, static_cast<std::uint32_t>(data.size()));
  return out + data;
}

constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kDateMode = 0x0022, kXf = 0x00E0;
constexpr std::uint16_t kBoundSheet = 0x0085, kSst = 0x00FC, kNumber = 0x0203, kLabelSst = 0x00FD;
constexpr std::uint16_t kLabel = 0x0204, kBoolErr = 0x0205, kFormula = 0x0006, kString = 0x0207;
constexpr std::uint16_t kBlankRecord = 0x0201, kMergedCells = 0x00E5;
// Used for #N/A both in an error cell and in a formula's cached error.
constexpr std::uint8_t kNaCode = 0x2A;

// Opens a substream: WorkbookStream passes 0x0005 for the globals and 0x0010 for a sheet, and
// closes each with a kEof record.
std::string Bof(std::uint16_t kind) {
  std::string data;
  Put16(data, 0x0600);
  Put16(data, kind);
  Put16(data, 0x0DBB);
  Put16(data, 0x07CC);
  Put32(data, 0);
  Put32(data, 0x0206);
  return Record(kBof, data);
}

// `xf` is a position among the kXf records in the globals, counted from 0. Row and column are
// 0-based too, unlike the row numbers in the .xlsx markup.
std::string CellHeader(const std::string& address, std::uint16_t xf) {
  int row = 0;
  int column = 0;
  SplitAddress(address, row, column);
  std::string out;
  Put16(out, static_cast<std::uint32_t>(row));
  Put16(out, static_cast<std::uint32_t>(column));
  Put16(out, xf);
  return out;
}

// The formula "=1" after a cached result.
std::string FormulaTail() {
  std::string out;
  Put16(out, 0);  // flags
  Put32(out, 0);  // chain
  Put16(out, 3);  // the formula's size
  out += "\x1E\x01";
  // Appended by itself because += on a string literal stops at a zero byte; with the two bytes
  // above it makes up the size of 3 announced before.
  out += '\0';
  return out;
}

// Fills the same eight bytes as a cached number would, and the 0xFFFF at the end tells a reader
// that it is not one. Kind 0 announces a text, which follows in a record of its own; kind 2 is an
// error whose code is in `value`.
std::string SpecialResult(std::uint8_t kind, std::uint8_t value) {
  std::string out;
  out += static_cast<char>(kind);
  out += '\0';
  out += static_cast<char>(value);
  out += '\0';
  Put16(out, 0);
  Put16(out, 0xFFFF);
  return out;
}

std::string XlsCell(const TFixtureCell& cell, std::vector<std::string>& shared) {
  switch (cell.kind) {
    case TFixtureCellKind::kNumber:
    case TFixtureCellKind::kDate:
    case TFixtureCellKind::kTime: {
      // The three kinds share one record and differ just in the format index, which must match the
      // order 0, 14, 21 of the kXf records in WorkbookStream.
      const std::uint16_t xf = cell.kind == TFixtureCellKind::kDate ? 1 : cell.kind == TFixtureCellKind::kTime ? 2 : 0;
      std::string data = CellHeader(cell.address, xf);
      PutDouble(data, cell.number);
      return Record(kNumber, data);
    }
    case TFixtureCellKind::kSharedText: {
      shared.push_back(cell.text);
      std::string data = CellHeader(cell.address, 0);
      Put32(data, static_cast<std::uint32_t>(shared.size() - 1));
      return Record(kLabelSst, data);
    }
    case TFixtureCellKind::kInlineText:
      return Record(kLabel, CellHeader(cell.address, 0) + Biff8String(cell.text));
    case TFixtureCellKind::kBoolean:
    case TFixtureCellKind::kError: {
      std::string data = CellHeader(cell.address, 0);
      const bool error = cell.kind == TFixtureCellKind::kError;
      // The same record serves both kinds: the second byte tells whether the first is an error
      // code or a truth value.
      data += static_cast<char>(error ? kNaCode : (cell.number != 0 ? 1 : 0));
      data += static_cast<char>(error ? 1 : 0);
      return Record(kBoolErr, data);
    }
    case TFixtureCellKind::kFormulaNumber: {
      std::string data = CellHeader(cell.address, 0);
      PutDouble(data, cell.number);
      return Record(kFormula, data + FormulaTail());
    }
    case TFixtureCellKind::kFormulaText:
      // The string record has to come straight after its formula, since the formula's result only
      // says that a text follows.
      return Record(kFormula, CellHeader(cell.address, 0) + SpecialResult(0, 0) + FormulaTail()) +
             Record(kString, Biff8String(cell.text));
    case TFixtureCellKind::kFormulaError:
      return Record(kFormula, CellHeader(cell.address, 0) + SpecialResult(2, kNaCode) + FormulaTail());
    case TFixtureCellKind::kBlank:
      return Record(kBlankRecord, CellHeader(cell.address, 0));
  }
  return {};
}

std::string XlsSheetBody(const TFixtureSheet& sheet, std::vector<std::string>& shared) {
  std::string body;
  // Cells keep the order of the test's list here; there is no sorting as in XlsxSheet.
  for (const TFixtureCell& cell : sheet.cells) body += XlsCell(cell, shared);
  if (!sheet.merges.empty()) {
    std::string data;
    Put16(data, static_cast<std::uint32_t>(sheet.merges.size()));
    for (const std::string& merge : sheet.merges) {
      // Without a colon, find gives npos and npos + 1 wraps to 0, so both corners are read from
      // the whole text and "C3" becomes a merge of one cell.
      const std::size_t colon = merge.find(':');
      int first_row = 0, first_column = 0, last_row = 0, last_column = 0;
      SplitAddress(merge.substr(0, colon), first_row, first_column);
      SplitAddress(merge.substr(colon + 1), last_row, last_column);
      // Both rows come before both columns: "B2:C4" is written as 1, 3, 1, 2.
      Put16(data, static_cast<std::uint32_t>(first_row));
      Put16(data, static_cast<std::uint32_t>(last_row));
      Put16(data, static_cast<std::uint32_t>(first_column));
      Put16(data, static_cast<std::uint32_t>(last_column));
    }
    body += Record(kMergedCells, data);
  }
  return body;
}

std::string WorkbookStream(const std::vector<TFixtureSheet>& sheets) {
  std::vector<std::string> shared;
  std::vector<std::string> substreams;
  // The sheets are built before the globals because building them fills `shared`, which the
  // globals write out.
  for (const TFixtureSheet& sheet : sheets) {
    substreams.push_back(Bof(0x0010) + XlsSheetBody(sheet, shared) + Record(kEof, ""));
  }
  const auto globals = [&](const std::vector<std::uint32_t>& offsets) {
    std::string g = Bof(0x0005);
    std::string data;
    Put16(data, 1200);
    g += Record(kCodePage, data);
    data.clear();
    Put16(data, 0);
    g += Record(kDateMode, data);
    // The order is what the format indexes in XlsCell count on: 0 general, 1 date, 2 time.
    for (std::uint16_t format : {0, 14, 21}) {
      data.clear();
      Put16(data, 0);
      Put16(data, format);
      data.append(16, '\0');
      g += Record(kXf, data);
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      data.clear();
      Put32(data, offsets[i]);
      data += '\0';  // visible
      data += '\0';  // a worksheet
      g += Record(kBoundSheet, data + Biff8String(sheets[i].name, true));
    }
    if (!shared.empty()) {
      data.clear();
      // Total and distinct counts are equal because each shared cell added an entry of its own.
      Put32(data, static_cast<std::uint32_t>(shared.size()));
      Put32(data, static_cast<std::uint32_t>(shared.size()));
      for (const std::string& text : shared) data += Biff8String(text);
      g += Record(kSst, data);
    }
    return g + Record(kEof, "");
  };
  std::vector<std::uint32_t> offsets(sheets.size(), 0);
  // The globals hold the sheets' positions, and these depend on the globals' length. A first pass
  // with zeros measures it, which works because an offset takes four bytes whatever its value.
  // With globals of 300 bytes and a first sheet of 120, the offsets are 300 and 420, and the
  // second pass writes them.
  std::uint32_t offset = static_cast<std::uint32_t>(globals(offsets).size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    offsets[i] = offset;
    offset += static_cast<std::uint32_t>(substreams[i].size());
  }
  std::string stream = globals(offsets);
  for (const std::string& part : substreams) stream += part;
  return stream;
}

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kMiniCutoff = 4096;

// Builds an entry of exactly 128 bytes, four to a sector. The two sibling fields and the child
// take bytes 68 to 79, the range CompoundFile fills in for unused entries.
std::string DirectoryEntry(const std::string& name, std::uint8_t kind, std::uint32_t start, std::uint32_t size,
                           std::uint32_t child) {
  std::size_t count = 0;
  std::string entry = Utf16(name, count);
  const std::size_t name_bytes = entry.size();
  entry.resize(64, '\0');
  // The length is in bytes and counts the closing zero: "Workbook" gives 16 + 2 = 18.
  Put16(entry, name.empty() ? 0 : static_cast<std::uint32_t>(name_bytes + 2));
  entry += static_cast<char>(kind);
  entry += '\x01';  // black
  Put32(entry, kNoStream);
  Put32(entry, kNoStream);
  Put32(entry, child);
  entry.append(16 + 4 + 16, '\0');  // class, state, times
  Put32(entry, start);
  Put32(entry, size);
  Put32(entry, 0);
  return entry;
}

// A compound file of one stream "Workbook", kept at the mini-stream cutoff
// or above (the bytes past the last EOF record are zeros no reader reaches)
// so its sectors are regular ones: FAT in sector 0, the directory in 1,
// the stream from 2 on.
std::string CompoundFile(std::string stream) {
  if (stream.size() < kMiniCutoff) stream.resize(kMiniCutoff, '\0');
  const std::size_t stream_sectors = (stream.size() + kSectorSize - 1) / kSectorSize;
  // One FAT sector has 512 / 4 = 128 entries and two of them go to the FAT and the directory, so
  // 126 sectors, or 64512 bytes, are the most a stream can have.
  if (stream_sectors + 2 > kSectorSize / 4) throw std::runtime_error("fixture workbook too large");
  std::vector<std::uint32_t> fat(kSectorSize / 4, kFreeSector);
  fat[0] = kFatSector;
  fat[1] = kEndOfChain;
  for (std::size_t i = 0; i < stream_sectors; ++i) {
    // An entry holds the number of the sector after its own. For a stream of 8 sectors, entries 2
    // to 8 hold 3 to 9 and entry 9 ends the chain.
    fat[2 + i] = i + 1 < stream_sectors ? static_cast<std::uint32_t>(3 + i) : kEndOfChain;
  }
  std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header.append(16, '\0');
  Put16(header, 0x3E);
  Put16(header, 3);
  Put16(header, 0xFFFE);
  Put16(header, 9);
  Put16(header, 6);
  header.append(6, '\0');
  Put32(header, 0);  // directory sectors (version 3: 0)
  Put32(header, 1);  // FAT sectors
  Put32(header, 1);  // first directory sector
  Put32(header, 0);
  Put32(header, kMiniCutoff);
  Put32(header, kEndOfChain);  // no mini FAT
  Put32(header, 0);
  Put32(header, kEndOfChain);  // no DIFAT sectors
  Put32(header, 0);
  Put32(header, 0);  // the FAT's sector
  // The header has 109 places for FAT sector numbers, of which one is used. Filling the rest
  // brings it to exactly 512 bytes, so sector 0 starts right behind it.
  for (int i = 1; i < 109; ++i) Put32(header, kFreeSector);
  std::string fat_sector;
  for (std::uint32_t entry : fat) Put32(fat_sector, entry);
  // The root's child is entry 1, the stream, and the stream starts at sector 2, in step with the
  // FAT above.
  std::string directory = DirectoryEntry("Root Entry", 5, kEndOfChain, 0, 1) +
                          DirectoryEntry("Workbook", 2, 2, static_cast<std::uint32_t>(stream.size()), kNoStream);
  directory.resize(kSectorSize, '\0');
  // The unused entries are empty ones: their sibling and child fields must
  // still read "none".
  for (std::size_t offset = 256; offset < kSectorSize; offset += 128) {
    for (std::size_t field = 68; field < 80; ++field) directory[offset + field] = '\xFF';
  }
  // Padded to whole sectors after the directory entry has taken the size, so that entry does not
  // count this padding.
  stream.resize(stream_sectors * kSectorSize, '\0');
  return header + fat_sector + directory + stream;
}

}  // namespace

void WriteXlsx(const std::string& path, const std::vector<TFixtureSheet>& sheets) {
  std::map<std::string, std::string> parts;
  std::vector<std::string> shared;
  std::string sheet_list;
  std::string relationships;
  // XlsxSheet fills `shared` as it goes, so the shared strings part is put together after this
  // loop. The id in the sheet list and the one in the relationships must be the same for a sheet
  // to be found.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    parts["xl/worksheets/sheet" + number + ".xml"] = XlsxSheet(sheets[i], shared);
    sheet_list += "<sheet name=\"" + Escaped(sheets[i].name) + "\" sheetId=\"" + number + "\" r:id=\"rId" + number +
                  "\"/>";
    relationships += Relationship(static_cast<int>(i + 1), "worksheet", "worksheets/sheet" + number + ".xml");
  }
  // The ids go on after the sheets' own: with two sheets, rId3 is the shared strings and rId4 the
  // styles.
  const int next = static_cast<int>(sheets.size()) + 1;
  relationships += Relationship(next, "sharedStrings", "sharedStrings.xml");
  relationships += Relationship(next + 1, "styles", "styles.xml");
  parts["[Content_Types].xml"] = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
  parts["_rels/.rels"] = RelationshipsPart(Relationship(1, "officeDocument", "xl/workbook.xml"));
  parts["xl/workbook.xml"] = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationships +
                             "\"><workbookPr/><sheets>" + sheet_list + "</sheets></workbook>";
  parts["xl/_rels/workbook.xml.rels"] = RelationshipsPart(relationships);
  std::string strings = std::string("<sst xmlns=\"") + kMain + "\" count=\"" + std::to_string(shared.size()) +
                        "\" uniqueCount=\"" + std::to_string(shared.size()) + "\">";
  // Written in list order, since a cell refers to its text by position.
  for (const std::string& text : shared) strings += "<si>" + TextElement(text) + "</si>";
  parts["xl/sharedStrings.xml"] = strings + "</sst>";
  parts["xl/styles.xml"] = std::string("<styleSheet xmlns=\"") + kMain +
                           "\"><cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                           "<xf numFmtId=\"21\"/></cellXfs></styleSheet>";
  WriteBytes(path, Zip(parts));
}

void WriteXls(const std::string& path, const std::vector<TFixtureSheet>& sheets) {
  // The bytes are complete before the path is opened, so a workbook over CompoundFile's limit
  // throws without touching the file.
  WriteBytes(path, CompoundFile(WorkbookStream(sheets)));
}
