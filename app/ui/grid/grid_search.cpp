// Typed-ahead search options and matching; see grid_search.h.
#include "app/ui/grid/grid_search.h"

#include <array>

#include "app/ui/grid/grid_storage.h"
#include "platform/text/text_case.h"
#include "platform/text/trim.h"

namespace {

// Turns the search options into storable text and back, and decides where a typed text matches a
// cell text. The two name tables are indexed by enum value, so their order must follow the enums.
// Their spelling is the stored form: a changed name makes values already stored unreadable, and
// ReadFromStorage then keeps the current setting. Matching, the kept text and the highlight share
// FindText for the any-part mode, so they agree on the position.
constexpr std::array<std::string_view, 5> kOptionNames = {"ltoCaseInsensitiveEh", "ltoAllFieldsEh", "ltoMatchFormatEh",
                                                          "ltoIgnoteCurrentPosEh", "ltoStopOnEscape"};
constexpr std::array<std::string_view, 3> kMatchingNames = {"ltmAnyPartEh", "ltmWholeEh", "ltmFromBegingEh"};

// Folds only a to z, by subtracting 32 ('a' 97 becomes 'A' 65); other bytes must be equal. The
// result does not depend on the locale.
bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The position of `search` in `text`, -1 when absent; letter case counts
// unless `case_insensitive`.
int FindText(std::u16string_view text, std::u16string_view search, bool case_insensitive) {
  // Without the first test an empty search text would be found at position 0 instead of being
  // absent.
  if (search.empty() || search.size() > text.size()) return -1;
  size_t found;
  if (case_insensitive) {
    // The position found in the uppercase copy is used on the original text by the callers, so
    // WideUpperCase must keep each character in its place.
    std::u16string upper_text = WideUpperCase(text);
    std::u16string upper_search = WideUpperCase(search);
    found = upper_text.find(upper_search);
  } else {
    found = text.find(search);
  }
  return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

// Lengths are compared first, so texts of different length are refused without building uppercase
// copies.
bool SameText(std::u16string_view a, std::u16string_view b, bool case_insensitive) {
  if (a.size() != b.size()) return false;
  return case_insensitive ? WideUpperCase(a) == WideUpperCase(b) : a == b;
}

}  // namespace

std::string_view TSearchOptionsEh::ClassName() const { return "TSearchOptionsEh"; }

void TSearchOptionsEh::Assign(const TPersistent& source) {
  if (const auto* options = dynamic_cast<const TSearchOptionsEh*>(&source)) {
    options_ = options->options_;
    matching_ = options->matching_;
    return;
  }
  TPersistent::Assign(source);
}

void TSearchOptionsEh::ReadFromStorage(std::string_view prefix, TGridStorage& storage) {
  std::string path(prefix);
  // The current options serve as the default text, so a missing key parses back to the same set.
  // Options and matching are handled separately: an unreadable one does not stop the other from
  // being read.
  std::string options_text = storage.ReadString(path + "LocateTextOptionsEh", LocateTextOptionsToString(options_));
  TLocateTextOptionsEh options;
  if (TryStringToLocateTextOptions(options_text, options)) options_ = options;
  std::string matching_text = storage.ReadString(path + "LocateTextMatchingEh", LocateTextMatchingName(matching_));
  TLocateTextMatchingEh matching;
  if (TryLocateTextMatchingFromName(matching_text, matching)) matching_ = matching;
}

void TSearchOptionsEh::WriteToStorage(std::string_view prefix, TGridStorage& storage) const {
  std::string path(prefix);
  storage.WriteString(path + "LocateTextOptionsEh", LocateTextOptionsToString(options_));
  storage.WriteString(path + "LocateTextMatchingEh", LocateTextMatchingName(matching_));
}

// Names come out in enum order, without blanks after the commas; an empty set gives an empty text,
// which TryStringToLocateTextOptions reads back as an empty set.
std::string LocateTextOptionsToString(TLocateTextOptionsEh options) {
  std::string text;
  for (size_t i = 0; i < kOptionNames.size(); ++i) {
    if (!options.Contains(static_cast<TLocateTextOptionEh>(i))) continue;
    if (!text.empty()) text += ',';
    text += kOptionNames[i];
  }
  return text;
}

bool TryStringToLocateTextOptions(std::string_view text, TLocateTextOptionsEh& options) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '[') {
    // A lone "[" fails here, so the text has at least two characters when the brackets are cut
    // off. "[]" is an empty set.
    if (text.back() != ']') return false;
    text = TrimBlanks(text.substr(1, text.size() - 2));
  }
  TLocateTextOptionsEh result;
  while (!text.empty()) {
    // "[ltoAllFieldsEh, ltoStopOnEscape]" gives the options with values 1 and 4. A comma at the
    // end is accepted because the loop stops on the empty rest; a leading or doubled comma yields
    // an empty name and fails.
    size_t comma = text.find(',');
    std::string_view name = TrimBlanks(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    size_t option = 0;
    while (option < kOptionNames.size() && !SameAsciiText(kOptionNames[option], name)) ++option;
    if (option == kOptionNames.size()) return false;
    result.Include(static_cast<TLocateTextOptionEh>(option));
  }
  // Assigned only after the whole list has parsed, so on failure the caller's set is unchanged.
  options = result;
  return true;
}

std::string_view LocateTextMatchingName(TLocateTextMatchingEh matching) {
  // The value indexes the table unchecked, so it must be one of the declared enumerators.
  return kMatchingNames[static_cast<size_t>(matching)];
}

// On false the output is not written; a caller must not read an uninitialized variable then.
bool TryLocateTextMatchingFromName(std::string_view name, TLocateTextMatchingEh& matching) {
  name = TrimBlanks(name);
  for (size_t i = 0; i < kMatchingNames.size(); ++i) {
    if (SameAsciiText(kMatchingNames[i], name)) {
      matching = static_cast<TLocateTextMatchingEh>(i);
      return true;
    }
  }
  return false;
}

// For "Invoice 42" and "42", ltmAnyPartEh gives 8 and the other two modes give -1.
int SearchMatchPosition(std::u16string_view text, std::u16string_view search, TLocateTextMatchingEh matching,
                        bool case_insensitive) {
  // Tested before the switch because an empty search text would otherwise count as the beginning
  // of each text and as equal to an empty one.
  if (search.empty()) return -1;
  switch (matching) {
    case TLocateTextMatchingEh::ltmAnyPartEh:
      return FindText(text, search, case_insensitive);
    case TLocateTextMatchingEh::ltmWholeEh:
      return SameText(text, search, case_insensitive) ? 0 : -1;
    case TLocateTextMatchingEh::ltmFromBegingEh:
      if (search.size() > text.size()) return -1;
      return SameText(text.substr(0, search.size()), search, case_insensitive) ? 0 : -1;
  }
  return -1;
}

std::u16string KeptSearchText(std::u16string_view text, std::u16string_view search, TLocateTextMatchingEh matching,
                              bool case_insensitive) {
  size_t start = 0;
  if (matching == TLocateTextMatchingEh::ltmAnyPartEh) {
    int position = FindText(text, search, case_insensitive);
    if (position < 0) return std::u16string(search);
    start = static_cast<size_t>(position);
  }
  // The piece comes from the cell text, so it takes over the cell's letter case: "inv" typed
  // against "Invoice 42" becomes "Inv". A text shorter than the search text is returned up to its
  // end.
  return std::u16string(text.substr(start, search.size()));
}

int SearchHighlightStart(std::u16string_view text, std::u16string_view search, TLocateTextMatchingEh matching,
                         bool case_insensitive) {
  if (matching == TLocateTextMatchingEh::ltmAnyPartEh) {
    return FindText(text, search, case_insensitive);
  }
  // No match is tested in these modes; a caller that needs to know asks SearchMatchPosition.
  return 0;
}
