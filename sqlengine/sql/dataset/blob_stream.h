// TTesselBlobStream: the stream a data set hands out for a BLOB, memo or
// graphic field of an engine data set. It opens the field's BLOB in the
// record being shown or edited through the data set (and so through the
// cursor's BLOB stream), forwards reads, writes, seeks and size changes to
// it, and when it goes closes the BLOB (a changed value is written back
// into the record) and, when the value changed, sends the field-change
// notification.
//
// A stream opened for writing starts empty and counts as changed. Writing
// zero bytes changes nothing.
//
// Errors: ETesselException 10106 "Dataset is in read only mode" (a writing
// mode on a read-only data set), 11633 "The dataset object is not
// TTesseldataset compatible" (a field of another data set); the cursor
// stream's errors pass through.
//
// Lifetime: the field and its data set must outlive the stream; the
// cursor's stream lives from construction to destruction.
#ifndef MIROL_SQLENGINE_SQL_DATASET_TESSEL_BLOB_STREAM_H
#define MIROL_SQLENGINE_SQL_DATASET_TESSEL_BLOB_STREAM_H

#include <cstdint>

#include "platform/data/field.h"
#include "sqlengine/storage/stream/local_blob_stream.h"
#include "sqlengine/storage/stream/stream.h"

class TTesselDataSet;

class TTesselBlobStream : public TTesselStream {
 public:
  TTesselBlobStream(TField& field, TBlobStreamMode mode);
  ~TTesselBlobStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override;
  void Truncate();

 private:
  TField& field_;
  TTesselDataSet& data_set_;
  TStream* engine_stream_;                      // the cursor's, closed by the data set
  TTesselLocalBLOBStream* local_stream_;        // the same stream when it is the local kind
  bool modified_ = false;                       // for a cursor stream of another kind
};

#endif  // MIROL_SQLENGINE_SQL_DATASET_TESSEL_BLOB_STREAM_H
