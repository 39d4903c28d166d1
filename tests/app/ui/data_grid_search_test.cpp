// The typed-ahead search rules of the data grids without a widget: matching
// by mode and case, the kept search text, the highlight position, and the
// search options with their stored form.
#include "app/ui/grid/grid_search.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/ui/grid/grid_storage.h"
#include "platform/text/text_format.h"

namespace {

using M = TLocateTextMatchingEh;

// An in-memory storage whose map the tests read and seed directly, bypassing the interface. Only
// the string pair is overridden here; the boolean and integer calls of the last test end up in the
// same map as text.
class TMapStorage : public TGridStorage {
 public:
  // Falls back to the default only when the path is absent. A value that is stored but unusable is
  // returned as it is, so rejecting it is up to the caller.
  std::string ReadString(std::string_view path, std::string_view default_value) override {
    // The map's ordering compares std::string keys only, so the view has to be copied into a
    // string for the lookup.
    auto found = values.find(std::string(path));
    return found != values.end() ? found->second : std::string(default_value);
  }
  void WriteString(std::string_view path, std::string_view value) override {
    // Inserts a new path or overwrites the earlier value, so the last write to a path wins.
    values[std::string(path)] = std::string(value);
  }
  std::map<std::string, std::string> values;
};

TEST(GridSearchMatch, MatchesByModeAndCase) {
  struct TCase {
    std::u16string text;
    std::u16string search;
    M matching;
    bool case_insensitive;
    int position;
  };
  // The position is the zero-based index of the match, or -1 for none. For example, "ХОД" in
  // "Приход" gives 3 once case is ignored, because П, р and и take indexes 0 to 2. A search longer
  // than the text cannot match, as with "Abc" against "Ab".
  const TCase cases[] = {
      {u"Abc", u"ab", M::ltmFromBegingEh, true, 0},
      {u"Abc", u"ab", M::ltmFromBegingEh, false, -1},
      {u"Abc", u"Ab", M::ltmFromBegingEh, false, 0},
      {u"Abc", u"bc", M::ltmFromBegingEh, true, -1},
      {u"Ab", u"Abc", M::ltmFromBegingEh, true, -1},
      {u"Abc", u"abc", M::ltmWholeEh, true, 0},
      {u"Abc", u"ab", M::ltmWholeEh, true, -1},
      {u"Abc", u"BC", M::ltmAnyPartEh, true, 1},
      {u"Abc", u"BC", M::ltmAnyPartEh, false, -1},
      {u"Приход", u"ХОД", M::ltmAnyPartEh, true, 3},
      {u"Приход", u"при", M::ltmFromBegingEh, true, 0},
      {u"Приход", u"при", M::ltmFromBegingEh, false, -1},
      {u"", u"a", M::ltmAnyPartEh, true, -1},
      {u"Abc", u"", M::ltmFromBegingEh, true, -1},
      {u"Abc", u"", M::ltmAnyPartEh, true, -1},
  };
  for (const TCase& test_case : cases) {
    // Names the failing row by its search text. Each UTF-16 unit is narrowed to one char, so only
    // the Latin rows read plainly in the trace.
    SCOPED_TRACE(std::string(test_case.search.begin(), test_case.search.end()));
    EXPECT_EQ(SearchMatchPosition(test_case.text, test_case.search, test_case.matching,
                                  test_case.case_insensitive),
              test_case.position);
  }
}

TEST(GridSearchMatch, KeepsThePieceOfTheFoundText) {
  EXPECT_EQ(KeptSearchText(u"Abc", u"ab", M::ltmFromBegingEh, true), u"Ab");
  EXPECT_EQ(KeptSearchText(u"Abc", u"abc", M::ltmWholeEh, true), u"Abc");
  // "ab" is found at index 1 of "xAbc", and the two characters there are kept in the text's own
  // case: "Ab".
  EXPECT_EQ(KeptSearchText(u"xAbc", u"ab", M::ltmAnyPartEh, true), u"Ab");
  EXPECT_EQ(KeptSearchText(u"Приход", u"ХО", M::ltmAnyPartEh, true), u"хо");
  // Not in the shown text (it matched the edit text): the typed text stays.
  EXPECT_EQ(KeptSearchText(u"1 234,00", u"1234", M::ltmAnyPartEh, true), u"1234");
}

// An any-part search highlights the place of the occurrence, here index 1, and case can turn it
// into -1. The other two modes are expected to start at 0.
TEST(GridSearchMatch, HighlightsWhereTheTextOccursForAnyPart) {
  EXPECT_EQ(SearchHighlightStart(u"xAbc", u"ab", M::ltmAnyPartEh, true), 1);
  EXPECT_EQ(SearchHighlightStart(u"xAbc", u"ab", M::ltmAnyPartEh, false), -1);
  EXPECT_EQ(SearchHighlightStart(u"xAbc", u"xa", M::ltmFromBegingEh, true), 0);
  EXPECT_EQ(SearchHighlightStart(u"xAbc", u"xAbc", M::ltmWholeEh, false), 0);
}

// These defaults also serve the storage test below, where fresh options must still hold them after
// a failed read.
TEST(GridSearchOptions, StartWithCaseInsensitiveFromTheBeginning) {
  TSearchOptionsEh options;
  EXPECT_TRUE(options.LocateTextOptionsEh() ==
              TLocateTextOptionsEh{TLocateTextOptionEh::ltoCaseInsensitiveEh});
  EXPECT_EQ(options.LocateTextMatchingEh(), M::ltmFromBegingEh);
}

TEST(GridSearchOptions, AssignCopiesBothValuesAndRefusesOtherClasses) {
  TSearchOptionsEh source;
  // Both values are moved off their defaults, so an Assign that copied only one of them would be
  // noticed.
  source.SetLocateTextOptionsEh({TLocateTextOptionEh::ltoAllFieldsEh});
  source.SetLocateTextMatchingEh(M::ltmAnyPartEh);
  TSearchOptionsEh target;
  target.Assign(source);
  EXPECT_TRUE(target.LocateTextOptionsEh() == source.LocateTextOptionsEh());
  EXPECT_EQ(target.LocateTextMatchingEh(), M::ltmAnyPartEh);
  TPersistent other;
  // Written as try and catch because the message is checked as well as the type. FAIL is reached
  // only if Assign returns normally, and it ends the test there.
  try {
    target.Assign(other);
    FAIL() << "assigned";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "Cannot assign a TPersistent to a TSearchOptionsEh");
  }
}

TEST(GridSearchOptions, SetsAndValuesAsTextRoundTrip) {
  TLocateTextOptionsEh all{TLocateTextOptionEh::ltoCaseInsensitiveEh,
                           TLocateTextOptionEh::ltoAllFieldsEh,
                           TLocateTextOptionEh::ltoMatchFormatEh,
                           TLocateTextOptionEh::ltoIgnoteCurrentPosEh,
                           TLocateTextOptionEh::ltoStopOnEscape};
  // The written form follows the order listed here, separated by commas without spaces or
  // brackets.
  EXPECT_EQ(LocateTextOptionsToString(all),
            "ltoCaseInsensitiveEh,ltoAllFieldsEh,ltoMatchFormatEh,ltoIgnoteCurrentPosEh,"
            "ltoStopOnEscape");
  EXPECT_EQ(LocateTextOptionsToString({}), "");
  struct TCase {
    const char* text;
    bool ok;
    TLocateTextOptionsEh options;
  };
  // Reading is more lenient than writing: it takes surrounding brackets, a space after a comma and
  // names in any case. A shortened name or an unclosed bracket fails the whole text.
  const TCase cases[] = {
      {"", true, {}},
      {"[]", true, {}},
      {"ltoAllFieldsEh", true, {TLocateTextOptionEh::ltoAllFieldsEh}},
      {"[ltoAllFieldsEh, LTOSTOPONESCAPE]", true,
       {TLocateTextOptionEh::ltoAllFieldsEh, TLocateTextOptionEh::ltoStopOnEscape}},
      {"ltoAllFields", false, {}},
      {"[ltoAllFieldsEh", false, {}},
  };
  for (const TCase& test_case : cases) {
    SCOPED_TRACE(test_case.text);
    // Starts with an option that no row expects, so a successful read has to replace the set; "[]"
    // must clear it and not merely leave it alone.
    TLocateTextOptionsEh options{TLocateTextOptionEh::ltoMatchFormatEh};
    EXPECT_EQ(TryStringToLocateTextOptions(test_case.text, options), test_case.ok);
    // After a refused text only the return value is checked, not what the set then holds.
    if (test_case.ok) {
      EXPECT_TRUE(options == test_case.options);
    }
  }
  for (M matching : {M::ltmAnyPartEh, M::ltmWholeEh, M::ltmFromBegingEh}) {
    M read = M::ltmAnyPartEh;
    ASSERT_TRUE(TryLocateTextMatchingFromName(LocateTextMatchingName(matching), read));
    EXPECT_EQ(read, matching);
  }
  // Seeded with a known value to show that an unknown name leaves the output argument untouched.
  M read = M::ltmWholeEh;
  EXPECT_FALSE(TryLocateTextMatchingFromName("ltmSomewhere", read));
  EXPECT_EQ(read, M::ltmWholeEh);
}

TEST(GridSearchOptions, StorageRoundTripKeepsCurrentValuesForBadOnes) {
  TMapStorage storage;
  TSearchOptionsEh written;
  written.SetLocateTextOptionsEh({TLocateTextOptionEh::ltoIgnoteCurrentPosEh});
  written.SetLocateTextMatchingEh(M::ltmWholeEh);
  // The prefix is joined to the property name as given, so it must bring its own separator, here
  // the final dot.
  written.WriteToStorage("Grid\\SearchOptions.", storage);
  EXPECT_EQ(storage.values.at("Grid\\SearchOptions.LocateTextOptionsEh"), "ltoIgnoteCurrentPosEh");
  EXPECT_EQ(storage.values.at("Grid\\SearchOptions.LocateTextMatchingEh"), "ltmWholeEh");
  TSearchOptionsEh read;
  read.ReadFromStorage("Grid\\SearchOptions.", storage);
  EXPECT_TRUE(read.LocateTextOptionsEh() == written.LocateTextOptionsEh());
  EXPECT_EQ(read.LocateTextMatchingEh(), M::ltmWholeEh);

  // Both entries now exist but hold no valid name, so the storage returns them and the options
  // themselves must reject them.
  storage.values["Grid\\SearchOptions.LocateTextOptionsEh"] = "nonsense";
  storage.values["Grid\\SearchOptions.LocateTextMatchingEh"] = "";
  TSearchOptionsEh kept;
  kept.ReadFromStorage("Grid\\SearchOptions.", storage);
  EXPECT_TRUE(kept.LocateTextOptionsEh() ==
              TLocateTextOptionsEh{TLocateTextOptionEh::ltoCaseInsensitiveEh});
  EXPECT_EQ(kept.LocateTextMatchingEh(), M::ltmFromBegingEh);
  // With no entry under this prefix, the value the object already had is kept.
  TSearchOptionsEh missing;
  missing.ReadFromStorage("Other\\", storage);
  EXPECT_EQ(missing.LocateTextMatchingEh(), M::ltmFromBegingEh);
}

TEST(GridStorage, BooleansAndIntegersReadBackOrFallBack) {
  TMapStorage storage;
  storage.WriteBoolean("a", true);
  storage.WriteBoolean("b", false);
  storage.WriteInteger("n", -42);
  // Text that is neither a boolean nor a number, used below to force the fallback in both readers.
  storage.values["odd"] = "yes";
  EXPECT_EQ(storage.values.at("a"), "True");
  // The default passed is the opposite of the stored value, so a read that wrongly fell back would
  // fail; the next line does the same for false.
  EXPECT_TRUE(storage.ReadBoolean("a", false));
  EXPECT_FALSE(storage.ReadBoolean("b", true));
  // Asked with both defaults, since one alone could not tell a fallback from "yes" being read as
  // true.
  EXPECT_TRUE(storage.ReadBoolean("odd", true));
  EXPECT_FALSE(storage.ReadBoolean("odd", false));
  EXPECT_EQ(storage.ReadInteger("n", 0), -42);
  EXPECT_EQ(storage.ReadInteger("odd", 7), 7);
  EXPECT_EQ(storage.ReadInteger("missing", 7), 7);
}

}  // namespace
