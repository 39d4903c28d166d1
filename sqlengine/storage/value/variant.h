// TTesselVariant: the engine's one typed value. SQL parameters, constants and
// results of expressions, default values and check bounds, field values read
// from and written to record buffers all live in it.
//
// A value carries its data type, the byte size of its data, the data in the
// type's stored form (data_types.h), an ownership flag and a null
// marker (255 null, 0 not null). It behaves like a typed slot: once it has a
// type, every typed setter converts what it is given into that type
// (value_convert.h); a value of type bdtNone takes the type of the first
// value stored. An empty text is stored as no data, that is as null.
//
// Data and ownership. The data lies in one of three places:
//   - inside the value, for data of up to 16 bytes that is not of a BLOB
//     type (numbers, dates, short texts): no allocation;
//   - in a block of the engine memory manager that the value owns;
//   - in memory the value borrows (NotOwner): a record buffer or another
//     value's data, handed over by SetBuffer or Assign without copying. The
//     lender keeps ownership, and the memory must outlive the value's use of
//     it; the value never frees or resizes it.
// Marking a value null (SetNull) keeps its type and data; IsNull is true when
// the marker is set or there is no data.
//
// Stream form (SaveToStream / LoadFromStream):
//   OFFSET  SIZE       FIELD
//   0       1          data type code
//   1       1          null marker (0: a value follows; any other: null)
//   2       4          data size, signed little-endian   (only when not null)
//   6       data size  the stored form                   (only when not null)
// A null bdtInteger is 07 FF; the bdtInteger 1 is 07 00 04 00 00 00 01 00 00 00.
//
// Errors (ETesselException): 30016 a typed getter or CheckNotNull on a null
// value; 20056 GetBuffer into too small a buffer; 30113 / 30114 variant
// kinds without an engine form; 10179-10182 short writes and 10183-10186
// short reads of the stream form (a stored size of 0 or less, or one beyond
// what the stream still holds, fails as a short read of the data before
// anything is allocated); 30051 / 30052 from conversions. Operators raise as
// value_operators.cpp says.
//
// Thread safety: a value takes no lock; it belongs to one statement,
// parameter list, definition or cursor at a time.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_VARIANT_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_VARIANT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io/stream.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/value/data_types.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/value/value_compare.h"

class TVariant;

class TTesselVariant {
 public:
  static constexpr std::uint8_t kNullMarker = 255;
  static constexpr std::int32_t kInlineSize = 16;

  // A null value of the type; no data.
  explicit TTesselVariant(TTesselDataType data_type = TTesselDataType::bdtNone);
  // Copying is explicit (Assign); moving hands the data over, a borrowed
  // block stays borrowed.
  TTesselVariant(const TTesselVariant&) = delete;
  TTesselVariant& operator=(const TTesselVariant&) = delete;
  TTesselVariant(TTesselVariant&& other) noexcept;
  TTesselVariant& operator=(TTesselVariant&& other) noexcept;
  virtual ~TTesselVariant();

  // ---- Data and ownership ----------------------------------------------------
  // Releases owned data; then no data, the given type, size 0, owner, null.
  void Clear(TTesselDataType data_type);
  // Sets the null marker; type and data stay.
  void SetNull() { null_marker_ = kNullMarker; }
  bool IsNull() const { return null_marker_ != 0 || data_ == nullptr; }
  // 30016 "Value is Null" when IsNull.
  void CheckNotNull() const;
  // 0 (or less) marks the value null and keeps the data. Otherwise the data
  // is resized keeping the common prefix (added bytes are 0); borrowed data
  // is copied into data of the value's own; the value is then not null.
  void SetDataSize(std::int32_t size);
  // Takes a block of the engine memory manager as the data, releasing the
  // value's earlier data. No block or a size of 0 or less clears the value
  // (Clear with its type) and frees the block.
  void TakeBuffer(TTesselMemoryPtr block, std::int32_t size);
  // Without copy the value borrows `data`; with copy it copies `size` bytes
  // into data of its own (a size of 0 is refused by the memory manager,
  // 30286). Then: that size and type, not null.
  void SetBuffer(const void* data, std::int32_t size, bool copy, TTesselDataType data_type);
  // Copies the data out; false when null. capacity -1 is unchecked; a
  // capacity below the data size raises 20056.
  bool GetBuffer(void* destination, std::int32_t capacity) const;
  // Becomes the other value: type, size, null marker and data, copied or
  // borrowed. A copy of a BLOB type takes the other's whole block.
  virtual void Assign(const TTesselVariant& other, bool copy);
  // A null value only changes its type; a value converts, and becomes a null
  // of the new type when the conversion fails.
  void SetDataType(TTesselDataType data_type);
  // Converts the data into the type; conversion errors (30051, 30052)
  // propagate and leave the value unchanged. A null value is cleared to it.
  void ConvertTo(TTesselDataType data_type);

  TTesselDataType DataType() const { return data_type_; }
  std::int32_t DataSize() const { return data_size_; }
  const std::uint8_t* Data() const { return data_; }
  // The data for writing into. REQUIRES: the value holds data of its own
  // (not NotOwner()).
  std::uint8_t* MutableData() { return data_; }
  std::uint8_t NullMarker() const { return null_marker_; }
  bool NotOwner() const { return not_owner_; }

  // ---- Typed access ------------------------------------------------------------
  // Setters store into the value's type (converting), getters read in their
  // type (converting on the fly). Getters raise 30016 on a null value.
  void SetAsShortInt(std::int8_t value);
  void SetAsSmallInt(std::int16_t value);
  void SetAsInteger(std::int32_t value);
  void SetAsLargeInt(std::int64_t value);
  void SetAsByte(std::uint8_t value);
  void SetAsWord(std::uint16_t value);
  void SetAsCardinal(std::uint32_t value);
  void SetAsString(std::string_view value);        // up to its first zero byte
  void SetAsWideString(std::u16string_view value);  // up to its first zero unit
  void SetAsSingle(float value);
  void SetAsDouble(double value);
  void SetAsExtended(long double value);
  void SetAsCurrency(double value);
  void SetAsBoolean(bool value);
  void SetAsDateDays(std::int32_t day);
  void SetAsDate(double date_time);
  void SetAsTimeMSecs(std::int32_t milliseconds);
  void SetAsTime(double date_time);
  void SetAsTimeStamp(std::int32_t day, std::int32_t milliseconds);
  void SetAsDateTime(double date_time);

  std::int8_t GetAsShortInt() const;
  std::int16_t GetAsSmallInt() const;
  std::int32_t GetAsInteger() const;
  std::int64_t GetAsLargeInt() const;
  std::uint8_t GetAsByte() const;
  std::uint16_t GetAsWord() const;
  std::uint32_t GetAsCardinal() const;
  std::string GetAsString() const;
  std::u16string GetAsWideString() const;
  float GetAsSingle() const;
  double GetAsDouble() const;
  long double GetAsExtended() const;
  // Rounded to four decimals (halves to even).
  double GetAsCurrency() const;
  bool GetAsBoolean() const;
  std::int32_t GetAsDateDays() const;
  double GetAsDate() const;
  std::int32_t GetAsTimeMSecs() const;
  double GetAsTime() const;
  void GetAsTimeStamp(std::int32_t& day, std::int32_t& milliseconds) const;
  double GetAsDateTime() const;

  // Exchange with the platform's variant (variant_exchange.cpp).
  void SetAsVariant(const TVariant& value);
  TVariant GetAsVariant() const;

  // BLOB types: the data size (terminator included); ANSI text: size - 1;
  // wide text: size / 2 - 1; a null value or another type: -1.
  std::int32_t GetTextLength() const;

  bool IsNumeric() const;
  bool IsInteger() const;
  bool IsText() const;
  bool IsWideText() const;
  bool IsBlob() const;
  bool IsDateTime() const;

  // ---- Stream form ---------------------------------------------------------------
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;

  // ---- Comparison (value_compare.cpp) --------------------------------------------
  // Compares with another value. With `partial` texts are compared over the
  // shorter text's length. A BLOB beside a text of another kind is compared
  // as text (CompareText). Without `raw_results` the null results fold into
  // crLess, crGreater and crSame.
  TTesselCompareResult Compare(const TTesselVariant& other, bool raw_results,
                               bool case_insensitive, bool partial) const;
  // Compares this value's BLOB data, read as text of the text value's kind,
  // with the text value; `reversed` puts the text value first.
  TTesselCompareResult CompareText(const TTesselVariant& text, bool reversed, bool partial,
                                   bool case_insensitive) const;

  // ---- Operators (value_operators.cpp) -------------------------------------------
  // Each changes this value in place; the result type of a two-operand
  // operator is the common type of this value's type and the other's.
  // Negate of a Byte, Word or Cardinal gives a SmallInt, Integer or LargeInt,
  // of a Date the Integer of its negated day number. A date or time-stamp
  // result of Add, Multiply or Divide outside 01.01.0001-31.12.9999 is a
  // range error (EArithmeticError kRangeError), as a Byte's beyond 255 is.
  void Negate();
  void Add(const TTesselVariant& other);
  void Multiply(const TTesselVariant& other);
  void Divide(const TTesselVariant& other);
  void Abs();
  void Ceil();
  void Floor();
  // Modulo, Power, Random, Round and Truncate convert their operand in place.
  void Modulo(TTesselVariant& other);
  void Power(TTesselVariant& other);
  void Random(TTesselVariant* other);
  void Round(TTesselVariant* decimals);
  void Truncate(TTesselVariant* decimals);
  void Sign();
  void BitAnd(const TTesselVariant& other);
  void BitOr(const TTesselVariant& other);
  void BitXor(const TTesselVariant& other);
  void BitNot();
  void ShiftLeft(const TTesselVariant& other);
  void ShiftRight(const TTesselVariant& other);
  // Hexadecimal text: style 1 prefixes "$", style 2 "0x" and lower-cases.
  void ToHex(int style);

 protected:
  // Stores a value given in its stored form of type `kind`, converting it
  // into the value's type (a bdtNone value takes `kind`). Text is read up to
  // its terminator (or `size` bytes); an empty text stores nothing. A failed
  // conversion leaves the value cleared, null, of its type.
  void SetTypedValue(const void* source, TTesselDataType kind, std::int32_t size = -1);

 private:
  // Round (`round`) or Truncate with a number of decimals.
  void RoundToDecimals(TTesselVariant& decimals, bool round);
  // Reads the value in its stored form of type `kind` into `target`
  // (DataTypeSize(kind, 0) bytes). REQUIRES: kind is not a text type.
  void GetFixedValue(void* target, TTesselDataType kind) const;
  template <typename T>
  T GetFixed(TTesselDataType kind) const {
    T value{};
    GetFixedValue(&value, kind);
    return value;
  }
  // Room for `size` bytes of data of the value's own (contents undefined),
  // releasing what it held before.
  std::uint8_t* Allocate(std::int32_t size);
  // Releases owned data; the fields other than data_ are left alone.
  void ReleaseData() noexcept;
  // Add, Multiply, Divide after the conversion to the common type: `other`
  // in this value's type, combined in their stored forms (`op` names the
  // operation); raises EArithmeticError as the stored arithmetic does.
  void ArithmeticWith(const TTesselVariant& other, std::uint8_t op);
  // BitAnd, BitOr, BitXor after the conversion to the common type; `op`
  // names the operation, `code` is raised for a type without bits.
  void BitOperation(const TTesselVariant& other, std::uint8_t op, const TTesselError& code);
  bool OwnsHeapBlock() const { return data_ != nullptr && !not_owner_ && data_ != inline_; }
  void MoveFrom(TTesselVariant& other) noexcept;

  TTesselDataType data_type_ = TTesselDataType::bdtNone;
  std::uint8_t null_marker_ = kNullMarker;  // 255 null, 0 not null
  bool not_owner_ = false;                  // data_ is borrowed
  std::int32_t data_size_ = 0;              // bytes of data_ holding the value
  std::uint8_t* data_ = nullptr;            // inline_, an owned block, borrowed memory or null
  alignas(16) std::uint8_t inline_[kInlineSize];
};

// One engine value per field of a table, in field order.
using TTesselArrayOfTTesselVariant = std::vector<TTesselVariant>;

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_VARIANT_H
