// Checked stream transfers and temporary file names (see the header).
#include "sqlengine/storage/base/stream_io.h"

#include "platform/io/temp_files.h"
#include "sqlengine/storage/base/const.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

// Moves data to and from a stream with the result checked, and finds the folder for temporary
// files. The transfers note the position first, treat a stream error as zero bytes moved, and
// raise the caller's native error when fewer bytes than asked went through, so a short transfer
// and a failed one end in the same exception. GetTemporaryFileName takes its folder from
// TesselSpillFolder, which remembers the system folder when none was set.
void SaveDataToStream(const void* buffer, std::int64_t size, TStream& stream, const TTesselError& native_error) {
  const std::int64_t position = stream.Position();
  std::int64_t written = 0;
  try {
    written = stream.Write(buffer, size);
  } catch (const EStreamError&) {
    written = 0;
  }
  if (written < size) {
    throw ETesselException::WithFormat(native_error, tessel_error::kMsgStreamWrite,
                                       {position, stream.Size(), size, written});
  }
}

void LoadDataFromStream(void* buffer, std::int64_t size, TStream& stream, const TTesselError& native_error) {
  const std::int64_t position = stream.Position();
  std::int64_t read = 0;
  try {
    read = stream.Read(buffer, size);
  } catch (const EStreamError&) {
    read = 0;
  }
  if (read < size) {
    throw ETesselException::WithFormat(native_error, tessel_error::kMsgStreamRead,
                                       {position, stream.Size(), size, read});
  }
}

void SetStreamPosition(TStream& stream, const TTesselError& native_error, std::int64_t position) {
  const std::int64_t before = stream.Position();
  try {
    stream.SetPosition(position);
  } catch (const EStreamError&) {
    // Checked below: the position did not land.
  }
  // The position is read back rather than trusting the call, so a seek that stops elsewhere
  // without an exception is also reported.
  if (stream.Position() != position) {
    throw ETesselException::WithFormat(native_error, tessel_error::kMsgStreamPosition,
                                       {position, before, stream.Size()});
  }
}

std::string TesselSpillFolder() {
  std::string folder = TesselTemporaryFolder();
  if (folder.empty()) {
    folder = SystemTempFolder();
    // Stored so that later calls find a folder already set.
    SetTesselTemporaryFolder(folder);
  }
  return folder;
}

std::string GetTemporaryFileName() {
  return CreateUniqueFile(TesselSpillFolder(), kTesselTemporaryFilePrefix, kTesselTemporaryFileExtension);
}
