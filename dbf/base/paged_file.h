// TPagedFile: a file seen as a header followed by numbered pages of fixed
// size, the base of the table file (a page is one record) and the memo file
// (a page is one memo block).
//
// Layout. The header starts at the header offset (0 for every file of this
// reader) and is header-size bytes long; it is kept in memory. With pages
// after the header (the default), page n >= 1 starts at
//   header offset + header size + (n - 1) * record size
// and page 0 at offset 0; otherwise page n starts at n * record size. A page
// is page-size bytes; record size is the stride between pages (equal to the
// page size unless set apart).
//
// Access modes and their opens:
//   mode               access      denies to others  creates  truncates  shared
//   amMemory           (in memory)       -             yes       -        no
//   amCreateExclusive  read-write  writing           yes      yes       no
//   amOpenExclusive    read-write  writing           no       no        no
//   amCreateShared     read-write  nothing           yes      yes       yes
//   amOpenShared       read-write  nothing           no       no        yes
//   amReadOnly         read        nothing           no       no        yes
// A missing file without auto-create and outside the creating modes raises
// EDbfError "Open: file not found: \"%s\".". With auto-create,
// amOpenExclusive becomes amCreateExclusive and amOpenShared / amReadOnly
// become amCreateShared.
//
// Record locks. Only the shared modes lock; elsewhere a lock succeeds at once.
// With virtual locks (table files) the lock of page n is the single byte at
//   0xEFFFFFFE - n   (32-bit unsigned arithmetic)
// far beyond the data, so locks never stop a reader; the header is page 0.
// Without virtual locks (memo files) a lock covers the page's own bytes.
// Locks are advisory: they stop other lockers, never reads.
//
// Writes go through the platform's file handle: a failed or short write
// raises EOSError. A page count is computed from the file's length; in a
// shared mode PageCount reads the length afresh (another program may have
// added pages), CachedPageCount does not.
//
// Thread safety: one paged file is used by one thread at a time.
#ifndef MIROL_DBF_PAGED_FILE_H
#define MIROL_DBF_PAGED_FILE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TFileStream;

enum class TFileAccessMode : uint8_t {
  amMemory,
  amCreateExclusive,
  amOpenExclusive,
  amCreateShared,
  amOpenShared,
  amReadOnly,
};

class TPagedFile {
 public:
  static constexpr uint32_t kVirtualLockBase = 0xEFFFFFFEu;

  explicit TPagedFile(std::string file_name);
  TPagedFile(const TPagedFile&) = delete;
  TPagedFile& operator=(const TPagedFile&) = delete;
  virtual ~TPagedFile();

  const std::string& FileName() const { return file_name_; }
  TFileAccessMode Mode() const { return mode_; }
  //! REQUIRES: closed.
  void SetMode(TFileAccessMode mode) { mode_ = mode; }
  bool AutoCreate() const { return auto_create_; }
  void SetAutoCreate(bool auto_create) { auto_create_ = auto_create; }
  bool IsOpen() const { return stream_ != nullptr; }
  //! Opened in a mode that shares the file with others (and so locks).
  bool IsSharedAccess() const { return shared_; }
  //! The file may be written (any mode but amReadOnly).
  bool IsWritable() const { return mode_ != TFileAccessMode::amReadOnly; }
  bool VirtualLocks() const { return virtual_locks_; }
  void SetVirtualLocks(bool on) { virtual_locks_ = on; }

  //! Opens the file (Algorithms in the file comment); does nothing when open.
  void OpenFile();
  //! Flushes a changed header and closes; does nothing when closed.
  virtual void CloseFile();
  //! Deletes the file from the disk; only while closed.
  void DeleteFile();

  // ---- Geometry ----
  int64_t HeaderOffset() const { return header_offset_; }
  virtual void SetHeaderOffset(int64_t offset);
  int HeaderSize() const { return header_size_; }
  //! Replaces the header buffer by one of `size` bytes and reads it.
  virtual void SetHeaderSize(int size);
  int PageSize() const { return page_size_; }
  //! Sets page size and record size.
  virtual void SetPageSize(int size);
  int RecordSize() const { return record_size_; }
  void SetRecordSize(int size);
  int RecordsPerPage() const { return records_per_page_; }
  bool PagesAfterHeader() const { return pages_after_header_; }
  virtual void SetPagesAfterHeader(bool on);
  //! File offset of page n.
  int64_t PageOffset(int64_t page_no) const;

  // ---- Header ----
  uint8_t* Header() { return header_.data(); }
  const uint8_t* Header() const { return header_.data(); }
  //! Reads header-size bytes (as many as the file holds; the rest zero).
  void ReadHeader();
  //! Marks the header changed; a shared file writes it at once.
  virtual void WriteHeader();
  //! Writes a changed header now. A read-only file writes nothing.
  void FlushHeader();

  // ---- Pages ----
  //! Pages in the file; in a shared mode the length is read again first.
  int64_t PageCount();
  //! Pages by the length last seen, without asking the file.
  int64_t CachedPageCount() {
    if (need_recount_) Recount();
    return page_count_;
  }
  //! Makes the file hold exactly `count` pages.
  void SetPageCount(int64_t count);
  //! Reads page n; returns the bytes read (fewer at the end of the file).
  virtual int ReadPage(int64_t page_no, void* buffer);
  //! Writes page n (page-size bytes).
  virtual void WritePage(int64_t page_no, const void* buffer);
  //! The file's length as last seen (re-read by PageCount in shared modes).
  int64_t CachedFileLength() const { return file_length_; }
  //! Reads the file's length again.
  int64_t RefreshFileLength();

  // ---- Raw access for derived files ----
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count);
  void WriteAt(int64_t offset, const void* buffer, int64_t count);

  // ---- Locks ----
  //! Locks page n; false when another open holds it and wait is off (with
  //! wait on, retries every 10 ms). Succeeds at once outside shared modes.
  bool LockPage(int64_t page_no, bool wait);
  void UnlockPage(int64_t page_no);
  //! Raises "Exclusive access is required for this operation." in a shared mode.
  void RequireExclusive() const;
  //! Reopens a shared file exclusively; stays shared when another program
  //! has it open.
  virtual void EnterExclusive();
  //! Returns to the shared mode EnterExclusive left.
  virtual void LeaveExclusive();
  bool InExclusive() const { return has_return_mode_; }

 private:
  void LockRange(int64_t page_no, int64_t& offset, int64_t& length) const;
  void Recount();

  const std::string file_name_;
  std::unique_ptr<TStream> stream_;        // null while closed
  TFileStream* file_stream_ = nullptr;     // stream_ when it is a file, for locks
  int64_t header_offset_ = 0;
  int header_size_ = 0;
  std::vector<uint8_t> header_;            // header_size_ bytes
  int page_size_ = 0;                      // bytes per page read or written
  int record_size_ = 0;                    // stride between pages
  int records_per_page_ = 0;               // page size / record size, 0 without records
  bool pages_after_header_ = true;
  int64_t file_length_ = 0;                // as last seen
  int64_t page_count_ = 0;                 // from file_length_
  bool need_recount_ = true;
  TFileAccessMode mode_ = TFileAccessMode::amReadOnly;
  bool auto_create_ = false;
  bool has_return_mode_ = false;           // inside EnterExclusive
  TFileAccessMode return_mode_ = TFileAccessMode::amOpenShared;
  bool shared_ = false;                    // opened in a shared mode
  bool virtual_locks_ = true;
  bool header_changed_ = false;
};

#endif  // MIROL_DBF_PAGED_FILE_H
