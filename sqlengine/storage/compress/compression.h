// One-shot compression of a memory buffer by the engine's algorithm codes,
// and the names of those codes.
//
// Algorithm codes (one byte, stored with column definitions and with every
// compressed BLOB value):
//
//   CODE  NAME    METHOD
//   0     "NONE"  no compression: both routines refuse, callers store raw
//   1     "ZLIB"  zlib stream format (2-byte header, Adler-32 trailer);
//                 the level is zlib's level, 0 (stored) to 9
//   2     "BZIP"  bzip2; the level is the block size in units of 100,000
//                 bytes, 1 to 9
//   3     "PPM"   PPMd variant G (ppm_compressor.h); the level picks the
//                 model's order and memory, 1 to 9
//
// Level 0 is the level of a column that was given no compression mode. zlib
// takes it as "stored"; bzip2 and PPM have no level 0 and refuse it here. The
// callers that may hold mode 0 (the compressed BLOB stream, the saved table)
// pass level 1 for those two instead; their streams carry their own
// parameters, so the reader needs no level.
//
// Neither routine throws: every failure inside zlib, bzip2 or the PPM coder,
// a bad level, an unknown code or a failed allocation is a false result, and
// the output is then empty. Each call keeps all of its state to itself, so
// calls may run on several threads at once.
#ifndef MIROL_SQLENGINE_STORAGE_COMPRESSION_H
#define MIROL_SQLENGINE_STORAGE_COMPRESSION_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

enum class TTesselCompressionAlgorithm : std::uint8_t {
  NONE = 0,
  ZLIB = 1,
  BZIP = 2,
  PPM = 3,
};

// Compresses `input_size` bytes at `input` into `output` (replacing its
// contents). False for algorithm NONE, for an empty input, for a code above 3
// and for any failure; true means `output` holds at least one byte.
bool CompressBuffer(TTesselCompressionAlgorithm algorithm, int level, const void* input,
                    std::size_t input_size, std::vector<std::uint8_t>& output);

// Decompresses `input_size` bytes at `input` into `output` (replacing its
// contents). `expected_size` is the size the caller stored beside the data:
// ZLIB and BZIP start their buffer there and grow it as needed (0 is allowed
// for them), PPM decodes at most that many bytes. The result may be shorter
// than `expected_size`; callers compare. False for algorithm NONE, an empty
// input, a code above 3, a damaged stream (PPM: also one that holds more
// than `expected_size` bytes), and when nothing was decoded.
//
// `size_limit` is for callers that refuse any other size than the one they
// stored: a stream that holds more than the limit is refused (false) once
// the output passes it, instead of being inflated whole, so a small damaged
// or hostile stream cannot claim gigabytes (PPM never decodes past
// `expected_size` in any case).
inline constexpr std::size_t kNoDecompressLimit = static_cast<std::size_t>(-1);
bool DecompressBuffer(TTesselCompressionAlgorithm algorithm, const void* input,
                      std::size_t input_size, std::size_t expected_size,
                      std::vector<std::uint8_t>& output, std::size_t size_limit = kNoDecompressLimit);

// The code whose name equals `name` without regard to ASCII case ("zlib" and
// "Zlib" give ZLIB); NONE when no name matches. Never throws.
TTesselCompressionAlgorithm CompressionAlgorithmFromName(std::string_view name);

// "NONE", "ZLIB", "BZIP" or "PPM"; a code above 3 throws std::out_of_range
// ("Range check error"), the class library's range-check failure.
std::string_view CompressionAlgorithmName(TTesselCompressionAlgorithm algorithm);

#endif  // MIROL_SQLENGINE_STORAGE_COMPRESSION_H
