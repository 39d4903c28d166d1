// Record cursors: where the data set stands in a table and where the next
// record is. TVirtualCursor is the abstract cursor; TDbfCursor walks the
// records in physical order. (An index cursor walks them in key order.)
//
// TDbfCursor keeps the physical record number p: 0 before the first record,
// count + 1 after the last. The count is the table file's page count. A
// step within the count already seen costs no system call; at that end the
// file length is read again, so records another program appended are found.
#ifndef MIROL_DBF_DBF_CURSOR_H
#define MIROL_DBF_DBF_CURSOR_H

#include <cstdint>

#include "dbf/file/dbf_file.h"

class TVirtualCursor {
 public:
  TVirtualCursor() = default;
  TVirtualCursor(const TVirtualCursor&) = delete;
  TVirtualCursor& operator=(const TVirtualCursor&) = delete;
  virtual ~TVirtualCursor() = default;

  //! The physical record number of the current position.
  virtual int64_t RecordNumber() = 0;
  //! The position in the cursor's order.
  virtual int64_t SequenceNumber() = 0;
  //! Records in the cursor's order.
  virtual int64_t SequenceCount() = 0;
  virtual void SetRecordNumber(int64_t record_no) = 0;
  virtual void SetSequenceNumber(int64_t sequence_no) = 0;
  virtual bool MoveNext() = 0;
  virtual bool MovePrior() = 0;
  //! Before the first record.
  virtual void MoveFirst() = 0;
  //! After the last record.
  virtual void MoveLast() = 0;
  virtual int64_t CurrentBookmark() = 0;
  virtual bool GoToBookmark(int64_t bookmark) = 0;
  //! A record was appended (or changed): keep the cursor's order.
  virtual void InsertKeys(int64_t record_no, const uint8_t* record) = 0;
  virtual void UpdateKeys(int64_t record_no, const uint8_t* old_record, const uint8_t* new_record) = 0;
};

//! The physical-order cursor. The table file must outlive it. Final, so
//! that a caller holding one steps it without a virtual call.
class TDbfCursor final : public TVirtualCursor {
 public:
  explicit TDbfCursor(TDbfFile& file) : file_(file) {}

  int64_t RecordNumber() override { return position_; }
  int64_t SequenceNumber() override { return position_; }
  int64_t SequenceCount() override;
  void SetRecordNumber(int64_t record_no) override { position_ = record_no; }
  void SetSequenceNumber(int64_t sequence_no) override { position_ = sequence_no; }
  bool MoveNext() override {
    if (position_ < file_.CachedPageCount()) {
      ++position_;
      return true;
    }
    return MoveNextCounting();
  }
  bool MovePrior() override;
  void MoveFirst() override { position_ = 0; }
  void MoveLast() override;
  int64_t CurrentBookmark() override { return position_; }
  bool GoToBookmark(int64_t bookmark) override {
    position_ = bookmark;
    return true;
  }
  void InsertKeys(int64_t record_no, const uint8_t* record) override;
  void UpdateKeys(int64_t record_no, const uint8_t* old_record, const uint8_t* new_record) override {}

 private:
  //! MoveNext at the end of the records seen: counts them again.
  bool MoveNextCounting();

  TDbfFile& file_;
  int64_t position_ = 0;  // 0 before the first record, count + 1 after the last
};

#endif  // MIROL_DBF_DBF_CURSOR_H
