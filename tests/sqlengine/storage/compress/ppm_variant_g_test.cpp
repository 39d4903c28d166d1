// Streams written by the published PPMd variant G at each level, with their
// inputs: our compressor must give the same bytes, and our decompressor must
// read them back. Three folders: streams whose model memory never runs full;
// streams whose memory runs full or close to it, where the model's memory
// use decides where the published coder restarts; and a stream of the same
// kind at a higher order, whose input lies in the second folder.
#include "sqlengine/storage/compress/ppm_compressor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kTestData = std::filesystem::path(MIROL_SOURCE_DIR "/../shared/testdata");

struct TStreamFolder {
  const char* name;
  // The folder holding the inputs when they are not beside the streams.
  const char* input_folder;
  // Inputs of the folder that the coder does not yet write exactly; empty
  // when every stream of the folder must be exact.
  std::set<std::string> not_yet_exact;
  // Where the published coder's model restarts on an input (the offsets of
  // the bytes whose update ran out of memory), as the folder's notes give
  // them; inputs not named here never restart.
  std::map<std::string, std::vector<std::size_t>> restarts;
};

const TStreamFolder kStreamFolders[] = {
    {"ppm-variant-g", nullptr, {}, {}},
    {"ppm-variant-g-restarts",
     nullptr,
     {},
     {{"ledger3m", {545'840, 1'093'786, 1'635'593, 2'181'957, 2'726'383}}, {"random64k", {}}}},
    {"ppm-variant-g-longer", "ppm-variant-g-restarts", {}, {{"ledger3m", {1'136'750, 2'271'756}}}},
};

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct TStreamRow {
  std::filesystem::path folder;
  std::filesystem::path input_folder;
  std::string input;
  int level = 0;
  int order = 0;
  int memory_mib = 0;
  std::size_t input_size = 0;
  std::size_t output_size = 0;
  bool exact = true;  // false: the coder does not yet write this stream exactly
  std::vector<std::size_t> restarts;  // where the published coder's model restarts
};

// manifest.tsv: a header line, then input, level, order, memory, input size,
// output size and checksum separated by tabs.
std::vector<TStreamRow> ReadManifest(const std::filesystem::path& folder,
                                     const std::filesystem::path& input_folder) {
  std::ifstream file(folder / "manifest.tsv");
  EXPECT_TRUE(file);
  std::vector<TStreamRow> rows;
  std::string line;
  std::getline(file, line);
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    TStreamRow row;
    row.folder = folder;
    row.input_folder = input_folder;
    fields >> row.input >> row.level >> row.order >> row.memory_mib >> row.input_size >> row.output_size;
    EXPECT_FALSE(fields.fail()) << line;
    rows.push_back(row);
  }
  return rows;
}

class PpmVariantGTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const TStreamFolder& folder : kStreamFolders) {
      const std::filesystem::path path = kTestData / folder.name;
      if (!std::filesystem::is_directory(path)) continue;
      const std::vector<TStreamRow> rows =
          ReadManifest(path, folder.input_folder != nullptr ? kTestData / folder.input_folder : path);
      EXPECT_FALSE(rows.empty()) << path;
      for (TStreamRow row : rows) {
        row.exact = folder.not_yet_exact.count(row.input) == 0;
        const auto restarts = folder.restarts.find(row.input);
        if (restarts != folder.restarts.end()) row.restarts = restarts->second;
        rows_.push_back(row);
      }
    }
    if (rows_.empty()) GTEST_SKIP() << "variant-G reference streams not found in " << kTestData.string();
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
    if (!row.exact) continue;
    const std::string name = row.input + "." + std::to_string(row.level) + ".ppm";
    const std::vector<std::uint8_t> input = ReadFile(row.input_folder / (row.input + ".bin"));
    const std::vector<std::uint8_t> expected = ReadFile(row.folder / name);
    ASSERT_EQ(input.size(), row.input_size) << row.input;
    ASSERT_EQ(expected.size(), row.output_size) << name;
    std::vector<std::uint8_t> stream;
    TPpmRunInfo info;
    ASSERT_TRUE(PpmCompress(input.data(), input.size(), *PpmParametersForLevel(row.level), stream, &info)) << name;
    EXPECT_EQ(info.restart_offsets, row.restarts) << name;
    EXPECT_EQ(info.restarts, row.restarts.size()) << name;
    std::size_t same = 0;
    while (same < stream.size() && same < expected.size() && stream[same] == expected[same]) ++same;
    EXPECT_TRUE(stream == expected) << name << ": " << stream.size() << " bytes against " << expected.size()
                                    << ", first difference at byte " << same;
  }
}

TEST_F(PpmVariantGTest, DecompressionReadsTheReferenceStreams) {
  for (const TStreamRow& row : rows_) {
    if (!row.exact) continue;
    const std::string name = row.input + "." + std::to_string(row.level) + ".ppm";
    const std::vector<std::uint8_t> input = ReadFile(row.input_folder / (row.input + ".bin"));
    const std::vector<std::uint8_t> stream = ReadFile(row.folder / name);
    std::vector<std::uint8_t> output;
    TPpmRunInfo info;
    EXPECT_TRUE(PpmDecompress(stream.data(), stream.size(), input.size(), output, &info)) << name;
    EXPECT_EQ(info.restart_offsets, row.restarts) << name;
    EXPECT_TRUE(output == input) << name << ": " << output.size() << " bytes decoded of " << input.size();
  }
}

// The streams of ledger3m at levels 3, 6 and 7 are not among the folders, but
// where the published coder's model first restarts on it is known: coding
// the input up to that byte must restart there and nowhere before. These are
// the levels where a model that takes a few units more or less than the
// published one, early on, first runs out a few bytes away.
TEST_F(PpmVariantGTest, LedgerFirstRestartsWhereThePublishedCoderDoes) {
  struct TFirstRestart {
    int level;
    std::size_t offset;
  };
  constexpr TFirstRestart kFirstRestarts[] = {{3, 702'830}, {6, 1'403'891}, {7, 1'941'537}};
  const std::filesystem::path path = kTestData / "ppm-variant-g-restarts" / "ledger3m.bin";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path.string() << " not found";
  const std::vector<std::uint8_t> input = ReadFile(path);
  for (const TFirstRestart& row : kFirstRestarts) {
    ASSERT_GT(input.size(), row.offset + 1);
    std::vector<std::uint8_t> stream;
    TPpmRunInfo info;
    ASSERT_TRUE(PpmCompress(input.data(), row.offset + 1, *PpmParametersForLevel(row.level), stream, &info));
    EXPECT_EQ(info.restart_offsets, std::vector<std::size_t>{row.offset}) << "level " << row.level;
  }
}

}  // namespace
