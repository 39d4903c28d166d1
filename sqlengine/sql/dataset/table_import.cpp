// Import of any open data set into an engine table, and the record copy
// between two data sets that the import, INSERT ... SELECT and the
// restructure share.
//
// The copy survives what fails for one field or one record and notes it in
// the log, one line each (ending in CR LF); it reports progress at most once
// per whole percent (and at 0 and 100), and a handler may abort it. The
// source's fields are matched to the destination's once, before the first
// record, by name without regard to case.
#include <cmath>
#include <vector>

#include "platform/data/binary_fields.h"
#include "platform/data/numeric_fields.h"
#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/format.h"

namespace {

constexpr char kCrLf[] = "\r\n";

// One source field and the destination field it goes to.
struct TFieldPair {
  TField* source;
  TField* dest;
  bool large_int;     // the destination takes a 64-bit integer
  bool bytes;         // the destination takes the value as a string of bytes
  int autoinc_index;  // entry of the auto-increment tracking, -1 none
};

// Highest and lowest value seen in one auto-increment column.
struct TAutoincTrack {
  TField* dest;
  bool descending;  // its increment is negative: the lowest value counts
  bool seen = false;
  std::int64_t high = 0;
  std::int64_t low = 0;
};

class TProgressReporter {
 public:
  TProgressReporter(TTesselTable* table, TTesselTableOperation operation) : table_(table), operation_(operation) {}
  // Whether the handler asked to abort.
  bool Report(double percent) {
    bool abort = false;
    if (table_ != nullptr) table_->DoProgress(operation_, abort, percent);
    return abort;
  }

 private:
  TTesselTable* table_;
  TTesselTableOperation operation_;
};

std::vector<TFieldPair> MatchFields(TDataSet& source, TDataSet& dest, bool tracking,
                                    std::vector<TAutoincTrack>& tracks) {
  auto* engine_dest = dynamic_cast<TTesselDataSet*>(&dest);
  std::vector<TFieldPair> pairs;
  for (const auto& field_ptr : source.Fields()) {
    TField* field = field_ptr.get();
    const int def_index = dest.FieldDefs().IndexOf(field->FieldName());
    if (def_index < 0) continue;
    TField* target = dest.Fields().FieldByNumber(dest.FieldDefs()[def_index].FieldNo());
    if (target == nullptr) continue;
    TFieldPair pair{field, target, dynamic_cast<TLargeintField*>(target) != nullptr,
                    dynamic_cast<TBytesField*>(target) != nullptr, -1};
    if (tracking && engine_dest != nullptr && def_index < engine_dest->AdvFieldDefs().Count()) {
      const TTesselAdvFieldDef& adv = engine_dest->AdvFieldDefs().GetItem(def_index);
      if (IsAutoIncFieldType(adv.FieldType)) {
        pair.autoinc_index = static_cast<int>(tracks.size());
        tracks.push_back(TAutoincTrack{target, adv.AutoincIncrement < 0});
      }
    }
    pairs.push_back(pair);
  }
  return pairs;
}

void CopyField(const TFieldPair& pair, std::vector<TAutoincTrack>& tracks) {
  if (pair.source->IsNull()) {
    pair.dest->Clear();
    return;
  }
  if (pair.large_int) {
    pair.dest->SetAsLargeInt(pair.source->AsLargeInt());
  } else if (pair.bytes) {
    pair.dest->SetAsString(pair.source->AsString());
  } else {
    pair.dest->SetValue(pair.source->Value());
  }
  if (pair.autoinc_index < 0) return;
  TAutoincTrack& track = tracks[static_cast<std::size_t>(pair.autoinc_index)];
  const std::int64_t value = pair.dest->AsLargeInt();
  if (!track.seen) {
    track.high = track.low = value;
    track.seen = true;
    return;
  }
  if (value > track.high) track.high = value;
  if (value < track.low) track.low = value;
}

std::string FormatText(std::string_view format, std::initializer_list<TTesselFormatArg> args) {
  const std::vector<TTesselFormatArg> list(args);
  std::string out;
  if (!TryTesselFormat(format, list, out)) out = std::string(format);
  return out;
}

std::string FormatLine(std::string_view format, std::initializer_list<TTesselFormatArg> args) {
  return FormatText(format, args) + kCrLf;
}

}  // namespace

void TTesselTable::DoProgress(TTesselTableOperation operation, bool& abort, double progress) {
  if (OnProgress) OnProgress(*this, progress, operation, abort);
}

void CopyDataSetRecords(TDataSet& source, TDataSet& dest, bool progress_from_source,
                        TTesselTableOperation operation, std::string& log) {
  log.clear();
  std::int64_t record_no = 1;
  source.CheckBrowseMode();
  const int count = source.RecordCount();
  TProgressReporter progress(dynamic_cast<TTesselTable*>(progress_from_source ? &source : &dest), operation);
  if (progress.Report(0)) {
    log = tessel_error::kMsgOperationAborted;
    return;
  }
  const TBookmark bookmark = source.GetBookmark();
  const bool tracking = (operation == TTesselTableOperation::tbopImport ||
                         operation == TTesselTableOperation::tbopRestructure ||
                         operation == TTesselTableOperation::tbopRepair) &&
                        dynamic_cast<TTesselDataSet*>(&dest) != nullptr;
  std::vector<TAutoincTrack> tracks;
  bool at_first = true;
  try {
    source.First();
  } catch (const std::exception&) {
    log += tessel_error::kMsgCannotRetrieveFirst;
    at_first = false;
  }
  if (at_first) {
    const std::vector<TFieldPair> pairs = MatchFields(source, dest, tracking, tracks);
    std::int64_t last_whole = 0;
    while (!source.Eof()) {
      dest.Insert();
      for (const TFieldPair& pair : pairs) {
        try {
          CopyField(pair, tracks);
        } catch (const std::exception& error) {
          log += FormatLine(tessel_error::kMsgFieldCopiedNull, {record_no, pair.source->FieldName(), error.what()});
        }
      }
      try {
        dest.Post();
      } catch (const std::exception& error) {
        log += FormatLine(tessel_error::kMsgRecordNotImported, {record_no, error.what()});
        dest.Cancel();
      }
      ++record_no;
      double percent = 0;
      try {
        source.Next();
        // A source that reports no records gives no percentage (and so no
        // report) rather than a division by zero.
        if (count > 0) percent = static_cast<double>(record_no) * 100.0 / count;
      } catch (const std::exception&) {
        log += kCrLf;
        log += FormatLine(tessel_error::kMsgCannotRetrieveRecordNo, {record_no, record_no - 1});
        break;
      }
      const auto whole = static_cast<std::int64_t>(std::floor(percent));
      if (whole > last_whole) {
        if (progress.Report(percent)) {
          log += kCrLf;
          log += tessel_error::kMsgOperationAborted;
          break;
        }
        last_whole = whole;
      }
    }
  }
  auto* table = dynamic_cast<TTesselTable*>(&dest);
  bool any_seen = false;
  for (const TAutoincTrack& track : tracks) any_seen = any_seen || track.seen;
  if (tracking && any_seen && table != nullptr) {
    for (const TAutoincTrack& track : tracks) {
      table->SetLastAutoincValue(track.dest->Index(), track.seen ? (track.descending ? track.low : track.high) : 0);
    }
  }
  try {
    source.GotoBookmark(bookmark);
  } catch (const std::exception&) {
    // The source stays where the copy left it.
  }
  progress.Report(100);
}

bool TTesselTable::ImportTableWithLog(TDataSet& source, std::string& log) {
  const std::string kept_log = log;
  CheckInactive();
  IndexDefs().Clear();
  EngineIndexDefs().Clear();
  FieldDefs().Clear();
  AdvFieldDefs().Clear();
  if (auto* engine_source = dynamic_cast<TTesselDataSet*>(&source)) {
    AdvFieldDefs().Assign(engine_source->AdvFieldDefs());
    IndexDefs().Assign(engine_source->IndexDefs());
    ForeignKeyDefs().Assign(engine_source->ForeignKeyDefs());
  } else {
    FieldDefs().Assign(source.FieldDefs());
  }
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    TFieldDef& def = FieldDefs()[i];
    if (def.DataType() == TFieldType::ftWideString) def.SetSize(def.Size() * 2);
    if (def.DataType() == TFieldType::ftOraBlob) def.SetDataType(TFieldType::ftBlob);
    if (def.DataType() == TFieldType::ftOraClob) def.SetDataType(TFieldType::ftMemo);
  }
  try {
    CreateTable();
  } catch (const std::exception& error) {
    log += FormatLine(tessel_error::kMsgCannotCreateTable, {error.what()});
    return false;
  }
  Open();
  if (Cursor() == nullptr) throw ETesselException(kImportNoCursor10259);
  std::string copy_log;
  CopyDataSetRecords(source, *this, false, TTesselTableOperation::tbopImport, copy_log);
  if (!copy_log.empty()) log += FormatLine(tessel_error::kMsgCannotCopyData, {copy_log});
  const bool unchanged = log == kept_log;
  if (Temporary()) Cursor()->SetKeepTableOnClose(true);
  Close();
  return unchanged;
}

std::string TTesselTable::ImportCopyFailureLog(std::int64_t record_no, std::string_view field_name,
                                               std::string_view error) {
  const std::string text(error);
  const std::string line = field_name.empty()
                               ? FormatLine(tessel_error::kMsgRecordNotImported, {record_no, text})
                               : FormatLine(tessel_error::kMsgFieldCopiedNull, {record_no, std::string(field_name), text});
  return FormatLine(tessel_error::kMsgCannotCopyData, {line});
}

bool TTesselTable::ImportTable(TDataSet& source) {
  std::string log;
  return ImportTableWithLog(source, log);
}
