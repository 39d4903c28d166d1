// TDbfBlobStream: the stream a TDbfTable hands out for a memo, BLOB or OLE
// field of the current record. It holds the whole value in memory, as ANSI
// text for memo fields (converted from the table's code page).
//
// A stream opened for writing (or one that was written to) hands its
// content, up to its position, to the keeper it was given when it is
// destroyed: the table keeps it with the record being edited and writes it
// to the memo file at Post. The stream knows nothing else of the table. The
// destructor does no file I/O and never throws.
#ifndef MIROL_DBF_DBF_BLOB_STREAM_H
#define MIROL_DBF_DBF_BLOB_STREAM_H

#include <functional>
#include <string>

#include "platform/data/db_types.h"
#include "platform/io/memory_stream.h"

class TDbfBlobStream : public TMemoryStream {
 public:
  //! Takes the value written, when the stream is destroyed.
  using TKeeper = std::function<void(std::string value)>;

  TDbfBlobStream(TBlobStreamMode mode, const std::string& value, TKeeper keep);
  ~TDbfBlobStream() override;

  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t size) override;

 private:
  TKeeper keep_;
  const TBlobStreamMode mode_;
  bool modified_ = false;
};

#endif  // MIROL_DBF_DBF_BLOB_STREAM_H
