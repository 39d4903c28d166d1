#include "sqlengine/storage/compress/compression.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "sqlengine/storage/compress/ppm_compressor.h"

namespace {

using Algorithm = TTesselCompressionAlgorithm;

enum class InputKind { kOneByte, kAllBytes, kZeros1MiB, kText, kRandom };

std::vector<std::uint8_t> TextBytes(std::size_t size) {
  static const char* const kLines[] = {
      "SELECT smetka, SUM(debit) FROM TB GROUP BY smetka;\n",
      "Paragraph 10-00 differs from account 601 by 1234,56\n",
      "The quick brown fox jumps over the lazy dog.\n",
      "\xCE\xE1\xF9\xE8\xED\xE0 \xD1\xEE\xF4\xE8\xFF 2024\n",  // Windows-1251 text
  };
  std::mt19937 rng(3);
  std::string text;
  while (text.size() < size) text += kLines[rng() % 4];
  text.resize(size);
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(rng());
  return bytes;
}

std::vector<std::uint8_t> MakeInput(InputKind kind) {
  switch (kind) {
    case InputKind::kOneByte:
      return {0x7E};
    case InputKind::kAllBytes: {
      std::vector<std::uint8_t> bytes(256);
      for (int k = 0; k < 256; ++k) bytes[k] = static_cast<std::uint8_t>(k);
      return bytes;
    }
    case InputKind::kZeros1MiB:
      return std::vector<std::uint8_t>(1u << 20, 0);
    case InputKind::kText:
      return TextBytes(100000);
    case InputKind::kRandom:
      return RandomBytes(65536, 9);
  }
  return {};
}

std::string KindName(InputKind kind) {
  switch (kind) {
    case InputKind::kOneByte:
      return "OneByte";
    case InputKind::kAllBytes:
      return "AllBytes";
    case InputKind::kZeros1MiB:
      return "Zeros1MiB";
    case InputKind::kText:
      return "Text";
    case InputKind::kRandom:
      return "Random";
  }
  return "?";
}

bool Compress(Algorithm algorithm, int level, const std::vector<std::uint8_t>& input,
              std::vector<std::uint8_t>& output) {
  return CompressBuffer(algorithm, level, input.data(), input.size(), output);
}

bool Decompress(Algorithm algorithm, const std::vector<std::uint8_t>& input, std::size_t expected,
                std::vector<std::uint8_t>& output) {
  return DecompressBuffer(algorithm, input.data(), input.size(), expected, output);
}

// ---- Round trips of every algorithm, level and kind of input -------------------

using RoundTripParam = std::tuple<Algorithm, int, InputKind>;

class CompressionRoundTripTest : public ::testing::TestWithParam<RoundTripParam> {};

TEST_P(CompressionRoundTripTest, DecompressGivesTheInputBack) {
  const auto [algorithm, level, kind] = GetParam();
  const std::vector<std::uint8_t> input = MakeInput(kind);
  std::vector<std::uint8_t> compressed;
  ASSERT_TRUE(Compress(algorithm, level, input, compressed));
  ASSERT_FALSE(compressed.empty());
  if (kind == InputKind::kZeros1MiB || kind == InputKind::kText) {
    EXPECT_LT(compressed.size(), input.size() / 4);
  }

  std::vector<std::uint8_t> output;
  ASSERT_TRUE(Decompress(algorithm, compressed, input.size(), output));
  EXPECT_TRUE(output == input);
  if (algorithm != Algorithm::PPM) {
    // zlib and bzip2 streams end themselves; the buffer grows from nothing.
    ASSERT_TRUE(Decompress(algorithm, compressed, 0, output));
    EXPECT_TRUE(output == input);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllLevels, CompressionRoundTripTest,
    ::testing::Combine(::testing::Values(Algorithm::ZLIB, Algorithm::BZIP, Algorithm::PPM),
                       ::testing::Range(1, 10),
                       ::testing::Values(InputKind::kOneByte, InputKind::kAllBytes, InputKind::kZeros1MiB,
                                         InputKind::kText, InputKind::kRandom)),
    [](const ::testing::TestParamInfo<RoundTripParam>& info) {
      return std::string(CompressionAlgorithmName(std::get<0>(info.param))) + "_Level" +
             std::to_string(std::get<1>(info.param)) + "_" + KindName(std::get<2>(info.param));
    });

// ---- The streams are the libraries' own ---------------------------------------------

TEST(CompressionFormatTest, ZlibStreamIsZlibsDeflateAtTheLevel) {
  const std::vector<std::uint8_t> input = TextBytes(50000);
  for (int level = 0; level <= 9; ++level) {
    std::vector<std::uint8_t> ours;
    ASSERT_TRUE(Compress(Algorithm::ZLIB, level, input, ours)) << level;
    std::vector<std::uint8_t> theirs(compressBound(input.size()));
    uLongf size = theirs.size();
    ASSERT_EQ(compress2(theirs.data(), &size, input.data(), input.size(), level), Z_OK);
    theirs.resize(size);
    EXPECT_EQ(ours, theirs) << "level " << level;
  }
}

TEST(CompressionFormatTest, BzipStreamIsBzip2sAtTheBlockSize) {
  const std::vector<std::uint8_t> input = TextBytes(50000);
  for (int level = 1; level <= 9; ++level) {
    std::vector<std::uint8_t> ours;
    ASSERT_TRUE(Compress(Algorithm::BZIP, level, input, ours)) << level;
    std::vector<char> theirs(input.size() + input.size() / 100 + 600);
    unsigned size = static_cast<unsigned>(theirs.size());
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(theirs.data(), &size,
                                       reinterpret_cast<char*>(const_cast<std::uint8_t*>(input.data())),
                                       static_cast<unsigned>(input.size()), level, 0, 0),
              BZ_OK);
    EXPECT_EQ(ours, std::vector<std::uint8_t>(theirs.begin(), theirs.begin() + size)) << "level " << level;
  }
}

TEST(CompressionFormatTest, PpmStreamCarriesTheLevelsHeaderWord) {
  const std::vector<std::uint8_t> input = TextBytes(1000);
  for (int level = 1; level <= 9; ++level) {
    std::vector<std::uint8_t> ours;
    ASSERT_TRUE(Compress(Algorithm::PPM, level, input, ours));
    const std::uint32_t header = ours[0] | (ours[1] << 8) | (ours[2] << 16) | (ours[3] << 24);
    EXPECT_EQ(header, PpmHeaderWord(*PpmParametersForLevel(level))) << "level " << level;
  }
}

// ---- Refusals -----------------------------------------------------------------------

TEST(CompressionRefusalTest, EmptyInputIsRefusedByEveryAlgorithmAndLevel) {
  const std::uint8_t byte = 1;
  for (int code = 0; code <= 4; ++code) {
    for (int level = 0; level <= 9; ++level) {
      std::vector<std::uint8_t> output{9};
      EXPECT_FALSE(CompressBuffer(static_cast<Algorithm>(code), level, &byte, 0, output)) << code;
      EXPECT_TRUE(output.empty());
      EXPECT_FALSE(CompressBuffer(static_cast<Algorithm>(code), level, nullptr, 0, output)) << code;
    }
    std::vector<std::uint8_t> output{9};
    EXPECT_FALSE(DecompressBuffer(static_cast<Algorithm>(code), &byte, 0, 10, output)) << code;
    EXPECT_TRUE(output.empty());
  }
}

TEST(CompressionRefusalTest, NoneAndUnknownCodesAreRefused) {
  const std::vector<std::uint8_t> input = TextBytes(1000);
  for (const int code : {0, 4, 200, 255}) {
    std::vector<std::uint8_t> output;
    EXPECT_FALSE(Compress(static_cast<Algorithm>(code), 5, input, output)) << code;
    EXPECT_TRUE(output.empty());
    EXPECT_FALSE(Decompress(static_cast<Algorithm>(code), input, input.size(), output)) << code;
    EXPECT_TRUE(output.empty());
  }
}

TEST(CompressionRefusalTest, LevelsOutsideEachAlgorithmsRangeAreRefused) {
  const std::vector<std::uint8_t> input = TextBytes(1000);
  struct Case {
    Algorithm algorithm;
    int level;
  };
  // bzip2 and PPM have no level 0; the BLOB stream asks them for level 1
  // when a column has mode 0.
  for (const Case& c : {Case{Algorithm::ZLIB, -1}, Case{Algorithm::ZLIB, 10}, Case{Algorithm::BZIP, 0},
                        Case{Algorithm::BZIP, 10}, Case{Algorithm::BZIP, -1}, Case{Algorithm::PPM, 0},
                        Case{Algorithm::PPM, 10}, Case{Algorithm::PPM, -1}, Case{Algorithm::PPM, 255}}) {
    std::vector<std::uint8_t> output;
    EXPECT_FALSE(Compress(c.algorithm, c.level, input, output))
        << CompressionAlgorithmName(c.algorithm) << " " << c.level;
    EXPECT_TRUE(output.empty());
  }
}

TEST(CompressionLevelZeroTest, ZlibLevelZeroStoresTheBytes) {
  const std::vector<std::uint8_t> input = RandomBytes(70000, 4);
  std::vector<std::uint8_t> stored;
  ASSERT_TRUE(Compress(Algorithm::ZLIB, 0, input, stored));
  EXPECT_GT(stored.size(), input.size());
  std::vector<std::uint8_t> output;
  ASSERT_TRUE(Decompress(Algorithm::ZLIB, stored, input.size(), output));
  EXPECT_TRUE(output == input);
}

// ---- Buffers that must grow --------------------------------------------------------

// The output buffer was fixed at the first guess and the PPM coder wrote past
// it; incompressible input now comes back longer than it went in, whole.
TEST(CompressionGrowthTest, IncompressibleInputGrowsTheOutput) {
  const std::vector<std::uint8_t> input = RandomBytes(200000, 12);
  for (const Algorithm algorithm : {Algorithm::ZLIB, Algorithm::BZIP, Algorithm::PPM}) {
    for (const int level : {1, 9}) {
      std::vector<std::uint8_t> compressed;
      ASSERT_TRUE(Compress(algorithm, level, input, compressed));
      EXPECT_GT(compressed.size(), input.size()) << CompressionAlgorithmName(algorithm) << " " << level;
      std::vector<std::uint8_t> output;
      ASSERT_TRUE(Decompress(algorithm, compressed, input.size(), output));
      EXPECT_TRUE(output == input);
    }
  }
}

TEST(CompressionGrowthTest, ZlibAndBzipGrowPastAnExpectedSizeThatIsTooSmall) {
  const std::vector<std::uint8_t> input = TextBytes(300000);
  for (const Algorithm algorithm : {Algorithm::ZLIB, Algorithm::BZIP}) {
    std::vector<std::uint8_t> compressed;
    ASSERT_TRUE(Compress(algorithm, 6, input, compressed));
    for (const std::size_t expected : {std::size_t{1}, std::size_t{256}, input.size() - 1}) {
      std::vector<std::uint8_t> output;
      ASSERT_TRUE(Decompress(algorithm, compressed, expected, output));
      EXPECT_EQ(output.size(), input.size()) << CompressionAlgorithmName(algorithm) << " " << expected;
      EXPECT_TRUE(output == input);
    }
  }
}

TEST(CompressionGrowthTest, ALimitStopsZlibAndBzipPastIt) {
  // Eight megabytes of zeros pack into a few kilobytes: without a limit a
  // damaged size of 1000 beside them still cost the whole eight megabytes.
  const std::vector<std::uint8_t> input(std::size_t{8} << 20, 0);
  for (const Algorithm algorithm : {Algorithm::ZLIB, Algorithm::BZIP}) {
    SCOPED_TRACE(CompressionAlgorithmName(algorithm));
    std::vector<std::uint8_t> compressed;
    ASSERT_TRUE(Compress(algorithm, 9, input, compressed));
    ASSERT_LT(compressed.size(), std::size_t{64} << 10);
    std::vector<std::uint8_t> output;
    for (const std::size_t limit : {std::size_t{1000}, input.size() - 1}) {
      EXPECT_FALSE(DecompressBuffer(algorithm, compressed.data(), compressed.size(), limit, output, limit)) << limit;
      EXPECT_TRUE(output.empty());
      EXPECT_EQ(output.capacity(), 0u);
    }
    // The recorded size itself, and any limit above it, give the bytes.
    for (const std::size_t limit : {input.size(), input.size() + 1}) {
      ASSERT_TRUE(DecompressBuffer(algorithm, compressed.data(), compressed.size(), input.size(), output, limit));
      EXPECT_TRUE(output == input);
    }
  }
}

TEST(CompressionGrowthTest, PpmStopsAtTheExpectedSize) {
  const std::vector<std::uint8_t> input = TextBytes(3000);
  std::vector<std::uint8_t> compressed;
  ASSERT_TRUE(Compress(Algorithm::PPM, 4, input, compressed));
  std::vector<std::uint8_t> output;
  EXPECT_FALSE(Decompress(Algorithm::PPM, compressed, input.size() - 1, output));
  EXPECT_TRUE(output.empty());
  ASSERT_TRUE(Decompress(Algorithm::PPM, compressed, input.size() + 1, output));
  EXPECT_TRUE(output == input);
}

// ---- Damaged streams ---------------------------------------------------------------

class CompressionDamageTest : public ::testing::TestWithParam<Algorithm> {
 protected:
  void SetUp() override {
    input_ = TextBytes(40000);
    ASSERT_TRUE(Compress(GetParam(), 6, input_, compressed_));
  }
  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> compressed_;
};

TEST_P(CompressionDamageTest, ChangedBytesAreRefused) {
  for (std::size_t position = 0; position < compressed_.size(); position += compressed_.size() / 23 + 1) {
    std::vector<std::uint8_t> damaged = compressed_;
    damaged[position] ^= 0x5A;
    std::vector<std::uint8_t> output;
    const bool ok = Decompress(GetParam(), damaged, input_.size(), output);
    EXPECT_FALSE(ok && output == input_) << "byte " << position;
    EXPECT_FALSE(ok) << "byte " << position;
  }
}

TEST_P(CompressionDamageTest, CutStreamsAreRefused) {
  for (const std::size_t keep : {std::size_t{1}, std::size_t{3}, compressed_.size() / 2, compressed_.size() - 1}) {
    const std::vector<std::uint8_t> cut(compressed_.begin(), compressed_.begin() + static_cast<std::ptrdiff_t>(keep));
    std::vector<std::uint8_t> output;
    EXPECT_FALSE(Decompress(GetParam(), cut, input_.size(), output)) << "kept " << keep;
    EXPECT_FALSE(Decompress(GetParam(), cut, 0, output)) << "kept " << keep;
  }
}

TEST_P(CompressionDamageTest, GarbageIsRefused) {
  for (unsigned seed = 0; seed < 10; ++seed) {
    const std::vector<std::uint8_t> garbage = RandomBytes(100 + 50 * seed, seed);
    std::vector<std::uint8_t> output;
    EXPECT_FALSE(Decompress(GetParam(), garbage, 5000, output)) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(AllAlgorithms, CompressionDamageTest,
                         ::testing::Values(Algorithm::ZLIB, Algorithm::BZIP, Algorithm::PPM),
                         [](const ::testing::TestParamInfo<Algorithm>& info) {
                           return std::string(CompressionAlgorithmName(info.param));
                         });

// ---- Names --------------------------------------------------------------------------

TEST(CompressionNamesTest, NamesMapToCodesWithoutRegardToCase) {
  struct Case {
    const char* name;
    Algorithm algorithm;
  };
  const Case cases[] = {
      {"NONE", Algorithm::NONE}, {"none", Algorithm::NONE}, {"ZLIB", Algorithm::ZLIB},
      {"zlib", Algorithm::ZLIB}, {"Zlib", Algorithm::ZLIB}, {"BZIP", Algorithm::BZIP},
      {"bZiP", Algorithm::BZIP}, {"PPM", Algorithm::PPM},   {"ppm", Algorithm::PPM},
      {"", Algorithm::NONE},     {"LZMA", Algorithm::NONE}, {"ZLIB ", Algorithm::NONE},
      {"PPMD", Algorithm::NONE}, {"BZIP2", Algorithm::NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(CompressionAlgorithmFromName(c.name), c.algorithm) << c.name;
}

TEST(CompressionNamesTest, CodesHaveTheirNamesAndUnknownCodesThrow) {
  EXPECT_EQ(CompressionAlgorithmName(Algorithm::NONE), "NONE");
  EXPECT_EQ(CompressionAlgorithmName(Algorithm::ZLIB), "ZLIB");
  EXPECT_EQ(CompressionAlgorithmName(Algorithm::BZIP), "BZIP");
  EXPECT_EQ(CompressionAlgorithmName(Algorithm::PPM), "PPM");
  EXPECT_THROW(CompressionAlgorithmName(static_cast<Algorithm>(4)), std::out_of_range);
  EXPECT_THROW(CompressionAlgorithmName(static_cast<Algorithm>(255)), std::out_of_range);
}

// ---- The engine-compress tool ------------------------------------------------------

class EngineCompressToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = std::filesystem::path(MIROL_TOOLS_DIR) / "engine-compress";
    if (!std::filesystem::exists(tool_)) GTEST_SKIP() << "engine-compress is not built";
    dir_ = std::filesystem::temp_directory_path() /
           ("engine-compress-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& data) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::streamsize>(data.size()));
    return path;
  }
  static std::vector<std::uint8_t> Read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  int Run(const std::string& arguments) {
    const std::string command = "\"" + tool_.string() + "\" " + arguments + " 2>" + (dir_ / "stderr").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

  std::filesystem::path tool_;
  std::filesystem::path dir_;
};

TEST_F(EngineCompressToolTest, WritesWhatTheRoutinesReturn) {
  const std::vector<std::uint8_t> input = TextBytes(30000);
  const std::filesystem::path in = Write("in", input);
  for (const char* algorithm : {"ZLIB", "BZIP", "PPM"}) {
    const std::filesystem::path packed = dir_ / (std::string(algorithm) + ".packed");
    const std::filesystem::path unpacked = dir_ / (std::string(algorithm) + ".unpacked");
    ASSERT_EQ(Run(std::string(algorithm) + " 7 " + Quoted(in) + " " + Quoted(packed)), 0) << algorithm;
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(Compress(CompressionAlgorithmFromName(algorithm), 7, input, expected));
    EXPECT_EQ(Read(packed), expected) << algorithm;
    ASSERT_EQ(Run(std::string("-d ") + algorithm + " " + std::to_string(input.size()) + " " + Quoted(packed) +
                  " " + Quoted(unpacked)),
              0)
        << algorithm;
    EXPECT_EQ(Read(unpacked), input) << algorithm;
  }
}

TEST_F(EngineCompressToolTest, FailuresExitWithOneAndWriteNothing) {
  const std::filesystem::path in = Write("in", TextBytes(1000));
  const std::filesystem::path empty = Write("empty", {});
  const std::filesystem::path out = dir_ / "out";
  const std::string cases[] = {
      "LZMA 5 " + Quoted(in) + " " + Quoted(out),             // unknown algorithm
      "NONE 5 " + Quoted(in) + " " + Quoted(out),             // NONE never compresses
      "PPM 10 " + Quoted(in) + " " + Quoted(out),             // no such level
      "PPM 5 " + Quoted(empty) + " " + Quoted(out),           // nothing to compress
      "PPM 5 " + Quoted(dir_ / "missing") + " " + Quoted(out),
      "-d ZLIB 1000 " + Quoted(in) + " " + Quoted(out),       // not a zlib stream
      "-d PPM x " + Quoted(in) + " " + Quoted(out),
      "PPM 5 " + Quoted(in),
  };
  for (const std::string& arguments : cases) {
    EXPECT_EQ(Run(arguments), 1) << arguments;
    EXPECT_FALSE(std::filesystem::exists(out)) << arguments;
    std::ifstream stderr_file(dir_ / "stderr");
    const std::string message((std::istreambuf_iterator<char>(stderr_file)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find("engine-compress: "), std::string::npos) << arguments;
  }
}

}  // namespace
