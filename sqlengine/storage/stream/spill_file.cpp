/*
 * Makes a temporary file's name first, then opens a file stream on its path.
 */
#include "sqlengine/storage/stream/spill_file.h"

#include "sqlengine/storage/base/stream_io.h"

TTesselSpillFileName::TTesselSpillFileName()
    : name_(kTesselTemporaryFilePrefix, kTesselTemporaryFileExtension, TesselSpillFolder()) {}

TTesselSpillFile::TTesselSpillFile() : TTesselFileStream(name_.Path(), kTesselFileCreate) {}

const std::string& SpillFileNameOf(const TTesselFileStream* file) {
  // Static, so the returned reference outlives the call.
  static const std::string kNone;
  return file != nullptr ? file->FileName() : kNone;
}
