// The commands of a record navigator (the bar of buttons over a grid that
// moves through its data set and edits it), run by the dialog that owns the
// data set, so a window asks for a command and never drives a data set
// itself.
//
// Thread safety: the user-interface thread only.
#ifndef MIROL_APP_DATA_RECORD_COMMAND_H
#define MIROL_APP_DATA_RECORD_COMMAND_H

#include <cstdint>

#include "app/data/data_set_helpers.h"
#include "platform/data/dataset.h"

enum class TRecordCommand : std::uint8_t { kFirst, kPrior, kNext, kLast, kInsert, kAppend, kDelete, kEdit, kPost, kCancel };

// Runs `command` on `data`. Posting or cancelling with nothing being edited
// does nothing, as a navigator's greyed buttons would; every other failure
// passes to the caller.
inline void RunRecordCommand(TDataSet& data, TRecordCommand command) {
  switch (command) {
    case TRecordCommand::kFirst: data.First(); return;
    case TRecordCommand::kPrior: data.Prior(); return;
    case TRecordCommand::kNext: data.Next(); return;
    case TRecordCommand::kLast: data.Last(); return;
    case TRecordCommand::kInsert: data.Insert(); return;
    case TRecordCommand::kAppend: data.Append(); return;
    case TRecordCommand::kDelete: data.Delete(); return;
    case TRecordCommand::kEdit: data.Edit(); return;
    case TRecordCommand::kPost: PostPendingEdit(data); return;
    case TRecordCommand::kCancel:
      if (IsEditing(data)) data.Cancel();
      return;
  }
}

#endif  // MIROL_APP_DATA_RECORD_COMMAND_H
