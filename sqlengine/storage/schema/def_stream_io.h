// Field-by-field reading and writing of the definitions' stream forms: each
// field goes through the checked stream routines (stream_io.h) with
// the native code of that field, so a short read or write names the field.
// Integers are little-endian, as in memory; booleans are one byte 0 or 1 and
// read as true when not 0.
#ifndef MIROL_SQLENGINE_STORAGE_DEF_STREAM_IO_H
#define MIROL_SQLENGINE_STORAGE_DEF_STREAM_IO_H

#include <cstdint>

#include "platform/io/stream.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/stream_io.h"

template <typename T>
void WriteDefField(TStream& stream, const T& value, const TTesselError& code) {
  SaveDataToStream(&value, sizeof(T), stream, code);
}

template <typename T>
T ReadDefField(TStream& stream, const TTesselError& code) {
  T value{};
  LoadDataFromStream(&value, sizeof(T), stream, code);
  return value;
}

inline void WriteDefFlag(TStream& stream, bool value, const TTesselError& code) {
  WriteDefField<std::uint8_t>(stream, value ? 1 : 0, code);
}

inline bool ReadDefFlag(TStream& stream, const TTesselError& code) {
  return ReadDefField<std::uint8_t>(stream, code) != 0;
}

// Raises the stream-read error `code` when fewer than `bytes` bytes are left
// (or `bytes` is negative), before a caller allocates for them.
void CheckStreamHolds(TStream& stream, std::int64_t bytes, const TTesselError& code);

#endif  // MIROL_SQLENGINE_STORAGE_DEF_STREAM_IO_H
