/*
 * Turns search values into index keys and positions the index on the entry a search asks for,
 * moving the shared index itself, so a failed search has to put its position back.
 */
#include "dbf/table/index_cursor.h"

#include <algorithm>

std::vector<uint8_t> TIndexCursor::KeyFromValue(const TVariant& value) {
  const int length = index_.KeyLength();
  const char type = index_.KeyType();
  if (type == 'N' || type == 'F') {
    const double number = value.IsClear() ? 0.0 : value.AsDouble();
    const uint8_t* key = index_.PrepareKey(&number, TExpressionType::etFloat);
    return std::vector<uint8_t>(key, key + length);
  }
  std::string text = value.IsClear() ? std::string() : value.AsString();
  // Blanks fill or the cut shortens the text: with length 5, "ab" gains three blanks and "abcdefg"
  // becomes "abcde"; a null value gives all blanks.
  text.resize(static_cast<size_t>(std::max(length, 0)), ' ');
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool TIndexCursor::SearchKey(const std::vector<uint8_t>& key, TSearchKeyType kind) {
  // Taken before Find moves the index; the two ends have no current entry, so 0 and kLastRecordNo
  // stand for them.
  const int64_t saved = index_.AtBof() ? 0 : (index_.AtEof() ? TIndexFile::kLastRecordNo : index_.CurrentRecordNo());
  std::vector<uint8_t> padded = key;
  padded.resize(static_cast<size_t>(std::max(index_.KeyLength(), 0)) + 16, 0);
  const int result = index_.Find(0, padded.data());
  bool found = false;
  switch (kind) {
    case TSearchKeyType::stEqual: found = result == 0; break;
    case TSearchKeyType::stGreaterEqual: found = !index_.AtEof(); break;
    case TSearchKeyType::stGreater:
      if (result == 0) {
        // Steps over duplicates: for 5, 5, 7 a search past 5 stops on 7, while for 5, 5 Next fails
        // and nothing is found.
        while (index_.CompareToCurrent(padded.data())) {
          if (!index_.Next()) break;
        }
        found = !index_.AtEof() && !index_.CompareToCurrent(padded.data());
      } else {
        found = !index_.AtEof();
      }
      break;
  }
  if (!found) index_.GotoRecordNo(saved);
  return found;
}
