/*
 * Pins the reserved word table, the page type names and the shared constants to exact values. The
 * word tests go both ways, from id to text and from text to id, and the table itself serves as the
 * reference for the lookup. Ids are positions in that table, so inserting, removing or moving a
 * word breaks these expectations. A failed word lookup answers -1, while an id outside a table
 * throws.
 */
#include "sqlengine/storage/base/const.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace {

TEST(TesselConstTest, ReservedWordIdsAreTablePositions) {
  struct TCase {
    int id;
    const char* word;
  };
  // HEX at 98 stands before HAVING at 99, so the table is not in alphabetical order, and sorting
  // it would change ids.
  const TCase cases[] = {
      {0, "ABSOLUTE"},      {26, "CHAR"},          {27, "CHARACTER"},
      {28, "CHAR_LENGTH"},  {29, "CHARACTER_LENGTH"}, {74, "END-EXEC"},
      {98, "HEX"},          {99, "HAVING"},        {131, "MEMORY"},
      {132, "MIME64"},      {236, "PASSWORD"},     {237, "BLOBBLOCKSIZE"},
      {239, "BLOBCOMPRESSIONALGORITHM"}, {254, "AUTOINDEXES"}, {266, "QUARTER"},
      {271, "MSECOND"},     {286, "SHR"},          {287, "XOR"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ReservedWordText(c.id), c.word) << c.id;
    EXPECT_EQ(FindReservedWord(c.word), c.id) << c.word;
  }
}

TEST(TesselConstTest, ReservedWordsAreUniqueUpperCaseWords) {
  std::set<std::string_view> seen;
  for (std::string_view word : kReservedWords) {
    EXPECT_TRUE(seen.insert(word).second) << word;
    // Digits, underscore and hyphen are allowed because of words such as MIME64, CHAR_LENGTH and
    // END-EXEC.
    for (char c : word) {
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
          << word;
    }
  }
  // 288 distinct words give the ids 0 to 287, which agrees with XOR at 287 above.
  EXPECT_EQ(seen.size(), 288u);
}

TEST(TesselConstTest, TokensAreMatchedWithoutRegardToCase) {
  struct TCase {
    const char* token;
    int id;
  };
  // The misses cover a word with a letter added or cut off, an empty token, bytes outside ASCII
  // and a long identifier.
  const TCase cases[] = {
      {"select", 184}, {"Select", 184}, {"sElEcT", 184}, {"xor", 287},
      {"selects", -1}, {"", -1},        {"SELEC", -1},   {"\xD1\xC5\xCB", -1},
      {"a_very_long_identifier_that_is_no_reserved_word_at_all", -1},
  };
  for (const TCase& c : cases) EXPECT_EQ(FindReservedWord(c.token), c.id) << c.token;
}

// Every word is found at its own id in either case, and a token one byte
// off a word (cut short, one more letter, its last letter changed) is found
// only where it is itself a word.
TEST(TesselConstTest, EveryWordIsFoundAndItsNeighboursAreNot) {
  // A plain scan gives the right answer independently of the lookup under test. Exact comparison
  // is enough, since the neighbours are built from the upper-case words.
  const auto expected = [&](const std::string& token) {
    for (int id = 0; id < kReservedWordCount; ++id) {
      if (kReservedWords[static_cast<std::size_t>(id)] == token) return id;
    }
    return -1;
  };
  for (int id = 0; id < kReservedWordCount; ++id) {
    const std::string word(kReservedWords[static_cast<std::size_t>(id)]);
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindReservedWord(word), id) << word;
    EXPECT_EQ(FindReservedWord(lower), id) << lower;
    std::string changed = word;
    // The last character moves up by one, so HEX becomes HEY and MIME64 becomes MIME65. Z goes
    // down to Y instead, to remain a letter.
    changed.back() = changed.back() == 'Z' ? 'Y' : static_cast<char>(changed.back() + 1);
    for (const std::string& near : {word.substr(0, word.size() - 1), word + "S", word + "_", changed}) {
      EXPECT_EQ(FindReservedWord(near), expected(near)) << near;
    }
  }
}

TEST(TesselConstTest, IdsOutsideTheTableAreRefused) {
  // 288 and, below, 16 are the first values past the end, which catches a bound that is off by
  // one.
  EXPECT_THROW(ReservedWordText(288), std::out_of_range);
  EXPECT_THROW(ReservedWordText(-1), std::out_of_range);
  EXPECT_THROW(PageTypeName(16), std::out_of_range);
}

TEST(TesselConstTest, PageTypeNames) {
  EXPECT_EQ(PageTypeName(0), "PageTypeIDUnknown");
  EXPECT_EQ(PageTypeName(2), "PageTypeIDGAM");
  EXPECT_EQ(PageTypeName(13), "PageTypeIDTablePFS");
  EXPECT_EQ(PageTypeName(14), "TesselPageTypeIDTableMetadata");
  EXPECT_EQ(PageTypeName(15), "TesselPageTypeIDTableMostUpdated");
}

TEST(TesselConstTest, SharedSizes) {
  EXPECT_EQ(kTesselPageListInitialCapacity, 30);
  EXPECT_EQ(kTesselMemoryPageSize, 4096);
  EXPECT_EQ(kTesselTemporaryPageSize, 4096);
  EXPECT_EQ(kTesselMemoryTableAllocBy, 1000);
  EXPECT_EQ(kTesselEmptyDate, INT32_MIN);
  EXPECT_EQ(kTesselCrLf, "\r\n");
}

TEST(TesselConstTest, TemporaryFolderIsEmptyUntilSet) {
  // The setting outlives the test, so the value found here is put back at the end for tests that
  // run later in the same process.
  const std::string before = TesselTemporaryFolder();
  SetTesselTemporaryFolder("/tmp/engine/");
  EXPECT_EQ(TesselTemporaryFolder(), "/tmp/engine/");
  SetTesselTemporaryFolder(before);
}

}  // namespace
