// engine-compress: the engine's block compression on files, for tests that
// compare its streams with other programs' and for looking at a stored block.
//
//   engine-compress ALGO LEVEL IN OUT        OUT := CompressBuffer(ALGO, LEVEL, IN)
//   engine-compress -d ALGO SIZE IN OUT      OUT := DecompressBuffer(ALGO, IN, SIZE)
//
// ALGO is "NONE", "ZLIB", "BZIP" or "PPM"; SIZE is the expected decompressed
// size. OUT gets exactly the bytes the routine returns. On any failure the
// program names it on standard error, writes no OUT, and exits with 1.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/compress/compression.h"

namespace {

constexpr char kUsage[] =
    "usage: engine-compress ALGO LEVEL IN OUT\n"
    "       engine-compress -d ALGO SIZE IN OUT\n"
    "ALGO is NONE, ZLIB, BZIP or PPM\n";

int Fail(const std::string& message) {
  std::cerr << "engine-compress: " << message << '\n';
  return 1;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The code named exactly as the engine names it; an unknown name is refused
// here rather than taken as "NONE".
std::optional<TTesselCompressionAlgorithm> ParseAlgorithm(std::string_view text) {
  const TTesselCompressionAlgorithm algorithm = CompressionAlgorithmFromName(text);
  if (CompressionAlgorithmName(algorithm) != text) return std::nullopt;
  return algorithm;
}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return data;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  file.close();
  if (!file) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool decompress = !args.empty() && args[0] == "-d";
  const std::size_t first = decompress ? 1 : 0;
  if (args.size() != first + 4) return Fail(std::string("wrong arguments\n") + kUsage);

  const std::optional<TTesselCompressionAlgorithm> algorithm = ParseAlgorithm(args[first]);
  if (!algorithm) return Fail("unknown algorithm \"" + args[first] + "\"");
  const std::string& in_path = args[first + 2];
  const std::string& out_path = args[first + 3];

  const std::optional<std::vector<std::uint8_t>> input = ReadFile(in_path);
  if (!input) return Fail("cannot read \"" + in_path + "\"");

  std::vector<std::uint8_t> output;
  if (decompress) {
    const std::optional<std::size_t> size = ParseNumber<std::size_t>(args[first + 1]);
    if (!size) return Fail("bad expected size \"" + args[first + 1] + "\"");
    // The expected size is also the limit, as the engine's own callers pass
    // it: a few hundred bytes of bzip2 must not inflate to half a gigabyte.
    if (!DecompressBuffer(*algorithm, input->data(), input->size(), *size, output, *size)) {
      return Fail("decompression failed");
    }
  } else {
    const std::optional<int> level = ParseNumber<int>(args[first + 1]);
    if (!level) return Fail("bad level \"" + args[first + 1] + "\"");
    if (!CompressBuffer(*algorithm, *level, input->data(), input->size(), output)) {
      return Fail("compression failed");
    }
  }
  if (!WriteFile(out_path, output)) return Fail("cannot write \"" + out_path + "\"");
  return 0;
}
