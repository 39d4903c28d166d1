// TDbtFile: the memo file (".dbt") of a table with memo, BLOB or OLE fields.
//
// Layout. Block n starts at byte n * block size; block 0 is the header:
//   OFFSET  SIZE  MEANING
//   0       4     next free block number (u32, little-endian); a new file has 1
//   16      1     version byte: 3 for dBase III+ tables (kept in memory only)
//   20      2     block size (u16) of tables other than dBase III+
// dBase III+ tables always use 512-byte blocks. A block size of 0 or one
// that is not a multiple of 128 is repaired to 512 (and written back unless
// the file is read-only).
//
// Memo contents start at the beginning of their first block and run on
// through the following blocks:
//   - dBase III+: the bytes up to the first pair 0x1A 0x1A; a memo without
//     that pair ends at the end of the file;
//   - other tables: the first block starts with FF FF 08 00 and a u32 length
//     that counts these 8 bytes, then the bytes. A first block without that
//     mark is read as in dBase III+.
// The rest of the last block written is filled with spaces.
//
// Every block number and length read from the table or the memo file is
// checked against the memo file's length; one that points outside raises
// EDbfError. Writing allocates whole blocks at the next free block (never
// below the blocks the file already holds) and advances the next-free number
// by exactly the blocks written; a memo that fits in the blocks it had is
// rewritten in place.
//
// Locks cover real bytes (no virtual locks): allocating new blocks locks the
// header block, waiting for it.
#ifndef MIROL_DBF_DBT_FILE_H
#define MIROL_DBF_DBT_FILE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/base/dbf_common.h"
#include "dbf/base/paged_file.h"

class TDbtFile : public TPagedFile {
 public:
  static constexpr int kDefaultBlockSize = 512;

  TDbtFile(std::string file_name, TDbfFormatVersion version);

  //! The block size a new file is given (512 from the data set).
  void SetNewBlockSize(int size) { new_block_size_ = size; }
  //! Opens (or, in a creating mode, creates) the file and reads its header.
  //! REQUIRES: the mode was set.
  void Open();
  void Close() { CloseFile(); }
  int BlockSize() const { return PageSize(); }
  //! The memo beginning at `block` (empty for block 0).
  void ReadMemo(int64_t block, std::string& out);
  //! Writes `data` as a memo. first_block is the memo's block before (0 for
  //! none) and receives the block it now starts at (0 for empty data);
  //! old_size is the size of the memo it replaces.
  void WriteMemo(int64_t& first_block, int64_t old_size, std::string_view data);

 private:
  void CheckBlock(int64_t block);
  int64_t AllocateBlocks(int64_t count);
  std::vector<uint8_t> MemoBlocks(std::string_view data, int64_t count) const;
  void ReadTextMemo(int64_t offset, std::string& out);

  const TDbfFormatVersion version_;
  int new_block_size_ = kDefaultBlockSize;
};

#endif  // MIROL_DBF_DBT_FILE_H
