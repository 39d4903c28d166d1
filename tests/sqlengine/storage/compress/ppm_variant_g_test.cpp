// Streams written by the published PPMd variant G at each level, with their
// inputs: our compressor must give the same bytes, and our decompressor must
// read them back.
#include "sqlengine/storage/compress/ppm_compressor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kStreamFolder =
    std::filesystem::path(MIROL_SOURCE_DIR "/../shared/testdata/ppm-variant-g");

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct TStreamRow {
  std::string input;
  int level = 0;
  int order = 0;
  int memory_mib = 0;
  std::size_t input_size = 0;
  std::size_t output_size = 0;
};

// manifest.tsv: a header line, then input, level, order, memory, input size,
// output size and checksum separated by tabs.
std::vector<TStreamRow> ReadManifest() {
  std::ifstream file(kStreamFolder / "manifest.tsv");
  EXPECT_TRUE(file);
  std::vector<TStreamRow> rows;
  std::string line;
  std::getline(file, line);
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    TStreamRow row;
    fields >> row.input >> row.level >> row.order >> row.memory_mib >> row.input_size >> row.output_size;
    EXPECT_FALSE(fields.fail()) << line;
    rows.push_back(row);
  }
  return rows;
}

class PpmVariantGTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kStreamFolder)) {
      GTEST_SKIP() << "variant-G reference streams not found at " << kStreamFolder.string();
    }
    rows_ = ReadManifest();
    ASSERT_FALSE(rows_.empty());
  }
  std::vector<TStreamRow> rows_;
};

TEST_F(PpmVariantGTest, ManifestMatchesTheLevelTable) {
  for (const TStreamRow& row : rows_) {
    const std::optional<TPpmParameters> parameters = PpmParametersForLevel(row.level);
    ASSERT_TRUE(parameters) << row.input << " level " << row.level;
    EXPECT_EQ(parameters->order, row.order) << row.input << " level " << row.level;
    EXPECT_EQ(parameters->memory_mib, row.memory_mib) << row.input << " level " << row.level;
  }
}

TEST_F(PpmVariantGTest, CompressionWritesTheReferenceStreams) {
  for (const TStreamRow& row : rows_) {
    const std::string name = row.input + "." + std::to_string(row.level) + ".ppm";
    const std::vector<std::uint8_t> input = ReadFile(kStreamFolder / (row.input + ".bin"));
    const std::vector<std::uint8_t> expected = ReadFile(kStreamFolder / name);
    ASSERT_EQ(input.size(), row.input_size) << row.input;
    ASSERT_EQ(expected.size(), row.output_size) << name;
    std::vector<std::uint8_t> stream;
    ASSERT_TRUE(PpmCompress(input.data(), input.size(), *PpmParametersForLevel(row.level), stream)) << name;
    std::size_t same = 0;
    while (same < stream.size() && same < expected.size() && stream[same] == expected[same]) ++same;
    EXPECT_TRUE(stream == expected) << name << ": " << stream.size() << " bytes against " << expected.size()
                                    << ", first difference at byte " << same;
  }
}

TEST_F(PpmVariantGTest, DecompressionReadsTheReferenceStreams) {
  for (const TStreamRow& row : rows_) {
    const std::string name = row.input + "." + std::to_string(row.level) + ".ppm";
    const std::vector<std::uint8_t> input = ReadFile(kStreamFolder / (row.input + ".bin"));
    const std::vector<std::uint8_t> stream = ReadFile(kStreamFolder / name);
    std::vector<std::uint8_t> output;
    EXPECT_TRUE(PpmDecompress(stream.data(), stream.size(), input.size(), output)) << name;
    EXPECT_TRUE(output == input) << name << ": " << output.size() << " bytes decoded of " << input.size();
  }
}

}  // namespace
