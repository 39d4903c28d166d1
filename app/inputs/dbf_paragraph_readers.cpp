// The paragraph DBF export readers; see dbf_paragraph_readers.h.
#include "app/inputs/dbf_paragraph_readers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/data_context.h"
#include "app/data/parse_amount.h"
#include "app/parts/engine_tables.h"
#include "app/ports/progress_dialog.h"
#include "app/ports/ui_port.h"
#include "app/inputs/dbf_readers.h"
#include "app/inputs/paragraph_amounts.h"
#include "app/inputs/read_data_error.h"
#include "app/inputs/reader_common.h"
#include "dbf/table/dbf_table.h"
#include "platform/data/binary_fields.h"
#include "platform/data/memory_dataset.h"
#include "platform/data/numeric_fields.h"
#include "platform/io/file_access.h"
#include "platform/text/codepage.h"
#include "platform/text/trim.h"

namespace {

// The index that keeps one paragraph's sum from being a scan of the whole
// export: the sums look records up by their key.
constexpr const char* kKeyIndexName = "ParagraphKey";

// Where a paragraph export keeps its key, selector and amount.
struct TParagraphExportLayout {
  const char* file;         // in the chosen folder; null: the chosen file itself
  const char* expenditure;  // the export of the expenditure paragraphs, or null
  const char* key;
  const char* selector;  // 2 expenditure, 1 other; null: which file
  const char* value;     // null: DBF_FIELD_NAME
};

constexpr TParagraphExportLayout kFsdLayout = {kFsdParagraphFile, kFsdExpenditureFile, "par", nullptr, nullptr};
constexpr TParagraphExportLayout kBcomLayout = {kBcomParagraphFile, nullptr, "shif", "pgroup", "ob_pvalue"};
constexpr TParagraphExportLayout kFsd2Layout = {nullptr, nullptr, "P1", "A4", "IZ"};

const TParagraphExportLayout& LayoutOf(TPDataType kind) {
  if (kind == TPDataType::PFSDDBF) return kFsdLayout;
  if (kind == TPDataType::PBcomS2001) return kBcomLayout;
  return kFsd2Layout;
}

std::string Quoted(const std::string& text) { return "„" + text + "“"; }

bool IsFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The value field of PFSDDBF: the profile's, "ottr" when it has none.
std::string FsdValueField(const TEngineReaderSettings& settings) {
  if (!settings.dbf_field) return kDefaultDbfValueField;
  const std::string_view name = TrimControls(*settings.dbf_field);
  return name.empty() ? std::string(kDefaultDbfValueField) : std::string(name);
}

std::string ValueField(const TParagraphExportLayout& layout, const TEngineReaderSettings& settings) {
  return layout.value != nullptr ? std::string(layout.value) : FsdValueField(settings);
}

// The folder and file name of an export as the profile's input path gives it.
struct TExportPlace {
  std::string folder;  // with its trailing '/'
  std::string file;
};

std::vector<TExportPlace> ExportPlaces(const TParagraphExportLayout& layout, const std::string& path) {
  if (layout.file == nullptr) return {{ExtractFilePath(path), ExtractFileName(path)}};
  const std::string folder = IncludeTrailingPathDelimiter(path);
  std::vector<TExportPlace> places = {{folder, layout.file}};
  if (layout.expenditure != nullptr) places.push_back({folder, layout.expenditure});
  return places;
}

bool ExportsPresent(const TParagraphExportLayout& layout, const std::string& path) {
  if (layout.file == nullptr) return IsExistingFile(path);
  if (!DirectoryExists(path)) return false;
  for (const TExportPlace& place : ExportPlaces(layout, path)) {
    if (FindFileCaseInsensitive(place.folder, place.file).empty()) return false;
  }
  return true;
}

void RequireField(TDbfTable& table, const std::string& field) {
  if (table.FindField(field) == nullptr) {
    throw EReadDataError(std::string(kDbfFieldMissingMessage) + field + " (файл " + Quoted(table.FullFileName()) + ")");
  }
}

// The export's value field comes from the profile and goes into the SQL
// text: it must be a plain name of a field the export has.
void RequireValueField(TDbfTable& table, const std::string& field) {
  if (!IsFieldName(field) || table.FindField(field) == nullptr) {
    throw EReadDataError(std::string(kDbfValueFieldMessage) + Quoted(AnsiToUtf8(field)) + " (файл " +
                         Quoted(table.FullFileName()) + ")");
  }
}

std::string FirstLine(const std::string& log) {
  const std::size_t end = log.find_first_of("\r\n");
  return log.substr(0, end);
}

// How a value of the export goes into a field of the engine table: as the
// record copy of an import puts it there, by the destination's kind, which
// is told once per field rather than once per value.
enum class TCopyKind : std::uint8_t { kLargeInt, kBytes, kValue };

TCopyKind CopyKindOf(TField& dest) {
  if (dynamic_cast<TLargeintField*>(&dest) != nullptr) return TCopyKind::kLargeInt;
  if (dynamic_cast<TBytesField*>(&dest) != nullptr) return TCopyKind::kBytes;
  return TCopyKind::kValue;
}

void CopyValue(const TField& source, TField& dest, TCopyKind kind) {
  if (source.IsNull()) {
    dest.Clear();
    return;
  }
  switch (kind) {
    case TCopyKind::kLargeInt:
      dest.SetAsLargeInt(source.AsLargeInt());
      return;
    case TCopyKind::kBytes:
      dest.SetAsString(source.AsString());
      return;
    case TCopyKind::kValue:
      dest.SetValue(source.Value());
      return;
  }
}

// An export opened read-only with the fields a paragraph's sum reads
// checked present: its key, its selector (when the layout has one) and its
// amount, whose name comes from the profile when the layout gives none.
void OpenExport(TDbfTable& table, const TExportPlace& place, const TParagraphExportLayout& layout,
                const std::string& value_field) {
  OpenDbfReadOnly(table, place.folder, place.file);
  RequireField(table, layout.key);
  if (layout.selector != nullptr) RequireField(table, layout.selector);
  if (layout.value != nullptr) {
    RequireField(table, value_field);
  } else {
    RequireValueField(table, value_field);
  }
}

// `target` made anew, closed, with the copied fields as the export has them
// and the amount as a 64-bit integer: the import of an empty data set of
// those fields makes it.
void MakeTargetTable(TTesselTable& target, const std::vector<const TField*>& copied, const TField& amount_field,
                     const std::string& shown) {
  TMemoryDataSet shape;
  for (const TField* field : copied) shape.FieldDefs().Add(field->FieldName(), field->DataType(), field->Size());
  shape.FieldDefs().Add(amount_field.FieldName(), TFieldType::ftLargeint);
  shape.Open();
  target.Close();
  std::string log;
  if (!target.ImportTableWithLog(shape, log)) {
    throw EReadDataError(std::string(kDbfImportMessage) + shown, AnsiToUtf8(FirstLine(log)));
  }
}

// The first record the copy refused. A refusal does not end the copy: an
// export that cannot be read further on is named before any refusal, so the
// person mends the file first.
class TCopyRefusals {
 public:
  // Runs `store`; a failure of the export itself (EDbfError) goes on up, any
  // other is the record's refusal. True when `store` went through.
  template <typename Store>
  bool Try(std::int64_t record_no, std::string_view field_name, Store&& store) {
    try {
      store();
      return true;
    } catch (const EDbfError&) {
      throw;
    } catch (const std::exception& error) {
      if (first_.empty()) first_ = TTesselTable::ImportCopyFailureLog(record_no, field_name, error.what());
      return false;
    }
  }

  void ThrowIfAny(const std::string& shown) const {
    if (!first_.empty()) throw EReadDataError(std::string(kDbfImportMessage) + shown, AnsiToUtf8(FirstLine(first_)));
  }

 private:
  std::string first_;  // the copy's log of the first refused record, empty while none was
};

// Opens the engine table for the copy and, unless the copy finished, drops
// its pending record and closes it again when the scope ends by an
// exception, so no half-copied record stays behind.
class TOpenTarget {
 public:
  explicit TOpenTarget(TTesselTable& target) : target_(target) { target_.Open(); }
  TOpenTarget(const TOpenTarget&) = delete;
  TOpenTarget& operator=(const TOpenTarget&) = delete;
  ~TOpenTarget() {
    if (!open_) return;
    try {
      target_.Cancel();
      target_.Close();
    } catch (...) {
      // The failure that unwinds is the one to report.
    }
  }

  // The copy went through: the table closes as usual, and may throw.
  void Close() {
    open_ = false;
    target_.Close();
  }

 private:
  TTesselTable& target_;  // outlives the guard
  bool open_ = true;
};

// The record copy from the export into the engine table, its fields and
// their copy kinds resolved once before the first record.
class TExportCopy {
 public:
  TExportCopy(TTesselTable& target, const std::vector<const TField*>& copied, const TField& amount_field)
      : target_(target), copied_(copied), amount_(target.FieldByName(amount_field.FieldName())) {
    for (const TField* field : copied_) {
      dest_.push_back(&target_.FieldByName(field->FieldName()));
      kinds_.push_back(CopyKindOf(*dest_.back()));
    }
  }

  // Inserts the export's current record with `value` (no value when
  // `read` is blank) and posts it; a value the engine table refuses is kept
  // in `refusals` and the record dropped.
  void CopyRecord(std::int64_t record_no, TDbfAmountRead read, TCurrency value, TCopyRefusals& refusals) {
    target_.Insert();
    for (std::size_t index = 0; index < copied_.size(); ++index) {
      const TField& source = *copied_[index];
      refusals.Try(record_no, source.FieldName(), [&] { CopyValue(source, *dest_[index], kinds_[index]); });
    }
    refusals.Try(record_no, amount_.FieldName(), [&] {
      if (read == TDbfAmountRead::kBlank) {
        amount_.Clear();
      } else {
        amount_.SetAsLargeInt(value.Raw());
      }
    });
    if (!refusals.Try(record_no, {}, [&] { target_.Post(); })) target_.Cancel();
  }

 private:
  TTesselTable& target_;                      // outlives the copy
  const std::vector<const TField*>& copied_;  // the export's fields, outlive the copy
  TField& amount_;                            // the target's amount field
  std::vector<TField*> dest_;                 // the target's field of each copied field
  std::vector<TCopyKind> kinds_;              // how each copied field goes into its target
};

// The export's amount of the current record; one that is not an amount or
// that the currency cannot hold ends the read naming it.
TDbfAmountRead ReadExportAmount(TDbfTable& table, const TField& amount_field, const std::string& shown,
                                TCurrency& value) {
  const TDbfAmountRead read = ReadDbfAmount(table, amount_field, value);
  if (read == TDbfAmountRead::kNotAnAmount) RaiseDbfNotAnAmount(table, amount_field);
  if (read == TDbfAmountRead::kOutOfRange) {
    throw EReadDataError(std::string(kAmountOutOfRangeMessage) + "файл " + shown + ", запис " +
                         std::to_string(table.PhysicalRecNo()) + ", поле " + amount_field.FieldName() + ".");
  }
  return read;
}

// The export's key, selector and amount copied into `target`, indexed on
// its key; no sum reads the other fields. The amount goes in as whole
// ten-thousandths in a 64-bit integer, read from the decimal text the export
// stores (ReadDbfAmount): the engine's floating types would lose a cent from
// 2^46 up, while its integer SUM is exact and checks overflow. An amount the
// currency cannot hold, or a record the copy refused, ends the read naming
// the first, since every sum would silently be short; an export that cannot
// be read is named before any refusal of the copy.
//
// The records go into the table straight from the export, one pass and no
// copy in between.
void ImportExport(TTesselTable& target, const TExportPlace& place, const TParagraphExportLayout& layout,
                  const std::string& value_field) {
  TDbfTable table;
  OpenExport(table, place, layout, value_field);
  const std::string shown = Quoted(table.FullFileName());
  std::vector<const TField*> copied = {&table.FieldByName(layout.key)};
  if (layout.selector != nullptr) copied.push_back(&table.FieldByName(layout.selector));
  const TField& amount_field = table.FieldByName(value_field);
  MakeTargetTable(target, copied, amount_field, shown);
  TOpenTarget open_target(target);
  TExportCopy copy(target, copied, amount_field);
  TCopyRefusals refusals;
  std::int64_t record_no = 0;
  try {
    for (table.First(); !table.Eof(); table.Next()) {
      TCurrency value;
      const TDbfAmountRead read = ReadExportAmount(table, amount_field, shown, value);
      copy.CopyRecord(++record_no, read, value, refusals);
    }
  } catch (const EDbfError& error) {
    RethrowDbfReadError(error);
  }
  table.Close();
  open_target.Close();
  refusals.ThrowIfAny(shown);
  target.AddIndex(kKeyIndexName, layout.key);
}

// The export's key of a paragraph: the digits of its trimmed code.
int ParagraphKey(const TParagraphLine& paragraph) {
  int key = 0;
  if (!TryDigitsToInt(TrimControls(paragraph.shif), key)) {
    throw EReadDataError(std::string(kParagraphCodeMessage) + Quoted(AnsiToUtf8(paragraph.shif)) +
                         ParagraphPlace(paragraph));
  }
  return key;
}

// The paragraph's amounts, one a record: they are summed exactly here
// (ParagraphSum), as the engine's SUM checks every step and so refused
// amounts that pass the limit and come back.
std::string SumSql(TPDataType kind, const std::string& value_field, bool expenditure) {
  switch (kind) {
    case TPDataType::PFSDDBF:
      return "select " + value_field + " as val from " + (expenditure ? "dbfr" : "dbf") + " where par=:par";
    case TPDataType::PBcomS2001:
      return "select ob_pvalue as val from dbf where shif=:par and pgroup=:group";
    default:
      return expenditure ? "select IZ as val from dbf where P1=:par and A4=2"
                         : "select IZ as val from dbf where P1=:par and A4=1";
  }
}

// The sum of the paragraph's ten-thousandths (ImportExport), checked whole.
TCurrency ParagraphSum(TTesselQuery& query, const TParagraphLine& paragraph, const std::string& file) {
  __int128 sum = 0;
  TField& value = query.FieldByName("val");
  for (query.First(); !query.Eof(); query.Next()) {
    if (!value.IsNull()) sum += value.AsLargeInt();
  }
  if (!InAmountRange(sum)) {
    throw EReadDataError(std::string(kAmountOutOfRangeMessage) + "сборът на параграф " + AnsiToUtf8(paragraph.shif) +
                         ", ред " + std::to_string(paragraph.row_number) + ", файл " + Quoted(file) + ".");
  }
  return TCurrency::FromRaw(static_cast<std::int64_t>(sum));
}

bool LoadDbfParagraphs(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts, TReadDataPort& ui,
                       TPDataType kind) {
  TBusyWindow busy(ui);
  TProgressDialog progress(ui);
  const TEngineReaderSettings settings = ReadEngineReaderSettings(database, current);
  const std::string value_field = ValueField(LayoutOf(kind), settings);
  TTesselQuery& query = parts.EngineTables().qDBF();
  const std::vector<TExportPlace> places = ExportPlaces(LayoutOf(kind), current.ParagraphInputPath());
  StoreParagraphAmounts(database, current, progress, settings, [&](const TParagraphLine& paragraph, bool expenditure) {
    query.Close();
    query.SetSQLText(SumSql(kind, value_field, expenditure));
    if (kind == TPDataType::PBcomS2001) query.ParamByName("group").SetAsInteger(expenditure ? 2 : 1);
    query.ParamByName("par").SetAsInteger(ParagraphKey(paragraph));
    query.Open();
    const TExportPlace& place = places[expenditure && places.size() > 1 ? 1 : 0];
    const TCurrency value = ParagraphSum(query, paragraph, place.folder + place.file);
    query.Close();
    return value;
  });
  ReopenCheckedRowAmounts(database, current);
  return true;
}

}  // namespace

bool PrepareDbfParagraphInput(TDataContext& context, TPDataType kind) {
  const TParagraphExportLayout& layout = LayoutOf(kind);
  const std::string& path = context.ParagraphInputPath();
  if (!ExportsPresent(layout, path)) {
    std::vector<const char*> files;
    if (layout.file != nullptr) files.push_back(layout.file);
    if (layout.expenditure != nullptr) files.push_back(layout.expenditure);
    context.Port().ShowMessage(TMessageKind::kWarning, DbfFilesMissingText(kParagraphInputWords, path, files));
    return false;
  }
  for (const TParagraphLine& paragraph : ReadParagraphLines(context, context)) {
    ParagraphB3Row(paragraph);
    ParagraphKey(paragraph);
  }
  const std::string value_field = ValueField(layout, ReadEngineReaderSettings(context, context));
  TEngineTables& engine = context.EngineTables();
  engine.qDBF().Close();
  const std::vector<TExportPlace> places = ExportPlaces(layout, path);
  ImportExport(engine.mDBF(), places[0], layout, value_field);
  if (places.size() > 1) ImportExport(engine.mDBFr(), places[1], layout, value_field);
  return true;
}

bool LoadB3FromFsdDbf(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts, TReadDataPort& ui) {
  return LoadDbfParagraphs(database, current, parts, ui, TPDataType::PFSDDBF);
}

bool LoadB3FromBcomDbf(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts, TReadDataPort& ui) {
  return LoadDbfParagraphs(database, current, parts, ui, TPDataType::PBcomS2001);
}

bool LoadB3FromFsd2Dbf(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts, TReadDataPort& ui) {
  return LoadDbfParagraphs(database, current, parts, ui, TPDataType::PFSDDBF2);
}
