// The local cursor's export of its table as an SQL script of the engine's own
// dialect (local_cursor.h): DROP TABLE, CREATE TABLE with its columns,
// primary key and foreign keys, CREATE INDEX (each optionally after DROP
// INDEX) and one INSERT per row, which the SQL processor reads back into
// the same table.
//
// Layout: statements end in ";" and a carriage return and line feed; each
// column definition, index column and row value stands on a line of its
// own after a tab. Keywords come from the engine's reserved-word table,
// type names from the SQL type-name table.
//
// Every value is written so that the lexer reads it back as the same value:
// texts quoted with inner quotes doubled, numbers with "." as the decimal
// point whatever the settings say (defaults and bounds as well as rows),
// fractions in as many digits as the binary value needs, dates, times and
// time stamps as TODATE with a fixed pattern, BLOBs and byte columns as
// TOBLOB of their MIME base 64 text.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/format_settings.h"
#include "platform/text/text_case.h"
#include "platform/text/text_format.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/const.h"
#include "sqlengine/storage/base/text_utils.h"
#include "sqlengine/storage/compress/compression.h"
#include "sqlengine/storage/table/cursor_state_guard.h"
#include "sqlengine/storage/value/data_types.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/value/variant.h"

namespace {

using D = TTesselDataType;

constexpr std::int64_t kNoMaxAutoincValue = INT64_MAX;
constexpr std::int32_t kMillisecondsPerSecond = 1000;
constexpr std::size_t kYearDigits = 4;
constexpr std::int32_t kMillisecondsPerMinute = 60 * kMillisecondsPerSecond;
constexpr std::int32_t kMillisecondsPerHour = 60 * kMillisecondsPerMinute;

// A keyword as the reserved-word table spells it; `word` must be one.
std::string Keyword(std::string_view word) { return std::string(ReservedWordText(FindReservedWord(word))); }

// The keywords of a script, looked up once per export.
struct TScriptWords {
  std::string action = Keyword("ACTION"), autoinc_initial = Keyword("INITIALVALUE");
  std::string blob_algorithm = Keyword("BLOBCOMPRESSIONALGORITHM"), blob_block = Keyword("BLOBBLOCKSIZE");
  std::string blob_mode = Keyword("BLOBCOMPRESSIONMODE"), cascade = Keyword("CASCADE"), create = Keyword("CREATE");
  std::string cycled = Keyword("CYCLED"), default_word = Keyword("DEFAULT"), delete_word = Keyword("DELETE");
  std::string desc = Keyword("DESC"), drop = Keyword("DROP"), exists = Keyword("EXISTS");
  std::string foreign = Keyword("FOREIGN"), full = Keyword("FULL"), if_word = Keyword("IF");
  std::string increment = Keyword("INCREMENT"), index = Keyword("INDEX"), insert = Keyword("INSERT");
  std::string into = Keyword("INTO"), key = Keyword("KEY"), match = Keyword("MATCH");
  std::string max_value = Keyword("MAXVALUE"), memory = Keyword("MEMORY"), mime64 = Keyword("MIME64");
  std::string min_value = Keyword("MINVALUE"), no = Keyword("NO"), nocase = Keyword("NOCASE");
  std::string no_cycled = Keyword("NOCYCLED"), no_max_value = Keyword("NOMAXVALUE");
  std::string no_min_value = Keyword("NOMINVALUE"), not_word = Keyword("NOT"), null = Keyword("NULL");
  std::string on = Keyword("ON"), partial = Keyword("PARTIAL"), primary = Keyword("PRIMARY");
  std::string references = Keyword("REFERENCES"), set = Keyword("SET"), table = Keyword("TABLE");
  std::string toblob = Keyword("TOBLOB"), todate = Keyword("TODATE"), unique = Keyword("UNIQUE");
  std::string update = Keyword("UPDATE"), values = Keyword("VALUES");
};

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char ch : text) {
    quoted += ch;
    if (ch == '\'') quoted += '\'';
  }
  quoted += '\'';
  return quoted;
}

// The shortest decimal text, "." as the point, that reads back as `number`.
template <typename T>
std::string ShortestText(T number) {
  char buffer[64];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), number);
  return std::string(buffer, written.ptr);
}

// Bytes of a BLOB value read whole: its stored form ends in a terminator
// that is not part of the data.
std::int64_t BlobDataLength(const TTesselVariant& value) {
  const std::int64_t terminator = value.DataType() == D::bdtWideMemo ? 2 : 1;
  return std::max<std::int64_t>(0, value.DataSize() - terminator);
}

// The script writer of one ExportToSQL call.
class TSQLScriptWriter {
 public:
  TSQLScriptWriter(TTesselLocalCursor& cursor, bool bracketed_names, std::string& sql)
      : cursor_(cursor), bracketed_(bracketed_names), sql_(sql) {
    table_ = (cursor.InMemory() ? words_.memory + " " : std::string()) + Name(cursor.TableName());
  }

  void DropTable() { sql_ += words_.drop + " " + words_.table + " " + table_ + " " + words_.cascade + ";\r\n"; }
  void CreateTable();
  void DropIndex(const TTesselIndexDef& index) {
    sql_ += words_.drop + " " + words_.index + " " + words_.if_word + " " + words_.exists + " " + table_ + "." +
            Name(index.Name()) + ";\r\n";
  }
  void CreateIndex(const TTesselIndexDef& index);
  // One INSERT for the row in the cursor's RecordBuffer.
  void Insert(bool with_blob_data);

 private:
  std::string Name(std::string_view name) const {
    return bracketed_ ? "[" + std::string(name) + "]" : std::string(name);
  }
  std::string ColumnDefinition(const TTesselFieldDef& field) const;
  std::string AutoincClause(const TTesselFieldDef& field) const;
  std::string KeyColumn(const TTesselIndexColumn& column) const;
  std::string ForeignKeyClause(const TTesselConstraintDefForeignKey& key) const;
  std::string ActionClause(const std::string& event, std::uint8_t action) const;
  std::string ValueText(const TTesselVariant& value) const;
  std::string DateTimeText(const TTesselVariant& value) const;
  std::string BinaryText(const std::uint8_t* data, std::int64_t length) const;

  TTesselLocalCursor& cursor_;
  const bool bracketed_;
  std::string& sql_;  // the caller's text, appended to
  const TScriptWords words_;
  std::string table_;         // T of the statements
  TTesselVariant row_value_;  // reused for every field of every row
};

void TSQLScriptWriter::CreateTable() {
  sql_ += words_.create + " " + words_.table + " " + table_ + " (\r\n";
  const TTesselFieldDefs& fields = cursor_.FieldDefs();
  for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
    if (field_no > 0) sql_ += ",\r\n";
    sql_ += "\t" + ColumnDefinition(fields.GetItem(field_no));
  }
  const TTesselIndexDefs& indexes = cursor_.IndexDefs();
  for (std::int32_t index_no = 0; index_no < indexes.GetCount(); ++index_no) {
    const TTesselIndexDef& index = indexes.GetIndexDef(index_no);
    if (!index.Primary()) continue;
    sql_ += ",\r\n" + words_.primary + " " + words_.key + " " + Name(index.Name()) + " (";
    for (std::int32_t column = 0; column < index.GetColumnCount(); ++column) {
      if (column > 0) sql_ += ", ";
      sql_ += KeyColumn(index.GetColumn(column));
    }
    sql_ += ")";
  }
  const TTesselConstraintDefs& constraints = cursor_.ConstraintDefs();
  for (std::int32_t constraint_no = 0; constraint_no < constraints.GetCount(); ++constraint_no) {
    const TTesselConstraintDef& constraint = constraints.GetItem(constraint_no);
    if (constraint.Kind() != TTesselConstraintKind::ckForeignKey) continue;
    sql_ += ",\r\n" + ForeignKeyClause(static_cast<const TTesselConstraintDefForeignKey&>(constraint));
  }
  sql_ += "\r\n);\r\n";
}

std::string TSQLScriptWriter::ColumnDefinition(const TTesselFieldDef& field) const {
  std::string text = Name(field.Name());
  const TTesselFieldType type = field.FieldType();
  if (IsAutoIncFieldType(type)) {
    text += " " + AutoincClause(field);
  } else {
    text += " " + std::string(FieldTypeToSQLName(type));
    if (IsStringFieldType(type) || IsBytesFieldType(type)) text += " (" + std::to_string(field.Size()) + ")";
  }
  if (IsBlobFieldType(type)) {
    const auto algorithm = static_cast<TTesselCompressionAlgorithm>(field.BlobCompressionAlgorithm());
    text += " " + words_.blob_block + " " + std::to_string(field.BlobBlockSize()) + " " + words_.blob_algorithm +
            " " + std::string(CompressionAlgorithmName(algorithm)) + " " + words_.blob_mode + " " +
            std::to_string(field.BlobCompressionMode());
  }
  if (!field.DefaultValue().IsNull()) text += " " + words_.default_word + " " + ValueText(field.DefaultValue());
  const TTesselConstraintDefs& constraints = cursor_.ConstraintDefs();
  const std::string upper_name = AnsiUpperCase(field.Name());
  for (std::int32_t constraint_no = 0; constraint_no < constraints.GetCount(); ++constraint_no) {
    const TTesselConstraintDef& constraint = constraints.GetItem(constraint_no);
    if (AnsiUpperCase(constraint.TargetName()) != upper_name) continue;
    if (constraint.Kind() == TTesselConstraintKind::ckNotNull) {
      text += " " + words_.not_word + " " + words_.null;
    } else if (constraint.Kind() == TTesselConstraintKind::ckCheck) {
      const auto& check = static_cast<const TTesselConstraintDefCheck&>(constraint);
      if (!check.MinValue().IsNull()) text += " " + words_.min_value + " " + ValueText(check.MinValue());
      if (!check.MaxValue().IsNull()) text += " " + words_.max_value + " " + ValueText(check.MaxValue());
    }
  }
  return text;
}

std::string TSQLScriptWriter::AutoincClause(const TTesselFieldDef& field) const {
  std::string text = " " + std::string(FieldTypeToSQLName(TTesselFieldType::aftAutoInc)) + " (" +
                     std::string(FieldTypeToSQLName(field.FieldType())) + " " + words_.autoinc_initial + " " +
                     std::to_string(field.AutoincInitialValue()) + " " + words_.increment + " " +
                     std::to_string(field.AutoincIncrement()) + " ";
  text += field.AutoincMinValue() == 0 ? words_.no_min_value
                                       : words_.min_value + " " + std::to_string(field.AutoincMinValue());
  text += " ";
  text += field.AutoincMaxValue() == kNoMaxAutoincValue
              ? words_.no_max_value
              : words_.max_value + " " + std::to_string(field.AutoincMaxValue());
  text += " " + (field.AutoincCycled() ? words_.cycled : words_.no_cycled) + ")";
  return text;
}

std::string TSQLScriptWriter::KeyColumn(const TTesselIndexColumn& column) const {
  std::string text = Name(column.FieldName);
  if (column.Descending) text += " " + words_.desc;
  if (column.CaseInsensitive) text += " " + words_.nocase;
  return text;
}

std::string TSQLScriptWriter::ForeignKeyClause(const TTesselConstraintDefForeignKey& key) const {
  std::string text = words_.foreign + " " + words_.key + " " + Name(key.Name()) + " (";
  for (std::size_t column = 0; column < key.Columns().size(); ++column) {
    if (column > 0) text += ", ";
    text += Name(key.Columns()[column].FieldName);
  }
  text += ") " + words_.references + " " + Name(key.TableName()) + " ";
  if (key.MatchType() == kTesselMatchFull) text += words_.match + " " + words_.full;
  if (key.MatchType() == kTesselMatchPartial) text += words_.match + " " + words_.partial;
  text += ActionClause(words_.delete_word, key.OnDelete());
  text += ActionClause(words_.update, key.OnUpdate());
  return text;
}

std::string TSQLScriptWriter::ActionClause(const std::string& event, std::uint8_t action) const {
  std::string name;
  switch (action) {
    case kTesselActionCascade: name = words_.cascade; break;
    case kTesselActionSetNull: name = words_.set + " " + words_.null; break;
    case kTesselActionSetDefault: name = words_.set + " " + words_.default_word; break;
    case kTesselActionNoAction: name = words_.no + " " + words_.action; break;
    default: return std::string();
  }
  return " " + words_.on + " " + event + " " + name;
}

void TSQLScriptWriter::CreateIndex(const TTesselIndexDef& index) {
  sql_ += words_.create + " ";
  if (index.Unique()) sql_ += words_.unique + " ";
  sql_ += words_.index + " " + Name(index.Name()) + " " + words_.on + " " + table_ + " (\r\n";
  for (std::int32_t column = 0; column < index.GetColumnCount(); ++column) {
    if (column > 0) sql_ += ",\r\n";
    sql_ += "\t" + KeyColumn(index.GetColumn(column));
  }
  sql_ += "\r\n);\r\n";
}

void TSQLScriptWriter::Insert(bool with_blob_data) {
  const TTesselFieldDefs& fields = cursor_.FieldDefs();
  sql_ += words_.insert + " " + words_.into + " " + table_ + " ";
  bool has_blob = false;
  std::string column_list;
  for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
    const TTesselFieldDef& field = fields.GetItem(field_no);
    if (IsBlobFieldType(field.FieldType())) {
      has_blob = true;
      continue;
    }
    if (!column_list.empty()) column_list += ", ";
    column_list += Name(field.Name());
  }
  if (!with_blob_data && has_blob) sql_ += "(" + column_list + ") ";
  sql_ += words_.values + " (\r\n";
  bool first = true;
  for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
    const bool blob = IsBlobFieldType(fields.GetItem(field_no).FieldType());
    if (blob && !with_blob_data) continue;
    if (!first) sql_ += ",\r\n";
    first = false;
    cursor_.GetFieldValue(row_value_, field_no, false, true);
    if (blob) {
      const std::int64_t length = row_value_.IsNull() ? 0 : BlobDataLength(row_value_);
      sql_ += "\t" + (length == 0 ? words_.null : BinaryText(row_value_.Data(), length));
    } else {
      sql_ += "\t" + ValueText(row_value_);
    }
    row_value_.Clear(D::bdtNone);
  }
  sql_ += "\r\n);\r\n";
}

std::string TSQLScriptWriter::ValueText(const TTesselVariant& value) const {
  if (value.IsNull()) return words_.null;
  const D type = value.DataType();
  if (IsDateTimeDataType(type)) return DateTimeText(value);
  // Byte strings have no text form; TOBLOB is the one literal that carries
  // them.
  if (type == D::bdtBytes || type == D::bdtVarBytes || type == D::bdtBlob) {
    return BinaryText(value.Data(), type == D::bdtBlob ? BlobDataLength(value) : value.DataSize());
  }
  // A fraction is written as the shortest text that reads back as the same
  // binary value: the settings' text form keeps 15 digits (4 decimals of a
  // currency amount) and would change the row it stands for.
  if (type == D::bdtSingle) return ShortestText(value.GetAsSingle());
  if (type == D::bdtDouble || type == D::bdtExtended || type == D::bdtCurrency) {
    return ShortestText(value.GetAsDouble());
  }
  std::string text = value.GetAsString();
  if (IsTextDataType(type)) return Quoted(text);
  if (IsNumericDataType(type)) {
    // The lexer reads numbers with "." only.
    std::replace(text.begin(), text.end(), FormatSettings().decimal_separator, '.');
  }
  return text;
}

std::string TSQLScriptWriter::DateTimeText(const TTesselVariant& value) const {
  std::int32_t day = kTesselDateDelta;
  std::int32_t milliseconds = 0;
  switch (value.DataType()) {
    case D::bdtDate: day = value.GetAsDateDays(); break;
    case D::bdtTime: milliseconds = value.GetAsTimeMSecs(); break;
    default: value.GetAsTimeStamp(day, milliseconds); break;
  }
  if (day == kTesselEmptyDate) return words_.null;
  if (milliseconds < 0) milliseconds = 0;
  int year = 0;
  int month = 0;
  int day_of_month = 0;
  DecodeDate(static_cast<TDateTime>(day - kTesselDateDelta), year, month, day_of_month);
  const std::int32_t hour = milliseconds / kMillisecondsPerHour;
  const std::int32_t minute = milliseconds % kMillisecondsPerHour / kMillisecondsPerMinute;
  const std::int32_t second = milliseconds % kMillisecondsPerMinute / kMillisecondsPerSecond;
  const std::int32_t millisecond = milliseconds % kMillisecondsPerSecond;
  // YYYY reads four characters: a year before 1000 needs its leading zeros.
  std::string year_text = std::to_string(year);
  if (year_text.size() < kYearDigits) year_text.insert(0, kYearDigits - year_text.size(), '0');
  return words_.todate + "('" + std::to_string(month) + "/" + std::to_string(day_of_month) + "/" + year_text +
         " " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
         std::to_string(second) + ":" + std::to_string(millisecond) + "','M/D/YYYY H24:N:S:Z')";
}

std::string TSQLScriptWriter::BinaryText(const std::uint8_t* data, std::int64_t length) const {
  if (length <= 0) return words_.null;
  return words_.toblob + " ('" + BinaryToMime64(data, length) + "'," + words_.mime64 + ")";
}

}  // namespace

void TTesselLocalCursor::ExportToSQL(bool with_structure, bool with_drop_table, std::string& sql,
                                     bool bracketed_names, bool with_blob_data, bool with_rows, bool with_drop_index,
                                     bool with_indexes) {
  sql.clear();
  TSQLScriptWriter writer(*this, bracketed_names, sql);
  if (with_structure) {
    if (with_drop_table) writer.DropTable();
    writer.CreateTable();
  }
  if (with_indexes) {
    const TTesselIndexDefs& indexes = IndexDefs();
    for (std::int32_t index_no = 0; index_no < indexes.GetCount(); ++index_no) {
      const TTesselIndexDef& index = indexes.GetIndexDef(index_no);
      if (index.Primary()) continue;
      if (with_drop_index) writer.DropIndex(index);
      writer.CreateIndex(index);
    }
  }
  if (!with_rows) return;
  OpenedTable();
  // The rows are read into a buffer of their own; the caller's place and
  // RecordBuffer come back when they are written, also on failure.
  TTesselMemoryPtr row = AllocRecordBuffer();
  TTesselCursorStateGuard kept(*this, row.get());
  FreeBlobs(false);
  SetToBegin();
  std::int32_t rows = 0;
  for (;;) {
    const TTesselGetRecordResult result = GetRecord(TTesselGetRecordMode::grmNext);
    if (result == TTesselGetRecordResult::grEOF) break;
    if (result != TTesselGetRecordResult::grOK) {
      throw ETesselException(kExportReadFailed20909, {TableName(), rows});
    }
    writer.Insert(with_blob_data);
    FreeBlobs(false);
    ++rows;
  }
}
