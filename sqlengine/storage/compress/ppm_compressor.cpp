#include "sqlengine/storage/compress/ppm_compressor.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "sqlengine/storage/compress/ppm_model.h"
#include "sqlengine/storage/compress/ppm_range_coder.h"
#include "sqlengine/storage/compress/ppm_sub_allocator.h"

namespace {

constexpr std::array<TPpmParameters, 9> kLevelParameters = {{
    {2, 2}, {3, 3}, {4, 7}, {5, 16}, {7, 30}, {8, 30}, {10, 45}, {13, 100}, {16, 100},
}};

constexpr int kMaxMemoryMib = 256;
// An expected size is only a claim; larger outputs grow into place.
constexpr std::size_t kMaxInitialReserve = std::size_t{64} << 20;  // what 8 bits of the header can name

bool ParametersValid(const TPpmParameters& parameters) {
  return parameters.order >= TPpmModel::kMinOrder && parameters.order <= TPpmModel::kMaxOrder &&
         parameters.memory_mib >= 1 && parameters.memory_mib <= kMaxMemoryMib;
}

}  // namespace

std::optional<TPpmParameters> PpmParametersForLevel(int level) {
  if (level < 1 || level > static_cast<int>(kLevelParameters.size())) return std::nullopt;
  return kLevelParameters[level - 1];
}

std::uint32_t PpmHeaderWord(const TPpmParameters& parameters) {
  return static_cast<std::uint32_t>(parameters.order - 1) |
         (static_cast<std::uint32_t>(parameters.memory_mib - 1) << 4) | (kPpmVariantG << 12);
}

bool PpmCompress(const std::uint8_t* input, std::size_t input_size, const TPpmParameters& parameters,
                 std::vector<std::uint8_t>& output, TPpmRunInfo* info) {
  output.clear();
  if (!ParametersValid(parameters)) return false;
  TPpmSubAllocator allocator;
  if (!allocator.Start(static_cast<std::uint32_t>(parameters.memory_mib))) return false;

  // Most inputs shrink; the vector grows past this guess when one does not.
  output.reserve(input_size + input_size / 20 + 50);
  const std::uint32_t header = PpmHeaderWord(parameters);
  for (int k = 0; k < kPpmHeaderSize; ++k) output.push_back(static_cast<std::uint8_t>(header >> (8 * k)));

  TPpmModel model(allocator, parameters.order);
  TPpmRangeEncoder encoder(output);
  std::vector<std::size_t> restart_offsets;
  for (std::size_t k = 0; k < input_size; ++k) {
    model.EncodeSymbol(input[k], encoder);
    if (model.RestartCount() != restart_offsets.size()) restart_offsets.push_back(k);
  }
  model.EncodeSymbol(TPpmModel::kEndSymbol, encoder);
  encoder.Flush();
  if (info != nullptr) {
    info->restarts = model.RestartCount();
    info->restart_offsets = std::move(restart_offsets);
  }
  if (encoder.Broken()) {
    output.clear();
    return false;
  }
  return true;
}

bool PpmDecompress(const std::uint8_t* input, std::size_t input_size, std::size_t expected_size,
                   std::vector<std::uint8_t>& output, TPpmRunInfo* info) {
  output.clear();
  if (input == nullptr || input_size < kPpmHeaderSize) return false;
  const std::uint32_t header = static_cast<std::uint32_t>(input[0]) | (input[1] << 8) |
                               (input[2] << 16) | (static_cast<std::uint32_t>(input[3]) << 24);
  if ((header >> 12) != kPpmVariantG) return false;
  const TPpmParameters parameters{static_cast<int>(header & 0xF) + 1,
                                  static_cast<int>((header >> 4) & 0xFF) + 1};
  if (!ParametersValid(parameters)) return false;
  TPpmSubAllocator allocator;
  if (!allocator.Start(static_cast<std::uint32_t>(parameters.memory_mib))) return false;

  output.reserve(std::min(expected_size, kMaxInitialReserve));
  TPpmModel model(allocator, parameters.order);
  TPpmRangeDecoder decoder(std::span<const std::uint8_t>(input + kPpmHeaderSize, input_size - kPpmHeaderSize));
  std::vector<std::size_t> restart_offsets;
  bool ok = true;
  for (;;) {
    const int symbol = model.DecodeSymbol(decoder);
    if (symbol == TPpmModel::kEndSymbol) break;
    // A sound stream never makes the decoder read past its end (it reads
    // exactly the bytes the encoder wrote), so a read past it ends a damaged
    // stream early instead of decoding noise up to the expected size.
    if (output.size() == expected_size || decoder.Broken() || decoder.BytesMissing() != 0) {
      ok = false;  // more data than the caller expects, or a damaged stream
      break;
    }
    if (model.RestartCount() != restart_offsets.size()) restart_offsets.push_back(output.size());
    output.push_back(static_cast<std::uint8_t>(symbol));
  }
  if (info != nullptr) {
    info->restarts = model.RestartCount();
    info->restart_offsets = std::move(restart_offsets);
  }
  // The decoder reads exactly the bytes the encoder wrote; anything else
  // means the stream was cut, padded or damaged.
  if (!ok || decoder.Broken() || decoder.BytesMissing() != 0 ||
      decoder.BytesRead() != input_size - kPpmHeaderSize) {
    output.clear();
    return false;
  }
  return true;
}
