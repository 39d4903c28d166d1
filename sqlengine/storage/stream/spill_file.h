// TTesselSpillFile: a file stream over a new, uniquely named file
// "Tessel<hex digits>.tmp" in the engine's temporary folder, for data that
// outgrew memory (temporary streams, the pages and rows of temporary tables,
// their BLOB values). The platform's temporary-file owner (TTempFile)
// creates the file and removes it when the spill file goes, after the
// stream has closed it; a spill file that cannot be opened leaves no file.
//
// Errors: the platform's EFCreateError when no file can be made, 10104
// (TTesselFileStream) when it cannot be opened.
//
// Thread safety: that of TTesselFileStream.
#ifndef MIROL_SQLENGINE_STORAGE_SPILL_FILE_H
#define MIROL_SQLENGINE_STORAGE_SPILL_FILE_H

#include <string>

#include "platform/io/temp_files.h"
#include "sqlengine/storage/stream/file_stream.h"

// The owner of the file's name, a base so that it is made before the stream
// opens the file and outlives the stream's close.
class TTesselSpillFileName {
 protected:
  TTesselSpillFileName();
  TTempFile name_;
};

class TTesselSpillFile : private TTesselSpillFileName, public TTesselFileStream {
 public:
  TTesselSpillFile();
  TTesselSpillFile(const TTesselSpillFile&) = delete;
  TTesselSpillFile& operator=(const TTesselSpillFile&) = delete;
};

// The file name of a spill file, or "" when there is none.
const std::string& SpillFileNameOf(const TTesselFileStream* file);

#endif  // MIROL_SQLENGINE_STORAGE_SPILL_FILE_H
