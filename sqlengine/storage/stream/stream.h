// The base of the engine's streams: a platform stream with a reader/writer
// lock, a block size for block-wise copies and a progress event that can
// abort a copy.
//
// Block-wise copies move the data through one buffer of the block size from
// the engine memory manager, never the whole content. Both copies put the
// positions of both streams back where they were before the call, also when
// the copy fails: after SaveToStream(dest) the copied bytes lie in dest from
// its position on, and dest's position is unchanged.
//
// Errors (ETesselException): 10418/10419 block size 0; 10146/10148 short
// read; 10147/10149 short write.
//
// Thread safety: a stream takes no lock by itself. Lock/Unlock give callers a
// re-entrant reader/writer lock per stream; the progress event runs on the
// copying thread.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_STREAM_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_STREAM_H

#include <cstdint>
#include <functional>

#include "platform/io/stream.h"
#include "sqlengine/storage/base/read_write_thread_sync.h"

class TTesselStream;

// Progress of a copy in percent; setting `abort` stops the copy after the
// current block.
using TTesselProgressEvent =
    std::function<void(TTesselStream& sender, bool& abort, double percent)>;

// Default block size of block-wise copies (100 KiB).
inline constexpr std::int32_t kTesselStreamBlockSize = 102400;

class TTesselStream : public TStream {
 public:
  TTesselStream();

  // BeginWrite on the stream's lock when `write`, else BeginRead.
  virtual void Lock(bool write);
  // EndAccess on the stream's lock.
  virtual void Unlock();

  // Calls the progress event, when one is set, with the abort flag.
  void DoProgress(double percent);
  // Copies the whole content into `dest` at dest's position.
  void SaveToStream(TStream& dest);
  // Replaces the content with the whole of `source`.
  void LoadFromStream(TStream& source);
  // Replaces the content with `count` bytes of `source` from `start` on.
  void LoadFromStreamRange(TStream& source, std::int64_t count, std::int64_t start);

  std::int32_t BlockSize() const { return block_size_; }
  void SetBlockSize(std::int32_t block_size) { block_size_ = block_size; }
  void SetOnProgress(TTesselProgressEvent on_progress) { on_progress_ = std::move(on_progress); }
  bool Aborted() const { return abort_; }
  TTesselReadWriteThreadSyncByCriticalSections& ThreadSync() { return lock_; }

 private:
  TTesselReadWriteThreadSyncByCriticalSections lock_;  // owner: this stream
  std::int32_t block_size_ = kTesselStreamBlockSize;   // chunk of block-wise copies
  TTesselProgressEvent on_progress_;                   // may be empty
  bool abort_ = false;                                 // set by the progress event
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_STREAM_H
