// The value's data handling, typed access and stream form.
#include "sqlengine/storage/value/variant.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/stream_io.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using D = TTesselDataType;

// Extended values are kept in this many bytes whatever the platform's long double occupies, so
// they pass through a byte array, with ReadExtended and WriteExtended translating.
constexpr int kExtendedSize = 10;

bool IsAnsiTextType(D type) {
  return type == D::bdtChar || type == D::bdtVarchar || type == D::bdtMemo;
}

// SetTypedValue overwrites data in place only for types that are not listed here. bdtNone counts
// as variable so that a value without a type takes the full path, where it receives one.
bool IsVariableSize(D type) {
  return IsTextDataType(type) || type == D::bdtBlob || type == D::bdtBytes ||
         type == D::bdtVarBytes || type == D::bdtNone;
}

// Bytes of a stored text before its terminator, at most `size` bytes looked
// at (-1: unbounded).
std::int32_t StoredTextBytes(const void* source, bool wide, std::int32_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(source);
  std::int32_t length = 0;
  if (wide) {
    while ((size < 0 || length + 1 < size) && (bytes[length] != 0 || bytes[length + 1] != 0)) {
      length += 2;
    }
    return length;
  }
  while ((size < 0 || length < size) && bytes[length] != 0) ++length;
  return length;
}

}  // namespace

// ---- Life cycle -------------------------------------------------------------

TTesselVariant::TTesselVariant(TTesselDataType data_type) : data_type_(data_type) {}

TTesselVariant::TTesselVariant(TTesselVariant&& other) noexcept { MoveFrom(other); }

TTesselVariant& TTesselVariant::operator=(TTesselVariant&& other) noexcept {
  if (this != &other) {
    ReleaseData();
    MoveFrom(other);
  }
  return *this;
}

TTesselVariant::~TTesselVariant() { ReleaseData(); }

// Overwrites data_ without freeing it, so a caller that may hold a block must run ReleaseData
// first, as the move assignment does. Ownership travels with the pointer: borrowed data stays
// borrowed in the new holder.
void TTesselVariant::MoveFrom(TTesselVariant& other) noexcept {
  data_type_ = other.data_type_;
  null_marker_ = other.null_marker_;
  not_owner_ = other.not_owner_;
  data_size_ = other.data_size_;
  if (other.data_ == other.inline_) {
    // Inline bytes live inside the other object, so they have to be copied; taking over the
    // pointer would leave this value pointing into `other`.
    std::memcpy(inline_, other.inline_, kInlineSize);
    data_ = inline_;
  } else {
    data_ = other.data_;
  }
  // The source ends up null but keeps its data type. Dropping its pointer is what prevents both
  // objects from freeing the same block.
  other.data_ = nullptr;
  other.data_size_ = 0;
  other.not_owner_ = false;
  other.null_marker_ = kNullMarker;
}

// Frees a block only if this value owns it on the heap; inline and borrowed data are merely
// forgotten. Size, null marker and not_owner_ stay as they were, so each caller has to bring them
// in line afterwards.
void TTesselVariant::ReleaseData() noexcept {
  if (OwnsHeapBlock()) TTesselMemoryDeleter()(data_);
  data_ = nullptr;
}

// Makes room for `size` bytes and drops the old data, leaving the new bytes unset. The caller
// still has to fill them and set data_size_ and null_marker_.
std::uint8_t* TTesselVariant::Allocate(std::int32_t size) {
  // The new block is obtained before the old one is released, so an exception from GetMem leaves
  // the present data in place.
  std::uint8_t* fresh =
      size <= kInlineSize ? inline_ : static_cast<std::uint8_t*>(TesselMemoryManager().GetMem(size));
  ReleaseData();
  data_ = fresh;
  not_owner_ = false;
  return fresh;
}

void TTesselVariant::Clear(TTesselDataType data_type) {
  // Must come before not_owner_ is reset, because that flag is what marks a borrowed pointer as
  // not to be freed.
  ReleaseData();
  data_type_ = data_type;
  data_size_ = 0;
  not_owner_ = false;
  null_marker_ = kNullMarker;
}

void TTesselVariant::CheckNotNull() const {
  if (IsNull()) throw ETesselException(kValueIsNull30016);
}

void TTesselVariant::SetDataSize(std::int32_t size) {
  // Only the marker changes here: data, size and type remain. A 4-byte value set to size 0 and
  // then to 4 again is no longer null and has its old bytes back.
  if (size <= 0) {
    null_marker_ = kNullMarker;
    return;
  }
  // Number of leading bytes that survive the resize: growing from 3 to 5 keeps 3, shrinking from 5
  // to 3 also keeps 3.
  const std::int32_t kept = data_ != nullptr ? std::min(data_size_, size) : 0;
  // An owned heap block is resized as a heap block even if the new size would fit inline.
  if (data_ != nullptr && !not_owner_ && data_ != inline_) {
    void* block = data_;
    TesselMemoryManager().ReallocMem(block, size, true);
    data_ = static_cast<std::uint8_t*>(block);
  } else if (data_ != inline_ || size > kInlineSize) {
    // No data, borrowed data, or inline data that outgrows its room.
    auto* fresh = size <= kInlineSize
                      ? inline_
                      : static_cast<std::uint8_t*>(TesselMemoryManager().AllocMem(size));
    // Borrowed data is copied here too, so after a resize the value owns its bytes and no longer
    // depends on the lender.
    if (kept > 0) std::memcpy(fresh, data_, static_cast<std::size_t>(kept));
    ReleaseData();
    data_ = fresh;
  }
  // inline_ may still hold bytes of an earlier, longer value, so the part beyond the kept bytes is
  // cleared. Growing inline from 3 to 5 zeroes offsets 3 and 4.
  if (data_ == inline_ && size > kept) std::memset(inline_ + kept, 0, static_cast<std::size_t>(size - kept));
  not_owner_ = false;
  data_size_ = size;
  null_marker_ = 0;
}

// Takes ownership of the block without copying it. With no block or no size the value becomes null
// but keeps its type; the type is not changed on success either, so it has to be set separately.
void TTesselVariant::TakeBuffer(TTesselMemoryPtr block, std::int32_t size) {
  if (block == nullptr || size <= 0) {
    Clear(data_type_);
    return;
  }
  ReleaseData();
  data_ = block.release();
  data_size_ = size;
  not_owner_ = false;
  null_marker_ = 0;
}

// With `copy` false the value only points at the caller's memory, which must then stay valid and
// in place for as long as the value refers to it. With `copy` true the bytes become the value's
// own.
void TTesselVariant::SetBuffer(const void* data, std::int32_t size, bool copy,
                               TTesselDataType data_type) {
  if (!copy) {
    ReleaseData();
    data_ = static_cast<std::uint8_t*>(const_cast<void*>(data));
  } else {
    if (size <= 0) TesselMemoryManager().GetMem(size);  // refused: 30286
    // Inline data is overwritten whenever the new size fits, a heap block only when the size is
    // exactly the same. Borrowed memory is never written to.
    const bool reuse = !not_owner_ && data_ != nullptr &&
                       (data_ == inline_ ? size <= kInlineSize : data_size_ == size);
    if (reuse) {
      // memmove rather than memcpy, since the source may overlap the bytes being overwritten.
      std::memmove(data_, data, static_cast<std::size_t>(size));
    } else {
      // `data` may lie inside the present data: copy before releasing it.
      std::uint8_t* fresh = size <= kInlineSize
                                ? inline_
                                : static_cast<std::uint8_t*>(TesselMemoryManager().GetMem(size));
      std::memmove(fresh, data, static_cast<std::size_t>(size));
      if (data_ != fresh) ReleaseData();
      data_ = fresh;
    }
  }
  data_size_ = size;
  data_type_ = data_type;
  null_marker_ = 0;
  not_owner_ = !copy;
}

// Returns false for a null value and leaves the destination untouched. A capacity of -1 skips the
// size check, so the caller then vouches for at least data_size_ bytes of room.
bool TTesselVariant::GetBuffer(void* destination, std::int32_t capacity) const {
  if (IsNull()) return false;
  if (capacity != -1 && capacity < data_size_) {
    throw ETesselException(kBufferSizeExceeded20056);
  }
  std::memcpy(destination, data_, static_cast<std::size_t>(data_size_));
  return true;
}

void TTesselVariant::Assign(const TTesselVariant& other, bool copy) {
  // Self-assignment has to stop here, because Clear would destroy the data about to be copied.
  if (&other == this) return;
  Clear(TTesselDataType::bdtNone);
  data_type_ = other.data_type_;
  data_size_ = other.data_size_;
  null_marker_ = other.null_marker_;
  not_owner_ = !copy;
  if (other.IsNull()) return;
  if (!copy) {
    // The borrowed pointer may lead into the other value's inline_ buffer, so `other` must outlive
    // this value and must not be moved or changed meanwhile.
    data_ = other.data_;
    return;
  }
  // A BLOB may carry bytes past its data size (a terminator of its own):
  // the whole block goes with it.
  std::int64_t bytes = other.data_size_;
  if (IsBlobDataType(other.data_type_) && other.OwnsHeapBlock()) {
    // Only the copied amount grows, not data_size_: 5 data bytes in a 6-byte block copy 6 bytes
    // while the size stays 5.
    bytes = std::max(bytes, TesselMemoryManager().GetMemoryBlockSize(other.data_));
  }
  std::uint8_t* fresh = Allocate(static_cast<std::int32_t>(bytes));
  std::memcpy(fresh, other.data_, static_cast<std::size_t>(bytes));
}

// Changes the type without reporting a failed conversion: the value then becomes null in the new
// type. ConvertTo performs the same change but lets the exception through.
void TTesselVariant::SetDataType(TTesselDataType data_type) {
  if (IsNull()) {
    Clear(data_type);
    return;
  }
  try {
    ConvertTo(data_type);
  } catch (const std::exception&) {
    Clear(data_type);
  }
}

void TTesselVariant::ConvertTo(TTesselDataType data_type) {
  if (data_type == data_type_) return;
  if (IsNull()) {
    Clear(data_type);
    return;
  }
  // The result goes into a separate buffer because the conversion reads from data_, which Allocate
  // releases. A conversion that throws leaves the value with its old type and data.
  TTesselStoredValue converted;
  ConvertStoredValue(data_, data_type_, data_type, converted, data_size_);
  std::uint8_t* fresh = Allocate(converted.Size());
  std::memcpy(fresh, converted.Data(), static_cast<std::size_t>(converted.Size()));
  data_type_ = data_type;
  data_size_ = converted.Size();
  null_marker_ = 0;
}

// ---- Typed access -----------------------------------------------------------

void TTesselVariant::SetTypedValue(const void* source, TTesselDataType kind, std::int32_t size) {
  // Storing the same fixed-size type again reuses the present bytes without allocating. This also
  // works after SetDataSize(0), which marks the value null but keeps its data.
  if (kind == data_type_ && data_ != nullptr && !not_owner_ && !IsVariableSize(kind) &&
      data_size_ == DataTypeSize(kind, 0)) {
    std::memcpy(data_, source, static_cast<std::size_t>(data_size_));
    null_marker_ = 0;
    return;
  }
  // From here on the value is null until the last line resets the marker, so a failing conversion
  // leaves it null with its type kept.
  Clear(data_type_);
  if (data_type_ == D::bdtNone) data_type_ = kind;
  const bool wide = IsWideTextDataType(kind);
  const bool text = IsTextDataType(kind);
  // An empty text is no value, whatever the value's type.
  if (text && StoredTextBytes(source, wide, size) == 0) return;
  if (kind == data_type_) {
    if (text) {
      const std::int32_t bytes = StoredTextBytes(source, wide, size);
      // The terminator is part of data_size_: "abc" takes 3 + 1 = 4 bytes as ANSI text and 6 + 2 =
      // 8 as wide text. GetTextLength takes it off again.
      const std::int32_t terminator = wide ? 2 : 1;
      std::uint8_t* fresh = Allocate(bytes + terminator);
      std::memcpy(fresh, source, static_cast<std::size_t>(bytes));
      std::memset(fresh + bytes, 0, static_cast<std::size_t>(terminator));
      data_size_ = bytes + terminator;
    } else {
      const auto bytes = static_cast<std::int32_t>(DataTypeSize(kind, 0));
      std::memcpy(Allocate(bytes), source, static_cast<std::size_t>(bytes));
      data_size_ = bytes;
    }
  } else {
    TTesselStoredValue converted;
    ConvertStoredValue(source, kind, data_type_, converted, size);
    std::memcpy(Allocate(converted.Size()), converted.Data(),
                static_cast<std::size_t>(converted.Size()));
    data_size_ = converted.Size();
  }
  null_marker_ = 0;
}

// Copies the value as `kind` into the target, which needs room for DataTypeSize(kind, 0) bytes,
// and throws on null. The stored value is not altered by a conversion.
void TTesselVariant::GetFixedValue(void* target, TTesselDataType kind) const {
  CheckNotNull();
  const auto bytes = static_cast<std::size_t>(DataTypeSize(kind, 0));
  // The size check keeps the direct copy from reading past data that is shorter than its type
  // calls for.
  if (kind == data_type_ && data_size_ >= static_cast<std::int32_t>(bytes)) {
    std::memcpy(target, data_, bytes);
    return;
  }
  TTesselStoredValue converted;
  ConvertStoredValue(data_, data_type_, kind, converted, data_size_);
  std::memcpy(target, converted.Data(), bytes);
}

void TTesselVariant::SetAsShortInt(std::int8_t value) { SetTypedValue(&value, D::bdtShortInt); }
void TTesselVariant::SetAsSmallInt(std::int16_t value) { SetTypedValue(&value, D::bdtSmallInt); }
void TTesselVariant::SetAsInteger(std::int32_t value) { SetTypedValue(&value, D::bdtInteger); }
void TTesselVariant::SetAsLargeInt(std::int64_t value) { SetTypedValue(&value, D::bdtLargeInt); }
void TTesselVariant::SetAsByte(std::uint8_t value) { SetTypedValue(&value, D::bdtByte); }
void TTesselVariant::SetAsWord(std::uint16_t value) { SetTypedValue(&value, D::bdtWord); }
void TTesselVariant::SetAsCardinal(std::uint32_t value) { SetTypedValue(&value, D::bdtCardinal); }
void TTesselVariant::SetAsSingle(float value) { SetTypedValue(&value, D::bdtSingle); }
void TTesselVariant::SetAsDouble(double value) { SetTypedValue(&value, D::bdtDouble); }
void TTesselVariant::SetAsCurrency(double value) { SetTypedValue(&value, D::bdtCurrency); }
void TTesselVariant::SetAsDateDays(std::int32_t day) { SetTypedValue(&day, D::bdtDate); }
void TTesselVariant::SetAsTimeMSecs(std::int32_t milliseconds) {
  SetTypedValue(&milliseconds, D::bdtTime);
}

void TTesselVariant::SetAsString(std::string_view value) {
  // The text ends at its first zero character, as stored text does: "ab\0cd" is stored as "ab" in
  // 3 bytes including the terminator. An empty text makes the value null.
  const std::size_t zero = value.find('\0');
  if (zero != std::string_view::npos) value = value.substr(0, zero);
  SetTypedValue(value.data(), D::bdtVarchar, static_cast<std::int32_t>(value.size()));
}

void TTesselVariant::SetAsWideString(std::u16string_view value) {
  const std::size_t zero = value.find(u'\0');
  if (zero != std::u16string_view::npos) value = value.substr(0, zero);
  // SetTypedValue counts in bytes, hence two for each UTF-16 unit.
  SetTypedValue(value.data(), D::bdtWideVarchar, static_cast<std::int32_t>(value.size() * 2));
}

void TTesselVariant::SetAsExtended(long double value) {
  std::uint8_t bytes[kExtendedSize];
  WriteExtended(bytes, value);
  SetTypedValue(bytes, D::bdtExtended);
}

void TTesselVariant::SetAsBoolean(bool value) {
  const std::int16_t flag = value ? kTesselTrue : kTesselFalse;
  SetTypedValue(&flag, D::bdtBoolean);
}

void TTesselVariant::SetAsDate(double date_time) { SetAsDateDays(DateTimeToDateValue(date_time)); }

void TTesselVariant::SetAsTime(double date_time) {
  SetAsTimeMSecs(DateTimeToTimeValue(date_time));
}

void TTesselVariant::SetAsTimeStamp(std::int32_t day, std::int32_t milliseconds) {
  // Day first, then milliseconds; GetAsTimeStamp unpacks the pair in the same order.
  const std::int32_t pair[2] = {day, milliseconds};
  SetTypedValue(pair, D::bdtTimeStamp);
}

void TTesselVariant::SetAsDateTime(double date_time) {
  std::int32_t day = 0;
  std::int32_t milliseconds = 0;
  DateTimeToTimeStampValue(date_time, day, milliseconds);
  SetAsTimeStamp(day, milliseconds);
}

std::int8_t TTesselVariant::GetAsShortInt() const { return GetFixed<std::int8_t>(D::bdtShortInt); }
std::int16_t TTesselVariant::GetAsSmallInt() const { return GetFixed<std::int16_t>(D::bdtSmallInt); }
std::int32_t TTesselVariant::GetAsInteger() const { return GetFixed<std::int32_t>(D::bdtInteger); }
std::int64_t TTesselVariant::GetAsLargeInt() const { return GetFixed<std::int64_t>(D::bdtLargeInt); }
std::uint8_t TTesselVariant::GetAsByte() const { return GetFixed<std::uint8_t>(D::bdtByte); }
std::uint16_t TTesselVariant::GetAsWord() const { return GetFixed<std::uint16_t>(D::bdtWord); }
std::uint32_t TTesselVariant::GetAsCardinal() const { return GetFixed<std::uint32_t>(D::bdtCardinal); }
float TTesselVariant::GetAsSingle() const { return GetFixed<float>(D::bdtSingle); }
double TTesselVariant::GetAsDouble() const { return GetFixed<double>(D::bdtDouble); }
// A currency amount is held as a double, so sums gather binary fractions
// (0.1 + 0.2 is 0.30000000000000004); reading it back as currency rounds it
// to the four decimals a currency has, halves to even.
double TTesselVariant::GetAsCurrency() const {
  const double amount = GetFixed<double>(D::bdtCurrency);
  constexpr double kLargestScalable = 9.0e14;
  // Written as a negated comparison so that NaN, which fails every comparison, is returned
  // unchanged along with infinities and amounts too large to scale.
  if (!(std::fabs(amount) < kLargestScalable)) return amount;
  // For 0.1 + 0.2 the product lies just above 3000, rounds to 3000 and gives 0.3. The half-to-even
  // rule is that of the default floating-point rounding mode, which nearbyint follows.
  return std::nearbyint(amount * 10000.0) / 10000.0;
}
std::int32_t TTesselVariant::GetAsDateDays() const { return GetFixed<std::int32_t>(D::bdtDate); }
std::int32_t TTesselVariant::GetAsTimeMSecs() const { return GetFixed<std::int32_t>(D::bdtTime); }

long double TTesselVariant::GetAsExtended() const {
  std::uint8_t bytes[kExtendedSize];
  GetFixedValue(bytes, D::bdtExtended);
  return ReadExtended(bytes);
}

// Any nonzero stored flag reads as true, not just kTesselTrue.
bool TTesselVariant::GetAsBoolean() const { return GetFixed<std::int16_t>(D::bdtBoolean) != 0; }

double TTesselVariant::GetAsDate() const { return DateValueToDateTime(GetAsDateDays()); }

double TTesselVariant::GetAsTime() const { return TimeValueToDateTime(GetAsTimeMSecs()); }

void TTesselVariant::GetAsTimeStamp(std::int32_t& day, std::int32_t& milliseconds) const {
  std::int32_t pair[2] = {0, 0};
  GetFixedValue(pair, D::bdtTimeStamp);
  day = pair[0];
  milliseconds = pair[1];
}

double TTesselVariant::GetAsDateTime() const {
  std::int32_t day = 0;
  std::int32_t milliseconds = 0;
  GetAsTimeStamp(day, milliseconds);
  return TimeStampValueToDateTime(day, milliseconds);
}

std::string TTesselVariant::GetAsString() const {
  CheckNotNull();
  if (IsAnsiTextType(data_type_)) {
    const auto* text = reinterpret_cast<const char*>(data_);
    const std::size_t limit = data_size_ > 0 ? static_cast<std::size_t>(data_size_ - 1) : 0;
    const void* zero = std::memchr(text, 0, limit);
    return std::string(text, zero != nullptr ? static_cast<const char*>(zero) - text : limit);
  }
  TTesselStoredValue converted;
  ConvertStoredValue(data_, data_type_, D::bdtVarchar, converted, data_size_);
  // The converted size counts the one-byte terminator, which does not belong in the returned
  // string.
  return std::string(reinterpret_cast<const char*>(converted.Data()),
                     static_cast<std::size_t>(converted.Size() - 1));
}

std::u16string TTesselVariant::GetAsWideString() const {
  CheckNotNull();
  const std::uint8_t* source = data_;
  std::int32_t size = data_size_;
  // Declared outside the branch because `source` may point into it until the text has been copied.
  TTesselStoredValue converted;
  if (!IsWideTextDataType(data_type_)) {
    ConvertStoredValue(data_, data_type_, D::bdtWideVarchar, converted, data_size_);
    source = converted.Data();
    size = converted.Size();
  }
  const std::int32_t bytes = StoredTextBytes(source, true, size);
  std::u16string text(static_cast<std::size_t>(bytes / 2), u'\0');
  std::memcpy(text.data(), source, static_cast<std::size_t>(bytes));
  return text;
}

// Works from the stored size without scanning for a terminator. BLOBs give their byte count, ANSI
// strings leave out one byte, and wide strings count UTF-16 units: 8 bytes give 8 / 2 - 1 = 3.
// Null and other types give -1.
std::int32_t TTesselVariant::GetTextLength() const {
  if (IsNull()) return -1;
  if (IsBlobDataType(data_type_)) return data_size_;
  if (IsAnsiStringDataType(data_type_)) return data_size_ - 1;
  if (IsWideStringDataType(data_type_)) return data_size_ / 2 - 1;
  return -1;
}

bool TTesselVariant::IsNumeric() const { return IsNumericDataType(data_type_); }
bool TTesselVariant::IsInteger() const { return IsIntegerDataType(data_type_); }
bool TTesselVariant::IsText() const { return IsTextDataType(data_type_); }
bool TTesselVariant::IsWideText() const { return IsWideTextDataType(data_type_); }
bool TTesselVariant::IsBlob() const { return IsBlobDataType(data_type_); }
bool TTesselVariant::IsDateTime() const { return IsDateTimeDataType(data_type_); }

// ---- Stream form -------------------------------------------------------------

void TTesselVariant::LoadFromStream(TStream& stream) {
  Clear(D::bdtNone);
  std::uint8_t type = 0;
  std::uint8_t marker = 0;
  LoadDataFromStream(&type, 1, stream, kReadType10183);
  data_type_ = static_cast<D>(type);
  LoadDataFromStream(&marker, 1, stream, kReadMarker10184);
  // A null value ends after these two bytes, so nothing more may be read; the stream already
  // stands at whatever follows.
  if (marker != 0) return;
  std::int32_t size = 0;
  LoadDataFromStream(&size, 4, stream, kReadSize10185);
  if (size <= 0) {
    throw ETesselException(kAllocateZeroBytes30286);
  }
  const std::int64_t available = stream.Size() - stream.Position();
  // Checked before allocating, so a damaged size cannot request memory for more bytes than the
  // stream still holds.
  if (size > available) {
    throw ETesselException(kReadData10186,
                           {stream.Position(), stream.Size(), size, std::max<std::int64_t>(available, 0)});
  }
  std::uint8_t* fresh = Allocate(size);
  // If the read throws, the partly filled buffer is released and the value stays null. The guard
  // is dismissed only once all the data has arrived.
  TScopeGuard clear_on_failure([this] { Clear(data_type_); });
  LoadDataFromStream(fresh, size, stream, kReadData10186);
  clear_on_failure.Dismiss();
  data_size_ = size;
  null_marker_ = 0;
}

void TTesselVariant::SaveToStream(TStream& stream) const {
  const auto type = static_cast<std::uint8_t>(data_type_);
  // A value can count as null while its marker is 0. A nonzero marker is written even then, since
  // LoadFromStream would otherwise expect a size and data.
  const std::uint8_t marker = IsNull() ? (null_marker_ != 0 ? null_marker_ : kNullMarker) : 0;
  SaveDataToStream(&type, 1, stream, kWriteType10179);
  SaveDataToStream(&marker, 1, stream, kWriteMarker10180);
  if (marker != 0) return;
  // The layout must match LoadFromStream step by step: a 4-byte integer takes 1 + 1 + 4 + 4 = 10
  // bytes, a null value 2.
  SaveDataToStream(&data_size_, 4, stream, kWriteSize10181);
  SaveDataToStream(data_, data_size_, stream, kWriteData10182);
}
