// The table swap of a restructure (see the header).
#include "sqlengine/sql/statement/table_swap.h"

#include <utility>
#include <vector>

#include "platform/io/scope_guard.h"
#include "platform/text/text_case.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/restructure_copy.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/generated_names.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/schema/constraint_defs.h"

namespace {

constexpr char kCopyPrefix[] = "TEMP_TABLE_";

using TKey = TTesselConstraintDefForeignKey;

std::shared_ptr<TKey> CopyKey(const TTesselConstraintDef& constraint) {
  auto key = std::make_shared<TKey>();
  key->Assign(constraint);
  return key;
}

bool IsSelfReference(const TTesselConstraintDef& constraint, std::string_view table) {
  return AnsiSameText(constraint.TableName(), table);
}

// The storage would name them after the generated name the copy is made
// under, and that name would then stand in every violation message.
void NameConstraints(TTesselConstraintDefs& constraints, const std::string& table) {
  for (std::int32_t k = 0; k < constraints.GetCount(); ++k) {
    TTesselConstraintDef& constraint = constraints.GetItem(k);
    if (!constraint.Name().empty()) continue;
    const char* prefix = nullptr;
    if (constraint.Kind() == TTesselConstraintKind::ckNotNull) prefix = "$C_NotNull$";
    if (constraint.Kind() == TTesselConstraintKind::ckCheck) prefix = "$C_Check$";
    if (prefix == nullptr) continue;
    auto taken = [&](const std::string& name) {
      for (std::int32_t other = 0; other < constraints.GetCount(); ++other) {
        if (other != k && AnsiSameText(constraints.GetItem(other).Name(), name)) return true;
      }
      return false;
    };
    constraint.SetName(MakeFreeName(prefix + table + "$" + constraint.TargetName(), kShortNameSuffixBound, taken));
  }
}

// Undo steps run last first when the scope ends, unless dismissed.
class TUndoSteps {
 public:
  void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
  void Dismiss() { steps_.clear(); }
  void RunBackwards() {
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
      try {
        (*step)();
      } catch (...) {
        // The failure that started the undo is the one to report; the
        // other steps still run.
      }
    }
    steps_.clear();
  }

 private:
  std::vector<std::function<void()>> steps_;
};

}  // namespace

TTesselTableSwap::TTesselTableSwap(TTesselBaseSession& session, std::string name, bool in_memory, bool temporary)
    : session_(session), name_(std::move(name)), in_memory_(in_memory), temporary_(temporary) {}

std::unique_ptr<TTesselLocalCursor> TTesselTableSwap::Cursor(const std::string& name, bool exclusive) const {
  auto cursor = std::make_unique<TTesselLocalCursor>(&session_);
  cursor->SetTableName(name);
  cursor->SetInMemory(in_memory_);
  cursor->SetTemporary(temporary_);
  cursor->SetReadOnly(false);
  cursor->SetExclusive(exclusive);
  // A temporary table would go with its last cursor.
  cursor->SetKeepTableOnClose(true);
  return cursor;
}

std::unique_ptr<TTesselLocalCursor> TTesselTableSwap::OpenCursor(const std::string& name, bool exclusive) const {
  std::unique_ptr<TTesselLocalCursor> cursor = Cursor(name, exclusive);
  cursor->OpenTable(TTesselFieldDefs(), TTesselIndexDefs(), TTesselConstraintDefs());
  cursor->InitFieldDefs();
  return cursor;
}

std::string TTesselTableSwap::FreeName() const {
  std::string name = AppendRandomNumber(kCopyPrefix + name_ + "_");
  while (session_.TableExists(name)) name = AppendRandomNumber(kCopyPrefix + name_ + "_");
  return name;
}

void TTesselTableSwap::Run(const TTesselFieldDefs& fields, const TTesselIndexDefs& indexes,
                           const TTesselConstraintDefs& constraints) {
  TUndoSteps undo;
  TScopeGuard undo_on_failure([&] { undo.RunBackwards(); });

  step_ = TTesselSwapStep::kCreate;
  TTesselConstraintDefs plain;
  std::vector<std::shared_ptr<TKey>> new_keys;
  for (std::int32_t k = 0; k < constraints.GetCount(); ++k) {
    const TTesselConstraintDef& constraint = constraints.GetItem(k);
    if (constraint.Kind() == TTesselConstraintKind::ckForeignKey) {
      new_keys.push_back(CopyKey(constraint));
    } else if (constraint.Kind() != TTesselConstraintKind::ckForeignKeyAction) {
      if (TTesselConstraintDef* added = plain.AddOfKind(constraint.Kind())) added->Assign(constraint);
    }
  }
  NameConstraints(plain, name_);
  {
    std::unique_ptr<TTesselLocalCursor> target = Cursor(FreeName(), false);
    target->CreateTable(fields, indexes, plain);
    // The temporary database names its tables itself.
    copy_name_ = target->TableName();
  }
  undo.Add([this] { Cursor(copy_name_, true)->DeleteTable(true); });

  step_ = TTesselSwapStep::kCopy;
  std::vector<std::shared_ptr<TKey>> old_keys;        // the old table's keys to other tables
  std::vector<std::shared_ptr<TKey>> referring_keys;  // other tables' keys to it, as they stand there
  {
    std::unique_ptr<TTesselLocalCursor> source = OpenCursor(name_, true);
    TTesselMemoryPtr source_record = source->AllocRecordBuffer();
    source->SetRecordBuffer(source_record.get());
    std::unique_ptr<TTesselLocalCursor> target = OpenCursor(copy_name_, false);
    TTesselMemoryPtr target_record = target->AllocRecordBuffer();
    target->SetRecordBuffer(target_record.get());
    CopyRestructuredRows(*source, *target, OnProgress);
    const TTesselConstraintDefs& old_constraints = source->ConstraintDefs();
    for (std::int32_t k = 0; k < old_constraints.GetCount(); ++k) {
      const TTesselConstraintDef& constraint = old_constraints.GetItem(k);
      if (IsSelfReference(constraint, name_)) continue;
      if (constraint.Kind() == TTesselConstraintKind::ckForeignKey) old_keys.push_back(CopyKey(constraint));
      // The action constraint names the referring table and its key.
      if (constraint.Kind() == TTesselConstraintKind::ckForeignKeyAction) {
        auto reference = CopyKey(constraint);
        referring_keys.push_back(std::move(reference));
      }
    }
    target->CloseTable();
    source->CloseTable();
  }

  step_ = TTesselSwapStep::kSetAside;
  const std::string aside = FreeName();
  Cursor(name_, true)->RenameTable(aside);
  undo.Add([this, aside] { Cursor(aside, true)->RenameTable(name_); });

  step_ = TTesselSwapStep::kRenameIn;
  Cursor(copy_name_, true)->RenameTable(name_);
  undo.Add([this] { Cursor(name_, true)->RenameTable(copy_name_); });

  step_ = TTesselSwapStep::kForeignKeys;
  // Dropped first, so that the referenced table's action constraint keeps
  // its name when the key is added to the new table.
  for (const std::shared_ptr<TKey>& key : old_keys) {
    OpenCursor(aside, true)->DropConstraint(key->Name(), false, false);
    undo.Add([this, aside, key] { OpenCursor(aside, true)->AddForeignKey(*key); });
  }
  for (const std::shared_ptr<TKey>& key : new_keys) {
    std::unique_ptr<TTesselLocalCursor> table = OpenCursor(name_, true);
    table->AddForeignKey(*key);
    // A key given without a name is named by the storage, and it is the
    // last constraint of the table.
    const TTesselConstraintDefs& now = table->ConstraintDefs();
    const std::string added = now.GetItem(now.GetCount() - 1).Name();
    table.reset();
    undo.Add([this, added] { OpenCursor(name_, true)->DropConstraint(added, false, false); });
  }
  for (const std::shared_ptr<TKey>& reference : referring_keys) {
    const std::string referring = reference->TableName();
    const std::string key_name = reference->PartnerName();
    std::shared_ptr<TKey> key;
    {
      std::unique_ptr<TTesselLocalCursor> table = OpenCursor(referring, true);
      const TTesselConstraintDefs& keys = table->ConstraintDefs();
      const std::int32_t index = keys.IndexOfName(key_name);
      if (index < 0 || keys.GetItem(index).Kind() != TTesselConstraintKind::ckForeignKey) {
        throw ETesselException(kForeignKeyMissing11581, {key_name});
      }
      // Refers to the old table under its name aside, where the undo puts
      // it back.
      key = CopyKey(keys.GetItem(index));
      table->DropConstraint(key_name, false, false);
    }
    undo.Add([this, referring, key] { OpenCursor(referring, true)->AddForeignKey(*key); });
    auto repointed = std::make_shared<TKey>();
    repointed->Assign(*key);
    repointed->SetTableName(name_);
    OpenCursor(referring, true)->AddForeignKey(*repointed);
    undo.Add([this, referring, key_name] { OpenCursor(referring, true)->DropConstraint(key_name, false, false); });
  }

  step_ = TTesselSwapStep::kDropOld;
  // Its keys to other tables are gone; those to itself go with it.
  Cursor(aside, true)->DeleteTable(true);
  undo.Dismiss();
}
