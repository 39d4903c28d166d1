// Block-wise copies of the engine's streams; the rules are in the header.
#include "sqlengine/storage/stream/stream.h"

#include <algorithm>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/memory.h"

namespace {

// Copies stream contents block by block through one buffer, in either direction, reporting
// progress and stopping when the progress event sets the abort flag. Both copies remember the two
// positions and run under a guard that puts them back on failure. On success the guard is
// dismissed and the positions are restored directly, so that an error in that step reaches the
// caller.
constexpr double kPercent = 100.0;

// Puts a stream back at a remembered position; used on the way out of a
// copy, where a failure to restore must not hide the copy's own failure.
void RestorePosition(TStream& stream, std::int64_t position) noexcept {
  try {
    stream.SetPosition(position);
  } catch (...) {
  }
}

}  // namespace

TTesselStream::TTesselStream() { lock_.SetOwner(this, "TTesselStream"); }

void TTesselStream::Lock(bool write) {
  if (write) {
    lock_.BeginWrite();
  } else {
    lock_.BeginRead();
  }
}

void TTesselStream::Unlock() { lock_.EndAccess(); }

void TTesselStream::DoProgress(double percent) {
  // The event gets abort_ itself by reference, so what it sets is what the copy loops test.
  if (on_progress_) on_progress_(*this, abort_, percent);
}

void TTesselStream::SaveToStream(TStream& dest) {
  if (block_size_ == 0) {
    throw ETesselException(kStreamBlockSizeZero10418);
  }
  const std::int64_t own_position = Position();
  const std::int64_t dest_position = dest.Position();
  {
    TScopeGuard restore_on_failure([&] {
      RestorePosition(*this, own_position);
      RestorePosition(dest, dest_position);
    });
    SetPosition(0);
    // Cleared before the first progress call, so an abort raised at 0 percent stands and no block
    // is copied.
    abort_ = false;
    DoProgress(0);
    TTesselMemoryPtr buffer = TesselGetMem(block_size_);
    const std::int64_t size = Size();
    std::int64_t copied = 0;
    while (!abort_ && copied < size) {
      // The last block is the remainder: 250000 bytes at a block size of 102400 go as 102400,
      // 102400 and 45200.
      const std::int64_t count = std::min<std::int64_t>(block_size_, size - copied);
      const std::int64_t read_at = Position();
      const std::int64_t read = Read(buffer.get(), count);
      if (read != count) {
        throw ETesselException(kStreamRead10146, {read_at, Size(), count, read});
      }
      const std::int64_t write_at = dest.Position();
      const std::int64_t written = dest.Write(buffer.get(), count);
      if (written != count) {
        throw ETesselException(kStreamWrite10147, {write_at, dest.Size(), count, written});
      }
      copied += count;
      DoProgress(static_cast<double>(copied) / static_cast<double>(size) * kPercent);
    }
    restore_on_failure.Dismiss();
  }
  SetPosition(own_position);
  dest.SetPosition(dest_position);
  // Gives an empty stream its 100 percent, since the loop never ran; an aborted copy does not
  // report completion.
  if (!abort_) DoProgress(kPercent);
}

void TTesselStream::LoadFromStream(TStream& source) {
  LoadFromStreamRange(source, source.Size(), 0);
}

void TTesselStream::LoadFromStreamRange(TStream& source, std::int64_t count, std::int64_t start) {
  if (block_size_ == 0) {
    throw ETesselException(kStreamBlockSizeZero10419);
  }
  const std::int64_t own_position = Position();
  const std::int64_t source_position = source.Position();
  {
    TScopeGuard restore_on_failure([&] {
      RestorePosition(*this, own_position);
      RestorePosition(source, source_position);
    });
    source.SetPosition(start);
    // The old content goes before the first read, so a copy that fails or is aborted later does
    // not bring it back; only the positions are restored.
    SetSize(0);
    SetPosition(0);
    abort_ = false;
    DoProgress(0);
    TTesselMemoryPtr buffer = TesselGetMem(block_size_);
    const std::int64_t end = start + count;
    const std::int64_t source_size = source.Size();
    // The source's own position drives the loop: start 1000 and count 500 end it at 1500. A count
    // of 0 just leaves this stream empty.
    for (std::int64_t at = source.Position(); !abort_ && at < end; at = source.Position()) {
      const std::int64_t chunk = std::min<std::int64_t>(block_size_, end - at);
      const std::int64_t read = source.Read(buffer.get(), chunk);
      if (read != chunk) {
        throw ETesselException(kStreamRead10148, {at, source_size, chunk, read});
      }
      const std::int64_t write_at = Position();
      const std::int64_t written = Write(buffer.get(), chunk);
      if (written != chunk) {
        throw ETesselException(kStreamWrite10149, {write_at, Size(), chunk, written});
      }
      DoProgress(static_cast<double>(source.Position()) / static_cast<double>(source_size) *
                 kPercent);
    }
    restore_on_failure.Dismiss();
  }
  SetPosition(own_position);
  source.SetPosition(source_position);
  if (!abort_) DoProgress(kPercent);
}
