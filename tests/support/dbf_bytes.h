// Test fixtures shared by the DBF reader's tests and the application's: DBF,
// memo and production-index files written byte by byte, independently of the
// reader, so tests compare the reader against the format and not against
// itself, and application tests can make the exports they read.
//
// DbfBytes lays out a table: a header (32-byte base, or 68 for version
// bytes whose low three bits are 4), the descriptors (32 or 48 bytes), the
// terminator, optional extra header bytes, the records and a trailer. Every
// header value can be forced to something wrong for the damaged-file tests.
// Text values are padded on the right with spaces to the field size; a
// value of exactly the field size is taken as raw bytes.
#ifndef MIROL_TESTS_SUPPORT_DBF_BYTES_H
#define MIROL_TESTS_SUPPORT_DBF_BYTES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DbfBytes {
 public:
  explicit DbfBytes(uint8_t version = 0x03) : version_(version) {}

  DbfBytes& LanguageId(uint8_t id) { language_id_ = id; return *this; }
  DbfBytes& LanguageName(std::string name) { language_name_ = std::move(name); return *this; }
  DbfBytes& IndexFlag(uint8_t flag) { index_flag_ = flag; return *this; }
  DbfBytes& Date(uint8_t year, uint8_t month, uint8_t day) {
    date_[0] = year;
    date_[1] = month;
    date_[2] = day;
    return *this;
  }
  //! Overrides of computed header values.
  DbfBytes& HeaderCount(uint32_t count) { header_count_ = count; return *this; }
  DbfBytes& HeaderSize(uint16_t size) { header_size_ = size; return *this; }
  DbfBytes& RecordSize(uint16_t size) { record_size_ = size; return *this; }
  //! A field descriptor; `raw` replaces the descriptor's bytes after the
  //! name, type, size and decimals are written (for dBase 7 extras).
  DbfBytes& Field(std::string name, char type, int size, int decimals = 0);
  //! Bytes at an offset of the last field's descriptor.
  DbfBytes& DescriptorByte(int offset, uint8_t value);
  //! Bytes after the terminator, counted in the header size.
  DbfBytes& HeaderExtra(std::string bytes) { header_extra_ += bytes; return *this; }
  DbfBytes& NoTerminator() { terminator_ = false; return *this; }
  //! A record from one value per field.
  DbfBytes& Record(const std::vector<std::string>& values, bool deleted = false);
  //! A record given whole (deletion flag included).
  DbfBytes& RawRecord(std::string bytes) { records_.push_back(std::move(bytes)); return *this; }
  //! Bytes after the records (an end-of-file mark, a partial record).
  DbfBytes& Trailer(std::string bytes) { trailer_ += bytes; return *this; }

  int RecordLength() const;
  int HeaderLength() const;
  std::string Build() const;
  void WriteTo(const std::string& path) const;

 private:
  struct TField {
    std::string name;
    char type;
    int size;
    int decimals;
    std::vector<std::pair<int, uint8_t>> extra;  // descriptor offset, byte
  };

  bool Level7() const { return (version_ & 0x07) == 4; }

  uint8_t version_;
  uint8_t language_id_ = 0;
  std::string language_name_;
  uint8_t index_flag_ = 0;
  uint8_t date_[3] = {124, 1, 15};
  std::optional<uint32_t> header_count_;
  std::optional<uint16_t> header_size_;
  std::optional<uint16_t> record_size_;
  std::vector<TField> fields_;
  std::string header_extra_;
  bool terminator_ = true;
  std::vector<std::string> records_;
  std::string trailer_;
};

//! A memo file: a header block (next free block, block size at 20) and
//! blocks written at given numbers.
class DbtBytes {
 public:
  DbtBytes(int block_size, uint32_t next_free, bool store_block_size = true)
      : block_size_(block_size), next_free_(next_free), store_block_size_(store_block_size) {}

  //! Raw bytes from the start of block n on (may run over several blocks).
  DbtBytes& At(uint32_t block, std::string bytes);
  //! A dBase III+ memo: text, then 0x1A 0x1A.
  DbtBytes& Text3(uint32_t block, const std::string& text) { return At(block, text + "\x1A\x1A"); }
  //! A dBase IV memo: FF FF 08 00, the length (8 + text), the text.
  DbtBytes& Text4(uint32_t block, const std::string& text);
  //! The stored block size, when it differs from the one used for layout.
  DbtBytes& StoredBlockSize(uint16_t size) { stored_block_size_ = size; return *this; }
  //! Whole blocks to the end (the default cuts after the last byte given).
  DbtBytes& PadToBlock() { pad_ = true; return *this; }

  std::string Build() const;
  void WriteTo(const std::string& path) const;

 private:
  int block_size_;
  uint32_t next_free_;
  bool store_block_size_;
  std::optional<uint16_t> stored_block_size_;
  bool pad_ = false;
  std::vector<std::pair<uint32_t, std::string>> blocks_;
};

//! A production index (.mdx) with character tags, each a single leaf page
//! under its tag header: the 2048-byte file header, then per tag its header
//! (blocks 4 + 4i, 5 + 4i) and its leaf (blocks 6 + 4i, 7 + 4i). Keys are
//! given in the order they are stored.
class MdxBytes {
 public:
  explicit MdxBytes(uint8_t language_id = 0) : language_id_(language_id) {}

  //! A tag over `expression` with keys of key_length bytes (each key padded
  //! with spaces), each with its record number; descending sets option 0x08.
  MdxBytes& Tag(std::string name, std::string expression, int key_length,
                std::vector<std::pair<std::string, uint32_t>> keys, bool descending = false);

  std::string Build() const;
  void WriteTo(const std::string& path) const;

 private:
  struct TTag {
    std::string name;
    std::string expression;
    int key_length;
    std::vector<std::pair<std::string, uint32_t>> keys;
    bool descending;
  };

  uint8_t language_id_;
  std::vector<TTag> tags_;
};

//! Little- and big-endian bytes for fixtures.
std::string U16Le(uint16_t value);
std::string U32Le(uint32_t value);
std::string U32Be(uint32_t value);
std::string U64Be(uint64_t value);
std::string DoubleBe(double value);

//! The whole content of a file ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

#endif  // MIROL_TESTS_SUPPORT_DBF_BYTES_H
