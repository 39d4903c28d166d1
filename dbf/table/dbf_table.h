// TDbfTable: the data set over a DBF table. The rest of the system opens DBF
// exports with it (FilePath, TableName, Open, Next/Eof, FieldByName,
// RecordCount) and reads them through the generic data-set interface.
//
// Defaults and what they do to the file:
//   - neither ReadOnly nor Exclusive: shared read-write. Opening corrects a
//     header whose record count disagrees with the file's length; closing a
//     table that this open changed (a record written, the count corrected)
//     writes today's date into the header and 0x1A after the last record,
//     and one nobody changed keeps every byte;
//   - Exclusive: the same, but other programs may only read meanwhile;
//   - ReadOnly: nothing is ever written; the file stays byte for byte as it
//     was. A file shorter than its header declares (a record count or a
//     header size past its end) is refused with EDbfError naming the file,
//     since it cannot be corrected and would read as a complete table.
// Numbers stored as text (N and F fields): blanks are no value (null); text
// that is no number ("***************", "1 000.50", "12a45", "1.2.3", "-",
// digits followed by NUL bytes) is refused when it is read, with EDbfError
// kNotANumber naming the file, the record, the field and the text, unless
// NonNumbersAsZero is on (then it reads as 0, as index keys and filters
// always read it). The system's decimal separator is taken as well as the
// point. Likewise a date or time-stamp field that holds no date (month 13,
// "00000000", a partial date, a damaged binary stamp) is refused with
// kNotADate, and a logical field's byte outside T, F, Y, N and "?" with
// kNotALogical; blanks stay null.
// An IndexName that names no open index (no tag of the production index, no
// index file declared in Indexes before opening) is refused by name, at
// Open or when set, and the order stays as it was. NumberText gives a number's stored text for a caller that converts
// it exactly.
//
// RecordCount counts every record slot, deleted ones included; walking with
// Next skips deleted records unless ShowDeleted is on. An empty table opens
// at end of file. A header or record size of 0 makes Open end silently
// (EAbort, the data set stays closed). A damaged file raises EDbfError.
//
// Text: string and memo values are converted from the table's code page to
// the ANSI code page when read and back when written (translation modes in
// dbf_lang.h); a table whose page cannot be converted is read unchanged and
// cannot be modified.
//
// Editing locks the record being edited ("Record locked." when another open
// holds it); inserts append. Memo values written through a BLOB stream are
// kept with the record being edited and reach the memo file when the record
// is posted (Cancel drops them), so a failed write is reported by Post.
//
// Filters: a non-empty Filter text is a DBF expression of Boolean result
// over the table's fields (dbf_parser.h); it is compiled when set on an open
// table and when the table opens, and a text that does not compile is
// refused with the parser's error. With Filtered on, only records for
// which it is true are shown.
//
// Indexes: a table whose header flags a production index opens its .mdx
// (a missing one is handled by OnIndexMissing, a locale problem by
// OnLocaleError) and reports every tag in IndexDefs, compiling its key
// expression; a tag that cannot be compiled fails the open, except in a
// read-only open, which leaves that tag out. IndexName orders the records
// by a tag (or an .ndx named with its extension); SetRange, SearchKey and
// a master link (MasterSource, MasterFields: a key expression over the
// master table) work on that index. Keys of every open index follow every
// insert, change and delete.
//
// Performance: a walk with Next reads records from a chunk cache (one read
// per 256 KiB), a field read converts straight from the record buffer (a
// number or string field stored as text by a reader of the data set's,
// chosen once per open), and nothing is allocated per record.
//
// Thread safety: one thread at a time, like every data set.
#ifndef MIROL_DBF_DBF_TABLE_H
#define MIROL_DBF_DBF_TABLE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/base/dbf_common.h"
#include "dbf/base/dbf_lang.h"
#include "dbf/base/dbf_text_codec.h"
#include "dbf/base/dbf_translator.h"
#include "dbf/table/dbf_master_link.h"
#include "dbf/table/index_cursor.h"
#include "dbf/index/index_file.h"
#include "platform/data/dataset.h"

class TDbfCursor;
class TDbfFile;
class TDbfFieldDefs;
class TVirtualCursor;
class TDbfParser;

enum class TDbfOpenMode : uint8_t { omNormal, omAutoCreate, omTemporary };
enum class TDbfStorage : uint8_t { stoMemory, stoAuto, stoFile };

class TDbfTable : public TDataSet, public TDbfLinkMaster {
 public:
  using TLanguageWarningEvent = std::function<void(TDbfTable& table, TDbfLanguageAction& action)>;
  //! Replaces the built-in translation of zero-terminated text; returns the
  //! length of the result (-1: the length of dest's text).
  using TTranslateEvent = std::function<int(TDbfTable& table, const char* source, char* dest, bool to_oem)>;
  using TIndexMissingEvent = std::function<void(TDbfTable& table, bool& delete_link)>;
  using TLocaleErrorEvent =
      std::function<void(TDbfTable& table, TLocaleError error, TLocaleSolution& solution)>;

  TDbfTable();
  ~TDbfTable() override;

  // ---- Where the table is ----
  //! The folder as given, with a trailing '/' when not empty. REQUIRES:
  //! closed ("Cannot perform this operation on an open dataset").
  const std::string& FilePath() const { return file_path_; }
  void SetFilePath(std::string path);
  //! The folder used for opening: FilePath resolved against the program's
  //! folder (an absolute path as it is), with a trailing '/'.
  std::string FilePathFull() const;
  //! The table file's name, extension included. A name with a folder part
  //! also sets FilePath. REQUIRES: closed.
  const std::string& TableName() const { return table_name_; }
  void SetTableName(std::string name);
  //! The table file's full name; an existing file whose name differs only
  //! in case is found.
  std::string FullFileName() const;

  // ---- Options (set while closed) ----
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool on);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on);
  bool ShowDeleted() const { return show_deleted_; }
  //! Re-reads the records when it changes on an open table.
  void SetShowDeleted(bool on);
  bool UseFloatFields() const { return use_float_fields_; }
  void SetUseFloatFields(bool on);
  TDateTimeHandling DateTimeHandling() const { return date_time_handling_; }
  void SetDateTimeHandling(TDateTimeHandling handling);
  TDbfOpenMode OpenMode() const { return open_mode_; }
  void SetOpenMode(TDbfOpenMode mode) { open_mode_ = mode; }
  TDbfStorage Storage() const { return storage_; }
  void SetStorage(TDbfStorage storage) { storage_ = storage; }
  //! The index ordering the records; empty for physical order. A name
  //! without extension is a tag of the production index (cut to 10
  //! characters), one with an extension an index file (resolved against
  //! the table's folder). A name no open index has gives physical order.
  const std::string& IndexName() const { return index_name_; }
  void SetIndexName(std::string name);
  //! The index definitions (IndexDefs): Name the tag or index file,
  //! Expression the key expression, Options.
  TIndexDefs& Indexes() { return IndexDefs(); }
  //! The index the records are ordered by, null for physical order.
  TIndexFile* CurrentIndex() const;
  //! "6.20"; assigning it has no effect.
  std::string Version() const;
  void SetVersion(const std::string&) {}
  //! Reads a number stored as text that is no number as 0 instead of
  //! refusing it (off by default).
  bool NonNumbersAsZero() const { return non_numbers_as_zero_; }
  void SetNonNumbersAsZero(bool on) { non_numbers_as_zero_ = on; }
  //! 3, 4 or 7 after opening a dBase table; the level of tables created.
  int TableLevel() const { return table_level_; }
  void SetTableLevel(int level);

  // ---- Events ----
  TLanguageWarningEvent OnLanguageWarning;
  TTranslateEvent OnTranslate;
  TIndexMissingEvent OnIndexMissing;
  TLocaleErrorEvent OnLocaleError;

  // ---- Ranges, key searches and master/detail (on the current index) ----
  //! Shows only the records whose keys lie from low to high.
  void SetRange(const TVariant& low, const TVariant& high);
  void CancelRange();
  //! Makes the record with key (as kind says) current; false, staying put,
  //! when none.
  bool SearchKey(const TVariant& key, TSearchKeyType kind);
  TDataSource* MasterSource() const;
  //! Refuses a source linked back to this table ("Circular datalinks are
  //! not allowed").
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const;
  void SetMasterFields(std::string expression);
  TDataSource* GetDataSource() const override { return MasterSource(); }
  //! The current record's bytes as in the file; null when there is none.
  const uint8_t* CurrentRecord() const;
  // TDbfLinkMaster: the table as the master of a DBF detail.
  const TExprFieldSource* LinkFieldSource() const override;
  const uint8_t* LinkRecord() const override;

  // ---- While open ----
  TDbfTranslationMode TranslationMode() const { return translator_.Mode(); }
  //! The table file; null while closed.
  TDbfFile* DbfFile() const { return file_.get(); }
  //! The physical record number of the current record (0 when none).
  int PhysicalRecNo();
  //! The text of number field `field` (N or F) on the current record as
  //! stored, without its blanks and with the system's decimal separator
  //! turned into ".": an optional sign, digits with at most one point, an
  //! optional exponent; for a caller that converts it exactly (no double
  //! between). False, `out` empty, for a blank field. Text that is no
  //! number raises what reading the value raises (EDbfError kNotANumber),
  //! or gives "0" with NonNumbersAsZero. REQUIRES: a current record.
  bool NumberText(const TField& field, std::string& out);
  //! Translates zero-terminated text between the table's code page and the
  //! ANSI code page (to_oem: towards the table); source and dest may be
  //! the same buffer. Returns the result's length.
  int Translate(const char* source, char* dest, bool to_oem);

  //! Creates the table file from FieldDefs (or, when empty, from the
  //! persistent fields), or from `defs` when given. REQUIRES: closed.
  void CreateTable(const TDbfFieldDefs* defs = nullptr);

  void SetRecNo(int value) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursor_ != nullptr; }
  void InternalInitFieldDefs() override;
  int GetRecordSize() const override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) override;
  void InternalFirst() override;
  void InternalLast() override;
  bool GetFieldData(const TField& field, const std::byte* record, void* dest) override;
  bool GetFieldText(const TField& field, const std::byte* record, std::string& out) override;
  void SetFieldData(const TField& field, std::byte* record, const void* source) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const std::byte* bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  bool GetCanModify() const override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetFilterText(const std::string& text) override;
  void FilterChanged() override;

 private:
  void CreateTableFile(const TDbfFieldDefs* defs);
  void FillFieldDefs(TDbfFile& file);
  void ChooseTranslation();
  void ReleaseFile();
  void UsePhysicalCursor();
  //! GetRecord through `cursor`, which is cursor_ (as its own class when
  //! that is known).
  template <typename TCursor>
  TGetResult ReadRecordOf(TCursor& cursor, TRecordBuffer buffer, TGetMode mode);
  void WritePendingMemos(uint8_t* record);
  void SetPendingMemo(const TField& field, std::string value);
  void DropPendingMemos();
  const std::string* PendingMemo(const TField& field) const;
  // The reads of number and string fields stored as text go straight to
  // the field's layout (TFieldReader), chosen at the first record of an open.
  struct TFieldRead;
  void ChooseFieldReads();
  void DropFieldReads();
  static bool ReadFloatField(const TFieldReader& reader, const std::byte* record, void* dest);
  static bool ReadTextField(const TFieldReader& reader, const std::byte* record, std::string& out);
  bool TranslateRead(char* text, size_t capacity);
  //! Refuses a number field's text that is no number (unless
  //! NonNumbersAsZero), naming file, record, field and text.
  void NotANumber(const TField& field, const std::byte* record);
  int64_t RecordNoOf(const std::byte* record) const;
  std::string ShownText(TText text);
  bool Accepts(const uint8_t* record);
  void CompileFilter(const std::string& text);
  void OpenIndexes();
  std::string ResolveIndexName(const std::string& name) const;
  void ApplyIndexName();
  TIndexCursor* IndexCursor() const;
  void SetRangeKeys(const std::vector<uint8_t>& low, const std::vector<uint8_t>& high);
  void MasterChanged();
  void MasterDisabled();
  std::string TranslateMemo(const std::string& text, bool to_oem);

  // Properties.
  std::string file_path_;
  std::string table_name_;
  std::string index_name_;
  bool exclusive_ = false;
  bool read_only_ = false;
  bool show_deleted_ = false;
  bool use_float_fields_ = true;
  bool non_numbers_as_zero_ = false;
  TDateTimeHandling date_time_handling_ = TDateTimeHandling::dtBDETimeStamp;
  TDbfOpenMode open_mode_ = TDbfOpenMode::omNormal;
  TDbfStorage storage_ = TDbfStorage::stoFile;
  int table_level_ = 4;

  // While open.
  std::unique_ptr<TDbfFile> file_;
  std::unique_ptr<TVirtualCursor> cursor_;  // runs over *file_
  TDbfCursor* physical_cursor_ = nullptr;   // cursor_ when it walks in physical order
  TDbfTranslator translator_;
  int64_t edited_record_ = -1;              // the record locked for editing
  // Memo values written during the current edit, by field number - 1.
  std::vector<std::optional<std::string>> pending_memos_;
  bool has_pending_memos_ = false;          // some entry of pending_memos_ is set
  std::vector<uint8_t> scratch_;            // a record for deletes
  std::string text_scratch_;                // translation of written text
  std::unique_ptr<TDbfParser> filter_parser_;  // the compiled Filter text, while open
  std::unique_ptr<TDbfMasterLink> master_link_;
  bool range_empty_ = false;                // a range no key lies in
  std::vector<TFieldRead> field_reads_;     // the fields' readers, while open
  bool reads_chosen_ = false;               // field_reads_ made for this open
};

#endif  // MIROL_DBF_DBF_TABLE_H
