// Whole-stream zlib compression; see zlib_stream.h.
#include "app/util/zlib_stream.h"

#include <zlib.h>

#include <array>
#include <string>

#include "app/util/util_error.h"
#include "platform/io/stream.h"

namespace {

// Compresses and inflates whole streams through fixed 64 KB buffers, so the memory used here does
// not grow with the file. Both functions rewind the source, hand chunks to zlib and write what it
// produces to the target as they go. TDeflater and TInflater own the zlib state, and failures
// leave as ECompressionError, after part of the output may have been written.
constexpr int kLevel = 9;
// Any size gives the same bytes: the compressor sees one unflushed stream.
constexpr int kChunk = 64 * 1024;

constexpr const char* kDamaged = "Повреден компресиран файл: ";
constexpr const char* kEndsEarly = "unexpected end of file";

// zlib's own message is preferred; where it left none, zError gives the general text for the code.
[[noreturn]] void RaiseZlib(const z_stream& z, int code) {
  throw ECompressionError(kDamaged + (z.msg ? std::string(z.msg) : std::string(zError(code))));
}

std::string SizeText(std::int64_t bytes) {
  constexpr std::int64_t kMegabyte = std::int64_t{1} << 20;
  // 67108864 gives "64 MB"; a size that is not a whole number of megabytes, such as 1500000, is
  // given in bytes.
  if (bytes >= kMegabyte && bytes % kMegabyte == 0) return std::to_string(bytes / kMegabyte) + " MB";
  return std::to_string(bytes) + " байта";
}

// Frees the zlib state on every path out.
struct TDeflater {
  z_stream z{};
  TDeflater() {
    const int code = deflateInit(&z, kLevel);
    if (code != Z_OK) RaiseZlib(z, code);
  }
  ~TDeflater() { deflateEnd(&z); }
};

struct TInflater {
  // Zeroed because inflateInit reads the allocator and input fields; null allocators select zlib's
  // defaults.
  z_stream z{};
  TInflater() {
    const int code = inflateInit(&z);
    if (code != Z_OK) RaiseZlib(z, code);
  }
  ~TInflater() { inflateEnd(&z); }
};

}  // namespace

void ZCompressStream(TStream& source, TStream& target) {
  if (source.Size() == 0) return;
  source.Seek(0, TSeekOrigin::soBeginning);
  TDeflater deflater;
  z_stream& z = deflater.z;
  std::array<unsigned char, kChunk> in;
  std::array<unsigned char, kChunk> out;
  int flush = Z_NO_FLUSH;
  do {
    const int64_t read = source.Read(in.data(), kChunk);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(read);
    // The end of the source shows only as an empty read, so one last round without input makes
    // zlib write out the rest and the trailer.
    if (read == 0) flush = Z_FINISH;
    do {
      z.next_out = out.data();
      z.avail_out = kChunk;
      const int code = deflate(&z, flush);
      // Z_BUF_ERROR is let through: it only says that no progress was possible, as when the
      // previous call exactly filled the buffer.
      if (code == Z_STREAM_ERROR) RaiseZlib(z, code);
      target.WriteBuffer(out.data(), kChunk - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
}

void ZDecompressStream(TStream& source, TStream& target, std::int64_t max_size) {
  if (source.Size() == 0) return;
  source.Seek(0, TSeekOrigin::soBeginning);
  TInflater inflater;
  z_stream& z = inflater.z;
  std::array<unsigned char, kChunk> in;
  std::array<unsigned char, kChunk> out;
  std::int64_t inflated = 0;
  for (;;) {
    if (z.avail_in == 0) {
      const int64_t read = source.Read(in.data(), kChunk);
      if (read == 0) throw ECompressionError(std::string(kDamaged) + kEndsEarly);
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(read);
    }
    z.next_out = out.data();
    z.avail_out = kChunk;
    const int code = inflate(&z, Z_NO_FLUSH);
    if (code != Z_OK && code != Z_STREAM_END) {
      // Z_NEED_DICT is not an error code in zlib, so a stream that wants a preset dictionary is
      // reported as damaged data.
      RaiseZlib(z, code == Z_NEED_DICT ? Z_DATA_ERROR : code);
    }
    inflated += kChunk - z.avail_out;
    // Tested before the write, so the target never receives more than max_size bytes; exactly
    // max_size is accepted.
    if (inflated > max_size) {
      throw ECompressionError(std::string(kDamaged) + "разгъва се до повече от " + SizeText(max_size) + ".");
    }
    target.WriteBuffer(out.data(), kChunk - z.avail_out);
    if (code == Z_STREAM_END) return;
  }
}
