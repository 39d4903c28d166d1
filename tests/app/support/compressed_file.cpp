// See compressed_file.h.
#include "tests/app/support/compressed_file.h"

#include <cstdint>

#include "app/util/zlib_stream.h"
#include "platform/io/memory_stream.h"

// Both streams are in memory, so the file receives only the packed bytes; the text goes in without
// a terminator.
void WriteCompressed(const std::string& text, const std::string& path) {
  TMemoryStream source;
  source.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  TMemoryStream packed;
  ZCompressStream(source, packed);
  packed.SaveToFile(path);
}
