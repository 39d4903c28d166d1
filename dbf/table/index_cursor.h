// TIndexCursor: walks a table's records in the order of one index tag,
// forwarding every step to the index file. The cursor's bookmark is the
// current entry's record number; its sequence numbers are the index's
// approximate positions.
#ifndef MIROL_DBF_INDEX_CURSOR_H
#define MIROL_DBF_INDEX_CURSOR_H

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/table/dbf_cursor.h"
#include "dbf/index/index_file.h"
#include "platform/data/variant.h"

//! How SearchKey accepts the entry a search ends on.
enum class TSearchKeyType : uint8_t {
  stEqual,         // exactly the key
  stGreaterEqual,  // the key or the first greater one
  stGreater,       // past every entry of the key
};

class TIndexCursor : public TVirtualCursor {
 public:
  //! index must outlive the cursor.
  explicit TIndexCursor(TIndexFile& index) : index_(index) {}

  TIndexFile& IndexFile() { return index_; }

  int64_t RecordNumber() override { return index_.CurrentRecordNo(); }
  int64_t SequenceNumber() override { return index_.ApproximateRecNo(); }
  int64_t SequenceCount() override { return index_.ApproximateRecordCount(); }
  void SetRecordNumber(int64_t record_no) override { index_.GotoRecordNo(record_no); }
  void SetSequenceNumber(int64_t sequence_no) override { index_.SetApproximateRecNo(sequence_no); }
  bool MoveNext() override { return index_.Next(); }
  bool MovePrior() override { return index_.Prev(); }
  void MoveFirst() override { index_.First(); }
  void MoveLast() override { index_.Last(); }
  int64_t CurrentBookmark() override { return index_.CurrentRecordNo(); }
  bool GoToBookmark(int64_t bookmark) override { return index_.GotoRecordNo(bookmark); }
  // The table file keeps the keys of every open index; after a post the
  // cursor only moves to the record's entry.
  void InsertKeys(int64_t record_no, const uint8_t* record) override { index_.GotoRecordNo(record_no); }
  void UpdateKeys(int64_t record_no, const uint8_t* old_record, const uint8_t* new_record) override {
    index_.GotoRecordNo(record_no);
  }

  //! The current entry becomes the first (last) of the range.
  void SetRangeStart() { index_.SetRangeLow(); }
  void SetRangeEnd() { index_.SetRangeHigh(); }
  void CancelRange() { index_.ClearRange(); }

  //! A search value in the index's key form: numeric keys take the value
  //! as a float, character keys its text cut or padded with blanks to the
  //! key length. The bytes live until the next key is made.
  std::vector<uint8_t> KeyFromValue(const TVariant& value);
  //! Searches key; on failure the cursor returns to where it was.
  bool SearchKey(const std::vector<uint8_t>& key, TSearchKeyType kind);

 private:
  TIndexFile& index_;
};

#endif  // MIROL_DBF_INDEX_CURSOR_H
