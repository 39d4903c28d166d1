// The engine's "PPM" compression: PPMd variant G with the engine's header.
//
// Stream layout:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       4     header word, little-endian:
//                   bits 0-3    model order - 1
//                   bits 4-11   model memory in MiB - 1
//                   bits 12-15  6, the variant letter G counted from A
//                   bits 16-31  0
//   4       rest  range-coder output; the last 4 bytes are the coder's final
//                 flush, most significant byte first
//
// There is no length field: after the last byte the encoder codes an end
// mark (an escape below order 0). The decoder learns the expected size from
// its caller.
//
// Every call builds its own model and memory, so calls may run on several
// threads at once.
#ifndef MIROL_SQLENGINE_STORAGE_PPM_COMPRESSOR_H
#define MIROL_SQLENGINE_STORAGE_PPM_COMPRESSOR_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct TPpmParameters {
  int order;       // model order, 2..16
  int memory_mib;  // model memory in MiB, 1..256
};

// What a call did beyond its result, for callers that watch the model.
struct TPpmRunInfo {
  std::uint32_t restarts = 0;  // times the model ran out of memory and restarted
  // Where: for each restart, the 0-based offset of the input byte whose
  // model update ran out of memory; the next byte is coded by a fresh model.
  std::vector<std::size_t> restart_offsets;
};

inline constexpr int kPpmHeaderSize = 4;
inline constexpr std::uint32_t kPpmVariantG = 6;

// Order and memory of compression levels 1..9; nothing for other levels.
std::optional<TPpmParameters> PpmParametersForLevel(int level);

// The stream's first 4 bytes as a number.
std::uint32_t PpmHeaderWord(const TPpmParameters& parameters);

// Compresses `input_size` bytes into `output` (replaced), header included.
// False when the parameters are out of range or the model memory cannot be
// had; `output` is then empty.
bool PpmCompress(const std::uint8_t* input, std::size_t input_size, const TPpmParameters& parameters,
                 std::vector<std::uint8_t>& output, TPpmRunInfo* info = nullptr);

// Decompresses a whole stream into `output` (replaced), writing at most
// `expected_size` bytes. False, with `output` empty, when the header is not
// variant G's or names an order or memory out of range, when the memory
// cannot be had, when the stream holds more than `expected_size` bytes, and
// when the coded data does not end exactly where the stream ends (a damaged
// or cut stream). A stream that ends early gives true with fewer bytes.
bool PpmDecompress(const std::uint8_t* input, std::size_t input_size, std::size_t expected_size,
                   std::vector<std::uint8_t>& output, TPpmRunInfo* info = nullptr);

#endif  // MIROL_SQLENGINE_STORAGE_PPM_COMPRESSOR_H
