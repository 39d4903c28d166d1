// Folder resolution and number texts of the DBF reader.
#include "dbf/base/dbf_common.h"

#include <cmath>
#include <vector>

namespace {

// Works out paths as text alone, writes integers as fixed-width digits, and converts date-times to
// and from a count of milliseconds. CompleteFileName rests on CompletePath, which sends relative
// paths through ExpandFileName; IntToFixedText rests on IntToDigits. No function keeps state
// between calls.
constexpr double kMSecsPerDay = 86400000.0;
constexpr double kDateDelta = 693594.0;  // day number of 1899-12-30

}  // namespace

std::string ExpandFileName(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The bound includes size(), so an empty path or a trailing '/' yields one last empty part,
  // which is dropped; start then passes size() and the loop ends.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // A relative path keeps its leading ".." parts, so "../../a" stays as it is, while "/../a"
      // becomes "/a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += '/';
    result += parts[i];
  }
  return result;
}

std::string CompletePath(std::string_view base_folder, std::string_view path) {
  std::string result;
  if (!path.empty() && path.front() == '/') {
    result = std::string(path);
  } else {
    std::string joined(base_folder);
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += path;
    result = ExpandFileName(joined);
  }
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string CompleteFileName(std::string_view base_folder, std::string_view file_name) {
  const size_t slash = file_name.rfind('/');
  if (slash == std::string_view::npos) return CompletePath(base_folder, "") + std::string(file_name);
  return CompletePath(base_folder, file_name.substr(0, slash + 1)) +
         std::string(file_name.substr(slash + 1));
}

std::string UpperName(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

int IntToDigits(int64_t value, char* dest) {
  // Work on the magnitude as unsigned, so the most negative value has one.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The largest magnitude, 9223372036854775808, has 19 digits.
  char reversed[20];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (int i = 0; i < count; ++i) dest[i] = reversed[count - 1 - i];
  return count;
}

bool IntToFixedText(int64_t value, int width, char* dest) {
  char digits[20];
  const int count = IntToDigits(value, digits);
  const int sign = value < 0 ? 1 : 0;
  // The sign counts towards the width: -5 in width 3 gives "-05", while -100 needs four characters
  // and is refused.
  if (width < 0 || count + sign > width) return false;
  int pos = 0;
  if (sign) dest[pos++] = '-';
  while (pos < width - count) dest[pos++] = '0';
  std::memcpy(dest + pos, digits, static_cast<size_t>(count));
  return true;
}

// The date part is the whole part toward zero, the time the fraction's
// magnitude, so -1.25 is 29 December 1899 at 06:00.
double Milliseconds(TDateTime value) {
  const double days = std::trunc(value);
  const double time = std::nearbyint(std::fabs(value - days) * kMSecsPerDay);
  return (days + kDateDelta) * kMSecsPerDay + time;
}

TDateTime DateTimeFromMilliseconds(double milliseconds) {
  const double rounded = std::nearbyint(milliseconds);
  // Rounding comes before the split, so a value a fraction below midnight moves to the next day
  // instead of giving a time of a full 86400000.
  const double days = std::floor(rounded / kMSecsPerDay);
  const double time = rounded - days * kMSecsPerDay;
  const double date = days - kDateDelta;
  // Before day 0 the time is subtracted, to mirror Milliseconds: date -1 with time 21600000 gives
  // -1.25.
  return date < 0 ? date - time / kMSecsPerDay : date + time / kMSecsPerDay;
}
