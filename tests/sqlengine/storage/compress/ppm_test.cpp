#include "sqlengine/storage/compress/ppm_compressor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::uint8_t> TextBytes(std::size_t size) {
  static const char* const kWords[] = {"ledger ", "account ", "paragraph ", "budget ", "amount ",
                                       "period ", "reconcile ", "difference ", "row ", "sum\n"};
  std::mt19937 rng(11);
  std::string text;
  while (text.size() < size) text += kWords[rng() % 10];
  text.resize(size);
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(rng());
  return bytes;
}

std::uint32_t HeaderOf(const std::vector<std::uint8_t>& stream) {
  return static_cast<std::uint32_t>(stream[0]) | (stream[1] << 8) | (stream[2] << 16) |
         (static_cast<std::uint32_t>(stream[3]) << 24);
}

void SetHeader(std::vector<std::uint8_t>& stream, std::uint32_t header) {
  for (int k = 0; k < 4; ++k) stream[k] = static_cast<std::uint8_t>(header >> (8 * k));
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& input, int level,
                                   TPpmRunInfo* info = nullptr) {
  std::vector<std::uint8_t> stream;
  EXPECT_TRUE(PpmCompress(input.data(), input.size(), *PpmParametersForLevel(level), stream, info));
  return stream;
}

// ---- Levels and the header word ----------------------------------------------

struct LevelRow {
  int level;
  int order;
  int memory_mib;
};

constexpr LevelRow kLevelTable[] = {{1, 2, 2},  {2, 3, 3},   {3, 4, 7},    {4, 5, 16}, {5, 7, 30},
                                    {6, 8, 30}, {7, 10, 45}, {8, 13, 100}, {9, 16, 100}};

TEST(PpmLevelsTest, EachLevelHasItsOrderAndMemory) {
  for (const LevelRow& row : kLevelTable) {
    const std::optional<TPpmParameters> parameters = PpmParametersForLevel(row.level);
    ASSERT_TRUE(parameters) << "level " << row.level;
    EXPECT_EQ(parameters->order, row.order) << "level " << row.level;
    EXPECT_EQ(parameters->memory_mib, row.memory_mib) << "level " << row.level;
  }
  for (const int level : {-1, 0, 10, 255}) EXPECT_FALSE(PpmParametersForLevel(level)) << level;
}

TEST(PpmLevelsTest, HeaderWordPacksOrderMemoryAndVariantLetter) {
  EXPECT_EQ(PpmHeaderWord(*PpmParametersForLevel(5)), 0x000061D6u);
  for (const LevelRow& row : kLevelTable) {
    const std::uint32_t expected = static_cast<std::uint32_t>(row.order - 1) |
                                   (static_cast<std::uint32_t>(row.memory_mib - 1) << 4) |
                                   (std::uint32_t{'G' - 'A'} << 12);
    EXPECT_EQ(PpmHeaderWord({row.order, row.memory_mib}), expected) << "level " << row.level;
  }
}

TEST(PpmLevelsTest, StreamStartsWithTheHeaderWordLittleEndian) {
  const std::vector<std::uint8_t> input = TextBytes(300);
  for (const LevelRow& row : kLevelTable) {
    const std::vector<std::uint8_t> stream = Compress(input, row.level);
    ASSERT_GE(stream.size(), 8u);
    EXPECT_EQ(HeaderOf(stream), PpmHeaderWord({row.order, row.memory_mib})) << "level " << row.level;
  }
}

// ---- Small streams --------------------------------------------------------------

TEST(PpmStreamTest, OneByteIsHeaderAndAFewCoderBytes) {
  for (const std::uint8_t byte : {std::uint8_t{0}, std::uint8_t{'A'}, std::uint8_t{0xFF}}) {
    for (const int level : {1, 5, 9}) {
      const std::vector<std::uint8_t> stream = Compress({byte}, level);
      // The flush alone is 4 bytes; one symbol and the end mark add at most 2.
      EXPECT_GE(stream.size(), 8u);
      EXPECT_LE(stream.size(), 10u);
      std::vector<std::uint8_t> output;
      ASSERT_TRUE(PpmDecompress(stream.data(), stream.size(), 1, output)) << int(byte) << " " << level;
      EXPECT_EQ(output, std::vector<std::uint8_t>{byte});
    }
  }
}

TEST(PpmStreamTest, EmptyInputIsOnlyTheEndMark) {
  const std::vector<std::uint8_t> stream = Compress({}, 3);
  EXPECT_GE(stream.size(), 8u);
  EXPECT_LE(stream.size(), 9u);
  std::vector<std::uint8_t> output{1, 2, 3};
  EXPECT_TRUE(PpmDecompress(stream.data(), stream.size(), 0, output));
  EXPECT_TRUE(output.empty());
  // A caller that expects more gets what there is and compares.
  EXPECT_TRUE(PpmDecompress(stream.data(), stream.size(), 10, output));
  EXPECT_TRUE(output.empty());
}

TEST(PpmStreamTest, SameInputGivesSameStream) {
  const std::vector<std::uint8_t> input = TextBytes(20000);
  EXPECT_EQ(Compress(input, 4), Compress(input, 4));
}

// Each call keeps its model to itself: calls on several threads give the
// streams they give alone.
TEST(PpmStreamTest, CallsOnSeveralThreadsDoNotDisturbEachOther) {
  const std::vector<std::vector<std::uint8_t>> inputs = {TextBytes(60000), RandomBytes(30000, 5),
                                                         TextBytes(45000), RandomBytes(20000, 6)};
  std::vector<std::vector<std::uint8_t>> alone;
  for (const auto& input : inputs) alone.push_back(Compress(input, 2));
  std::vector<std::vector<std::uint8_t>> together(inputs.size());
  std::vector<std::vector<std::uint8_t>> decoded(inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    threads.emplace_back([&, k] {
      PpmCompress(inputs[k].data(), inputs[k].size(), *PpmParametersForLevel(2), together[k]);
      PpmDecompress(together[k].data(), together[k].size(), inputs[k].size(), decoded[k]);
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    EXPECT_EQ(together[k], alone[k]) << "input " << k;
    EXPECT_EQ(decoded[k], inputs[k]) << "input " << k;
  }
}

// ---- Model memory exhausted ----------------------------------------------------------

// Bytes of a wide, skewed distribution: every pair of bytes is a context with
// many followers, far more than 2 MiB of model holds at order 2.
std::vector<std::uint8_t> WideSkewedBytes(std::size_t size) {
  std::mt19937 rng(7);
  std::geometric_distribution<int> distribution(0.05);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(std::min(distribution(rng), 255));
  return bytes;
}

TEST(PpmMemoryTest, ModelRestartsWhenMemoryRunsOutAndBothSidesAgree) {
  const std::vector<std::uint8_t> input = WideSkewedBytes(8u << 20);
  TPpmRunInfo compress_info;
  const std::vector<std::uint8_t> stream = Compress(input, 1, &compress_info);
  EXPECT_GT(compress_info.restarts, 0u);
  EXPECT_LT(stream.size(), input.size());

  TPpmRunInfo decompress_info;
  std::vector<std::uint8_t> output;
  ASSERT_TRUE(PpmDecompress(stream.data(), stream.size(), input.size(), output, &decompress_info));
  EXPECT_EQ(decompress_info.restarts, compress_info.restarts);
  EXPECT_TRUE(output == input);
}

// Prose of many words in two alphabets with amounts and dates: at level 1
// the model fills its memory several times over, and each restart must
// happen at the same symbol on both sides.
std::vector<std::uint8_t> VariedText(std::size_t size) {
  static const char* const kWords[] = {
      "\xCE\xF2\xF7\xE5\xF2 ", "\xE1\xFE\xE4\xE6\xE5\xF2 ", "\xF1\xEC\xE5\xF2\xEA\xE0 ",
      "\xEF\xE0\xF0\xE0\xE3\xF0\xE0\xF4 ", "ledger ", "account ", "difference ", "reconcile ",
      "period ", "budget ", "\xF0\xE0\xE7\xF5\xEE\xE4 ", "\xEF\xF0\xE8\xF5\xEE\xE4 "};
  std::mt19937 rng(23);
  std::string text;
  char number[32];
  while (text.size() < size) {
    switch (rng() % 8) {
      case 0:
        std::snprintf(number, sizeof number, "%u,%02u ", static_cast<unsigned>(rng() % 1000000),
                      static_cast<unsigned>(rng() % 100));
        text += number;
        break;
      case 1:
        std::snprintf(number, sizeof number, "%02u.%02u.%04u ", static_cast<unsigned>(rng() % 28 + 1),
                      static_cast<unsigned>(rng() % 12 + 1), static_cast<unsigned>(2000 + rng() % 30));
        text += number;
        break;
      case 2:
        text += "\r\n";
        break;
      default: {
        // Made-up words among the common ones keep the model growing.
        if (rng() % 2 == 0) {
          text += kWords[rng() % 12];
        } else {
          for (unsigned letters = 3 + rng() % 7; letters > 0; --letters) {
            text += static_cast<char>(rng() % 4 == 0 ? 'a' + rng() % 26 : 0xC0 + rng() % 64);
          }
          text += ' ';
        }
      }
    }
  }
  text.resize(size);
  return {text.begin(), text.end()};
}

TEST(PpmMemoryTest, VariedTextAtLevelOneRestartsAndRoundTrips) {
  const std::vector<std::uint8_t> input = VariedText(3u << 20);
  TPpmRunInfo compress_info;
  const std::vector<std::uint8_t> stream = Compress(input, 1, &compress_info);
  EXPECT_GT(compress_info.restarts, 1u);
  EXPECT_LT(stream.size(), input.size() / 2);

  TPpmRunInfo decompress_info;
  std::vector<std::uint8_t> output;
  ASSERT_TRUE(PpmDecompress(stream.data(), stream.size(), input.size(), output, &decompress_info));
  EXPECT_EQ(decompress_info.restarts, compress_info.restarts);
  EXPECT_TRUE(output == input);
}

// The text is recorded in the model's memory, one placeholder unit per
// update below the maximum order, and every context made from it takes a
// unit of its own: 300 KiB of four letters at random, escaping at almost
// every byte at order 16, still fit the 100 MiB of level 9 without a
// restart.
TEST(PpmMemoryTest, TextLongerThanTheReserveNeedsNoRestart) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> input(300u << 10);
  for (auto& byte : input) byte = static_cast<std::uint8_t>('a' + rng() % 4);
  TPpmRunInfo compress_info;
  const std::vector<std::uint8_t> stream = Compress(input, 9, &compress_info);
  EXPECT_EQ(compress_info.restarts, 0u);

  TPpmRunInfo decompress_info;
  std::vector<std::uint8_t> output;
  ASSERT_TRUE(PpmDecompress(stream.data(), stream.size(), input.size(), output, &decompress_info));
  EXPECT_EQ(decompress_info.restarts, 0u);
  EXPECT_TRUE(output == input);
}

// ---- What the decoder refuses ------------------------------------------------------------

class PpmDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = TextBytes(5000);
    stream_ = Compress(input_, 3);
  }
  bool Decode(const std::vector<std::uint8_t>& stream, std::size_t expected) {
    return PpmDecompress(stream.data(), stream.size(), expected, output_);
  }

  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> stream_;
  std::vector<std::uint8_t> output_;
};

TEST_F(PpmDecoderTest, DecodesItsOwnStream) {
  ASSERT_TRUE(Decode(stream_, input_.size()));
  EXPECT_EQ(output_, input_);
}

TEST_F(PpmDecoderTest, RefusesHeadersOfOtherVariantsAndBadParameters) {
  const std::uint32_t header = HeaderOf(stream_);
  struct Case {
    const char* what;
    std::uint32_t header;
  };
  const Case cases[] = {
      {"variant H", (header & 0x0FFFu) | (7u << 12)},
      {"variant A", header & 0x0FFFu},
      {"bits above the letter", header | 0x00010000u},
      {"order 1", header & ~0xFu},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> stream = stream_;
    SetHeader(stream, c.header);
    EXPECT_FALSE(Decode(stream, input_.size())) << c.what;
    EXPECT_TRUE(output_.empty()) << c.what;
  }
  EXPECT_FALSE(PpmDecompress(stream_.data(), 3, input_.size(), output_)) << "shorter than a header";
  EXPECT_FALSE(PpmDecompress(nullptr, 0, input_.size(), output_));
}

TEST_F(PpmDecoderTest, StreamHoldingMoreThanExpectedIsRefused) {
  EXPECT_FALSE(Decode(stream_, input_.size() - 1));
  EXPECT_TRUE(output_.empty());
  EXPECT_FALSE(Decode(stream_, 0));
}

TEST_F(PpmDecoderTest, StreamHoldingLessThanExpectedGivesWhatItHolds) {
  ASSERT_TRUE(Decode(stream_, input_.size() + 100));
  EXPECT_EQ(output_, input_);
}

TEST_F(PpmDecoderTest, CutOrPaddedStreamIsRefused) {
  for (const std::size_t cut : {std::size_t{1}, std::size_t{4}, stream_.size() / 2, stream_.size() - 4}) {
    std::vector<std::uint8_t> stream(stream_.begin(), stream_.end() - static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(Decode(stream, input_.size())) << "cut by " << cut;
  }
  std::vector<std::uint8_t> padded = stream_;
  padded.push_back(0);
  EXPECT_FALSE(Decode(padded, input_.size()));
}

// A changed byte inside the coded data sends the decoder down another path;
// it must notice, and must never read or write out of bounds or loop.
TEST_F(PpmDecoderTest, ChangedCodedBytesAreRefused) {
  for (std::size_t position = 4; position + 4 < stream_.size(); position += 37) {
    for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
      std::vector<std::uint8_t> stream = stream_;
      stream[position] ^= flip;
      EXPECT_FALSE(Decode(stream, input_.size())) << "byte " << position << " ^ " << int(flip);
      EXPECT_LE(output_.size(), input_.size());
    }
  }
}

TEST(PpmGarbageTest, GarbageAfterAValidHeaderEndsWithinTheExpectedSize) {
  for (const int level : {1, 4, 9}) {
    for (unsigned seed = 0; seed < 8; ++seed) {
      std::vector<std::uint8_t> stream = RandomBytes(64 + 97 * seed, seed + 100);
      SetHeader(stream, PpmHeaderWord(*PpmParametersForLevel(level)));
      std::vector<std::uint8_t> output;
      const bool ok = PpmDecompress(stream.data(), stream.size(), 4096, output);
      EXPECT_LE(output.size(), 4096u) << "level " << level << " seed " << seed;
      if (!ok) {
        EXPECT_TRUE(output.empty());
      }
    }
  }
}

}  // namespace
