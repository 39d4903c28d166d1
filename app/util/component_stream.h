// Component stream: the binary form in which a persistent object stores the
// properties it declares through DefineProperties, over a byte buffer.
//
// Byte layout (all integers little-endian, two's complement):
//
//   properties := { property } 0x00           the end marker is vaNull
//   property   := NAMELEN:u8 NAME[NAMELEN] value
//   value      := list | integer
//   list       := 0x01 (vaList) { value } 0x00 (vaNull)
//   integer    := 0x02 (vaInt8)  i8
//               | 0x03 (vaInt16) i16
//               | 0x04 (vaInt32) i32
//               | 0x13 (vaInt64) i64
//
// A writer always picks the smallest integer form that holds the value; a
// reader accepts all four wherever an integer is expected. Property names
// are compared without regard to ASCII case.
//
// Failures while reading raise EFilerError with the class library's texts:
// "Stream read error" when the bytes end early, "Invalid property value"
// when a value has an unexpected type, "Property %s does not exist" for a
// property the object does not declare. A failed read leaves the reader's
// position undefined; the buffer itself is never changed.
//
// Thread safety: none; a reader or writer belongs to one thread.
#ifndef MIROL_APP_UTIL_COMPONENT_STREAM_H
#define MIROL_APP_UTIL_COMPONENT_STREAM_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TPersistent;
class TComponentReader;
class TComponentWriter;

// Type markers of stored values; the numbers are the stored bytes.
enum class TValueType : uint8_t {
  vaNull = 0,  // end of a list or of the properties
  vaList = 1,  // a list of values follows, ended by vaNull
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaInt64 = 19,
};

// What readers and writers share: the ancestor being compared against, and
// the hook through which an object declares a property.
class TFiler {
 public:
  using TReaderProc = std::function<void(TComponentReader& reader)>;
  using TWriterProc = std::function<void(TComponentWriter& writer)>;

  TFiler() = default;
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;
  virtual ~TFiler() = default;

  // The object this one inherits its values from (null: none). A writer
  // stores only what differs from it. The ancestor must outlive every
  // DefineProperties call made through this filer.
  const TPersistent* Ancestor() const { return ancestor_; }
  void SetAncestor(const TPersistent* ancestor) { ancestor_ = ancestor; }

  // Called by DefineProperties. A writer stores the property when
  // `has_data`; a reader calls `read_data` when the property it is reading
  // has this name.
  virtual void DefineProperty(std::string_view name, const TReaderProc& read_data, const TWriterProc& write_data,
                              bool has_data) = 0;

 private:
  const TPersistent* ancestor_ = nullptr;  // not owned
};

class TComponentWriter final : public TFiler {
 public:
  // Appends to `out`, which must outlive the writer.
  explicit TComponentWriter(std::vector<uint8_t>* out);

  void DefineProperty(std::string_view name, const TReaderProc& read_data, const TWriterProc& write_data,
                      bool has_data) override;

  // Writes every property `instance` declares, then the end marker.
  void WriteProperties(TPersistent& instance);

  void WriteListBegin();
  void WriteListEnd();
  // The smallest of the four integer forms that holds `value`.
  void WriteInteger(int64_t value);
  // REQUIRES: name.size() <= 255 (names are the program's own constants).
  void WritePropName(std::string_view name);

 private:
  void WriteValueType(TValueType type);
  void WriteLittleEndian(uint64_t bits, size_t size);

  std::vector<uint8_t>* out_;  // not owned
};

class TComponentReader final : public TFiler {
 public:
  // Reads `data`, which must outlive the reader.
  explicit TComponentReader(std::span<const uint8_t> data);

  void DefineProperty(std::string_view name, const TReaderProc& read_data, const TWriterProc& write_data,
                      bool has_data) override;

  // Reads properties into `instance` up to and including the end marker.
  void ReadProperties(TPersistent& instance);

  void ReadListBegin();
  void ReadListEnd();
  // True when the next value is the end marker (which stays unread).
  bool EndOfList();
  // Any of the four integer forms.
  int64_t ReadInt64();
  std::string ReadPropName();

  size_t Position() const { return position_; }

 private:
  TValueType ReadValueType();
  TValueType PeekValueType();
  uint64_t ReadLittleEndian(size_t size);
  void CheckAvailable(size_t size) const;
  [[noreturn]] static void PropValueError();

  std::span<const uint8_t> data_;  // not owned
  size_t position_ = 0;            // next byte to read
  std::string property_name_;      // property being read by ReadProperties
  bool property_handled_ = false;  // a declaration consumed its value
};

#endif  // MIROL_APP_UTIL_COMPONENT_STREAM_H
