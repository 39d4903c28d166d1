// Byte-level fixture writers for DBF tables, memo files and production
// indexes.
#include "tests/support/dbf_bytes.h"

#include <bit>
#include <fstream>
#include <iterator>
#include <sstream>

// Collects tables, memo files and production indexes as settings in chained calls, and turns them
// into bytes only when Build() runs. Build() is const and computes the whole image from the stored
// lists, so it can be called again after more additions; WriteTo() hands its result to
// WriteFileBytes(). The integer helpers at the end supply the stored byte order. In a table,
// fields must be added before the records that use them, because Record() formats its values at
// once from the field sizes known by then.
DbfBytes& DbfBytes::Field(std::string name, char type, int size, int decimals) {
  fields_.push_back({std::move(name), type, size, decimals, {}});
  return *this;
}

// Needs an earlier Field() call, since it attaches to the last field. The offset must lie inside
// the descriptor: below 32, or below 48 for level 7.
DbfBytes& DbfBytes::DescriptorByte(int offset, uint8_t value) {
  fields_.back().extra.emplace_back(offset, value);
  return *this;
}

// Missing values become spaces, surplus ones are ignored, and resize() also cuts a value longer
// than its field. With sizes 3 and 2, {"AB"} gives the flag, "AB " and two spaces: 6 bytes.
DbfBytes& DbfBytes::Record(const std::vector<std::string>& values, bool deleted) {
  std::string record(1, deleted ? '*' : ' ');
  for (size_t i = 0; i < fields_.size(); ++i) {
    std::string value = i < values.size() ? values[i] : "";
    value.resize(static_cast<size_t>(fields_[i].size), ' ');
    record += value;
  }
  records_.push_back(record);
  return *this;
}

int DbfBytes::RecordLength() const {
  if (record_size_) return *record_size_;
  int length = 1;
  for (const TField& field : fields_) length += field.size;
  return length;
}

// Two fields give 32 + 2 * 32 + 1 = 97 bytes, or 68 + 2 * 48 + 1 = 165 at level 7.
int DbfBytes::HeaderLength() const {
  if (header_size_) return *header_size_;
  const int base = Level7() ? 68 : 32;
  const int descriptor = Level7() ? 48 : 32;
  return base + descriptor * static_cast<int>(fields_.size()) + (terminator_ ? 1 : 0) +
         static_cast<int>(header_extra_.size());
}

std::string DbfBytes::Build() const {
  const int base = Level7() ? 68 : 32;
  const int descriptor = Level7() ? 48 : 32;
  std::string out(static_cast<size_t>(base), '\0');
  out[0] = static_cast<char>(version_);
  out[1] = static_cast<char>(date_[0]);
  out[2] = static_cast<char>(date_[1]);
  out[3] = static_cast<char>(date_[2]);
  out.replace(4, 4, U32Le(header_count_ ? *header_count_ : static_cast<uint32_t>(records_.size())));
  out.replace(8, 2, U16Le(static_cast<uint16_t>(HeaderLength())));
  out.replace(10, 2, U16Le(static_cast<uint16_t>(RecordLength())));
  out[28] = static_cast<char>(index_flag_);
  out[29] = static_cast<char>(language_id_);
  if (Level7()) out.replace(32, language_name_.size(), language_name_);
  for (const TField& field : fields_) {
    std::string raw(static_cast<size_t>(descriptor), '\0');
    raw.replace(0, field.name.size(), field.name);
    raw[Level7() ? 32 : 11] = field.type;
    raw[Level7() ? 33 : 16] = static_cast<char>(field.size);
    raw[Level7() ? 34 : 17] = static_cast<char>(field.decimals);
    // Applied last, so these bytes win over the name, type, size and decimals.
    for (const auto& [offset, value] : field.extra) raw[static_cast<size_t>(offset)] = static_cast<char>(value);
    out += raw;
  }
  if (terminator_) out += '\x0D';
  out += header_extra_;
  // A forced size above the real one is filled with zeros, so the records start where the header
  // says. A smaller one cuts nothing, leaving header and layout in disagreement.
  if (header_size_ && out.size() < *header_size_) out.resize(*header_size_, '\0');
  for (const std::string& record : records_) out += record;
  out += trailer_;
  return out;
}

void DbfBytes::WriteTo(const std::string& path) const { WriteFileBytes(path, Build()); }

DbtBytes& DbtBytes::At(uint32_t block, std::string bytes) {
  blocks_.emplace_back(block, std::move(bytes));
  return *this;
}

DbtBytes& DbtBytes::Text4(uint32_t block, const std::string& text) {
  // The explicit length 4 keeps the final zero byte, which would otherwise end the literal. For
  // "abc" the stored length is 11.
  return At(block, std::string("\xFF\xFF\x08\x00", 4) + U32Le(static_cast<uint32_t>(8 + text.size())) + text);
}

std::string DbtBytes::Build() const {
  std::string out(static_cast<size_t>(block_size_), '\0');
  out.replace(0, 4, U32Le(next_free_));
  if (store_block_size_) {
    out.replace(20, 2, U16Le(stored_block_size_ ? *stored_block_size_ : static_cast<uint16_t>(block_size_)));
  }
  for (const auto& [block, bytes] : blocks_) {
    const size_t offset = static_cast<size_t>(block) * static_cast<size_t>(block_size_);
    // Gaps before a block are filled with spaces. Blocks are written in call order, so a later one
    // overwrites an earlier one it overlaps.
    if (out.size() < offset + bytes.size()) out.resize(offset + bytes.size(), ' ');
    out.replace(offset, bytes.size(), bytes);
  }
  if (pad_ && out.size() % static_cast<size_t>(block_size_) != 0) {
    // Rounds up to whole blocks: 1034 bytes with 512-byte blocks become 1536.
    out.resize((out.size() / block_size_ + 1) * block_size_, ' ');
  }
  return out;
}

void DbtBytes::WriteTo(const std::string& path) const { WriteFileBytes(path, Build()); }

MdxBytes& MdxBytes::Tag(std::string name, std::string expression, int key_length,
                        std::vector<std::pair<std::string, uint32_t>> keys, bool descending) {
  tags_.push_back({std::move(name), std::move(expression), key_length, std::move(keys), descending});
  return *this;
}

std::string MdxBytes::Build() const {
  constexpr size_t kBlock = 512;
  constexpr size_t kPage = 1024;
  // Four blocks of file header, then four per tag, so one tag makes 8 blocks or 4096 bytes.
  const size_t blocks = 4 + 4 * tags_.size();
  std::string out(blocks * kBlock, '\0');
  auto put = [&out](size_t at, const std::string& bytes) { out.replace(at, bytes.size(), bytes); };
  out[0] = 2;
  out[1] = 124;
  out[2] = 1;
  out[3] = 15;
  put(4, "T");
  put(20, U16Le(2));
  put(22, U16Le(static_cast<uint16_t>(kPage)));
  out[24] = 1;
  out[25] = 48;
  out[26] = 32;
  put(28, U16Le(static_cast<uint16_t>(tags_.size())));
  out[31] = static_cast<char>(language_id_);
  put(32, U32Le(static_cast<uint32_t>(blocks)));
  out[529] = 1;
  for (size_t i = 0; i < tags_.size(); ++i) {
    const TTag& tag = tags_[i];
    const uint32_t header_block = static_cast<uint32_t>(4 + 4 * i);
    const uint32_t root_block = header_block + 2;
    // Record number plus key, rounded up to a multiple of 4: a key of 10 bytes takes 16.
    const int entry_length = (tag.key_length + 4 + 3) / 4 * 4;
    // The first 32-byte slot is skipped, so tag 0 sits at 544. 47 tags fit before the first tag
    // header at 2048.
    const size_t entry = kBlock + 32 * (i + 1);
    put(entry, U32Le(header_block));
    put(entry + 4, tag.name);
    out[entry + 20] = 2;
    out[entry + 21] = 'C';
    const size_t header = header_block * kBlock;
    put(header, U32Le(root_block));
    put(header + 4, U32Le(root_block));
    out[header + 8] = static_cast<char>(0x10 | (tag.descending ? 0x08 : 0));
    out[header + 9] = 'C';
    put(header + 12, U16Le(static_cast<uint16_t>(tag.key_length)));
    // With 16-byte entries this is 1012 / 16 = 63. Nothing checks the number of keys against it,
    // so the caller must stay within the page.
    put(header + 14, U16Le(static_cast<uint16_t>((kPage - 12) / entry_length)));
    put(header + 18, U16Le(static_cast<uint16_t>(entry_length)));
    put(header + 20, U16Le(2));
    put(header + 24, tag.expression);
    out[header + 246] = 1;
    const size_t leaf = root_block * kBlock;
    put(leaf, U32Le(static_cast<uint32_t>(tag.keys.size())));
    for (size_t k = 0; k < tag.keys.size(); ++k) {
      std::string key = tag.keys[k].first;
      key.resize(static_cast<size_t>(tag.key_length), ' ');
      // Entries start 8 bytes into the leaf, record number first. With 16-byte entries, the second
      // has its number at 24 and its key at 28.
      put(leaf + 8 + k * entry_length, U32Le(tag.keys[k].second));
      put(leaf + 12 + k * entry_length, key);
    }
  }
  return out;
}

void MdxBytes::WriteTo(const std::string& path) const { WriteFileBytes(path, Build()); }

std::string U16Le(uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string U32Le(uint32_t value) {
  std::string out(4, '\0');
  // The cast keeps only the low byte of each shift: 0x01020304 gives 04 03 02 01.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
  return out;
}

std::string U32Be(uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (24 - 8 * i));
  return out;
}

std::string U64Be(uint64_t value) {
  return U32Be(static_cast<uint32_t>(value >> 32)) + U32Be(static_cast<uint32_t>(value));
}

// Reinterprets the bits without converting the value: 1.0 gives 3F F0 and six zero bytes.
std::string DoubleBe(double value) { return U64Be(std::bit_cast<uint64_t>(value)); }

// An empty file also gives "", so the result alone can't tell it from an unreadable one.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
