// The ".xls" reader: the "Workbook" (BIFF8) or "Book" (BIFF5) stream of a
// compound file (platform/workbook/compound_file.h), a sequence of records.
//
// Layout. All integers are little-endian. A record is a 2-byte type, a
// 2-byte data size and the data. The stream opens with the workbook
// globals, a substream from a BOF record to an EOF record; each worksheet is
// another such substream, found by the offset its BOUNDSHEET record gives.
// Charts embedded in a worksheet nest their own BOF ... EOF inside it.
//
//   TYPE   RECORD        DATA USED
//   0809   BOF           version (0600 BIFF8, 0500 BIFF5), substream type
//                        (0005 globals, 0010 worksheet); types 0009, 0209
//                        and 0409 are the BOFs of BIFF2 to BIFF4
//   000A   EOF           (none)
//   002F   FILEPASS      the workbook is encrypted
//   0042   CODEPAGE      code page of 8-bit text (BIFF5)
//   0022   DATEMODE      1 for the 1904 date system
//   041E   FORMAT        format id, format code (string)
//   00E0   XF            +2: format id; a cell's XF index picks its XF
//   00FC   SST           total count, unique count, then unique strings
//   003C   CONTINUE      more data of the record before it
//   0085   BOUNDSHEET    substream offset (4), visibility (1), sheet type
//                        (1: 0 worksheet, 1 macro sheet, 2 chart), name
//   0203   NUMBER        row, column, XF (2 each), IEEE double
//   027E   RK            row, column, XF, RK number (4)
//   00BD   MULRK         row, first column, (XF, RK)..., last column
//   00FD   LABELSST      row, column, XF, SST index (4)
//   0204   LABEL         row, column, XF, string
//   00D6   RSTRING       row, column, XF, string, then formatting runs
//   0205   BOOLERR       row, column, XF, value (1), 1 when an error code
//   0006   FORMULA       row, column, XF, cached result (8), flags (2),
//                        chain (4), parsed expression; a result whose last
//                        two bytes are FFFF is typed by its first byte: 0
//                        text (in the STRING record that follows), 1
//                        Boolean and 2 error (value in its third byte), 3
//                        the empty text; otherwise it is a double
//   0207   STRING        the text result of the formula before it
//   00E5   MERGEDCELLS   count (2), then first row, last row, first column,
//                        last column (2 each) per area
//
// Strings. BIFF8: character count (2; 1 in BOUNDSHEET names), flags (1:
// bit 0 16-bit characters, bit 2 phonetic data follows, bit 3 formatting
// runs follow), run count (2) if bit 3, phonetic size (4) if bit 2, the
// characters (1 byte each, Latin-1, or UTF-16), the runs (4 bytes each), the
// phonetic data. A string that a CONTINUE record splits goes on there with a
// fresh flags byte before its remaining characters. BIFF5: character count
// (2; 1 in BOUNDSHEET and FORMAT) and bytes in the workbook's code page.
//
// An RK number is a 30-bit value and two flags: bit 1 set means a signed
// integer in bits 2-31, otherwise bits 2-31 are the high 30 bits of a double
// whose other bits are zero; bit 0 set means the value is divided by 100.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/workbook/compound_file.h"
#include "platform/text/format_settings.h"
#include "platform/workbook/workbook_number_format.h"
#include "platform/workbook/workbook_reader.h"

namespace {

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kBofBiff2 = 0x0009;
constexpr std::uint16_t kBofBiff3 = 0x0209;
constexpr std::uint16_t kBofBiff4 = 0x0409;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kMergedCells = 0x00E5;

constexpr std::uint16_t kVersionBiff8 = 0x0600;
constexpr std::uint16_t kVersionBiff5 = 0x0500;
constexpr std::uint16_t kGlobalsSubstream = 0x0005;
constexpr std::uint8_t kWorksheetType = 0;

constexpr int kCodePageUtf16 = 1200;
constexpr int kCodePageAscii = 367;
constexpr int kCodePageWindowsLatin = 1252;
constexpr int kCodePageWindowsLatinOld = 32769;  // what BIFF writers put for 1252

constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
constexpr std::size_t kCellHeader = 6;  // row, column, XF

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

double GetDouble(const std::uint8_t* p) {
  const std::uint64_t bits = static_cast<std::uint64_t>(Get32(p)) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

[[noreturn]] void Damaged(const std::string& what) {
  throw EWorkbookError(TWorkbookErrorKind::kDamaged, "The workbook file is damaged: " + what);
}

double RkValue(std::uint32_t rk) {
  double value = 0;
  if (rk & 2) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 1) ? value / 100 : value;
}

struct TRecord {
  std::uint16_t type = 0;
  std::span<const std::uint8_t> data;
};

// Walks the records of a stream from an offset; a record that claims more
// data than the stream has raises.
class TRecordStream {
 public:
  TRecordStream(std::span<const std::uint8_t> stream, std::size_t offset) : stream_(stream), pos_(offset) {}

  // False at the end of the stream (fewer than four bytes left).
  bool Next(TRecord& record) {
    if (stream_.size() < 4 || pos_ > stream_.size() - 4) return false;
    record.type = Get16(stream_.data() + pos_);
    const std::size_t size = Get16(stream_.data() + pos_ + 2);
    if (size > stream_.size() - pos_ - 4) {
      throw EWorkbookError(TWorkbookErrorKind::kTruncated,
                           "The workbook file is damaged: a record runs past the end of the stream");
    }
    record.data = stream_.subspan(pos_ + 4, size);
    pos_ += 4 + size;
    return true;
  }

  // The record and the CONTINUE records right after it, consumed.
  std::vector<std::span<const std::uint8_t>> WithContinues(const TRecord& record) {
    std::vector<std::span<const std::uint8_t>> segments{record.data};
    for (;;) {
      const std::size_t saved = pos_;
      TRecord next;
      if (!Next(next)) break;
      if (next.type != kContinue) {
        pos_ = saved;
        break;
      }
      segments.push_back(next.data);
    }
    return segments;
  }

 private:
  const std::span<const std::uint8_t> stream_;
  std::size_t pos_;
};

// Reads the data of a record and its CONTINUE records as one sequence,
// except that characters of a BIFF8 string resume after a record boundary
// with a new flags byte. Reading past the last byte raises.
class TContinuedData {
 public:
  explicit TContinuedData(std::vector<std::span<const std::uint8_t>> segments) : segments_(std::move(segments)) {}

  bool AtEnd() {
    SkipExhausted();
    return segment_ == segments_.size();
  }

  std::uint8_t U8() {
    SkipExhausted();
    if (segment_ == segments_.size()) Damaged("a record ends too early");
    return segments_[segment_][pos_++];
  }
  std::uint16_t U16() {
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | U8() << 8);
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | static_cast<std::uint32_t>(U16()) << 16;
  }

  void Skip(std::uint64_t count) {
    while (count > 0) {
      SkipExhausted();
      if (segment_ == segments_.size()) Damaged("a record ends too early");
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, Left()));
      pos_ += step;
      count -= step;
    }
  }

  // A BIFF8 string after its count and flags: the characters and whatever
  // formatting runs and phonetic data the flags announce. UTF-8.
  std::string Biff8String(std::size_t count, std::uint8_t flags) {
    const std::uint16_t runs = (flags & 0x08) ? U16() : 0;
    const std::uint32_t phonetic = (flags & 0x04) ? U32() : 0;
    std::u16string units;
    units.reserve(std::min<std::size_t>(count, 1 << 16));
    bool wide = flags & 0x01;
    while (units.size() < count) {
      if (Left() == 0) {
        // The characters go on in the next record, after a flags byte of
        // their own.
        if (!NextSegment()) Damaged("a string runs past its record");
        wide = U8() & 0x01;
      }
      const std::size_t width = wide ? 2 : 1;
      const std::size_t fit = std::min(count - units.size(), Left() / width);
      if (fit == 0) Damaged("a character is split between records");
      const std::uint8_t* data = segments_[segment_].data() + pos_;
      for (std::size_t i = 0; i < fit; ++i) {
        units.push_back(wide ? static_cast<char16_t>(Get16(data + 2 * i)) : static_cast<char16_t>(data[i]));
      }
      pos_ += fit * width;
    }
    Skip(static_cast<std::uint64_t>(runs) * 4);
    Skip(phonetic);
    return Utf16ToUtf8(units);
  }

  // `count` raw bytes (BIFF5 text).
  std::string Bytes(std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
      SkipExhausted();
      if (segment_ == segments_.size()) Damaged("a string runs past its record");
      const std::size_t step = std::min(count - bytes.size(), Left());
      bytes.append(reinterpret_cast<const char*>(segments_[segment_].data() + pos_), step);
      pos_ += step;
    }
    return bytes;
  }

 private:
  std::size_t Left() const { return segment_ < segments_.size() ? segments_[segment_].size() - pos_ : 0; }
  bool NextSegment() {
    if (segment_ + 1 >= segments_.size()) return false;
    ++segment_;
    pos_ = 0;
    return true;
  }
  void SkipExhausted() {
    while (segment_ < segments_.size() && pos_ == segments_[segment_].size()) {
      ++segment_;
      pos_ = 0;
    }
  }

  std::vector<std::span<const std::uint8_t>> segments_;
  std::size_t segment_ = 0;
  std::size_t pos_ = 0;
};

struct TSheetEntry {
  std::string raw_name;  // UTF-8 in BIFF8, code-page bytes in BIFF5
  std::uint32_t offset;  // of the sheet's BOF in the stream
};

class TXlsReader final : public TWorkbookReader {
 public:
  explicit TXlsReader(std::vector<std::uint8_t> stream) : stream_(std::move(stream)) { ReadGlobals(); }

  TWorkbookFormat Format() const override { return biff8_ ? TWorkbookFormat::kBiff8 : TWorkbookFormat::kBiff5; }
  const std::vector<std::string>& SheetNames() const override { return sheet_names_; }
  int MaxRows() const override { return kMaxRows; }
  int MaxColumns() const override { return kMaxColumns; }
  void ReadSheet(std::size_t index, TWorksheetBuilder& cells) override;

 private:
  // A formula whose text result is in the STRING record to come.
  struct TPendingText {
    std::uint32_t row, column;
  };

  void ReadGlobals();
  void ReadBof(const TRecord& record);
  void ReadFormat(TRecordStream& records, const TRecord& record);
  void ReadSst(TRecordStream& records, const TRecord& record);
  void ReadBoundSheet(TRecordStream& records, const TRecord& record);
  void ResolveNamesAndFormats();
  void ReadCell(TRecordStream& records, const TRecord& record, TWorksheetBuilder& cells,
                std::optional<TPendingText>& pending);
  void ReadFormula(const TRecord& record, TWorksheetBuilder& cells, std::optional<TPendingText>& pending);
  void ReadMerges(const TRecord& record, TWorksheetBuilder& cells);
  // A string of a LABEL, RSTRING or STRING record, from its character count on.
  std::string CellString(TContinuedData& data);
  std::string DecodeBiff5(const std::string& bytes) const { return CodePageToUtf8(code_page_, bytes); }
  void AddNumber(TWorksheetBuilder& cells, std::uint32_t row, std::uint32_t column, std::uint16_t xf,
                 double value) const;

  const std::vector<std::uint8_t> stream_;
  bool biff8_ = true;
  bool date1904_ = false;
  int code_page_ = 0;                               // of BIFF5 text, once resolved
  std::vector<std::pair<std::uint16_t, std::string>> formats_;  // id, code as read
  std::vector<std::uint16_t> xf_formats_;           // format id per XF
  std::vector<bool> xf_is_date_;                    // per XF
  std::vector<std::string> shared_strings_;         // SST, UTF-8
  std::vector<TSheetEntry> sheets_;                 // worksheets only
  std::vector<std::string> sheet_names_;            // UTF-8
};

void TXlsReader::ReadBof(const TRecord& record) {
  if (record.type == kBofBiff2 || record.type == kBofBiff3 || record.type == kBofBiff4) {
    throw EWorkbookError(TWorkbookErrorKind::kUnsupportedVersion,
                         "The workbook is of a spreadsheet version before BIFF5, which is not supported");
  }
  if (record.type != kBof || record.data.size() < 4) Damaged("the workbook stream does not begin with a BOF record");
  const std::uint16_t version = Get16(record.data.data());
  if (version == kVersionBiff8) {
    biff8_ = true;
  } else if (version == kVersionBiff5) {
    biff8_ = false;
  } else {
    throw EWorkbookError(TWorkbookErrorKind::kUnsupportedVersion,
                         "The workbook's BIFF version " + std::to_string(version) + " is not supported");
  }
  if (Get16(record.data.data() + 2) != kGlobalsSubstream) Damaged("the workbook globals are missing");
}

void TXlsReader::ReadGlobals() {
  TRecordStream records(stream_, 0);
  TRecord record;
  if (!records.Next(record)) throw EWorkbookError(TWorkbookErrorKind::kTruncated, "The workbook stream is empty");
  ReadBof(record);
  int raw_code_page = 0;
  bool ended = false;
  while (!ended && records.Next(record)) {
    switch (record.type) {
      case kEof: ended = true; break;
      // The globals hold no substreams: a BOF here means their EOF is lost.
      case kBof: Damaged("the workbook globals have no end");
      case kFilePass: throw EWorkbookError(TWorkbookErrorKind::kPasswordProtected, "The workbook is encrypted");
      case kCodePage:
        if (record.data.size() >= 2) raw_code_page = Get16(record.data.data());
        break;
      case kDateMode:
        if (record.data.size() >= 2) date1904_ = Get16(record.data.data()) == 1;
        break;
      case kFormat: ReadFormat(records, record); break;
      case kXf:
        if (record.data.size() < 4) Damaged("an XF record is too short");
        xf_formats_.push_back(Get16(record.data.data() + 2));
        break;
      case kSst: ReadSst(records, record); break;
      case kBoundSheet: ReadBoundSheet(records, record); break;
      default: break;
    }
  }
  if (!ended) Damaged("the workbook globals have no end");
  // BIFF writers name Windows Latin 1 by its old Macintosh-era number, and
  // plain ASCII by 367; a page this system lacks falls back to the ANSI
  // page of the settings, the page the spreadsheet would have assumed.
  code_page_ = raw_code_page == kCodePageWindowsLatinOld || raw_code_page == kCodePageAscii ? kCodePageWindowsLatin
                                                                                            : raw_code_page;
  if (code_page_ == kCodePageUtf16 || !IsCodePageSupported(code_page_)) code_page_ = FormatSettings().ansi_code_page;
  ResolveNamesAndFormats();
}

void TXlsReader::ReadFormat(TRecordStream& records, const TRecord& record) {
  TContinuedData data(records.WithContinues(record));
  const std::uint16_t id = data.U16();
  if (biff8_) {
    const std::uint16_t count = data.U16();
    formats_.emplace_back(id, data.Biff8String(count, data.U8()));
  } else {
    formats_.emplace_back(id, data.Bytes(data.U8()));
  }
}

void TXlsReader::ReadSst(TRecordStream& records, const TRecord& record) {
  TContinuedData data(records.WithContinues(record));
  data.U32();  // total count of uses
  const std::uint32_t unique = data.U32();
  // A count larger than the data can hold is not trusted for reserving.
  shared_strings_.reserve(std::min<std::uint32_t>(unique, 1 << 16));
  for (std::uint32_t index = 0; index < unique && !data.AtEnd(); ++index) {
    const std::uint16_t count = data.U16();
    const std::uint8_t flags = data.U8();
    shared_strings_.push_back(data.Biff8String(count, flags));
  }
}

void TXlsReader::ReadBoundSheet(TRecordStream& records, const TRecord& record) {
  TContinuedData data(records.WithContinues(record));
  const std::uint32_t offset = data.U32();
  data.U8();  // visibility: hidden sheets are still worksheets
  const std::uint8_t type = data.U8();
  const std::uint8_t count = data.U8();
  std::string name = biff8_ ? data.Biff8String(count, data.U8()) : data.Bytes(count);
  if (type != kWorksheetType) return;
  sheets_.push_back(TSheetEntry{std::move(name), offset});
}

void TXlsReader::ResolveNamesAndFormats() {
  for (const TSheetEntry& sheet : sheets_) {
    sheet_names_.push_back(biff8_ ? sheet.raw_name : DecodeBiff5(sheet.raw_name));
  }
  // A format record may redefine an id; the last one read counts. Only
  // ASCII letters decide, so BIFF5 codes need no conversion for this.
  std::unordered_map<std::uint16_t, bool> format_is_date;
  for (const auto& [id, code] : formats_) format_is_date[id] = IsDateFormatCode(code);
  xf_is_date_.reserve(xf_formats_.size());
  for (const std::uint16_t id : xf_formats_) {
    const auto found = format_is_date.find(id);
    xf_is_date_.push_back(found != format_is_date.end() ? found->second : IsBuiltInDateFormat(id));
  }
}

void TXlsReader::AddNumber(TWorksheetBuilder& cells, std::uint32_t row, std::uint32_t column, std::uint16_t xf,
                           double value) const {
  double date_time = 0;
  if (xf < xf_is_date_.size() && xf_is_date_[xf] && SerialToDateTime(value, date1904_, date_time)) {
    cells.AddNumber(row, column, date_time, true);
    return;
  }
  cells.AddNumber(row, column, value, false);
}

std::string TXlsReader::CellString(TContinuedData& data) {
  const std::uint16_t count = data.U16();
  if (!biff8_) return DecodeBiff5(data.Bytes(count));
  return data.Biff8String(count, data.U8());
}

void TXlsReader::ReadSheet(std::size_t index, TWorksheetBuilder& cells) {
  const std::uint32_t offset = sheets_.at(index).offset;
  TRecordStream records(stream_, offset);
  TRecord record;
  if (!records.Next(record) || record.type != kBof) Damaged("a sheet does not begin with a BOF record");
  int depth = 1;  // charts embedded in the sheet nest their own substreams
  std::optional<TPendingText> pending;
  while (records.Next(record)) {
    if (record.type == kBof) {
      ++depth;
      continue;
    }
    if (record.type == kEof && --depth == 0) {
      if (pending) cells.AddText(pending->row, pending->column, {});
      return;
    }
    if (depth == 1) ReadCell(records, record, cells, pending);
  }
  Damaged("a sheet has no end");
}

void TXlsReader::ReadCell(TRecordStream& records, const TRecord& record, TWorksheetBuilder& cells,
                          std::optional<TPendingText>& pending) {
  if (record.type == kString) {
    if (!pending) return;
    TContinuedData data(records.WithContinues(record));
    cells.AddText(pending->row, pending->column, CellString(data));
    pending.reset();
    return;
  }
  if (record.type == kMergedCells) {
    if (biff8_) ReadMerges(record, cells);
    return;
  }
  const bool is_cell = record.type == kNumber || record.type == kRk || record.type == kMulRk ||
                       record.type == kLabelSst || record.type == kLabel || record.type == kRString ||
                       record.type == kBoolErr || record.type == kFormula;
  if (!is_cell) return;
  // A formula whose STRING record never came gives the empty text.
  if (pending) {
    cells.AddText(pending->row, pending->column, {});
    pending.reset();
  }
  const std::span<const std::uint8_t> data = record.data;
  if (data.size() < kCellHeader) Damaged("a cell record is too short");
  const std::uint32_t row = Get16(data.data()) + 1u;
  const std::uint32_t column = Get16(data.data() + 2) + 1u;
  const std::uint16_t xf = Get16(data.data() + 4);
  switch (record.type) {
    case kNumber:
      if (data.size() < kCellHeader + 8) Damaged("a NUMBER record is too short");
      AddNumber(cells, row, column, xf, GetDouble(data.data() + kCellHeader));
      break;
    case kRk:
      if (data.size() < kCellHeader + 4) Damaged("an RK record is too short");
      AddNumber(cells, row, column, xf, RkValue(Get32(data.data() + kCellHeader)));
      break;
    case kMulRk: {
      // Row, first column, then six bytes per cell, then the last column.
      if (data.size() < 4 + 6 + 2 || (data.size() - 6) % 6 != 0) Damaged("a MULRK record has a bad size");
      const std::size_t count = (data.size() - 6) / 6;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* cell = data.data() + 4 + 6 * i;
        AddNumber(cells, row, static_cast<std::uint32_t>(column + i), Get16(cell), RkValue(Get32(cell + 2)));
      }
      break;
    }
    case kLabelSst: {
      if (data.size() < kCellHeader + 4) Damaged("a LABELSST record is too short");
      const std::uint32_t string_index = Get32(data.data() + kCellHeader);
      if (string_index >= shared_strings_.size()) Damaged("a cell names a shared string that does not exist");
      cells.AddText(row, column, shared_strings_[string_index]);
      break;
    }
    case kLabel:
    case kRString: {
      TContinuedData text(records.WithContinues(record));
      text.Skip(kCellHeader);
      cells.AddText(row, column, CellString(text));
      break;
    }
    case kBoolErr:
      if (data.size() < kCellHeader + 2) Damaged("a BOOLERR record is too short");
      if (data[kCellHeader + 1] != 0) {
        cells.AddError(row, column, data[kCellHeader], ErrorValueText(data[kCellHeader]));
      } else {
        cells.AddBoolean(row, column, data[kCellHeader] != 0);
      }
      break;
    case kFormula: ReadFormula(record, cells, pending); break;
    default: break;
  }
}

void TXlsReader::ReadFormula(const TRecord& record, TWorksheetBuilder& cells, std::optional<TPendingText>& pending) {
  const std::span<const std::uint8_t> data = record.data;
  if (data.size() < kCellHeader + 8) Damaged("a FORMULA record is too short");
  const std::uint32_t row = Get16(data.data()) + 1u;
  const std::uint32_t column = Get16(data.data() + 2) + 1u;
  const std::uint16_t xf = Get16(data.data() + 4);
  const std::uint8_t* result = data.data() + kCellHeader;
  if (Get16(result + 6) != 0xFFFF) {
    AddNumber(cells, row, column, xf, GetDouble(result));
    return;
  }
  switch (result[0]) {
    case 0: pending = TPendingText{row, column}; break;
    case 1: cells.AddBoolean(row, column, result[2] != 0); break;
    case 2: cells.AddError(row, column, result[2], ErrorValueText(result[2])); break;
    case 3: cells.AddText(row, column, {}); break;
    default: Damaged("a formula result has an unknown type");
  }
}

void TXlsReader::ReadMerges(const TRecord& record, TWorksheetBuilder& cells) {
  const std::span<const std::uint8_t> data = record.data;
  if (data.size() < 2) Damaged("a MERGEDCELLS record is too short");
  const std::size_t count = Get16(data.data());
  if (data.size() < 2 + 8 * count) Damaged("a MERGEDCELLS record is too short");
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* area = data.data() + 2 + 8 * i;
    cells.AddMerge(Get16(area) + 1u, Get16(area + 4) + 1u, Get16(area + 2) + 1u, Get16(area + 6) + 1u);
  }
}

}  // namespace

std::unique_ptr<TWorkbookReader> OpenXlsWorkbook(std::vector<std::uint8_t> bytes) {
  std::optional<std::vector<std::uint8_t>> stream;
  {
    const TCompoundFile file(bytes);
    stream = file.ReadRootStream("Workbook");
    if (!stream) stream = file.ReadRootStream("Book");
    // Password-protected ".xlsx" files come wrapped in a compound file.
    if (!stream && file.ReadRootStream("EncryptedPackage")) {
      throw EWorkbookError(TWorkbookErrorKind::kPasswordProtected, "The workbook is encrypted");
    }
  }
  if (!stream) {
    throw EWorkbookError(TWorkbookErrorKind::kNotAWorkbook, "The file is not a workbook: it has no workbook stream");
  }
  return std::make_unique<TXlsReader>(std::move(*stream));
}
