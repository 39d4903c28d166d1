// Text encodings of binary values: a registry of encoding classes that turn
// bytes into text and back (hexadecimal, MIME base 64, UU and XX coding, and
// a plain copy). The value type uses them when bytes or BLOBs are shown or
// given as text; MIME base 64 (id 4196) is the default.
//
//   CLASS                  PARENT              ID     NAME
//   TStringFormat          -                   1      "copy Input to Output"
//   TStringFormat_HEX      TStringFormat       16     "Hexadecimal"
//   TStringFormat_HEXL     TStringFormat_HEX   1016   "Hexadecimal lowercase"
//   TStringFormat_MIME64   TStringFormat_HEX   4196   "MIME Base 64"
//   TStringFormat_UU       TStringFormat       21845  "UU Coding"
//   TStringFormat_XX       TStringFormat_UU    22616  "XX Coding"
//
// Each character table starts with the alphabet (16 digits, then X and $ for
// hexadecimal; 64 characters and "=" for base 64; 64 characters for UU and
// XX); the rest are separators that the validity check admits and the
// decoders skip.
//
// UU and XX text is a run of lines without line breaks: each line is one
// length character (the alphabet character whose index is the line's byte
// count, at most 45) and then ceil(count * 4 / 3) characters, each carrying 6
// bits, the last one padded with zero bits.
//
// Bytes and texts are std::string (8-bit engine text). Failures raise
// EStringFormat with the encoding's own texts.
//
// Thread safety: the encodings are stateless; the registry is guarded.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_STRING_FORMAT_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_STRING_FORMAT_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/text/error_family.h"

// Why bytes and text could not be turned into each other.
enum class TStringFormatErrorKind : std::uint8_t {
  kUnknownFormat,  // "String Format \"<id>\" not exists."
  kNotEncodable,   // "Input can not be convert to <name> Format."
  kNotDecodable,   // "Input is not an valid <name> Format."
};

// A family of its own: it carries the encoding it is about, by id and by
// name (empty for an id no encoding has).
class EStringFormat : public std::runtime_error, public EFamilyError {
 public:
  EStringFormat(TStringFormatErrorKind kind, int format_id, const std::string& format_name);

  TErrorFamily Family() const noexcept override { return TErrorFamily::kStringFormat; }
  TStringFormatErrorKind Kind() const noexcept { return kind_; }
  int FormatId() const noexcept { return format_id_; }
  const std::string& FormatName() const noexcept { return format_name_; }

 private:
  TStringFormatErrorKind kind_;
  int format_id_;
  std::string format_name_;
};

inline constexpr int kDefaultStringFormatId = 4196;

// The plain copy, and the base of every encoding. The encodings are used
// through their one registered instance each.
class TStringFormat {
 public:
  TStringFormat() = default;
  TStringFormat(const TStringFormat&) = delete;
  TStringFormat& operator=(const TStringFormat&) = delete;
  virtual ~TStringFormat() = default;

  virtual std::string Decode(std::string_view text) const;
  virtual std::string Encode(std::string_view bytes) const;
  virtual std::string Name() const;
  virtual int FormatId() const;
  // Whether the input may be given to Decode (`decoding`) or Encode.
  virtual bool IsValid(std::string_view data, bool decoding) const;
};

class TStringFormat_HEX : public TStringFormat {
 public:
  std::string Decode(std::string_view text) const override;
  std::string Encode(std::string_view bytes) const override;
  std::string Name() const override;
  int FormatId() const override;
  bool IsValid(std::string_view data, bool decoding) const override;
  virtual std::string_view CharacterTable() const;
};

class TStringFormat_HEXL : public TStringFormat_HEX {
 public:
  std::string Name() const override;
  int FormatId() const override;
  std::string_view CharacterTable() const override;
};

class TStringFormat_MIME64 : public TStringFormat_HEX {
 public:
  std::string Decode(std::string_view text) const override;
  std::string Encode(std::string_view bytes) const override;
  std::string Name() const override;
  int FormatId() const override;
  std::string_view CharacterTable() const override;
};

class TStringFormat_UU : public TStringFormat {
 public:
  // Raises EStringFormat for a line whose length character is not in the
  // alphabet or counts more than 45 bytes.
  std::string Decode(std::string_view text) const override;
  std::string Encode(std::string_view bytes) const override;
  std::string Name() const override;
  int FormatId() const override;
  bool IsValid(std::string_view data, bool decoding) const override;
  virtual std::string_view CharacterTable() const;
};

class TStringFormat_XX : public TStringFormat_UU {
 public:
  std::string Name() const override;
  int FormatId() const override;
  std::string_view CharacterTable() const override;
};

// Adds an encoding to the registry, replacing one with the same id; an
// encoding whose id is -1 is skipped. The object must live as long as the
// process. The six encodings above are registered at start.
void RegisterStringFormat(const TStringFormat& format);
// The registered encoding with the id (-1: the default id), or null.
const TStringFormat* FindFormat(int id);

// Encode and decode through the registry. No input (null) or id 0 gives an
// empty result; a negative length means up to the first zero byte. Raises
// EStringFormat "String Format \"<id>\" not exists." for an unknown id, and
// "Input can not be convert to <name> Format." / "Input is not an valid
// <name> Format." when the input does not pass the encoding's check.
std::string FormatEncode(const void* bytes, std::int64_t length, int id);
std::string FormatDecode(const char* text, std::int64_t length, int id);
inline std::string FormatEncode(std::string_view bytes, int id) {
  return FormatEncode(bytes.data() != nullptr ? bytes.data() : "",
                      static_cast<std::int64_t>(bytes.size()), id);
}
inline std::string FormatDecode(std::string_view text, int id) {
  return FormatDecode(text.data() != nullptr ? text.data() : "",
                      static_cast<std::int64_t>(text.size()), id);
}

// The CRC-32 of the engine's name hash: the reflected table of polynomial
// 0xEDB88320, from the caller's start value, with no inversion at either
// end. No data, or a length of 0 or less, returns the start value.
std::uint32_t Crc32(std::uint32_t start, const void* data, std::int64_t length);

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_STRING_FORMAT_H
