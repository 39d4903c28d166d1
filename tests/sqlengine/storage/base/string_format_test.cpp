/*
 * Checks the registry of text encodings, the encode and decode functions that look a format up by
 * id, and the CRC routine beside them. Bytes and AllBytes build binary input; most tests then walk
 * a table of cases through FormatEncode and FormatDecode. Failures arrive as EStringFormat with an
 * exact message. One test calls the UU decoder directly, and another adds formats to the registry,
 * which tests in the same process share.
 */
#include "sqlengine/storage/base/string_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  // The cast keeps the low eight bits, so values above 0x7F can be written as plain integers.
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

std::string AllBytes() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

TEST(TesselStringFormatTest, RegistryHoldsTheSixEncodings) {
  struct TCase {
    int id;
    const char* name;
  };
  const TCase cases[] = {
      {1, "copy Input to Output"}, {16, "Hexadecimal"},  {1016, "Hexadecimal lowercase"},
      {4196, "MIME Base 64"},      {21845, "UU Coding"}, {22616, "XX Coding"},
      {-1, "MIME Base 64"},  // the default
  };
  for (const TCase& c : cases) {
    const TStringFormat* format = FindFormat(c.id);
    ASSERT_NE(format, nullptr) << c.id;
    EXPECT_EQ(format->Name(), c.name);
  }
  EXPECT_EQ(FindFormat(7), nullptr);
}

TEST(TesselStringFormatTest, EncodesByTheTable) {
  struct TCase {
    std::string bytes;
    int id;
    std::string text;
  };
  // "Cat" is 43 61 74, which splits into the six-bit values 16, 54, 5 and 52. UU adds 32 to each,
  // giving "0V%T", and puts the byte count 3 in front as "#". XX looks the same five numbers up in
  // its own alphabet.
  const TCase cases[] = {
      {Bytes({0x01, 0xAB}), 16, "01AB"},
      {Bytes({0x01, 0xAB}), 1016, "01ab"},
      {"abc", 4196, "YWJj"},
      {"ab", 4196, "YWI="},
      {"a", 4196, "YQ=="},
      {"abcd", 1, "abcd"},
      {"Cat", 21845, "#0V%T"},
      {"Cat", 22616, "1Eq3o"},
      {"C", 21845, "!0P"},  // one byte: the length character and two characters
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FormatEncode(c.bytes, c.id), c.text) << c.id << " " << c.text;
    EXPECT_EQ(FormatDecode(c.text, c.id), c.bytes) << c.id << " " << c.text;
  }
}

TEST(TesselStringFormatTest, HexDecodingDropsPrefixesSeparatorsAndALoneNibble) {
  struct TCase {
    const char* text;
    std::string bytes;
  };
  // A decoded byte needs two digits, so "1F2" loses its last nibble. In "1F$2A" the digits before
  // the "$" are discarded, which leaves 2A alone.
  const TCase cases[] = {
      {"0x1F", Bytes({0x1F})},   {"$1F", Bytes({0x1F})},   {"1f", Bytes({0x1F})},
      {"1F2", Bytes({0x1F})},    {"0X1f", Bytes({0x1F})},  {"1F 2A", Bytes({0x1F, 0x2A})},
      {"(1f-2a)", Bytes({0x1F, 0x2A})}, {"1F$2A", Bytes({0x2A})},  // the first $ restarts
      {"0x1Fx2A", Bytes({0x1F, 0x2A})},  // later X are skipped
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FormatDecode(c.text, 16), c.bytes) << c.text;
    EXPECT_EQ(FormatDecode(c.text, 1016), c.bytes) << c.text;
  }
}

TEST(TesselStringFormatTest, RoundTripsEveryByteValue) {
  const std::string bytes = AllBytes();
  for (int id : {1, 16, 1016, 4196, 21845, 22616}) {
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{44},
                             std::size_t{45}, std::size_t{46}, std::size_t{90}, std::size_t{256}}) {
      // Takes the tail of the table, so even the one-byte input is 0xFF, and size 256 covers the
      // full range. Sizes 44, 45 and 46 lie around the UU line limit, 90 fills two lines exactly,
      // and 1 to 3 cover the different padding lengths.
      const std::string input = bytes.substr(bytes.size() - size);
      EXPECT_EQ(FormatDecode(FormatEncode(input, id), id), input) << id << " size " << size;
    }
  }
}

TEST(TesselStringFormatTest, UuLinesHoldAtMost45Bytes) {
  const std::string bytes(46, 'x');
  const std::string text = FormatEncode(bytes, 21845);
  // 45 bytes become 60 characters behind their length character; the remaining byte gets its own
  // length character and two more.
  ASSERT_EQ(text.size(), 1u + 60u + 1u + 2u);
  EXPECT_EQ(text[0], 'M');   // 45 bytes
  EXPECT_EQ(text[61], '!');  // 1 byte
  // Line breaks and blanks between lines are separators.
  const std::string broken = text.substr(0, 61) + "\r\n" + text.substr(61) + "\n";
  EXPECT_EQ(FormatDecode(broken, 21845), bytes);
}

TEST(TesselStringFormatTest, Base64WithSeparatorsDecodesNoExtraBytes) {
  // Regression: the decoder sized its output from the whole text, padded to
  // a multiple of 4, so every separator added a zero byte at the end.
  struct TCase {
    const char* text;
    std::string bytes;
  };
  const TCase cases[] = {
      {"YW Jj", "abc"},
      {"YWJj\r\nZGVm\r\n", "abcdef"},
      {"Y W I =", "ab"},
      {" YQ== ", "a"},
      {"YQ", "a"},  // padding left out
      {"(YWJj)", "abc"},
  };
  for (const TCase& c : cases) EXPECT_EQ(FormatDecode(c.text, 4196), c.bytes) << c.text;
}

TEST(TesselStringFormatTest, EmptyInputsGiveEmptyResults) {
  EXPECT_EQ(FormatEncode(nullptr, 5, 16), "");
  // Id 0 yields an empty text instead of the unknown-format error that id 7 or 9 raises.
  EXPECT_EQ(FormatEncode("abc", 3, 0), "");
  EXPECT_EQ(FormatEncode("abc", 0, 16), "");
  EXPECT_EQ(FormatDecode(nullptr, 5, 16), "");
  EXPECT_EQ(FormatDecode("", -1, 7), "");  // empty before the id is looked up
}

TEST(TesselStringFormatTest, NegativeLengthMeansUpToTheZeroByte) {
  EXPECT_EQ(FormatEncode("ab\0cd", -1, 16), "6162");
  // The literal is split because "\063" would be read as one octal escape, the digit 3, and the
  // zero byte would be gone.
  EXPECT_EQ(FormatDecode("6162\0" "63", -1, 16), "ab");
}

TEST(TesselStringFormatTest, Failures) {
  struct TCase {
    const char* text;
    int id;
    const char* message;
  };
  // A null message marks text that must decode. For UU, "N" stands for 78 - 32 = 46 bytes, one
  // above the line limit. "#" promises three bytes and so four characters, but "0V" supplies two.
  // In the last UU case "!" opens another line of one byte and nothing follows it.
  const TCase cases[] = {
      {"01", 7, "String Format \"7\" not exists."},
      {"01G", 16, "Input is not an valid Hexadecimal Format."},
      {"01AB", 1016, nullptr},
      {"YW.J", 4196, "Input is not an valid MIME Base 64 Format."},
      {"abc", 21845, "Input is not an valid UU Coding Format."},   // lower case is no UU
      {"N" "0000", 21845, "Input is not an valid UU Coding Format."},  // 46 bytes
      {"#0V", 21845, "Input is not an valid UU Coding Format."},   // characters owing
      {"#0V%T!", 21845, "Input is not an valid UU Coding Format."},
      {"*", 22616, "Input is not an valid XX Coding Format."},
  };
  for (const TCase& c : cases) {
    if (c.message == nullptr) {
      EXPECT_NO_THROW(FormatDecode(c.text, c.id)) << c.text;
      continue;
    }
    try {
      FormatDecode(c.text, c.id);
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const EStringFormat& error) {
      EXPECT_STREQ(error.what(), c.message) << c.text;
    }
  }
  EXPECT_THROW(FormatEncode("ab", 9), EStringFormat);
}

TEST(TesselStringFormatTest, UuDecoderRefusesABadLengthCharacterItself) {
  // Calls the decoder without FormatDecode in front, so these refusals must come from the class
  // itself.
  const TStringFormat_UU uu;
  EXPECT_THROW(uu.Decode("N0000"), EStringFormat);  // 46
  EXPECT_THROW(uu.Decode("#0V%Tz"), EStringFormat);  // z is not in the alphabet
}

class TReversedCopy : public TStringFormat {
 public:
  std::string Encode(std::string_view bytes) const override {
    return std::string(bytes.rbegin(), bytes.rend());
  }
  std::string Name() const override { return "reversed"; }
  int FormatId() const override { return 4242; }
};

// Overrides nothing but the id, which works because the base class supplies the other methods.
class TSkipped : public TStringFormat {
 public:
  int FormatId() const override { return -1; }
};

TEST(TesselStringFormatTest, RegistrationAddsReplacesAndSkips) {
  // Static objects outlive the test body, so a reference held by the registry stays valid for
  // later tests.
  static const TReversedCopy reversed;
  static const TSkipped skipped;
  RegisterStringFormat(reversed);
  RegisterStringFormat(skipped);
  EXPECT_EQ(FormatEncode("abc", 4242), "cba");
  // -1 is the id that asks for the default. A format reporting -1 must not take that place, so the
  // lookup still yields MIME Base 64.
  EXPECT_EQ(FindFormat(-1)->FormatId(), 4196);
}

TEST(TesselStringFormatTest, Crc32WithoutInversion) {
  // The routine applies neither the initial nor the final inversion. Starting from all ones and
  // inverting the result gives the usual CRC-32 of "abc".
  EXPECT_EQ(Crc32(0xFFFFFFFFu, "abc", 3) ^ 0xFFFFFFFFu, 0x352441C2u);
  EXPECT_EQ(Crc32(0, "abc", 3), 0xCA6598D0u);
  EXPECT_EQ(Crc32(0x1234, "abc", 0), 0x1234u);
  EXPECT_EQ(Crc32(0x1234, nullptr, 3), 0x1234u);
  // A result can serve as the start value for the next piece, so data may be hashed in parts. With
  // nothing to hash, the start value comes back unchanged.
  EXPECT_EQ(Crc32(Crc32(0, "ab", 2), "c", 1), Crc32(0, "abc", 3));
}

}  // namespace
