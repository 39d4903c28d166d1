// The DBF export readers; see dbf_readers.h.
#include "app/inputs/dbf_readers.h"

#include <array>
#include <string>
#include <vector>

#include "app/data/data_context.h"
#include "app/errors/error_text.h"
#include "app/ports/ui_port.h"
#include "app/data/parse_amount.h"
#include "app/inputs/account_values.h"
#include "app/inputs/read_data_error.h"
#include "dbf/base/dbf_error.h"
#include "dbf/file/dbf_file.h"
#include "dbf/table/dbf_table.h"
#include "platform/data/db_error.h"
#include "platform/data/db_types.h"
#include "platform/io/file_access.h"
#include "platform/io/stream.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "platform/text/trim.h"

namespace {

// Where a trial-balance export keeps its account and its six amounts.
struct TBalanceExportLayout {
  const char* file_name;
  const char* account_field;
  std::array<const char*, 6> amount_fields;  // NSDT .. KSKT in this order
};

// A field's position is what ties it to its amount: "DO1" at index 2 fills amounts[2], just as
// "OBDT" does in the other layout. Reordering a list would put figures in the wrong columns
// without any error.
constexpr TBalanceExportLayout kFsdLayout = {kFsdBalanceFile, "SM", {"NSD1", "NSK1", "DO1", "KO1", "KSD1", "KSK1"}};
constexpr TBalanceExportLayout kBcomLayout = {
    kBcomBalanceFile, "SHIF", {"NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"}};

// Each kind but SFSDDBF gets the second layout, so a new kind needs its own branch here or its
// export is looked up under the wrong file and field names.
const TBalanceExportLayout& LayoutOf(TSDataType kind) { return kind == TSDataType::SFSDDBF ? kFsdLayout : kBcomLayout; }

std::string Quoted(const std::string& text) { return "„" + text + "“"; }

// Missing fields are reported by exception, so callers get a reference they need not test. The
// field belongs to the table and must not outlive it.
TField& ExportField(TDbfTable& table, const char* field_name) {
  TField* field = table.FindField(field_name);
  if (field == nullptr) {
    throw EReadDataError(std::string(kDbfFieldMissingMessage) + field_name + " (файл " + Quoted(table.FullFileName()) +
                         ")");
  }
  return *field;
}

// Makes one pass over the export, in which a record becomes a line, is dropped, has its number
// noted in `accountless`, or ends the read. An EDbfError from the reader goes through to
// ReadTrialBalanceExport, which words it for the user.
std::vector<TBalanceLine> ReadBalanceLines(TDbfTable& table, const TBalanceExportLayout& layout,
                                           std::vector<int>& accountless) {
  TField& account = ExportField(table, layout.account_field);
  std::array<TField*, 6> amounts{};
  // The fields are resolved before the first record, so a missing one is reported even for an
  // export without records.
  for (std::size_t column = 0; column < amounts.size(); ++column) {
    amounts[column] = &ExportField(table, layout.amount_fields[column]);
  }
  std::vector<TBalanceLine> lines;
  for (table.First(); !table.Eof(); table.Next()) {
    TBalanceLine line;
    bool all_zero = true;
    // Overflow is only remembered at this point, since what happens to it depends on the code read
    // below: without an account the record is merely noted, with one it ends the read.
    bool out_of_range[6] = {};
    for (std::size_t column = 0; column < amounts.size(); ++column) {
      const TDbfAmountRead read = ReadDbfAmount(table, *amounts[column], line.amounts[column]);
      // Unlike an overflow, a value that is no amount ends the read at once, even in a record
      // without an account.
      if (read == TDbfAmountRead::kNotAnAmount) RaiseDbfNotAnAmount(table, *amounts[column]);
      out_of_range[column] = read == TDbfAmountRead::kOutOfRange;
      // ReadDbfAmount can report an overflow with the value set back to zero, so the flag is
      // tested first. Otherwise a record with a huge amount could pass for an all-zero one and be
      // dropped.
      if (out_of_range[column] || !ZeroToTheCent(line.amounts[column])) all_zero = false;
    }
    line.code = std::string(TrimControls(account.AsString()));
    // A line without an account matches no chart entry and no row: it
    // would only stand in the trial-balance lists as a blank account.
    if (line.code.empty()) {
      // The physical record number is kept, so the user can find the record in the file. A record
      // with neither account nor amounts leaves no trace.
      if (!all_zero) accountless.push_back(table.PhysicalRecNo());
      continue;
    }
    const std::string record = std::to_string(table.PhysicalRecNo());
    // The lines keep kAccountCodeSize characters: a longer code would end
    // the read with the database's own truncation text. A line that is
    // zero to the cent was never stored, whatever its code.
    if (line.code.size() > kAccountCodeSize) {
      if (all_zero) continue;
      throw EReadDataError(std::string(kAccountTooLongMessage) + AnsiToUtf8(line.code) + " (запис " + record + ")");
    }
    // Reached only with a code of acceptable length, so a record with both faults is reported for
    // its code. Among several overflowing amounts the first in layout order is named.
    for (std::size_t column = 0; column < amounts.size(); ++column) {
      if (out_of_range[column]) {
        throw EReadDataError(std::string(kAmountOutOfRangeMessage) + "файл " + Quoted(table.FullFileName()) +
                             ", запис " + record + ", поле " + layout.amount_fields[column] + ".");
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The whole export is read into memory and closed before anything is stored, so a bad record ends
// the read before StoreBalanceLines is called. It expects the file to exist: a failed open
// surfaces as EReadDataError, not as a warning.
TBalanceReadResult ReadTrialBalanceExport(TDatabaseContext& database, TCurrentContext& current,
                                          const std::string& folder, const TBalanceExportLayout& layout) {
  TDbfTable table;
  OpenDbfReadOnly(table, IncludeTrailingPathDelimiter(folder), layout.file_name);
  TBalanceReadResult result;
  result.read = true;
  result.lines_are_records = true;
  std::vector<TBalanceLine> lines;
  try {
    lines = ReadBalanceLines(table, layout, result.accountless_lines);
  } catch (const EDbfError& error) {
    // Has to be called inside this handler, because it may rethrow the exception being handled.
    RethrowDbfReadError(error);
  }
  const std::string file = table.FullFileName();
  table.Close();
  result.repeated_accounts = MergeRepeatedAccounts(lines, file);
  StoreBalanceLines(database, current, lines);
  return result;
}

TBalanceReadResult LoadTrialBalanceExport(TUiPort& port, TDatabaseContext& database, TCurrentContext& current,
                                          TReadDataPort& ui, TSDataType kind) {
  // The check has already shown its warning when it fails, so an empty result goes back before the
  // busy window appears or any data is touched.
  if (!CheckDbfBalanceInput(port, current, kind)) return {};
  TBusyWindow busy(ui);
  const TBalanceReadResult result =
      ReadTrialBalanceExport(database, current, current.BalanceInputPath(), LayoutOf(kind));
  const TCurrentKeys keys = CurrentKeys(current);
  // Runs after the lines are stored, and the rows are reopened last, so that they are read with
  // the new values in place.
  FillAccountValuesFromTrialBalance(database.Sql(), keys.profile_id, keys.period_id);
  ReopenCheckedRowAmounts(database, current);
  return result;
}

// Drops signs and separators as well as letters: "-5" gives "5" and "1.5" gives "15". Leading
// zeros stay, and text without digits gives an empty string.
std::string Digits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

}  // namespace

// Whatever is not a date or time, a boolean or a numeric type counts as text, so ReadDbfAmount
// tries to parse it instead of refusing it by type.
TInputValueKind DbfValueKind(const TField& field) {
  switch (field.DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      return TInputValueKind::kDate;
    case TFieldType::ftBoolean:
      return TInputValueKind::kBoolean;
    default:
      break;
  }
  return IsNumericFieldType(field.DataType()) ? TInputValueKind::kNumber : TInputValueKind::kText;
}

// Must be called while the offending record is still current: the shown text and the record number
// are both taken from the table's position. The field's type selects the explanation at the end.
void RaiseDbfNotAnAmount(TDbfTable& table, const TField& field) {
  throw EReadDataError(std::string(kDbfNotAnAmountMessage) + Quoted(ShownValue(AnsiToUtf8(field.AsString()))) +
                       " (файл " + Quoted(table.FullFileName()) + ", запис " + std::to_string(table.PhysicalRecNo()) +
                       ", поле " + AnsiToUtf8(field.FieldName()) + ") " + NotAnAmountWhy(DbfValueKind(field)) + ".");
}

// Read in place, as the data set reads its fields: nothing is allocated
// per record.
TDbfAmountRead ReadDbfAmount(TDbfTable& table, const TField& field, TCurrency& value) {
  // Cleared first, so a blank field yields zero and not the amount left from an earlier call.
  value = TCurrency();
  const TInputValueKind kind = DbfValueKind(field);
  if (kind != TInputValueKind::kNumber) {
    // Null is tested before the kind, so an empty date or boolean field counts as blank, while a
    // filled one is refused.
    if (field.IsNull()) return TDbfAmountRead::kBlank;
    if (kind != TInputValueKind::kText) return TDbfAmountRead::kNotAnAmount;
    const std::string text = AnsiToUtf8(field.AsString());
    if (TrimAmountBlanks(text).empty()) return TDbfAmountRead::kBlank;
    switch (AmountFromText(text, value)) {
      case TAmountText::kAmount:
        return TDbfAmountRead::kAmount;
      case TAmountText::kOutOfRange:
        return TDbfAmountRead::kOutOfRange;
      case TAmountText::kNotAnAmount:
        break;
    }
    return TDbfAmountRead::kNotAnAmount;
  }
  const TDbfFile* file = table.DbfFile();
  // FieldNo counts from 1 and Layout from 0, so the table's first field is Layout(0).
  const TDbfFile::TFieldLayout* layout = file != nullptr ? file->Layout(field.FieldNo() - 1) : nullptr;
  const std::uint8_t* record = table.CurrentRecord();
  // Without stored decimal text to read, the amount comes through a double. The text path below
  // avoids that detour and keeps the digits exact.
  if (layout == nullptr || layout->form != TDbfFile::TStoredForm::kText || record == nullptr) {
    if (field.IsNull()) return TDbfAmountRead::kBlank;
    if (TCurrency::TryFromDouble(field.AsFloat(), value) && InAmountRange(value)) return TDbfAmountRead::kAmount;
    value = TCurrency();
    return TDbfAmountRead::kOutOfRange;
  }
  // The reader's own notion of a number: text that is none is refused as
  // reading the field refuses it (EDbfError kNotANumber). The buffer is
  // kept so that a long amount allocates once, not once per record.
  thread_local std::string text;
  if (!table.NumberText(field, text)) return TDbfAmountRead::kBlank;
  // One range for every input: -922337203685477.5808 fits the currency type
  // but not its sign turned, which a paragraph's "+" or "-" does.
  if (TCurrency::TryParse(text, value, '.') && InAmountRange(value)) return TDbfAmountRead::kAmount;
  // The parse may have succeeded and only the range test failed, so the value is reset lest a
  // caller use the refused amount.
  value = TCurrency();
  return TDbfAmountRead::kOutOfRange;
}

// False covers a blank, a number not stored as text and the lack of a current record alike, so
// callers cannot tell these apart. Text that is no number raises EDbfError from the reader.
bool DbfNumberText(TDbfTable& table, const TField& field, std::string& text) {
  text.clear();
  const TDbfFile* file = table.DbfFile();
  const TDbfFile::TFieldLayout* layout = file != nullptr ? file->Layout(field.FieldNo() - 1) : nullptr;
  if (layout == nullptr || layout->form != TDbfFile::TStoredForm::kText || table.CurrentRecord() == nullptr) {
    return false;
  }
  return table.NumberText(field, text);
}

// A code without digits reaches the conversion as an empty string and gives false, as do digits
// too large for an int, such as "3000000000". PrepareDbfParagraphInput's code check rests on this.
bool TryDigitsToInt(std::string_view text, int& value) { return TryStrToInt(Digits(text), value); }

int DigitsToInt(std::string_view text) { return StrToInt(Digits(text)); }

// Read-only: nothing of the user's file changes. A file the DBF reader
// refuses, or one it ends silently on (a header that gives no records), is
// no table this program can read.
void OpenDbfReadOnly(TDbfTable& table, const std::string& folder, const std::string& file_name) {
  // Read-only mode, folder and name must all be set before Open, which acts on them.
  table.SetReadOnly(true);
  table.SetFilePath(folder);
  table.SetTableName(file_name);
  const std::string shown = Quoted(table.FullFileName());
  try {
    table.Open();
  } catch (const EAbort&) {
    throw EReadDataError(std::string(kDbfUnreadableMessage) + shown);
  } catch (const EDbfError& error) {
    // The readable reason goes into the message shown, while the library's own text travels
    // separately as the exception's second argument.
    const std::string reason = DbfFailureReason(error);
    throw EReadDataError(std::string(kDbfUnreadableMessage) + shown + (reason.empty() ? "" : " (" + reason + ")."),
                         error.what());
  } catch (const EDatabaseError& error) {
    throw EReadDataError(std::string(kDbfUnreadableMessage) + shown, error.what());
  } catch (const EStreamError& error) {
    throw EReadDataError(std::string(kDbfUnreadableMessage) + shown, error.what());
  }
}

// Never returns, and must be called from a catch block: the bare throw below re-raises the current
// exception, and outside a handler it would terminate the program.
void RethrowDbfReadError(const EDbfError& error) {
  const std::vector<std::string>& args = error.Args();
  // The size test guards the indexing below: the arguments are the file, the record number, the
  // field and the offending text, in that order.
  if (error.DbfKind() != TDbfErrorKind::kNotANumber || args.size() < 4) throw;
  // The file's name is the path as given (UTF-8); the field and the text
  // come from the table, in its ANSI code page. A number the reader cannot
  // hold ("1e400") is a number beyond the range, not text that is none.
  const std::string text = AnsiToUtf8(args[3]);
  std::string number(TrimAmountBlanks(text));
  for (char& c : number) {
    // The number test gets a point as decimal sign, so "12,5" is checked as "12.5".
    if (c == ',') c = '.';
  }
  if (IsNumberText(number)) {
    throw EReadDataError(std::string(kAmountOutOfRangeMessage) + Quoted(GroupedFigure(number)) + ", файл " +
                         Quoted(args[0]) + ", запис " + args[1] + ", поле " + AnsiToUtf8(args[2]) + ".");
  }
  throw EReadDataError(std::string(kDbfNotANumberMessage) + Quoted(ShownValue(AnsiToUtf8(args[3]))) + " (файл " + Quoted(args[0]) +
                       ", запис " + args[1] + ", поле " + AnsiToUtf8(args[2]) + ").");
}

std::string DbfFilesMissingText(const char* words, const std::string& path, std::span<const char* const> files) {
  return std::string(kDbfFilesMissingMessage) + " \"" + words + "\" " + kDbfFilesMissingTail + "\n" +
         MissingInputLine(path, files);
}

bool CheckDbfBalanceInput(TUiPort& port, TCurrentContext& current, TSDataType kind) {
  const std::string& folder = current.BalanceInputPath();
  // The folder is tested first, so the file search, which ignores letter case, runs only in a
  // folder that exists. Either failure gives the same warning.
  if (!DirectoryExists(folder) ||
      FindFileCaseInsensitive(IncludeTrailingPathDelimiter(folder), LayoutOf(kind).file_name).empty()) {
    const char* const files[] = {LayoutOf(kind).file_name};
    port.ShowMessage(TMessageKind::kWarning, DbfFilesMissingText(kBalanceInputWords, folder, files));
    return false;
  }
  return true;
}

// The full load: input check, storing, account values and reopened rows.
// ReadTrialBalanceFromFsdDbf does only the reading and storing.
TBalanceReadResult LoadTrialBalanceFromFsdDbf(TUiPort& port, TDatabaseContext& database, TCurrentContext& current,
                                              TReadDataPort& ui) {
  return LoadTrialBalanceExport(port, database, current, ui, TSDataType::SFSDDBF);
}

TBalanceReadResult LoadTrialBalanceFromBcomDbf(TUiPort& port, TDatabaseContext& database, TCurrentContext& current,
                                               TReadDataPort& ui) {
  return LoadTrialBalanceExport(port, database, current, ui, TSDataType::SBcomS2001);
}

// Takes the folder from the caller instead of the current input path, and shows no warning or busy
// window. Filling the account values and reopening the rows are left to the caller.
TBalanceReadResult ReadTrialBalanceFromFsdDbf(TDatabaseContext& database, TCurrentContext& current,
                                              const std::string& folder) {
  return ReadTrialBalanceExport(database, current, folder, kFsdLayout);
}

TBalanceReadResult ReadTrialBalanceFromBcomDbf(TDatabaseContext& database, TCurrentContext& current,
                                               const std::string& folder) {
  return ReadTrialBalanceExport(database, current, folder, kBcomLayout);
}
