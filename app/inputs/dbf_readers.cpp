// The DBF export readers; see dbf_readers.h.
#include "app/inputs/dbf_readers.h"

#include <array>
#include <string>
#include <vector>

#include "app/data/data_context.h"
#include "app/data/error_text.h"
#include "app/data/ui_port.h"
#include "app/inputs/account_values.h"
#include "app/inputs/read_data_error.h"
#include "dbf/dbf_error.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_table.h"
#include "platform/data/db_error.h"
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

constexpr TBalanceExportLayout kFsdLayout = {kFsdBalanceFile, "SM", {"NSD1", "NSK1", "DO1", "KO1", "KSD1", "KSK1"}};
constexpr TBalanceExportLayout kBcomLayout = {
    kBcomBalanceFile, "SHIF", {"NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"}};

const TBalanceExportLayout& LayoutOf(TSDataType kind) { return kind == TSDataType::SFSDDBF ? kFsdLayout : kBcomLayout; }

std::string Quoted(const std::string& text) { return "„" + text + "“"; }

TField& ExportField(TDbfTable& table, const char* field_name) {
  TField* field = table.FindField(field_name);
  if (field == nullptr) {
    throw EReadDataError(std::string(kDbfFieldMissingMessage) + field_name + " (файл " + Quoted(table.FullFileName()) +
                         ")");
  }
  return *field;
}

std::vector<TBalanceLine> ReadBalanceLines(TDbfTable& table, const TBalanceExportLayout& layout) {
  TField& account = ExportField(table, layout.account_field);
  std::array<TField*, 6> amounts{};
  for (std::size_t column = 0; column < amounts.size(); ++column) {
    amounts[column] = &ExportField(table, layout.amount_fields[column]);
  }
  std::vector<TBalanceLine> lines;
  for (table.First(); !table.Eof(); table.Next()) {
    TBalanceLine line;
    bool all_zero = true;
    bool out_of_range[6] = {};
    for (std::size_t column = 0; column < amounts.size(); ++column) {
      // A text that is no number reads as 0, as the data set reads it.
      out_of_range[column] =
          ReadDbfAmount(table, *amounts[column], line.amounts[column]) == TDbfAmountRead::kOutOfRange;
      if (out_of_range[column] || !ZeroToTheCent(line.amounts[column])) all_zero = false;
    }
    line.code = std::string(TrimControls(account.AsString()));
    // A line without an account matches no chart entry and no row: it
    // would only stand in the trial-balance lists as a blank account.
    if (line.code.empty()) continue;
    const std::string record = std::to_string(table.PhysicalRecNo());
    // The lines keep kAccountCodeSize characters: a longer code would end
    // the read with the database's own truncation text. A line that is
    // zero to the cent was never stored, whatever its code.
    if (line.code.size() > kAccountCodeSize) {
      if (all_zero) continue;
      throw EReadDataError(std::string(kAccountTooLongMessage) + AnsiToUtf8(line.code) + " (запис " + record + ")");
    }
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

int ReadTrialBalanceExport(TDataContext& context, const std::string& folder, const TBalanceExportLayout& layout) {
  TDbfTable table;
  OpenDbfReadOnly(table, IncludeTrailingPathDelimiter(folder), layout.file_name);
  std::vector<TBalanceLine> lines = ReadBalanceLines(table, layout);
  table.Close();
  const int repeated = MergeRepeatedAccounts(lines);
  StoreBalanceLines(context, lines);
  return repeated;
}

TBalanceReadResult LoadTrialBalanceExport(TDataContext& context, TReadDataPort& ui, TSDataType kind) {
  if (!CheckDbfBalanceInput(context, kind)) return {};
  TBusyWindow busy(ui);
  const int repeated = ReadTrialBalanceExport(context, context.BalanceInputPath(), LayoutOf(kind));
  const TCurrentKeys keys = CurrentKeys(context);
  FillAccountValuesFromTrialBalance(context.Sql(), keys.profile_id, keys.period_id);
  context.ReopenRowAmounts();
  return {true, repeated};
}

std::string Digits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The shapes of a DBF number: an optional sign, digits with at most one
// decimal mark (digits on at least one side of it), then an optional "e"
// or "E" with an optional sign and digits.
bool IsDecimalText(std::string_view text, char mark) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  std::size_t digits = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) ++digits;
  if (pos < text.size() && text[pos] == mark) {
    for (++pos; pos < text.size() && IsDigit(text[pos]); ++pos) ++digits;
  }
  if (digits == 0) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const std::size_t exponent_begin = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    if (pos == exponent_begin) return false;
  }
  return pos == text.size();
}

}  // namespace

// Read in place, as the data set reads its fields: nothing is allocated
// per record.
TDbfAmountRead ReadDbfAmount(TDbfTable& table, const TField& field, TCurrency& value) {
  value = TCurrency();
  const TDbfFile* file = table.DbfFile();
  const TDbfFile::TFieldLayout* layout = file != nullptr ? file->Layout(field.FieldNo() - 1) : nullptr;
  const std::uint8_t* record = table.CurrentRecord();
  if (layout == nullptr || layout->form != TDbfFile::TStoredForm::kText || record == nullptr) {
    if (field.IsNull()) return TDbfAmountRead::kBlank;
    return TCurrency::TryFromDouble(field.AsFloat(), value) ? TDbfAmountRead::kAmount : TDbfAmountRead::kOutOfRange;
  }
  std::string_view text(reinterpret_cast<const char*>(record) + layout->offset,
                        static_cast<std::size_t>(layout->width));
  constexpr std::string_view kPadding(" \0", 2);
  const std::size_t begin = text.find_first_not_of(kPadding);
  if (begin == std::string_view::npos) return TDbfAmountRead::kBlank;
  text = text.substr(begin, text.find_last_not_of(kPadding) + 1 - begin);
  // The programs that write exports put the point, or the decimal comma of
  // their settings, but never both.
  const char mark = text.find('.') == std::string_view::npos && text.find(',') != std::string_view::npos ? ',' : '.';
  if (!IsDecimalText(text, mark)) return TDbfAmountRead::kNotANumber;
  return TCurrency::TryParse(text, value, mark) ? TDbfAmountRead::kAmount : TDbfAmountRead::kOutOfRange;
}

bool TryDigitsToInt(std::string_view text, int& value) { return TryStrToInt(Digits(text), value); }

int DigitsToInt(std::string_view text) { return StrToInt(Digits(text)); }

// Read-only: nothing of the user's file changes. A file the DBF reader
// refuses, or one it ends silently on (a header that gives no records), is
// no table this program can read.
void OpenDbfReadOnly(TDbfTable& table, const std::string& folder, const std::string& file_name) {
  table.SetReadOnly(true);
  table.SetFilePath(folder);
  table.SetTableName(file_name);
  const std::string shown = Quoted(table.FullFileName());
  try {
    table.Open();
  } catch (const EAbort&) {
    throw EReadDataError(std::string(kDbfUnreadableMessage) + shown);
  } catch (const EDbfError& error) {
    const std::string reason = DbfFailureReason(error);
    throw EReadDataError(std::string(kDbfUnreadableMessage) + shown + (reason.empty() ? "" : " (" + reason + ").") +
                         "\n\n" + error.what());
  } catch (const EDatabaseError& error) {
    throw EReadDataError(std::string(kDbfUnreadableMessage) + shown + "\n\n" + error.what());
  } catch (const EStreamError& error) {
    throw EReadDataError(std::string(kDbfUnreadableMessage) + shown + "\n\n" + error.what());
  }
}

std::string DbfFilesMissingText(const char* words) {
  return std::string(kDbfFilesMissingMessage) + " \"" + words + "\" " + kDbfFilesMissingTail;
}

bool CheckDbfBalanceInput(TDataContext& context, TSDataType kind) {
  const std::string& folder = context.BalanceInputPath();
  if (!DirectoryExists(folder) ||
      FindFileCaseInsensitive(IncludeTrailingPathDelimiter(folder), LayoutOf(kind).file_name).empty()) {
    context.Port().ShowMessage(TMessageKind::kWarning, DbfFilesMissingText(kBalanceInputWords));
    return false;
  }
  return true;
}

TBalanceReadResult LoadTrialBalanceFromFsdDbf(TDataContext& context, TReadDataPort& ui) {
  return LoadTrialBalanceExport(context, ui, TSDataType::SFSDDBF);
}

TBalanceReadResult LoadTrialBalanceFromBcomDbf(TDataContext& context, TReadDataPort& ui) {
  return LoadTrialBalanceExport(context, ui, TSDataType::SBcomS2001);
}

int ReadTrialBalanceFromFsdDbf(TDataContext& context, const std::string& folder) {
  return ReadTrialBalanceExport(context, folder, kFsdLayout);
}

int ReadTrialBalanceFromBcomDbf(TDataContext& context, const std::string& folder) {
  return ReadTrialBalanceExport(context, folder, kBcomLayout);
}
