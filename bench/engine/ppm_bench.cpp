// PPM block compression benchmark: the engine's PPM coder against bzip2 (the
// engine's other block-sorting compressor, at its largest block) on the same
// bytes, in one run.
//
//   compress    the whole input in one call, as CompressBuffer does;
//   decompress  the stream just written, with its size known;
// Each is run several times; the medians, the compressed sizes and the
// ratio PPM / bzip2 are printed per level. The input is a file, or else
// generated ledger-like Windows-1251 lines (codes, dates, names, amounts)
// that fill the model memory of the lower levels, so restarts are timed too.
//
// Usage: ppm_bench [--file PATH] [--size BYTES] [--level N] [--runs N]
#include <bzlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "sqlengine/storage/compress/ppm_compressor.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kBzipBlockSize = 9;  // 900,000-byte blocks

double Seconds(TClock::time_point from) {
  return std::chrono::duration<double>(TClock::now() - from).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::vector<std::uint8_t> LedgerLines(std::size_t size) {
  static const char* const kNames[] = {"\xCE\xE1\xF9\xE8\xED\xE0 \xD1\xEE\xF4\xE8\xFF",
                                       "\xD3\xF7\xE8\xEB\xE8\xF9\xE5 \xB9 12", "Budget Unit Varna",
                                       "\xC4\xE5\xF2\xF1\xEA\xE0 \xE3\xF0\xE0\xE4\xE8\xED\xE0 3",
                                       "Regional Office"};
  std::mt19937 rng(17);
  std::string text;
  char line[160];
  while (text.size() < size) {
    std::snprintf(line, sizeof line, "%04u;%02u.%02u.20%02u;%s;%s%05u;%u,%02u\r\n",
                  static_cast<unsigned>(rng() % 9000 + 1000), static_cast<unsigned>(rng() % 28 + 1),
                  static_cast<unsigned>(rng() % 12 + 1), static_cast<unsigned>(rng() % 30),
                  kNames[rng() % 5], rng() % 2 == 0 ? "BG" : "\xD1\xC1", static_cast<unsigned>(rng() % 100000),
                  static_cast<unsigned>(rng() % 1000000), static_cast<unsigned>(rng() % 100));
    text += line;
  }
  text.resize(size);
  return {text.begin(), text.end()};
}

struct TResult {
  double compress = 0;
  double decompress = 0;
  std::size_t size = 0;
  bool ok = true;
};

TResult RunPpm(const std::vector<std::uint8_t>& input, int level, int runs) {
  std::vector<double> compress, decompress;
  TResult result;
  for (int run = 0; run < runs; ++run) {
    std::vector<std::uint8_t> stream, output;
    auto start = TClock::now();
    result.ok &= PpmCompress(input.data(), input.size(), *PpmParametersForLevel(level), stream);
    compress.push_back(Seconds(start));
    start = TClock::now();
    result.ok &= PpmDecompress(stream.data(), stream.size(), input.size(), output);
    decompress.push_back(Seconds(start));
    result.ok &= output == input;
    result.size = stream.size();
  }
  result.compress = Median(compress);
  result.decompress = Median(decompress);
  return result;
}

TResult RunBzip(const std::vector<std::uint8_t>& input, int runs) {
  std::vector<double> compress, decompress;
  TResult result;
  std::vector<char> source(input.begin(), input.end());
  for (int run = 0; run < runs; ++run) {
    std::vector<char> stream(input.size() + input.size() / 100 + 600);
    auto length = static_cast<unsigned>(stream.size());
    auto start = TClock::now();
    result.ok &= BZ2_bzBuffToBuffCompress(stream.data(), &length, source.data(),
                                          static_cast<unsigned>(source.size()), kBzipBlockSize, 0, 0) == BZ_OK;
    compress.push_back(Seconds(start));
    std::vector<char> output(input.size());
    auto output_length = static_cast<unsigned>(output.size());
    start = TClock::now();
    result.ok &= BZ2_bzBuffToBuffDecompress(output.data(), &output_length, stream.data(), length, 0, 0) == BZ_OK;
    decompress.push_back(Seconds(start));
    result.ok &= output == source;
    result.size = length;
  }
  result.compress = Median(compress);
  result.decompress = Median(decompress);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  std::size_t size = std::size_t{4} << 20;
  int only_level = 0;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--file") file = argv[i + 1];
    if (option == "--size") size = std::strtoull(argv[i + 1], nullptr, 10);
    if (option == "--level") only_level = std::atoi(argv[i + 1]);
    if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  std::vector<std::uint8_t> input;
  if (file.empty()) {
    input = LedgerLines(size);
  } else {
    std::ifstream stream(file, std::ios::binary);
    input.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }
  if (input.empty()) {
    std::fprintf(stderr, "no input\n");
    return 1;
  }

  const TResult bzip = RunBzip(input, runs);
  std::printf("%zu bytes, medians of %d runs; bzip2 -%d: compress %.3f s, decompress %.3f s, %zu bytes%s\n",
              input.size(), runs, kBzipBlockSize, bzip.compress, bzip.decompress, bzip.size,
              bzip.ok ? "" : " FAILED");
  std::printf("level  compress s  decompress s  bytes      ratio compress  ratio decompress  ratio bytes\n");
  bool ok = bzip.ok;
  for (int level = 1; level <= 9; ++level) {
    if (only_level != 0 && level != only_level) continue;
    const TResult ppm = RunPpm(input, level, runs);
    ok &= ppm.ok;
    std::printf("%5d  %10.3f  %12.3f  %9zu  %14.2f  %16.2f  %11.3f%s\n", level, ppm.compress, ppm.decompress,
                ppm.size, ppm.compress / bzip.compress, ppm.decompress / bzip.decompress,
                static_cast<double>(ppm.size) / static_cast<double>(bzip.size), ppm.ok ? "" : " FAILED");
  }
  return ok ? 0 : 1;
}
