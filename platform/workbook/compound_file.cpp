// Reads the compound file described in compound_file.h.
#include "platform/workbook/compound_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/workbook/workbook_error.h"

namespace {

// Parses an OLE compound file held in memory and copies out single streams by name. Construction
// loads the allocation tables, the directory and the mini stream into members; ReadRootStream then
// finds an entry and gathers its sectors through the FAT or, for small streams, the mini FAT.
// Sector numbers, sizes and links come from the file itself, so they are checked against the
// tables and the byte count before use, and a bad one raises EWorkbookError. The object keeps a
// view of the caller's bytes, which must outlive it.
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint32_t kMiniSectorShift = 6;
constexpr std::uint32_t kMiniSectorSize = 1u << kMiniSectorShift;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
// The same value as kFreeSector in another role: it fills a directory entry's left, right or child
// link that points nowhere.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint8_t kStreamEntry = 2;
constexpr std::uint8_t kRootEntry = 5;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Get64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(Get32(p)) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
}

[[noreturn]] void Damaged(const std::string& what) {
  throw EWorkbookError(TWorkbookErrorKind::kDamaged, "The workbook file is damaged: " + what);
}

// The message opening matches Damaged; only the kind differs, so a caller can tell a file that
// ends too early from one whose contents contradict each other.
[[noreturn]] void Truncated(const std::string& what) {
  throw EWorkbookError(TWorkbookErrorKind::kTruncated, "The workbook file is damaged: " + what);
}

char16_t AsciiUpper(char16_t ch) { return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 32) : ch; }

// Only a-z are folded; other units must be equal as they stand. The cast keeps a byte from 0x80 up
// from turning into a large char16_t through sign extension.
bool SameAsciiName(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// The order is fixed: the FAT needs the sector size and count from the header, the directory is a
// chain in the FAT, and the mini stream is described by the directory's first entry.
TCompoundFile::TCompoundFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
  ReadHeader();
  ReadFat();
  ReadDirectory();
  ReadMiniStream();
}

bool TCompoundFile::HasSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

void TCompoundFile::ReadHeader() {
  // Tested before the length, so a file of a few bytes counts as not a workbook, while one with
  // the right signature but under 512 bytes counts as truncated.
  if (!HasSignature(bytes_)) throw EWorkbookError(TWorkbookErrorKind::kNotAWorkbook, "The file is not a compound file");
  if (bytes_.size() < kHeaderSize) Truncated("the header is truncated");
  const std::uint8_t* header = bytes_.data();
  major_version_ = Get16(header + 26);
  if (Get16(header + 28) != 0xFFFE) Damaged("bad byte order mark");
  sector_shift_ = Get16(header + 30);
  if (sector_shift_ != 9 && sector_shift_ != 12) Damaged("bad sector size");
  if (Get16(header + 32) != kMiniSectorShift) Damaged("bad mini sector size");
  sector_size_ = 1u << sector_shift_;
  // Sectors start after the first sector-sized block; a last sector that the
  // writer cut short still counts, its bytes are checked when read.
  const std::uint64_t size = bytes_.size();
  // Rounds up: 1300 bytes with 512-byte sectors give (1300 - 512 + 511) >> 9 = 2 sectors, the
  // second holding only 276 bytes. The cap keeps the count below the chain markers, so a test
  // against sector_count_ rejects those as well.
  sector_count_ = size > sector_size_
                      ? static_cast<std::uint32_t>(std::min<std::uint64_t>(
                            (size - sector_size_ + sector_size_ - 1) >> sector_shift_, kEndOfChain - 1))
                      : 0;
  mini_cutoff_ = Get32(header + 56);
}

// The header block takes the place of one sector, so with 512-byte sectors sector 0 starts at 512
// and sector 3 at 2048. Widening before adding 1 keeps the largest numbers from wrapping to 0.
std::uint64_t TCompoundFile::SectorOffset(std::uint32_t sector) const {
  return (static_cast<std::uint64_t>(sector) + 1) << sector_shift_;
}

std::span<const std::uint8_t> TCompoundFile::Bytes(std::uint64_t offset, std::uint64_t size) const {
  // Written as a subtraction because offset + size could wrap and pass; the first test ensures the
  // subtraction cannot go below zero.
  if (offset > bytes_.size() || size > bytes_.size() - offset) Truncated("the file is truncated");
  return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

void TCompoundFile::ReadFat() {
  const std::uint8_t* header = bytes_.data();
  const std::uint32_t fat_count = Get32(header + 44);
  const std::uint32_t difat_count = Get32(header + 72);
  // Both counts are bounded by the sectors present before they size a reservation or a loop.
  if (fat_count > sector_count_ || difat_count > sector_count_) Damaged("bad FAT size");

  std::vector<std::uint32_t> fat_sectors;
  fat_sectors.reserve(fat_count);
  for (std::size_t i = 0; i < kHeaderDifatEntries && fat_sectors.size() < fat_count; ++i) {
    fat_sectors.push_back(Get32(header + 76 + 4 * i));
  }
  // The DIFAT chain has no FAT of its own to check it: each of its sectors
  // names the next, so a loop is caught by remembering where it has been.
  std::vector<bool> seen(sector_count_, false);
  std::uint32_t difat_sector = Get32(header + 68);
  // The last four bytes of a DIFAT sector link to the next one: a 512-byte sector has 127 FAT
  // sector numbers and the link at offset 508.
  const std::uint32_t per_sector = sector_size_ / 4 - 1;
  for (std::uint32_t read = 0; read < difat_count && fat_sectors.size() < fat_count; ++read) {
    if (difat_sector >= sector_count_ || seen[difat_sector]) Damaged("bad DIFAT chain");
    seen[difat_sector] = true;
    const std::uint8_t* data = Bytes(SectorOffset(difat_sector), sector_size_).data();
    for (std::uint32_t i = 0; i < per_sector && fat_sectors.size() < fat_count; ++i) {
      fat_sectors.push_back(Get32(data + 4 * i));
    }
    difat_sector = Get32(data + 4 * per_sector);
  }
  if (fat_sectors.size() < fat_count) Damaged("the DIFAT lists too few FAT sectors");

  fat_.reserve(static_cast<std::size_t>(fat_count) * (sector_size_ / 4));
  // The listed order gives fat_ its meaning, since an entry's index is the sector it describes.
  // With 128 entries per 512-byte sector, the link of sector 200 is entry 72 of the second FAT
  // sector listed.
  for (const std::uint32_t sector : fat_sectors) {
    if (sector >= sector_count_) Damaged("a FAT sector lies outside the file");
    const std::uint8_t* data = Bytes(SectorOffset(sector), sector_size_).data();
    for (std::uint32_t i = 0; i < sector_size_ / 4; ++i) fat_.push_back(Get32(data + 4 * i));
  }
}

// Follows links from start until the end marker or until limit sectors are collected; links past
// the limit are not looked at. A chain that ends early is returned as it is, so callers that need
// a given length compare the size themselves. A start of kEndOfChain gives an empty chain.
std::vector<std::uint32_t> TCompoundFile::Chain(const std::vector<std::uint32_t>& table,
                                                std::uint32_t start, std::size_t limit) const {
  std::vector<std::uint32_t> chain;
  std::vector<bool> seen(table.size(), false);
  std::uint32_t sector = start;
  while (sector != kEndOfChain && chain.size() < limit) {
    if (sector >= table.size()) Damaged("a sector chain leaves the allocation table");
    if (seen[sector]) Damaged("a sector chain loops");
    seen[sector] = true;
    chain.push_back(sector);
    sector = table[sector];
  }
  return chain;
}

std::vector<std::uint8_t> TCompoundFile::ReadRegular(std::uint32_t start, std::uint64_t size) const {
  std::vector<std::uint8_t> data;
  if (size == 0) return data;
  // A size near 2^64 would wrap the count of sectors below to nothing and
  // then be reserved whole: no file of 2^32 sectors holds more than this.
  if (size > (static_cast<std::uint64_t>(kEndOfChain) << sector_shift_)) {
    Damaged("a stream's size " + std::to_string(size) + " is larger than any compound file holds");
  }
  const std::uint64_t needed = (size + sector_size_ - 1) >> sector_shift_;
  // Checked before the chain is walked or memory reserved, so a false size cannot ask for more
  // than the file could fill.
  if (needed > sector_count_) Truncated("a stream is larger than the file");
  const std::vector<std::uint32_t> chain = Chain(fat_, start, static_cast<std::size_t>(needed));
  if (chain.size() < needed) Damaged("a stream's chain ends short");
  data.reserve(static_cast<std::size_t>(size));
  for (const std::uint32_t sector : chain) {
    // The last sector gives only what is still missing: 1000 bytes are read as 512 and then 488. A
    // final sector cut short in the file is therefore accepted if those 488 bytes are there.
    const std::uint64_t part = std::min<std::uint64_t>(sector_size_, size - data.size());
    const std::span<const std::uint8_t> bytes = Bytes(SectorOffset(sector), part);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  return data;
}

std::vector<std::uint8_t> TCompoundFile::ReadMini(std::uint32_t start, std::uint64_t size) const {
  std::vector<std::uint8_t> data;
  if (size == 0) return data;
  // This bound also keeps the rounding below from wrapping.
  if (size > mini_stream_.size()) Damaged("a small stream is larger than the mini stream");
  const std::uint64_t needed = (size + kMiniSectorSize - 1) >> kMiniSectorShift;
  const std::vector<std::uint32_t> chain = Chain(mini_fat_, start, static_cast<std::size_t>(needed));
  if (chain.size() < needed) Damaged("a small stream's chain ends short");
  data.reserve(static_cast<std::size_t>(size));
  for (const std::uint32_t sector : chain) {
    // Unlike SectorOffset there is no header block to step over: mini sector 3 starts at byte 192
    // of mini_stream_.
    const std::uint64_t offset = static_cast<std::uint64_t>(sector) << kMiniSectorShift;
    const std::uint64_t part = std::min<std::uint64_t>(kMiniSectorSize, size - data.size());
    if (offset > mini_stream_.size() || part > mini_stream_.size() - offset) {
      Damaged("a mini sector lies outside the mini stream");
    }
    data.insert(data.end(), mini_stream_.begin() + static_cast<std::ptrdiff_t>(offset),
                mini_stream_.begin() + static_cast<std::ptrdiff_t>(offset + part));
  }
  return data;
}

void TCompoundFile::ReadDirectory() {
  const std::uint8_t* header = bytes_.data();
  // No length is taken for the directory, so its chain is followed to the end marker, with the
  // file's sector count as the limit.
  const std::vector<std::uint32_t> chain = Chain(fat_, Get32(header + 48), sector_count_);
  if (chain.empty()) Damaged("the directory is missing");
  std::vector<std::uint8_t> directory;
  directory.reserve(chain.size() * sector_size_);
  for (const std::uint32_t sector : chain) {
    if (sector >= sector_count_) Damaged("a directory sector lies outside the file");
    const std::span<const std::uint8_t> bytes = Bytes(SectorOffset(sector), sector_size_);
    directory.insert(directory.end(), bytes.begin(), bytes.end());
  }
  const std::size_t count = directory.size() / kEntrySize;
  entries_.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    const std::uint8_t* raw = directory.data() + index * kEntrySize;
    TEntry entry{};
    const std::uint16_t name_bytes = Get16(raw + 64);
    // The name is stored as UTF-16 units; the length counts the final zero.
    if (name_bytes >= 2 && name_bytes <= 64 && name_bytes % 2 == 0) {
      // A length of 10 bytes gives four characters and drops the final zero. An entry whose length
      // fails the test above keeps an empty name and is not an error.
      for (std::size_t i = 0; i + 1 < name_bytes / 2u; ++i) {
        entry.name.push_back(static_cast<char16_t>(Get16(raw + 2 * i)));
      }
    }
    entry.type = raw[66];
    entry.left = Get32(raw + 68);
    entry.right = Get32(raw + 72);
    entry.child = Get32(raw + 76);
    entry.start = Get32(raw + 116);
    // With 512-byte sectors the high half of the size is undefined.
    entry.size = major_version_ == 3 || sector_shift_ == 9 ? Get32(raw + 120) : Get64(raw + 120);
    // Unused entries are kept too, because left, right and child are positions in this list.
    entries_.push_back(entry);
  }
  // Later steps use entries_[0] without a further check and rely on this one.
  if (entries_.empty() || entries_[0].type != kRootEntry) Damaged("the root entry is missing");
}

void TCompoundFile::ReadMiniStream() {
  const std::uint8_t* header = bytes_.data();
  const std::uint32_t mini_fat_start = Get32(header + 60);
  // Either marker means there is no mini FAT, and mini_fat_ stays empty.
  if (mini_fat_start != kEndOfChain && mini_fat_start != kFreeSector) {
    const std::vector<std::uint32_t> chain = Chain(fat_, mini_fat_start, sector_count_);
    mini_fat_.reserve(chain.size() * (sector_size_ / 4));
    for (const std::uint32_t sector : chain) {
      if (sector >= sector_count_) Damaged("a mini FAT sector lies outside the file");
      const std::uint8_t* data = Bytes(SectorOffset(sector), sector_size_).data();
      for (std::uint32_t i = 0; i < sector_size_ / 4; ++i) mini_fat_.push_back(Get32(data + 4 * i));
    }
  }
  const TEntry& root = entries_[0];
  // The root entry's start and size describe the mini stream, which itself lies in ordinary
  // sectors and is read through the FAT whatever its size.
  mini_stream_ = ReadRegular(root.start, root.size);
}

// Walks the sibling tree under the root with its own stack, so a deep tree cannot exhaust the call
// stack. It visits entries without relying on their sort order. An absent name gives nullopt,
// while a stream of size 0 gives an empty vector.
std::optional<std::vector<std::uint8_t>> TCompoundFile::ReadRootStream(std::string_view name) const {
  std::vector<bool> seen(entries_.size(), false);
  std::vector<std::uint32_t> pending{entries_[0].child};
  while (!pending.empty()) {
    const std::uint32_t index = pending.back();
    pending.pop_back();
    if (index == kNoStream) continue;
    if (index >= entries_.size()) Damaged("a directory entry number is out of range");
    // An entry reached twice is refused even when two different links lead to it, which also
    // bounds the walk by the number of entries.
    if (seen[index]) Damaged("the directory tree loops");
    seen[index] = true;
    const TEntry& entry = entries_[index];
    // The child link is not followed, so streams inside a nested storage are not found.
    pending.push_back(entry.left);
    pending.push_back(entry.right);
    if (entry.type != kStreamEntry || !SameAsciiName(entry.name, name)) continue;
    // The size alone decides which table start refers to: with a cutoff of 4096, a stream of 4095
    // bytes is in the mini stream and one of 4096 in ordinary sectors.
    if (entry.size < mini_cutoff_) return ReadMini(entry.start, entry.size);
    return ReadRegular(entry.start, entry.size);
  }
  return std::nullopt;
}
