// A cursor for tests of the storage's cursor base: the virtual operations a
// test does not need raise, the rest keep to the cursor's own fields, and
// BLOB fields read from byte strings the test sets.
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TEST_CURSOR_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TEST_CURSOR_H

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/io/memory_stream.h"
#include "sqlengine/storage/table/cursor.h"

// One field of a test record. The size goes to SetFieldType as it stands; types of fixed width can
// leave it at 0.
struct TTestField {
  std::string name;
  TTesselFieldType type;
  std::int32_t size = 0;
};

// Owns its record buffer and the BLOB streams it opens. The constructor makes its own buffer the
// current one, and a test may lend the cursor another through SetRecordBuffer without losing the
// first.
class TTestCursor : public TTesselCursor {
 public:
  // A cursor over the fields, every one projected, with its record layout
  // and a record buffer of its own whose fields are all null.
  explicit TTestCursor(const std::vector<TTestField>& fields);

  // Projects the fields with these numbers in FieldDefs, in this order.
  void Project(const std::vector<std::int32_t>& full_field_numbers);
  // The bytes OpenBlob gives for a projected field.
  void SetBlob(std::int32_t projected_field_no, std::string bytes) { blobs_[projected_field_no] = std::move(bytes); }
  // Compared with CloseBlobCalls, this shows whether the code under test closed what it opened,
  // also after a failed read.
  int OpenBlobCalls() const { return open_blob_calls_; }
  int CloseBlobCalls() const { return close_blob_calls_; }
  // Makes the next opened BLOB stream fail on reading.
  void FailBlobReads() { fail_blob_reads_ = true; }

  // The buffer made by the constructor, whichever buffer is current. Tests use it to look at null
  // bits and to set them directly.
  std::uint8_t* Record() { return record_.get(); }

  // ---- TTesselCursor -------------------------------------------------------------
  void InitRecord(std::uint8_t* record_buffer, bool apply_defaults) override;
  // The stream holds a copy of the field's bytes and stands at its start. The cursor owns it: the
  // pointer is good until CloseBlob, or another OpenBlob, for the same field.
  TStream* OpenBlob(bool new_row, std::int32_t field_no, std::uint8_t mode) override;
  // Destroys the field's stream. With none open it just adds to the count.
  void CloseBlob(std::int32_t field_no) override;

  // From here to RestoreState each override raises through Unused. A derived cursor overrides
  // those it can serve, as TTableCursor does with OpenTable and GetRecord.
  void CreateTable(const TTesselFieldDefs&, const TTesselIndexDefs&, const TTesselConstraintDefs&) override { Unused(); }
  void DeleteTable(bool) override { Unused(); }
  void EmptyTable() override { Unused(); }
  void RenameTable(std::string_view) override { Unused(); }
  bool RepairTable(std::string&, TTesselBaseSession*) override { Unused(); }
  void AddForeignKey(const TTesselConstraintDefForeignKey&) override { Unused(); }
  void DropConstraint(std::string_view, bool, bool) override { Unused(); }
  void LoadFromStream(TStream&) override { Unused(); }
  void SaveToStream(TStream&, std::uint8_t, std::int32_t, std::uint8_t) override { Unused(); }
  void ExportToSQL(bool, bool, std::string&, bool, bool, bool, bool, bool) override { Unused(); }
  void InitFieldDefs() override { Unused(); }
  void OpenTable(const TTesselFieldDefs&, const TTesselIndexDefs&, const TTesselConstraintDefs&) override { Unused(); }
  // Raises too, so code that closes its cursor needs a derived class with a CloseTable of its own.
  void CloseTable() override { Unused(); }
  void AddIndex(const TTesselIndexDef&) override { Unused(); }
  void DeleteIndex(std::string_view) override { Unused(); }
  void DeleteAllIndexes() override { Unused(); }
  void FindIndexForFields(std::span<const std::string>, std::span<const std::string>, std::string&,
                          std::span<const std::string>) override { Unused(); }
  void NotSupportedIndexOperation(std::int32_t, std::int32_t) override { Unused(); }
  bool IsRecordValid() override { Unused(); }
  std::int64_t GetRecordCount() override { Unused(); }
  TTesselGetRecordResult GetRecord(TTesselGetRecordMode) override { Unused(); }
  void SetRecNo(std::int64_t) override { Unused(); }
  std::int64_t GetRecNo() override { Unused(); }
  void Insert() override { Unused(); }
  void Edit() override { Unused(); }
  void Cancel(bool) override { Unused(); }
  void Post(bool) override { Unused(); }
  void Delete() override { Unused(); }
  void DeleteAllRecords() override { Unused(); }
  void UpdateAllRecords(std::span<const std::string>, const TTesselArrayOfTTesselVariant&, bool) override { Unused(); }
  void ResetFilteredRecords() override { Unused(); }
  void NotSupportedRecordOperation(std::int32_t, std::int32_t) override { Unused(); }
  void SetProjection(std::string_view, std::string_view) override { Unused(); }
  // Tests set filters through the base's SetFilterCallback and SetFilterExpression, which do not
  // come through here.
  void SetFilter(std::string_view, bool, bool) override { Unused(); }
  void CancelFilter() override { Unused(); }
  bool Locate(std::string_view, const TVariant&, bool, bool) override { Unused(); }
  bool GotoKey(std::uint8_t) override { Unused(); }
  void CancelRange() override { Unused(); }
  void SetRange(std::uint8_t*, std::uint8_t*, bool, bool, std::int32_t, std::int32_t) override { Unused(); }
  // The base's SetSearchConditionExpression still works and is what the tests call.
  void SetSearchCondition(TTesselBaseExpression*) override { Unused(); }
  void FreeBlobs(bool) override { Unused(); }
  std::int64_t GetLastAutoincValue(std::int32_t) override { Unused(); }
  void SetLastAutoincValue(std::int32_t, std::int64_t) override { Unused(); }
  void BeginTableRead() override { Unused(); }
  void EndTableRead() override { Unused(); }
  void LockTableS(const TTesselError&) override { Unused(); }
  void UnlockTableS(const TTesselError&) override { Unused(); }
  void LockTableIRW(const TTesselError&) override { Unused(); }
  void UnlockTableIRW(const TTesselError&) override { Unused(); }
  void LockTableRW(const TTesselError&) override { Unused(); }
  void UnlockTableRW(const TTesselError&) override { Unused(); }
  // The Try forms raise as well; returning false would look like a lock held by someone else.
  bool TryLockTableS() override { Unused(); }
  bool TryUnlockTableS() override { Unused(); }
  bool TryLockTableIRW() override { Unused(); }
  bool TryUnlockTableIRW() override { Unused(); }
  bool TryLockTableRW() override { Unused(); }
  bool TryUnlockTableRW() override { Unused(); }
  void OpenTableData(TTesselTableData&) override { Unused(); }
  void SaveState() override { Unused(); }
  void RestoreState() override { Unused(); }

 private:
  // Being noreturn, it lets overrides with a result do without a return statement. A handler for
  // ETesselException does not catch what it throws, so a stray call cannot pass for an expected
  // engine error.
  [[noreturn]] static void Unused() { throw std::logic_error("not used by the storage tests"); }

  TTesselMemoryPtr record_;
  // Keyed by projected field number. Entries outlast CloseBlob, so a field can be opened again
  // with the same bytes.
  std::map<std::int32_t, std::string> blobs_;
  // Holds at most one stream for a field; opening the field again destroys the earlier one.
  std::map<std::int32_t, std::unique_ptr<TStream>> open_blobs_;
  int open_blob_calls_ = 0;
  int close_blob_calls_ = 0;
  // Looked at when a stream is made, so it does not affect one already open. Nothing sets it back.
  bool fail_blob_reads_ = false;
};

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TEST_CURSOR_H
