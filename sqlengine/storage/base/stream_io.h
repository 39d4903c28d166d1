// Checked stream reads, writes and seeks for everything the engine saves to
// or loads from a stream, and the names of the engine's temporary files.
//
// Each checked routine takes the native error code of the caller, so the
// code tells which stored object failed and the message gives the positions:
//   SaveDataToStream   "Cannot write to stream. Position = %d, Stream size =
//                      %d, Block size = %d, Bytes Write = %d" (position
//                      before the write, size after it, bytes asked, bytes
//                      written)
//   LoadDataFromStream "Cannot read from stream. ..." likewise, Bytes Read
//   SetStreamPosition  "Cannot set stream position to %d. Position = %d,
//                      Size = %d" (wanted, position before, size)
// A platform stream error during the transfer counts as moving nothing.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_STREAM_IO_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_STREAM_IO_H

#include <cstdint>
#include <string>

#include "sqlengine/storage/base/error_table.h"
#include "platform/io/stream.h"

// Writes exactly `size` bytes or raises ETesselException `native_error`.
void SaveDataToStream(const void* buffer, std::int64_t size, TStream& stream, const TTesselError& native_error);
// Reads exactly `size` bytes or raises ETesselException `native_error`.
void LoadDataFromStream(void* buffer, std::int64_t size, TStream& stream, const TTesselError& native_error);
// Moves to `position` or raises ETesselException `native_error`.
void SetStreamPosition(TStream& stream, const TTesselError& native_error, std::int64_t position);

// The engine's temporary files are "Tessel<hex digits>.tmp".
inline constexpr char kTesselTemporaryFilePrefix[] = "Tessel";
inline constexpr char kTesselTemporaryFileExtension[] = ".tmp";

// The engine's temporary folder: the one set (const.h), else the system's,
// which is then set.
std::string TesselSpillFolder();

// Creates a new, empty, uniquely named file "Tessel<hex digits>.tmp" in the
// engine's temporary folder (the system's temporary folder unless set, see
// const.h) and returns its full name. The caller deletes it. Raises
// the platform's EFCreateError when no file can be made.
std::string GetTemporaryFileName();

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_STREAM_IO_H
