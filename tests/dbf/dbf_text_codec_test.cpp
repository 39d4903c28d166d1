// Text codec: numbers read from a word must be the very doubles the
// character-wise reader gives, for every shape and every place of the field
// in its word; text copied through a byte table must be the table's bytes
// and nothing beyond them.
#include "dbf/base/dbf_text_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/format_settings.h"

namespace {

// A record with `text` as the last `width` bytes of a field that ends at
// byte 24, and `before` filling every byte in front of the field (the word
// read takes them in and must ignore them).
struct TPlacedField {
  // The text is right-aligned: with "12.50" and width 8, bytes 16 to 23 are blanked first and the
  // text then goes over bytes 19 to 23. The text must not be longer than `width`, or it would
  // spill over the `before` bytes. An empty text leaves a blank field.
  TPlacedField(const std::string& text, int width, char before) : bytes(40, before) {
    std::memset(bytes.data() + kEnd - width, ' ', static_cast<size_t>(width));
    std::memcpy(bytes.data() + kEnd - text.size(), text.data(), text.size());
    // Cutting at byte 24 drops the `before` filler behind the field, so the nines take bytes 24 to
    // 39. A reader that went one byte too far would pick up a digit and change the number.
    bytes.resize(kEnd);
    bytes.append(16, '9');  // what follows the field is no part of it either
  }
  // The pointer goes into `bytes`, so it is good only while this object lives. `width` has to be
  // the one given to the constructor for the field to start at its first byte.
  const uint8_t* Field(int width) const { return reinterpret_cast<const uint8_t*>(bytes.data()) + kEnd - width; }

  static constexpr int kEnd = 24;
  std::string bytes;
};

// The value is kept as its bit pattern because comparing doubles would take -0.0 and 0.0 for
// equal.
struct TNumberRead {
  TNumberStatus status;
  uint64_t bits;
};

TNumberRead ReadByWord(const std::string& text, int width, char before) {
  const TPlacedField placed(text, width, before);
  double value = -1;
  // A field that ends at byte 24 has room for a word of 8 or 16 bytes before its end, so widths up
  // to 16 get a word here; 0 means there is none.
  const int word = NumberWordFor(TPlacedField::kEnd - width, width);
  const TNumberStatus status = ReadTextNumber(placed.Field(width), width, word, value);
  // On kNull the value is replaced by 0 bits, so two readers that both report a blank agree
  // whatever they leave in `value`.
  return {status, status != TNumberStatus::kNull ? std::bit_cast<uint64_t>(value) : 0};
}

TNumberRead ReadByCharacters(const std::string& text, int width) {
  const TPlacedField placed(text, width, ' ');
  double value = -1;
  const TNumberStatus status = ReadTextNumberSlowly(placed.Field(width), width, value);
  return {status, status != TNumberStatus::kNull ? std::bit_cast<uint64_t>(value) : 0};
}

// What counts is where the field ends. Offset 1 with width 6 ends at byte 7, too early for an
// 8-byte word, while width 7 ends at 8 and fits. Widths 9 to 16 need an end of at least 16, and
// wider fields get 0.
TEST(DbfTextCodecTest, NumberWordsCoverFieldsThatEndFarEnoughIntoTheRecord) {
  const struct {
    int offset;
    int width;
    int word;
  } cases[] = {
      {1, 6, 0},  {1, 7, 8},   {2, 6, 8},   {30, 1, 8}, {30, 8, 8},  {1, 14, 0},
      {1, 15, 16}, {30, 9, 16}, {30, 16, 16}, {30, 17, 0}, {1, 20, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberWordFor(c.offset, c.width), c.word) << c.offset << " " << c.width;
  }
}

TEST(DbfTextCodecTest, NumbersReadFromAWordAreTheCharacterWiseReadersNumbers) {
  // The separator is a global setting, so "12,5" is read under a comma by both readers. It is put
  // back at the end of the test because later tests in the same process would otherwise run with
  // it.
  FormatSettings().decimal_separator = ',';
  const struct {
    const char* text;
    int width;
  } cases[] = {
      {"12.50", 8},          {"-0.50", 8},          {"-0.00", 8},         {"12345678", 8},
      {"-1234567", 8},       {"1", 1},              {"-", 1},             {".", 1},
      {"-.5", 8},            {"5.", 8},             {"12.50   ", 8},      {" 12 ", 8},
      {"1 2", 8},            {"+7", 8},             {"1e3", 8},           {"12,5", 8},
      {"1.2.3", 8},          {"--1", 8},            {"1-", 8},            {"********", 8},
      {"", 8},               {"0", 8},              {"00000042", 8},      {"\xE0" "1", 8},
      {"123456789012.34", 16}, {"123456789012345", 16}, {"1234567890123456", 16},
      {"-12345678901234", 16}, {"0.1234567890123", 16}, {"1234567.8901234 ", 16},
      {"       -1.125", 13},  {"9", 9},              {"1.5e2", 10},        {"12 345", 12},
  };
  for (const auto& c : cases) {
    const TNumberRead expected = ReadByCharacters(c.text, c.width);
    // These are characters that would alter a number if they leaked in: "1" in a field of width 1
    // shares its word with seven bytes in front, and seven nines there would make it 99999991.
    for (char before : {' ', '-', '9', '.', '\0'}) {
      const TNumberRead read = ReadByWord(c.text, c.width, before);
      EXPECT_EQ(read.status, expected.status) << '"' << c.text << "\" width " << c.width;
      EXPECT_EQ(read.bits, expected.bits) << '"' << c.text << "\" width " << c.width;
    }
  }
  FormatSettings().decimal_separator = '.';
}

TEST(DbfTextCodecTest, RandomTextsReadFromAWordAreTheCharacterWiseReadersNumbers) {
  // Mostly number-like texts, so that the word reader's own shape is met
  // often, with every character that can end it among them.
  constexpr char kAlphabet[] = "0123456789012345678901234567890123456789  --..+e,x";
  uint64_t state = 0x9E3779B97F4A7C15ull;
  // An xorshift generator with a fixed start gives the same texts on each run, so a failure can be
  // repeated. The state must not start at zero, since it would then stay zero.
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int round = 0; round < 20000; ++round) {
    const int width = 1 + static_cast<int>(next() % 16);
    // The modulus is width + 1, so lengths run from 0, a blank field, to a text that fills the
    // field.
    const int length = static_cast<int>(next() % static_cast<uint64_t>(width + 1));
    std::string text;
    // The subtracted 1 keeps the terminating NUL out of the draw. Of the 50 characters left, 40
    // are digits.
    for (int i = 0; i < length; ++i) text += kAlphabet[next() % (sizeof(kAlphabet) - 1)];
    const TNumberRead expected = ReadByCharacters(text, width);
    const TNumberRead read = ReadByWord(text, width, static_cast<char>(next()));
    // ASSERT stops at the first mismatch; EXPECT could print thousands of failures for a single
    // cause.
    ASSERT_EQ(read.status, expected.status) << '"' << text << "\" width " << width;
    ASSERT_EQ(read.bits, expected.bits) << '"' << text << "\" width " << width;
  }
}

// Here the results are compared with literals, because a mistake shared by both readers would not
// show when they are compared with each other.
TEST(DbfTextCodecTest, NumbersReadFromAWordKeepTheirValue) {
  const struct {
    const char* text;
    int width;
    double value;
  } cases[] = {
      {"   12.50", 8, 12.5},     {"-9999999", 8, -9999999}, {"   -.125", 8, -0.125},
      {"1.5     ", 8, 1.5},      {"       0", 8, 0},        {"123456789012.345", 16, 123456789012.345},
      {"  -0.000000000001", 16, -1e-12},
  };
  for (const auto& c : cases) {
    double value = 0;
    const TPlacedField placed(c.text, c.width, 'x');
    // Offset 8 yields a word of 8 for width 8 and of 16 for width 16, since the ends, 16 and 24,
    // lie far enough in. The field itself starts at 16 or 8 in the placed record.
    ASSERT_EQ(ReadTextNumber(placed.Field(c.width), c.width, NumberWordFor(8, c.width), value),
              TNumberStatus::kNumber)
        << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  double value = 7;
  const TPlacedField blank("", 8, '1');
  EXPECT_EQ(ReadTextNumber(blank.Field(8), 8, 8, value), TNumberStatus::kNull);
  const TPlacedField negative_zero("-0.00", 8, ' ');
  ASSERT_EQ(ReadTextNumber(negative_zero.Field(8), 8, 8, value), TNumberStatus::kNumber);
  // A comparison with 0 would accept either zero; only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(value));
}

// Text that is no number was read as 0 and passed for one: an amount of
// "***************" (too wide for its field) vanished from a sum. It is
// told apart from a number and from a blank field, by the word reader and
// the character-wise one alike, and reads as 0 for those that keep that.
TEST(DbfTextCodecTest, TextThatIsNoNumberIsToldApartFromNumbersAndBlanks) {
  FormatSettings().decimal_separator = ',';
  const struct {
    // A std::string is needed for the case with two NULs at its end: as a plain C string it would
    // stop at "12.50" and be a valid number.
    std::string text;
    int width;
    TNumberStatus status;
    double value;
  } cases[] = {
      {"***************", 15, TNumberStatus::kNotANumber, 0},
      {"1 000.50", 10, TNumberStatus::kNotANumber, 0},
      {"12a45.00", 10, TNumberStatus::kNotANumber, 0},
      {std::string("12.50\0\0", 7), 10, TNumberStatus::kNotANumber, 0},
      {"1.2.3", 8, TNumberStatus::kNotANumber, 0},
      {"-", 8, TNumberStatus::kNotANumber, 0},
      {".", 4, TNumberStatus::kNotANumber, 0},
      {"1e999", 8, TNumberStatus::kNotANumber, 0},
      {"", 8, TNumberStatus::kNull, 0},
      {"12.50", 8, TNumberStatus::kNumber, 12.5},
      {"12,50", 8, TNumberStatus::kNumber, 12.5},
      {"-0.5", 15, TNumberStatus::kNumber, -0.5},
      {"99999999999999.99", 17, TNumberStatus::kNumber, 99999999999999.99},
  };
  for (const auto& c : cases) {
    // A field of width 15 is read through a 16-byte word, so one `before` byte is in it; a '7'
    // there must not turn asterisks or blanks into a number. Width 17 has no word and gets 0, yet
    // must give the same kinds of answer.
    for (char before : {' ', '7'}) {
      const TPlacedField placed(c.text, c.width, before);
      // Starting from -1 shows that 0 was really written for text that is no number. For a blank
      // field the value is left unchecked.
      double value = -1;
      const int word = NumberWordFor(TPlacedField::kEnd - c.width, c.width);
      EXPECT_EQ(ReadTextNumber(placed.Field(c.width), c.width, word, value), c.status) << '"' << c.text << '"';
      if (c.status != TNumberStatus::kNull) EXPECT_EQ(value, c.value) << '"' << c.text << '"';
      EXPECT_EQ(ReadTextNumberSlowly(placed.Field(c.width), c.width, value), c.status) << '"' << c.text << '"';
    }
  }
  FormatSettings().decimal_separator = '.';
}

// Both ends of the 64-bit range are accepted, and one above the maximum is refused instead of
// wrapping round.
TEST(DbfTextCodecTest, IntegerFieldsTakeDecimalDigitsAndASignOnly) {
  const struct {
    const char* text;
    bool valid;
    int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"-123", true, -123},
      {"+7", true, 7},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"$1F", false, 0},
      {"0x1F", false, 0},
      {"12.5", false, 0},
      {"1 000", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    int64_t value = -1;
    EXPECT_EQ(ParseDecimalInteger(TText{c.text, std::strlen(c.text)}, value), c.valid) << c.text;
    if (c.valid) EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(DbfTextCodecTest, TranslatedBytesAreTheTablesBytesAndNothingMore) {
  uint8_t table[256];
  // No byte maps to itself under 255 - i, so a byte left untranslated shows up as a difference.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  std::vector<uint8_t> source(300);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 3);
  constexpr char kGuard = '#';
  // The counts lie on both sides of 8 and 64, where a routine working in steps has to handle a
  // remainder. The furthest byte read is at 13 + 200, well inside the 300 of the source.
  for (size_t count : {0, 1, 7, 8, 9, 63, 64, 65, 128, 130, 200}) {
    for (size_t start : {0, 1, 13}) {
      std::string expected(count, '\0');
      for (size_t i = 0; i < count; ++i) expected[i] = static_cast<char>(table[source[start + i]]);
      for (bool by_lookups : {false, true}) {
        // One guard byte on each side catches a write outside the range. With count 0 the two
        // guards are neighbours and both must survive.
        std::string dest(count + 2, kGuard);
        if (by_lookups) {
          TranslateBytesByLookups(dest.data() + 1, source.data() + start, count, table);
        } else {
          TranslateBytes(dest.data() + 1, source.data() + start, count, table);
        }
        EXPECT_EQ(dest.substr(1, count), expected) << count << " at " << start;
        EXPECT_EQ(dest.front(), kGuard) << count;
        EXPECT_EQ(dest.back(), kGuard) << count;
      }
    }
  }
}

TEST(DbfTextCodecTest, TranslationInPlaceAndWithoutATable) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i ^ 0x40);
  std::string text = "\xC0\xE0 abc ABC \x80\xFF and more than sixty-four bytes of text, to take a second step";
  std::string expected = text;
  // The cast to uint8_t matters where char is signed: \xC0 would otherwise index the table with a
  // negative number.
  for (char& c : expected) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
  std::string in_place = text;
  // Source and destination are the same memory, so a byte must not be read again after it has been
  // overwritten. The text has 75 bytes, which takes it past 64.
  TranslateBytes(in_place.data(), reinterpret_cast<const uint8_t*>(in_place.data()), in_place.size(), table);
  EXPECT_EQ(in_place, expected);
  std::string copy(text.size(), '\0');
  // A null table means a plain copy.
  TranslateBytes(copy.data(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr);
  EXPECT_EQ(copy, text);
}

}  // namespace
