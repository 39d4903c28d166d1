// DISTINCT rows sorted in memory.
#include "sqlengine/sql/operator/sorted_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <string_view>

#include "platform/text/collation.h"
#include "platform/text/format_settings.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/byte_hash.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/unaligned.h"
#include "sqlengine/storage/value/field_types.h"

namespace {

using D = TTesselDataType;

// Records are kept in chunks of about this many bytes.
constexpr std::size_t kChunkBytes = 64 * 1024;

bool IsAnsiText(D type) { return type == D::bdtChar || type == D::bdtVarchar; }

// The record's null bit of a field (as GetBit reads it, here inline: the
// sort asks it of every column it compares).
bool IsNullIn(const std::uint8_t* record, std::int32_t field_no) {
  return ((record[field_no / 8] >> (field_no % 8)) & 1) != 0;
}

}  // namespace

TTesselSortedRows::TTesselSortedRows(const TTesselFieldDefs& fields, std::span<const TTesselSortColumn> order,
                                     std::string_view order_name, std::size_t record_size, bool distinct)
    : record_size_(record_size),
      distinct_(distinct),
      hash_size_(distinct ? sizeof(std::uint64_t) : 0),
      chunk_rows_(std::max<std::size_t>(1, kChunkBytes / (hash_size_ + record_size))),
      slots_(64, 0) {
  // The columns laid out as a B-tree index over the same table lays them.
  std::vector<TTesselBTreeKeyField> key_fields;
  key_fields.reserve(order.size());
  for (const TTesselSortColumn& column : order) {
    const TTesselFieldDef& field = fields.GetItem(column.column);
    key_fields.push_back(TTesselBTreeKeyField{field.Name(), field.DataOffset(), column.column, field.DataSize(),
                                              field.DataType(), column.descending, column.case_insensitive});
  }
  // The rows are sorted in memory, never stored in index pages: a key as
  // wide as the declared columns has no limit here.
  key_ref_.Init(order_name, key_fields, TTesselBTreeKeyRef::kNoKeyLimit);
  collation_ = TByteCollation::ForCodePage(FormatSettings().ansi_code_page);
  if (collation_ != nullptr) {
    // The collation decides at the first character whose primary weight
    // differs, and a text whose characters all weigh as the first ones of
    // another's sorts before it, case or no case. So each byte's place
    // among the page's primary weights (from 1; 0 is past the end of a
    // text) orders texts by their first characters (TextPrefix).
    std::vector<std::uint32_t> primaries;
    for (int byte = 1; byte < 256; ++byte) primaries.push_back(collation_->Weight(static_cast<std::uint8_t>(byte)) >> 16);
    std::sort(primaries.begin(), primaries.end());
    primaries.erase(std::unique(primaries.begin(), primaries.end()), primaries.end());
    for (int byte = 1; byte < 256; ++byte) {
      const std::uint32_t primary = collation_->Weight(static_cast<std::uint8_t>(byte)) >> 16;
      prefix_weight_[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(
          1 + (std::lower_bound(primaries.begin(), primaries.end(), primary) - primaries.begin()));
    }
  }
  for (std::size_t column_no = 0; column_no < kImages; ++column_no) {
    if (static_cast<std::int32_t>(column_no) >= key_ref_.GetColumnCount()) break;
    TImage image = TImage::kNone;
    const D type = key_ref_.Column(static_cast<std::int32_t>(column_no)).DataType;
    switch (type) {
      case D::bdtShortInt: case D::bdtSmallInt: case D::bdtInteger: case D::bdtLargeInt: case D::bdtDate:
      case D::bdtTime:
        image = TImage::kSigned;
        break;
      case D::bdtByte: case D::bdtWord: case D::bdtCardinal: image = TImage::kUnsigned; break;
      case D::bdtDouble: case D::bdtCurrency: image = TImage::kDouble; break;
      case D::bdtChar: case D::bdtVarchar:
        if (collation_ != nullptr) image = TImage::kText;
        break;
      default: break;
    }
    if (image == TImage::kNone) break;
    images_of_[column_no] = image;
    // Images of 64-bit integers are one short of telling the least from
    // the next: equal images of those leave the order to the column's
    // comparison. A text's image is its rank (RankTexts).
    image_whole_[column_no] = type != D::bdtLargeInt;
    compare_from_ = static_cast<std::int32_t>(column_no) + 1;
  }
}

TTesselSortedRows::~TTesselSortedRows() = default;

bool TTesselSortedRows::Keepable(const TTesselFieldDefs& fields) {
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    const TTesselFieldDef& field = fields.GetItem(i);
    if (IsBlobDataType(field.DataType()) || IsAutoIncFieldType(field.FieldType())) return false;
  }
  return true;
}

std::uint64_t TTesselSortedRows::ImageOf(std::int32_t column_no, const std::uint8_t* record) const {
  const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(column_no);
  const TImage kind = images_of_[static_cast<std::size_t>(column_no)];
  const std::uint8_t* data = record + column.RecordOffset;
  // Null is 0, every value above it.
  std::uint64_t image = 0;
  if (!IsNullIn(record, column.FieldNo)) {
    constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
    switch (column.DataType) {
      case D::bdtShortInt: image = static_cast<std::uint64_t>(std::int64_t{LoadUnaligned<std::int8_t>(data)}); break;
      case D::bdtSmallInt: image = static_cast<std::uint64_t>(std::int64_t{LoadUnaligned<std::int16_t>(data)}); break;
      case D::bdtLargeInt: image = static_cast<std::uint64_t>(LoadUnaligned<std::int64_t>(data)); break;
      case D::bdtByte: image = LoadUnaligned<std::uint8_t>(data); break;
      case D::bdtWord: image = LoadUnaligned<std::uint16_t>(data); break;
      case D::bdtCardinal: image = LoadUnaligned<std::uint32_t>(data); break;
      case D::bdtInteger: case D::bdtDate: case D::bdtTime:
        image = static_cast<std::uint64_t>(std::int64_t{LoadUnaligned<std::int32_t>(data)});
        break;
      default: break;
    }
    if (kind == TImage::kSigned) {
      // Two's complement with the sign bit flipped orders as the signed
      // value; the least value of 64 bits would meet null, so it is
      // raised to the next (and the column comparison tells them apart).
      image ^= kSignBit;
      if (image == 0) image = 1;
    } else if (kind == TImage::kUnsigned) {
      image += 1;
    } else {
      const double number = LoadUnaligned<double>(data);
      if (std::isnan(number)) {
        // Every not-a-number alike, after all numbers.
        image = ~std::uint64_t{0};
      } else {
        // 0.0 and -0.0 are one number; positive numbers above negative
        // ones, negative ones in reverse order of their bits.
        std::uint64_t bits = 0;
        const double value = number == 0 ? 0.0 : number;
        std::memcpy(&bits, &value, sizeof bits);
        image = (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
      }
    }
  }
  return column.Descending ? ~image : image;
}

int TTesselSortedRows::CompareRecords(const std::uint8_t* first, const std::uint8_t* second,
                                      std::int32_t from_column, std::int32_t to_column) const {
  for (std::int32_t i = from_column; i < to_column; ++i) {
    const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(i);
    const bool first_null = IsNullIn(first, column.FieldNo);
    const bool second_null = IsNullIn(second, column.FieldNo);
    const std::uint8_t* a = first + column.RecordOffset;
    const std::uint8_t* b = second + column.RecordOffset;
    const std::int32_t size = column.Width - 1;
    int order;
    if (first_null || second_null) {
      order = static_cast<int>(second_null) - static_cast<int>(first_null);
    } else if (collation_ != nullptr && IsAnsiText(column.DataType)) {
      const auto text = [size](const std::uint8_t* value) {
        const auto* chars = reinterpret_cast<const char*>(value);
        return std::string_view(chars, strnlen(chars, static_cast<std::size_t>(size)));
      };
      // Texts of the same bytes are equal under any collation, and rows
      // sorted by a text then by another column meet them most.
      const std::string_view first_text = text(a);
      const std::string_view second_text = text(b);
      order = first_text == second_text ? 0 : collation_->Compare(first_text, second_text, column.CaseInsensitive);
    } else {
      order = column.CompareValues(a, b, size, column.CaseInsensitive);
    }
    if (order != 0) {
      order = order < 0 ? -1 : 1;
      return column.Descending ? -order : order;
    }
  }
  return 0;
}

void TTesselSortedRows::MakeImage(const std::uint8_t* record, std::vector<std::uint8_t>& image) const {
  image.clear();
  for (std::int32_t i = 0; i < key_ref_.GetColumnCount(); ++i) {
    const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(i);
    if (IsNullIn(record, column.FieldNo)) {
      image.push_back(0);
      continue;
    }
    image.push_back(1);
    const std::uint8_t* data = record + column.RecordOffset;
    auto size = static_cast<std::size_t>(column.Width - 1);
    const bool wide = column.DataType == D::bdtWideChar || column.DataType == D::bdtWideVarchar;
    if (IsAnsiText(column.DataType) || wide) {
      // The text, not the bytes behind its terminator (a record keeps
      // there what an earlier row left); its length first, so that two
      // columns' texts cannot run into each other.
      if (wide) {
        std::size_t units = 0;
        while (units * 2 + 1 < size && (data[units * 2] != 0 || data[units * 2 + 1] != 0)) ++units;
        size = units * 2;
      } else {
        size = strnlen(reinterpret_cast<const char*>(data), size);
      }
      const auto length = static_cast<std::uint32_t>(size);
      const auto* length_bytes = reinterpret_cast<const std::uint8_t*>(&length);
      image.insert(image.end(), length_bytes, length_bytes + sizeof length);
    }
    // 0 and -0 compare the same, so they must be one image.
    if (IsFloatingZero(column.DataType, data)) {
      image.insert(image.end(), size, 0);
    } else {
      image.insert(image.end(), data, data + size);
    }
  }
}

bool TTesselSortedRows::SameValues(const std::uint8_t* first, const std::uint8_t* second) const {
  // Equal exactly when MakeImage gives both one image; most rows a DISTINCT
  // reads are repeats, and this spares making the kept row's image.
  for (std::int32_t i = 0; i < key_ref_.GetColumnCount(); ++i) {
    const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(i);
    const bool first_null = IsNullIn(first, column.FieldNo);
    if (first_null != IsNullIn(second, column.FieldNo)) return false;
    if (first_null) continue;
    const std::uint8_t* a = first + column.RecordOffset;
    const std::uint8_t* b = second + column.RecordOffset;
    auto size = static_cast<std::size_t>(column.Width - 1);
    if (IsAnsiText(column.DataType)) {
      const std::size_t length = strnlen(reinterpret_cast<const char*>(a), size);
      if (length != strnlen(reinterpret_cast<const char*>(b), size)) return false;
      size = length;
    } else if (column.DataType == D::bdtWideChar || column.DataType == D::bdtWideVarchar) {
      const auto units = [size](const std::uint8_t* data) {
        std::size_t count = 0;
        while (count * 2 + 1 < size && (data[count * 2] != 0 || data[count * 2 + 1] != 0)) ++count;
        return count;
      };
      const std::size_t count = units(a);
      if (count != units(b)) return false;
      size = count * 2;
    }
    if (std::memcmp(a, b, size) != 0) {
      // Bytes that differ may still be 0 and -0, which compare the same.
      if (!IsFloatingZero(column.DataType, a) || !IsFloatingZero(column.DataType, b)) return false;
    }
  }
  return true;
}

std::uint64_t TTesselSortedRows::HashOf(std::uint32_t row) const { return LoadUnaligned<std::uint64_t>(Kept(row)); }

void TTesselSortedRows::GrowSlots() {
  slots_.assign(slots_.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint32_t row = 0; row < rows_; ++row) {
    std::size_t slot = HashOf(row) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = row + 1;
  }
}

bool TTesselSortedRows::AddIfNew(const std::uint8_t* record) {
  if (!distinct_) {
    Keep(record, 0);
    return true;
  }
  MakeImage(record, image_);
  const std::uint64_t hash = HashBytes(image_, seed_);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::uint32_t kept = slots_[slot] - 1;
    if (HashOf(kept) == hash && SameValues(record, Record(kept))) return false;
  }
  slots_[slot] = rows_ + 1;
  Keep(record, hash);
  // Kept at most half full, so probes stay short.
  if (std::size_t{rows_} * 2 > slots_.size()) GrowSlots();
  return true;
}

void TTesselSortedRows::Keep(const std::uint8_t* record, std::uint64_t hash) {
  const std::uint32_t row = rows_++;
  if (row % chunk_rows_ == 0) {
    chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(chunk_rows_ * (hash_size_ + record_size_)));
  }
  std::uint8_t* kept = Kept(row);
  std::memcpy(kept, &hash, hash_size_);
  std::memcpy(kept + hash_size_, record, record_size_);
}

void TTesselSortedRows::RankTexts(std::int32_t column_no, std::vector<TEntry>& entries) const {
  const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(column_no);
  const auto text_of = [&](std::uint32_t row) { return TextOf(column_no, Record(row)); };
  // Each row's text among the distinct texts (by their bytes), found by a
  // hash: the kept rows never move, so a text is a view of its first row,
  // measured once.
  constexpr std::uint32_t kNull = ~std::uint32_t{0};
  std::vector<std::uint32_t> text_of_row(rows_, kNull);
  std::vector<std::string_view> texts;  // the distinct texts, in the order met
  std::size_t slot_count = 64;
  while (slot_count < std::size_t{rows_} * 2) slot_count *= 2;
  std::vector<std::uint32_t> slots(slot_count, kNull);  // distinct text numbers
  const std::hash<std::string_view> hash;
  for (std::uint32_t row = 0; row < rows_; ++row) {
    if (IsNullIn(Record(row), column.FieldNo)) continue;
    const std::string_view text = text_of(row);
    std::size_t slot = hash(text) & (slot_count - 1);
    while (slots[slot] != kNull && texts[slots[slot]] != text) slot = (slot + 1) & (slot_count - 1);
    if (slots[slot] == kNull) {
      slots[slot] = static_cast<std::uint32_t>(texts.size());
      texts.push_back(text);
    }
    text_of_row[row] = slots[slot];
  }
  slots = {};
  struct TKeyed {
    std::uint64_t prefix;
    std::uint32_t text;
  };
  std::vector<TKeyed> order(texts.size());
  for (std::size_t text = 0; text < texts.size(); ++text) {
    order[text] = TKeyed{TextPrefix(texts[text]), static_cast<std::uint32_t>(text)};
  }
  // The distinct texts in the collation's order; texts it calls equal
  // share a rank, from 1 (null is 0).
  const auto compare = [&](const TKeyed& first, const TKeyed& second) {
    if (first.prefix != second.prefix) return first.prefix < second.prefix ? -1 : 1;
    return collation_->Compare(texts[first.text], texts[second.text], column.CaseInsensitive);
  };
  std::sort(order.begin(), order.end(),
            [&](const TKeyed& first, const TKeyed& second) { return compare(first, second) < 0; });
  std::vector<std::uint64_t> rank(texts.size());
  std::uint64_t current = 0;
  for (std::size_t at = 0; at < order.size(); ++at) {
    if (at == 0 || compare(order[at - 1], order[at]) != 0) ++current;
    rank[order[at].text] = current;
  }
  for (TEntry& entry : entries) {
    const std::uint32_t text = text_of_row[entry.row];
    const std::uint64_t image = text == kNull ? 0 : rank[text];
    entry.image[column_no] = column.Descending ? ~image : image;
  }
}

std::string_view TTesselSortedRows::TextOf(std::int32_t column_no, const std::uint8_t* record) const {
  const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(column_no);
  const auto* chars = reinterpret_cast<const char*>(record + column.RecordOffset);
  return std::string_view(chars, strnlen(chars, static_cast<std::size_t>(column.Width - 1)));
}

std::uint64_t TTesselSortedRows::TextPrefix(std::string_view text) const {
  std::uint64_t prefix = 0;
  for (std::size_t at = 0; at < kPrefixCharacters; ++at) {
    prefix = (prefix << 8) | (at < text.size() ? prefix_weight_[static_cast<std::uint8_t>(text[at])] : 0);
  }
  return prefix;
}

bool TTesselSortedRows::PrefixesNearlyDistinct() const {
  if (rows_ < kDirectPrefixRows) return false;
  // Rows spread over the whole set: a sorted input's first rows would
  // share their prefixes more than the set does.
  const std::uint32_t step = std::max<std::uint32_t>(1, rows_ / kPrefixSample);
  const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(0);
  std::vector<std::uint64_t> sample;
  sample.reserve(kPrefixSample);
  for (std::uint32_t row = 0; row < rows_ && sample.size() < kPrefixSample; row += step) {
    const std::uint8_t* record = Record(row);
    sample.push_back(IsNullIn(record, column.FieldNo) ? 0 : TextPrefix(TextOf(0, record)));
  }
  std::sort(sample.begin(), sample.end());
  const auto repeated = static_cast<std::size_t>(sample.size() - static_cast<std::size_t>(std::unique(sample.begin(), sample.end()) - sample.begin()));
  return repeated * kRepeatsPerDirectSort <= sample.size();
}

std::vector<std::uint32_t> TTesselSortedRows::OrderByTextPrefix() const {
  struct TKeyed {
    std::uint64_t image;
    std::uint32_t row;
  };
  const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(0);
  std::vector<TKeyed> keyed(rows_);
  for (std::uint32_t row = 0; row < rows_; ++row) {
    const std::uint8_t* record = Record(row);
    // Null and the empty text share 0; the whole comparison parts them.
    const std::uint64_t image = IsNullIn(record, column.FieldNo) ? 0 : TextPrefix(TextOf(0, record));
    keyed[row] = TKeyed{column.Descending ? ~image : image, row};
  }
  std::sort(keyed.begin(), keyed.end(), [](const TKeyed& first, const TKeyed& second) {
    return first.image != second.image ? first.image < second.image : first.row < second.row;
  });
  // Rows of one prefix: the texts whole, the further columns, then the
  // order they came in, as the index keeps rows of one key.
  const std::int32_t columns = key_ref_.GetColumnCount();
  for (std::size_t from = 0; from < keyed.size();) {
    std::size_t to = from + 1;
    while (to < keyed.size() && keyed[to].image == keyed[from].image) ++to;
    if (to - from > 1) {
      std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(from), keyed.begin() + static_cast<std::ptrdiff_t>(to),
                [&](const TKeyed& first, const TKeyed& second) {
                  const int order = CompareRecords(Record(first.row), Record(second.row), 0, columns);
                  return order != 0 ? order < 0 : first.row < second.row;
                });
    }
    from = to;
  }
  std::vector<std::uint32_t> order(keyed.size());
  for (std::size_t at = 0; at < keyed.size(); ++at) order[at] = keyed[at].row;
  return order;
}

std::vector<std::uint32_t> TTesselSortedRows::Order() const {
  if (images_of_[0] == TImage::kText && PrefixesNearlyDistinct()) return OrderByTextPrefix();
  std::vector<TEntry> entries(rows_);
  for (std::uint32_t row = 0; row < rows_; ++row) {
    TEntry& entry = entries[row];
    entry.row = row;
    for (std::size_t column_no = 0; column_no < kImages; ++column_no) {
      const TImage kind = images_of_[column_no];
      entry.image[column_no] =
          kind == TImage::kNone || kind == TImage::kText ? 0 : ImageOf(static_cast<std::int32_t>(column_no), Record(row));
    }
  }
  for (std::size_t column_no = 0; column_no < kImages; ++column_no) {
    if (images_of_[column_no] == TImage::kText) RankTexts(static_cast<std::int32_t>(column_no), entries);
  }
  // Rows of one key keep the order they came in, as in the index.
  const std::int32_t columns = key_ref_.GetColumnCount();
  std::sort(entries.begin(), entries.end(), [&](const TEntry& first, const TEntry& second) {
    for (std::int32_t column_no = 0; column_no < compare_from_; ++column_no) {
      const std::size_t at = static_cast<std::size_t>(column_no);
      if (first.image[at] != second.image[at]) return first.image[at] < second.image[at];
      if (image_whole_[at]) continue;
      const int order = CompareRecords(Record(first.row), Record(second.row), column_no, column_no + 1);
      if (order != 0) return order < 0;
    }
    const int order = CompareRecords(Record(first.row), Record(second.row), compare_from_, columns);
    return order != 0 ? order < 0 : first.row < second.row;
  });
  std::vector<std::uint32_t> order(entries.size());
  for (std::size_t at = 0; at < entries.size(); ++at) order[at] = entries[at].row;
  return order;
}

void TTesselSortedRows::WriteTo(TTesselLocalCursor& cursor, std::uint8_t* record) {
  const std::vector<std::uint32_t> order = Order();
  // The rows are read in sorted order, scattered over the chunks: each is
  // asked for some rows ahead, so that it is in the cache when copied.
  constexpr std::size_t kReadAhead = 16;
  for (std::size_t at = 0; at < order.size(); ++at) {
    if (at + kReadAhead < order.size()) {
      const std::uint8_t* ahead = Record(order[at + kReadAhead]);
      for (std::size_t line = 0; line < record_size_; line += 64) __builtin_prefetch(ahead + line);
    }
    std::memcpy(record, Record(order[at]), record_size_);
    cursor.Insert();
    cursor.Post(true);
    if (cursor.LastResult() < 0) throw ETesselException::WithText(kResultRowRefused20960, cursor.LastError());
  }
}
