// Reads the streams of a compound file (the structured-storage container of
// ".xls" workbooks and other documents of the office suites) held in memory.
//
// Layout. All integers are little-endian. The file is a 512-byte header
// followed by sectors of 2^sector_shift bytes; sector n starts at byte
// (n + 1) << sector_shift (with 4096-byte sectors the header fills the
// whole first sector).
//
//   OFFSET  SIZE  HEADER FIELD
//   0       8     signature D0 CF 11 E0 A1 B1 1A E1
//   24      2     minor version
//   26      2     major version: 3 (512-byte sectors) or 4 (4096-byte)
//   28      2     byte order mark FFFE
//   30      2     sector shift: 9 or 12
//   32      2     mini sector shift: 6 (64-byte mini sectors)
//   44      4     number of FAT sectors
//   48      4     first sector of the directory
//   56      4     mini stream cutoff: streams below this size (4096) live
//                 in the mini stream
//   60      4     first sector of the mini FAT
//   64      4     number of mini FAT sectors
//   68      4     first DIFAT sector
//   72      4     number of DIFAT sectors
//   76      436   the first 109 DIFAT entries (sector numbers of FAT sectors)
//
// The FAT is an array of 32-bit "next sector" entries, one per sector,
// itself stored in the sectors the DIFAT lists; a DIFAT sector holds
// sector_size / 4 - 1 entries and, last, the number of the next DIFAT
// sector. Special entries: FFFFFFFE end of chain, FFFFFFFF free,
// FFFFFFFD a FAT sector, FFFFFFFC a DIFAT sector.
//
// The directory is a chain of 128-byte entries:
//
//   OFFSET  SIZE  DIRECTORY ENTRY FIELD
//   0       64    name, UTF-16, zero-terminated
//   64      2     name length in bytes, with the terminating zero
//   66      1     type: 1 storage, 2 stream, 5 root
//   68      4     left sibling, 72 right sibling, 76 first child (entry
//                 numbers; FFFFFFFF none): the children of a storage form
//                 a binary tree hanging from its child field
//   116     4     first sector of the stream
//   120     8     stream size (with 512-byte sectors only the low 4 bytes
//                 count)
//
// Entry 0 is the root; its stream is the mini stream, which holds the small
// streams in 64-byte mini sectors chained by the mini FAT.
//
// Every sector number, chain, size and entry number is checked: a chain that
// loops, leaves the file or ends short, and an entry beyond the directory,
// raise EWorkbookError; nothing is read outside the bytes given.
//
// Thread safety: a value read only after construction; its methods may be
// called from several threads.
#ifndef MIROL_PLATFORM_COMPOUND_FILE_H
#define MIROL_PLATFORM_COMPOUND_FILE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TCompoundFile {
 public:
  // Reads the header, the FAT, the mini FAT and the directory. The bytes must
  // outlive the object. Raises EWorkbookError for a file that is no compound
  // file or is damaged.
  explicit TCompoundFile(std::span<const std::uint8_t> bytes);

  TCompoundFile(const TCompoundFile&) = delete;
  TCompoundFile& operator=(const TCompoundFile&) = delete;

  // The first eight bytes are the compound-file signature.
  static bool HasSignature(std::span<const std::uint8_t> bytes);

  // The stream named `name` (ASCII letters compared without regard to case)
  // directly under the root storage, or nothing when there is none. Raises
  // EWorkbookError when the stream's chain is damaged.
  std::optional<std::vector<std::uint8_t>> ReadRootStream(std::string_view name) const;

 private:
  struct TEntry {
    std::u16string name;        // without the terminating zero
    std::uint8_t type;          // 1 storage, 2 stream, 5 root
    std::uint32_t left;         // sibling entry numbers, kNoStream for none
    std::uint32_t right;
    std::uint32_t child;        // first child of a storage
    std::uint32_t start;        // first sector (or mini sector)
    std::uint64_t size;         // stream size in bytes
  };

  void ReadHeader();
  void ReadFat();
  void ReadDirectory();
  void ReadMiniStream();
  // The sectors of a chain, at most `limit` of them; a loop or a sector
  // outside `table` raises.
  std::vector<std::uint32_t> Chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                   std::size_t limit) const;
  // Exactly `size` bytes of the regular-sector chain from `start`.
  std::vector<std::uint8_t> ReadRegular(std::uint32_t start, std::uint64_t size) const;
  std::vector<std::uint8_t> ReadMini(std::uint32_t start, std::uint64_t size) const;
  // Bytes [offset, offset + size) of the file, or raises when not all there.
  std::span<const std::uint8_t> Bytes(std::uint64_t offset, std::uint64_t size) const;
  std::uint64_t SectorOffset(std::uint32_t sector) const;

  const std::span<const std::uint8_t> bytes_;  // the whole file
  std::uint32_t sector_shift_ = 9;
  std::uint32_t sector_size_ = 512;
  std::uint32_t sector_count_ = 0;        // sectors (whole or partly) in the file
  std::uint32_t mini_cutoff_ = 4096;
  std::uint16_t major_version_ = 3;
  std::vector<std::uint32_t> fat_;        // next-sector entries
  std::vector<std::uint32_t> mini_fat_;   // next-mini-sector entries
  std::vector<TEntry> entries_;
  std::vector<std::uint8_t> mini_stream_; // the root entry's stream
};

#endif  // MIROL_PLATFORM_COMPOUND_FILE_H
