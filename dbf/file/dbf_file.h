// TDbfFile: the table file of a DBF table. It recognises the format
// version, reads the field descriptors, opens the memo file, converts field
// values between their stored form and the data set's native buffers, and
// writes the header back.
//
// All multi-byte integers of the header and descriptors are little-endian;
// text is 8-bit in the table's code page (dbf_lang.h).
//
// Version byte (offset 0), tested in this order:
//   low three bits 3 (0x03, 0x83, 0x8B, ...): dBase III+ when byte 29 is 0,
//                                              else dBase IV
//   low three bits 4 (0x04, 0x8C, ...):        dBase 7
//   exactly 0x30: Visual FoxPro    exactly 0xF5: FoxPro
//   anything else: "Invalid DBF file."
//
// Header, base part (32 bytes; 68 for dBase 7):
//   OFFSET  SIZE  MEANING
//   0       1     version byte; bit 7 is the memo flag of the dBase versions
//   1       3     date of the last update: year - 1900, month, day
//   4       4     record count (a copy of what the file length gives)
//   8       2     header size: bytes before the first record
//   10      2     record size, deletion flag included
//   12      16    not interpreted
//   28      1     dBase: non-zero when a production ".mdx" belongs to the
//                 table; FoxPro: a flags byte, never changed here
//   29      1     language driver id (not used by dBase 7)
//   30      2     not interpreted
//   32      32    dBase 7: language driver name, zero-terminated
//   64      4     dBase 7: not interpreted
// Field descriptors follow, 32 bytes each (48 for dBase 7), and end with one
// byte 0x0D:
//   32-byte: 0 name (11, zero-terminated) | 11 type letter | 16 size |
//            17 decimal count
//   48-byte: 0 name (32, zero-terminated) | 32 type letter | 33 size |
//            34 decimal count | 40 next autoincrement value (u32)
// dBase 7 field properties may follow the terminator (see ReadProperties).
//
// Records: record n (1-based) starts at header size + (n - 1) * record size.
// Byte 0 is the deletion flag (' ' live, '*' deleted); fields follow from
// byte 1, each where the previous one ended. The record count is
// floor((file length - header size) / record size); one byte 0x1A follows
// the last record whenever the header is stamped.
//
// Stored field forms (text right-aligned or padded with spaces):
//   C text | N, F decimal text, "." point | L "T"/"t" true | D "yyyymmdd" |
//   T "yyyymmddhhnnss" | M, B, G first memo block as decimal text |
//   I, + u32 big-endian with the sign bit inverted | @ big-endian double |
//   O big-endian double in sortable form (v >= 0 stored as -v, v < 0 with
//   every bit inverted)
// All-space text fields and all-zero binary fields are NULL.
//
// What the file is checked for before any field is read (EDbfError):
// a header size below the base part, descriptors past the end of the file,
// a header size that ends inside the descriptors (the byte after the last
// descriptor it has room for is neither the terminator nor past the
// header; room left over after the terminator, as Visual FoxPro's backlink
// area or dBase 7's field properties, is fine; a NUL in place of the
// terminator is taken where the header ends right after it, or after the
// backlink area, and the record size agrees), a header size one or two
// bytes off where the records start (the byte at the header size is no
// deletion flag, or the declared records fit the file exactly only from a
// byte or two earlier, each starting with a deletion flag), 0 or more than 4095
// fields, empty names, unknown types, binary and memo fields of the wrong
// width, a record size other than 1 + the fields' widths, field properties
// outside the header, FoxPro fields this reader does not read.
// A header or record size of 0 ends the open silently (SilentEnd()).
//
// Thread safety: one table file is used by one thread at a time.
#ifndef MIROL_DBF_DBF_FILE_H
#define MIROL_DBF_DBF_FILE_H

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/base/dbf_common.h"
#include "dbf/file/dbf_field_defs.h"
#include "dbf/base/dbf_text_codec.h"
#include "dbf/file/dbf_index_source.h"
#include "dbf/index/index_file.h"
#include "dbf/base/paged_file.h"
#include "platform/data/db_types.h"

class TDbtFile;

//! Asked when the header names a production index that does not exist;
//! delete_link starts true (drop the link in memory), false ends the open
//! silently.
using TDbfIndexMissingHandler = std::function<void(bool& delete_link)>;

class TDbfFile : public TPagedFile, public TDbfSourceFile {
 public:
  //! How a field is stored, decided once per field when the header is read.
  enum class TStoredForm : uint8_t { kText, kInteger, kSortableDouble, kTimeStamp, kMemo };
  struct TFieldLayout {
    int offset;          // first byte in the record
    int width;           // bytes in the record
    TStoredForm form;
    uint8_t number_word; // NumberWordFor the field (dbf_text_codec.h); 0 for
                         // fields not stored as text
    // A number read from an 8-byte word: where the word starts in the
    // record and BytesBeforeField of it, worked out once for every read.
    bool in_word8;
    int word_start;
    uint64_t word_before;
  };

  static constexpr int kMaxFieldCount = 4095;
  static constexpr uint8_t kDeletedFlag = '*';
  static constexpr uint8_t kLiveFlag = ' ';
  static constexpr uint8_t kEndOfFile = 0x1A;

  explicit TDbfFile(std::string file_name);
  ~TDbfFile() override;

  // ---- Settings, before Open ----
  bool UseFloatFields() const { return field_defs_.UseFloatFields(); }
  void SetUseFloatFields(bool on) { field_defs_.SetUseFloatFields(on); }
  TDateTimeHandling DateTimeHandling() const { return date_time_handling_; }
  void SetDateTimeHandling(TDateTimeHandling handling) { date_time_handling_ = handling; }
  void SetOnIndexMissing(TDbfIndexMissingHandler handler) { on_index_missing_ = std::move(handler); }
  //! The format of a table being created (CreateHeader).
  void SetVersion(TDbfFormatVersion version) { version_ = version; field_defs_.SetVersion(version); }

  // ---- Opening ----
  //! Opens the file in its mode and reads header and descriptors; does
  //! nothing when open. In a creating mode nothing is read.
  void Open();
  //! Closes the memo file and the table file (flushing the header).
  void Close();
  //! The open ended without a message (header or record size 0, or a
  //! missing production index the handler refused); the file is closed.
  bool SilentEnd() const { return silent_end_; }

  // ---- What the header says ----
  TDbfFormatVersion Version() const { return version_; }
  TDbfFieldDefs& FieldDefs() { return field_defs_; }
  const TDbfFieldDefs& FieldDefs() const { return field_defs_; }
  uint8_t LanguageId() const;
  //! The dBase 7 driver name ("" for other versions).
  std::string LanguageName() const;
  //! The code page the language driver names, 0 when none.
  int TableCodePage() const;
  bool HasProductionIndex() const;
  bool HasMemoFields() const { return memo_file_ != nullptr; }
  TDbtFile* MemoFile() { return memo_file_.get(); }
  bool HasAutoIncField() const { return has_auto_inc_; }
  bool HasLockField() const { return lock_field_ >= 0; }
  //! Record slots in the file, deleted ones included (file length re-read
  //! in shared modes).
  int64_t RecordCount() { return PageCount(); }

  // ---- Records ----
  //! Copies record n into buffer (RecordSize bytes); false when the file
  //! holds no whole record n. Reads come from a chunk cache.
  bool ReadRecord(int64_t record_no, uint8_t* buffer) {
    if (record_no >= cache_first_ && record_no < cache_first_ + cache_count_) {
      const size_t size = static_cast<size_t>(RecordSize());
      std::memcpy(buffer, cache_.data() + static_cast<size_t>(record_no - cache_first_) * size, size);
      return true;
    }
    return ReadRecordThroughCache(record_no, buffer);
  }
  //! Forgets cached records, so the next read sees other programs' writes.
  void DropReadCache() { cache_count_ = 0; }
  void WriteRecord(int64_t record_no, const uint8_t* buffer);

  // ---- Field values ----
  //! Converts field `index` (0-based) of record to the native form of
  //! `type` in dest (dest_size bytes; null dest only tests). False is NULL.
  //! A number stored as text that is no number reads as 0, the rule index
  //! keys and expressions keep; not_a_number, when given, tells it (the
  //! data set refuses such a value). It tells the same of any value that is
  //! none of its type: a date or time stamp that is not a whole existing
  //! "yyyymmdd" / "yyyymmddhhnnss" (which still reads leniently, or as NULL
  //! when binary), a logical byte outside "TtYyFfNn?", a NaN or an infinity
  //! in a binary double.
  bool GetFieldData(int index, TFieldType type, void* dest, size_t dest_size,
                    const uint8_t* record, bool* not_a_number = nullptr) const;
  //! The text of field `index` of record without its leading and trailing
  //! blanks, untranslated (empty for a field not stored as text).
  TText StoredText(int index, const uint8_t* record) const;
  //! The fast form for text: copies field `index` of record, trailing
  //! spaces dropped, into dest (at most dest_size - 1 bytes, zero-terminated),
  //! each byte through `table` when one is given. Returns the length, or -1
  //! for NULL. REQUIRES: a text-coded field.
  int GetText(int index, char* dest, size_t dest_size, const uint8_t* record, const uint8_t* table) const;
  //! The same into `out`, sized to the text (at most max_length bytes) so
  //! that its capacity is reused; false, `out` empty, for NULL.
  bool GetText(int index, std::string& out, size_t max_length, const uint8_t* record,
               const uint8_t* table) const;
  //! The fast form for float fields stored as text (value 0 for text that
  //! is no number). REQUIRES: a text-coded field.
  TNumberStatus GetTextFloat(int index, const uint8_t* record, double& value) const;
  //! Field `index`'s layout, null when there is no such field. It stays
  //! valid while the file is open.
  const TFieldLayout* Layout(int index) const {
    return index >= 0 && static_cast<size_t>(index) < layouts_.size() ? &layouts_[static_cast<size_t>(index)]
                                                                       : nullptr;
  }
  //! GetTextFloat and GetText by a field's layout, for a caller that keeps
  //! the layout. REQUIRES: a text-coded field.
  static TNumberStatus ReadTextFloat(const TFieldLayout& layout, const uint8_t* record, double& value);
  static bool ReadText(const TFieldLayout& layout, std::string& out, size_t max_length, const uint8_t* record,
                       const uint8_t* table);
  //! Whether field `index` is stored as text (not binary, not a memo).
  bool IsTextCoded(int index) const {
    return index >= 0 && static_cast<size_t>(index) < layouts_.size() &&
           layouts_[static_cast<size_t>(index)].form == TStoredForm::kText;
  }
  //! Stores a native value of `type` (null source: NULL) into the record.
  //! A number that does not fit the field's width raises EDbfError.
  void SetFieldData(int index, TFieldType type, const void* source, uint8_t* record) const;
  //! Spaces, binary fields zero, then each field's default value.
  void InitRecord(uint8_t* record) const;
  //! The memo block number a memo field holds (0 for none).
  int64_t MemoBlock(int index, const uint8_t* record) const;
  void SetMemoBlock(int index, int64_t block, uint8_t* record) const;

  // ---- Header writes ----
  //! Today's date and the record count into the header, which is written
  //! (at once in shared modes), and 0x1A after the last record. A
  //! read-only file is left unchanged.
  void StampHeader();
  //! Whether this open wrote a record or stamped the header: a table
  //! nobody changed keeps its bytes, its date of the last update included.
  bool Changed() const { return changed_; }
  //! Writes the header of a new, empty table from defs (the table's own
  //! version, see SetVersion). Only C, D, F, L, M, N outside dBase 7.
  void CreateHeader(const TDbfFieldDefs& defs, int memo_block_size);

  // ---- Editing (record locks: paged_file.h) ----
  //! Appends record at the first free slot whose lock can be taken; fills
  //! autoincrement and lock fields; returns the record number.
  int64_t Insert(uint8_t* record);
  //! Locks record n without waiting ("Record locked." when held elsewhere)
  //! and reads it into buffer.
  void LockForEdit(int64_t record_no, uint8_t* buffer);
  //! Writes record n and releases its lock.
  void Update(int64_t record_no, const uint8_t* buffer);
  void UnlockRecord(int64_t record_no) { UnlockPage(record_no); }

  void EnterExclusive() override;
  void LeaveExclusive() override;

  // ---- Index files (index_file.h) ----
  // Every open index is kept up to date: Insert adds the new record's keys
  // (refusing the record, with the index's error, when a distinct tag
  // already holds its key), Update replaces changed keys, DeleteKeys drops
  // a record's keys. The production index opens with the table when header
  // byte 28 is set: a locale refusal leaves it out; a damaged file fails a
  // read-write open and is left out of a read-only one.
  void SetOnLocaleError(TLocaleErrorHandler handler) { on_locale_error_ = std::move(handler); }
  //! The production index, null when none is open.
  TIndexFile* ProductionIndex() const { return production_index_; }
  //! Why a read-only open left its damaged production index out (null when
  //! it did not): asking for one of its tags raises it.
  const std::exception_ptr& ProductionIndexDamage() const { return production_index_damage_; }
  //! The names of the open indexes (tags and index files), in opening order.
  std::vector<std::string> IndexNames() const;
  //! The index file a registered name belongs to (without regard to case);
  //! null when none.
  TIndexFile* FindIndex(std::string_view name) const;
  //! Forgets a name (a tag that cannot serve this open).
  void UnregisterIndexName(std::string_view name);
  //! Opens or creates an index: a name with an extension is an index file
  //! of its own (a full path), one without is a tag of the production
  //! index, which is made when the table has none. With create, or when
  //! the tag or file is new, the tag is built from expression over every
  //! record. Returns the index file.
  TIndexFile* OpenIndex(const std::string& name, std::string_view expression, TIndexOptions options,
                        bool create);
  //! Removes the keys of a record from every open index.
  void DeleteKeys(int64_t record_no, const uint8_t* record);
  //! The table as its expressions and indexes see it.
  TDbfIndexSource& IndexSource();

 private:
  // TDbfSourceFile: the file as its index source reads it.
  const TDbfFieldDefs& SourceFieldDefs() const override { return field_defs_; }
  bool SourceFieldData(int index, TFieldType type, void* dest, size_t dest_size, const uint8_t* record) const override {
    return GetFieldData(index, type, dest, dest_size, record);
  }
  int SourceRecordSize() const override { return RecordSize(); }
  void SourceInitRecord(uint8_t* record) const override { InitRecord(record); }
  bool SourceReadRecord(int64_t record_no, uint8_t* buffer) override { return ReadRecord(record_no, buffer); }
  int64_t SourceRecordCount() override { return RecordCount(); }
  TDbfFormatVersion SourceVersion() const override { return version_; }
  uint8_t SourceLanguageId() const override;
  std::string SourceFileName() const override { return FileName(); }

  bool ReadRecordThroughCache(int64_t record_no, uint8_t* buffer);
  void BuildLayouts();
  void ReadVersion(const uint8_t* base);
  void CheckDeclaredLength(uint32_t declared, int header_size, int record_size);
  void ReadDescriptors();
  bool EndsWithNul(int position, int record_size) const;
  void CheckRecordsStart(uint32_t declared);
  int ReadDescriptor(int position, int offset);
  void NoteSpecialField(TDbfFieldDef& def, int descriptor_position);
  void CheckField(const TDbfFieldDef& def) const;
  [[noreturn]] void HeaderDamaged(std::string_view pattern, std::initializer_list<std::string_view> args = {}) const;
  int CopyNewFields(const TDbfFieldDefs& defs, bool& has_memo);
  void WriteNewHeader(int record_size);
  void ReadProperties(int position);
  void OpenMemoFile();
  bool CheckProductionIndex();
  void OpenProductionIndex(const std::string& index_name);
  TFileAccessMode IndexMode(bool creating) const;
  void InsertKeys(int64_t record_no, const uint8_t* record);
  void RemoveKeys(size_t count, int64_t record_no, const uint8_t* record);
  void BuildIndex(TIndexFile& index, const std::string& tag, std::string_view expression,
                  TIndexOptions options);
  void CloseIndexes();
  void FillLockField(uint8_t* record);
  void AssignAutoInc(uint8_t* record);
  int BaseSize() const;
  int DescriptorSize() const;

  std::unique_ptr<TDbtFile> memo_file_;  // open while the table has memo fields
  TDbfFieldDefs field_defs_;
  std::vector<TFieldLayout> layouts_;    // per field, in field order
  TDbfFormatVersion version_ = TDbfFormatVersion::fvDBase4;
  TDateTimeHandling date_time_handling_ = TDateTimeHandling::dtBDETimeStamp;
  TDbfIndexMissingHandler on_index_missing_;
  bool silent_end_ = false;
  bool changed_ = false;                 // a record written or the header stamped
  bool has_auto_inc_ = false;
  int descriptors_end_ = 0;              // header offset after the last descriptor
  int found_header_size_ = -1;           // as the header gives them, -1 before they are read;
  int found_record_size_ = -1;           // named when the header is refused
  int lock_field_ = -1;                  // index of _DBASELOCK, -1 when none
  std::vector<uint8_t> edit_copy_;       // the record as the edit began

  // Index files; the source lives as long as the table file.
  std::unique_ptr<TDbfIndexSource> index_source_;
  std::vector<std::unique_ptr<TIndexFile>> index_files_;
  TIndexFile* production_index_ = nullptr;              // one of index_files_
  std::exception_ptr production_index_damage_;         // why a read-only open left it out
  std::vector<std::pair<std::string, TIndexFile*>> index_names_;  // registered names
  TLocaleErrorHandler on_locale_error_;

  // Read cache: whole records cache_first_ .. cache_first_ + cache_count_ - 1.
  std::vector<uint8_t> cache_;
  int64_t cache_first_ = 0;
  int64_t cache_count_ = 0;
};

// The two reads of every walk, inline so that the data set's field access
// reaches the bytes without a further call.
inline TNumberStatus TDbfFile::ReadTextFloat(const TFieldLayout& layout, const uint8_t* record, double& value) {
  if (layout.in_word8) {
    const TDecimalWord read = ReadDecimalWordBefore<uint64_t>(record + layout.word_start, layout.word_before, value);
    if (read == TDecimalWord::kNumber) return TNumberStatus::kNumber;
    if (read == TDecimalWord::kNull) return TNumberStatus::kNull;
    return ReadTextNumberSlowly(record + layout.offset, layout.width, value);
  }
  return ReadTextNumber(record + layout.offset, layout.width, layout.number_word, value);
}

inline bool TDbfFile::ReadText(const TFieldLayout& layout, std::string& out, size_t max_length,
                               const uint8_t* record, const uint8_t* table) {
  const TText text = TrimmedText(record + layout.offset, layout.width, true);
  if (text.length == 0) {
    out.clear();
    return false;
  }
  out.resize(text.length < max_length ? text.length : max_length);
  TranslateBytes(out.data(), reinterpret_cast<const uint8_t*>(text.data), out.size(), table);
  return true;
}

inline TNumberStatus TDbfFile::GetTextFloat(int index, const uint8_t* record, double& value) const {
  return ReadTextFloat(layouts_[static_cast<size_t>(index)], record, value);
}

inline bool TDbfFile::GetText(int index, std::string& out, size_t max_length, const uint8_t* record,
                              const uint8_t* table) const {
  return ReadText(layouts_[static_cast<size_t>(index)], out, max_length, record, table);
}

#endif  // MIROL_DBF_DBF_FILE_H
