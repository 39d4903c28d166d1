// zlib and bzip2 run over the whole buffer in one stream each. Their output
// buffers start at the engine's traditional guess (input + 10% + 12, in
// multiples of 256) and grow when a stream needs more, so incompressible
// input costs a reallocation, never an overrun.
#include "sqlengine/storage/compress/compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <stdexcept>

#include "sqlengine/storage/compress/ppm_compressor.h"

namespace {

// Turns a memory buffer into its compressed form or back by handing it to zlib, bzip2 or the PPM
// coder, chosen by algorithm code. The two public buffer routines reject empty input, dispatch to
// a helper per method and turn its failures into false with an empty output. The zlib and bzip2
// helpers share one loop shape: make room, offer a piece of input and output, advance two
// counters, and stop at the stream's end or an error. The names of the codes come from one table
// that is read in both directions.
constexpr std::size_t kGrowStep = 256;
// zlib and bzip2 count their buffers in 32-bit units; longer spans are fed
// in pieces of this size.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

// A damaged size stored beside the data must not reserve gigabytes up front;
// a buffer that needs more grows to it.
constexpr std::size_t kMaxInitialSize = std::size_t{64} << 20;

// Applied to zlib alone; bzip2 and the PPM parameters judge their own levels.
constexpr int kMaxLevel = 9;

// The position in the table is the algorithm's code, so the order must stay that of the enum:
// "BZIP" at 2 is BZIP = 2.
constexpr std::array<std::string_view, 4> kAlgorithmNames = {"NONE", "ZLIB", "BZIP", "PPM"};

std::size_t RoundUp(std::size_t size) { return (size + kGrowStep - 1) / kGrowStep * kGrowStep; }

// With no expected size the input's size, rounded up, is the first guess: 1000 bytes of input give
// a 1024-byte buffer. A non-empty input therefore starts with a buffer that is not empty.
std::size_t InitialDecompressedSize(std::size_t input_size, std::size_t expected_size) {
  return expected_size != 0 ? std::min(expected_size, kMaxInitialSize) : RoundUp(input_size);
}

std::size_t InitialCompressedSize(std::size_t input_size) {
  // 1000 bytes of input give 1000 + 100 + 12 = 1112, rounded up to 1280.
  return (input_size + input_size / 10 + 12 + kGrowStep - 1) / kGrowStep * kGrowStep;
}

// Room for at least `min_growth` more bytes; grows geometrically so that a
// long stream is not copied over and over.
void Grow(std::vector<std::uint8_t>& buffer, std::size_t min_growth) {
  // With a minimum of 256, a 256-byte buffer grows to 512, while a 4096-byte one gains half its
  // size and becomes 6144.
  buffer.resize(buffer.size() + std::max(min_growth, buffer.size() / 2));
}

bool ZlibCompress(int level, const std::uint8_t* input, std::size_t input_size,
                  std::vector<std::uint8_t>& output) {
  if (level < 0 || level > kMaxLevel) return false;  // zlib would take -1 as its default
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) return false;
  output.resize(InitialCompressedSize(input_size));
  std::size_t consumed = 0;
  std::size_t produced = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (produced == output.size()) Grow(output, kGrowStep);
    const std::size_t in_piece = std::min(input_size - consumed, kMaxPiece);
    const std::size_t out_piece = std::min(output.size() - produced, kMaxPiece);
    // The pointers are set anew on each pass from the two counters, because growing the vector may
    // have moved its storage. The cast only satisfies zlib's declaration; the input is not written
    // to.
    stream.next_in = const_cast<Bytef*>(input + consumed);
    stream.avail_in = static_cast<uInt>(in_piece);
    stream.next_out = output.data() + produced;
    stream.avail_out = static_cast<uInt>(out_piece);
    // True once the rest of the input fits in one piece, and it stays true from then on, as zlib
    // requires Z_FINISH to be repeated until the stream ends. An input of 2.5 GiB has its first
    // two full pieces fed with Z_NO_FLUSH and the last half with Z_FINISH.
    const bool last = consumed + in_piece == input_size;
    status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    // What zlib left in avail_in was not taken, so the next pass offers it again.
    consumed += in_piece - stream.avail_in;
    produced += out_piece - stream.avail_out;
    // Z_BUF_ERROR only says that no progress was possible with the room given; the next pass grows
    // a full buffer and goes on.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) break;
  }
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return false;
  output.resize(produced);
  return true;
}

bool ZlibDecompress(const std::uint8_t* input, std::size_t input_size, std::size_t expected_size,
                    std::size_t size_limit, std::vector<std::uint8_t>& output) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  output.resize(InitialDecompressedSize(input_size, expected_size));
  std::size_t consumed = 0;
  std::size_t produced = 0;
  int status = Z_OK;
  for (;;) {
    if (produced == output.size()) {
      // One byte past the limit is room enough to tell a longer stream.
      if (produced > size_limit) break;
      Grow(output, RoundUp(input_size));
      // With a limit of 1000 and a full 1000-byte buffer, the buffer becomes 1001 bytes: a stream
      // of exactly 1000 can still reach its end, and one more byte proves it too long. Decoded
      // bytes are not cut off, since produced is at most the limit here. The "no limit" value is
      // left out because adding 1 to it would wrap to 0.
      if (size_limit != kNoDecompressLimit) output.resize(std::min(output.size(), size_limit + 1));
    }
    const std::size_t in_piece = std::min(input_size - consumed, kMaxPiece);
    const std::size_t out_piece = std::min(output.size() - produced, kMaxPiece);
    stream.next_in = const_cast<Bytef*>(input + consumed);
    stream.avail_in = static_cast<uInt>(in_piece);
    stream.next_out = output.data() + produced;
    stream.avail_out = static_cast<uInt>(out_piece);
    status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t used = in_piece - stream.avail_in;
    const std::size_t made = out_piece - stream.avail_out;
    consumed += used;
    produced += made;
    // Z_BUF_ERROR is not final by itself; the progress check below decides whether the loop goes
    // on.
    if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR)) break;
    // A stream cut short stops making progress with input left to wait for.
    if (used == 0 && made == 0 && produced < output.size()) break;
  }
  inflateEnd(&stream);
  // A truncated or damaged stream, or one stopped at the limit, leaves the loop with another
  // status and fails here. Input after the stream's end is not examined.
  if (status != Z_STREAM_END) return false;
  // Needed even for a stream that ended, because the first buffer may be larger than the limit:
  // with a limit of 100 and a 256-byte buffer, 200 bytes can be decoded without the check in the
  // loop being reached.
  if (produced > size_limit) return false;
  output.resize(produced);
  return true;
}

bool BzipCompress(int level, const std::uint8_t* input, std::size_t input_size,
                  std::vector<std::uint8_t>& output) {
  bz_stream stream{};
  // The block size is checked by bzip2 itself, so levels outside 1 to 9 fail here. The zeros ask
  // for no diagnostic output and the default work factor.
  if (BZ2_bzCompressInit(&stream, level, 0, 0) != BZ_OK) return false;
  output.resize(InitialCompressedSize(input_size));
  std::size_t consumed = 0;
  std::size_t produced = 0;
  int status = BZ_RUN_OK;
  while (status != BZ_STREAM_END) {
    if (produced == output.size()) Grow(output, kGrowStep);
    const std::size_t in_piece = std::min(input_size - consumed, kMaxPiece);
    const std::size_t out_piece = std::min(output.size() - produced, kMaxPiece);
    stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(input + consumed));
    stream.avail_in = static_cast<unsigned>(in_piece);
    stream.next_out = reinterpret_cast<char*>(output.data() + produced);
    stream.avail_out = static_cast<unsigned>(out_piece);
    // Once BZ_FINISH has been given, bzip2 insists that avail_in is unchanged between calls.
    // Recomputing it from consumed gives the very count the last call left.
    const bool last = consumed + in_piece == input_size;
    status = BZ2_bzCompress(&stream, last ? BZ_FINISH : BZ_RUN);
    consumed += in_piece - stream.avail_in;
    produced += out_piece - stream.avail_out;
    if (status != BZ_RUN_OK && status != BZ_FINISH_OK && status != BZ_STREAM_END) break;
  }
  BZ2_bzCompressEnd(&stream);
  if (status != BZ_STREAM_END) return false;
  output.resize(produced);
  return true;
}

bool BzipDecompress(const std::uint8_t* input, std::size_t input_size, std::size_t expected_size,
                    std::size_t size_limit, std::vector<std::uint8_t>& output) {
  bz_stream stream{};
  // The zeros select no diagnostic output and the faster decoder, which needs more memory than
  // bzip2's small mode.
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return false;
  output.resize(InitialDecompressedSize(input_size, expected_size));
  std::size_t consumed = 0;
  std::size_t produced = 0;
  int status = BZ_OK;
  for (;;) {
    if (produced == output.size()) {
      // One byte past the limit is room enough to tell a longer stream.
      if (produced > size_limit) break;
      Grow(output, RoundUp(input_size));
      if (size_limit != kNoDecompressLimit) output.resize(std::min(output.size(), size_limit + 1));
    }
    const std::size_t in_piece = std::min(input_size - consumed, kMaxPiece);
    const std::size_t out_piece = std::min(output.size() - produced, kMaxPiece);
    stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(input + consumed));
    stream.avail_in = static_cast<unsigned>(in_piece);
    stream.next_out = reinterpret_cast<char*>(output.data() + produced);
    stream.avail_out = static_cast<unsigned>(out_piece);
    status = BZ2_bzDecompress(&stream);
    const std::size_t used = in_piece - stream.avail_in;
    const std::size_t made = out_piece - stream.avail_out;
    consumed += used;
    produced += made;
    // Unlike inflate, bzip2 answers BZ_OK when it merely lacks input or room, so any other status
    // ends the loop, be it the stream's end or an error.
    if (status != BZ_OK) break;
    if (used == 0 && made == 0 && produced < output.size()) break;  // cut short
  }
  BZ2_bzDecompressEnd(&stream);
  if (status != BZ_STREAM_END) return false;
  if (produced > size_limit) return false;
  output.resize(produced);
  return true;
}

bool PpmCompressLevel(int level, const std::uint8_t* input, std::size_t input_size,
                      std::vector<std::uint8_t>& output) {
  // A level without a parameter set yields no value and is refused before any coding starts.
  const std::optional<TPpmParameters> parameters = PpmParametersForLevel(level);
  if (!parameters) return false;
  return PpmCompress(input, input_size, *parameters, output);
}

}  // namespace

bool CompressBuffer(TTesselCompressionAlgorithm algorithm, int level, const void* input,
                    std::size_t input_size, std::vector<std::uint8_t>& output) {
  output.clear();
  if (input == nullptr || input_size == 0) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(input);
  bool ok = false;
  try {
    switch (algorithm) {
      case TTesselCompressionAlgorithm::ZLIB:
        ok = ZlibCompress(level, bytes, input_size, output);
        break;
      case TTesselCompressionAlgorithm::BZIP:
        ok = BzipCompress(level, bytes, input_size, output);
        break;
      case TTesselCompressionAlgorithm::PPM:
        ok = PpmCompressLevel(level, bytes, input_size, output);
        break;
      default:
        break;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  } catch (const std::length_error&) {
    // A vector asked for more than its maximum size throws length_error rather than bad_alloc, so
    // both are caught.
    ok = false;
  }
  if (!ok || output.empty()) {
    // A failed helper can leave its working buffer in the output. Clearing alone keeps the
    // capacity, so the memory is asked back as well.
    output.clear();
    output.shrink_to_fit();
    return false;
  }
  return true;
}

bool DecompressBuffer(TTesselCompressionAlgorithm algorithm, const void* input,
                      std::size_t input_size, std::size_t expected_size,
                      std::vector<std::uint8_t>& output, std::size_t size_limit) {
  output.clear();
  if (input == nullptr || input_size == 0) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(input);
  bool ok = false;
  try {
    switch (algorithm) {
      case TTesselCompressionAlgorithm::ZLIB:
        ok = ZlibDecompress(bytes, input_size, expected_size, size_limit, output);
        break;
      case TTesselCompressionAlgorithm::BZIP:
        ok = BzipDecompress(bytes, input_size, expected_size, size_limit, output);
        break;
      case TTesselCompressionAlgorithm::PPM:
        ok = PpmDecompress(bytes, input_size, expected_size, output);
        break;
      default:
        break;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  } catch (const std::length_error&) {
    ok = false;
  }
  // A valid stream that holds no bytes also counts as a failure.
  if (!ok || output.empty()) {
    output.clear();
    output.shrink_to_fit();
    return false;
  }
  return true;
}

TTesselCompressionAlgorithm CompressionAlgorithmFromName(std::string_view name) {
  for (std::size_t code = 0; code < kAlgorithmNames.size(); ++code) {
    const std::string_view candidate = kAlgorithmNames[code];
    // Equal lengths are required first, because the comparison below walks the candidate for as
    // many characters as the name has.
    if (name.size() != candidate.size()) continue;
    const bool same = std::equal(name.begin(), name.end(), candidate.begin(), [](char a, char b) {
      // Only the caller's letters are raised, as the table is already in capitals; the arithmetic
      // covers a to z and does not depend on the locale.
      return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
    });
    if (same) return static_cast<TTesselCompressionAlgorithm>(code);
  }
  // An unknown name and "NONE" give the same result, so a caller cannot tell them apart by it.
  return TTesselCompressionAlgorithm::NONE;
}

std::string_view CompressionAlgorithmName(TTesselCompressionAlgorithm algorithm) {
  const auto code = static_cast<std::size_t>(algorithm);
  // The enum's byte can hold values without a name, such as 7, and indexing the array does no
  // check of its own.
  if (code >= kAlgorithmNames.size()) throw std::out_of_range("Range check error");
  return kAlgorithmNames[code];
}
