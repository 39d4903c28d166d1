// CompareValues and CompareKeyValues.
#include "sqlengine/storage/value/value_compare.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/codepage.h"
#include "platform/text/collation.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/value/variant.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using D = TTesselDataType;
using R = TTesselCompareResult;

// Wide texts up to this many units are compared from the stack.
constexpr std::size_t kWideStackUnits = 256;

// Stored values may lie at odd addresses inside a record buffer, so the bytes are copied out with
// memcpy. Reading through a cast pointer would need an aligned address.
template <typename T>
T Load(const void* data) {
  T value;
  std::memcpy(&value, data, sizeof(T));
  return value;
}

// Uses only the less-than operator, so two values where neither is less come out as crSame. A
// not-a-number on one or both sides therefore gives crSame.
template <typename T>
R Order(T a, T b) {
  return a < b ? R::crLess : (b < a ? R::crGreater : R::crSame);
}

// Only the sign of the collation's answer counts, so it may be any negative or positive number,
// not just -1 or 1.
R FromSign(int sign) { return sign < 0 ? R::crLess : (sign > 0 ? R::crGreater : R::crSame); }

// The view points into the caller's memory and lives no longer than it. A negative `size` means
// the text must have a terminator, because its length is then found by scanning for one.
std::string_view AnsiText(const void* data, std::int64_t size, std::int32_t length) {
  const char* text = static_cast<const char*>(data);
  std::size_t limit = size >= 0 ? static_cast<std::size_t>(size) : std::string_view(text).size();
  // `length` can only shorten the text. With size 10, length 3 and the bytes "ab" and a zero, the
  // limit becomes 3 and the zero then cuts the view to "ab".
  if (length >= 0 && static_cast<std::size_t>(length) < limit) limit = static_cast<std::size_t>(length);
  const void* zero = std::memchr(text, 0, limit);
  return std::string_view(text, zero != nullptr ? static_cast<const char*>(zero) - text : limit);
}

// A wide text that may lie at an odd address: read in place when aligned,
// otherwise copied into `stack` (or `heap` when it is longer).
class TWideText {
 public:
  // Counts the units before the terminator first, byte by byte so that an odd address does no
  // harm, then decides whether the text can be used where it lies.
  TWideText(const void* data, std::int64_t size, std::int32_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t units = 0;
    // An odd last byte is dropped, as it makes no whole unit: size 7 allows 3 units. A negative
    // size sets no bound, and the scan then relies on the terminator.
    const std::size_t max_units =
        size >= 0 ? static_cast<std::size_t>(size / 2) : static_cast<std::size_t>(-1);
    const std::size_t wanted = length >= 0 ? static_cast<std::size_t>(length) : max_units;
    const std::size_t limit = wanted < max_units ? wanted : max_units;
    while (units < limit && (bytes[units * 2] != 0 || bytes[units * 2 + 1] != 0)) ++units;
    // An aligned text is only viewed, so the caller's buffer must outlive this object.
    if (reinterpret_cast<std::uintptr_t>(data) % alignof(char16_t) == 0) {
      view_ = std::u16string_view(static_cast<const char16_t*>(data), units);
      return;
    }
    char16_t* target = stack_;
    if (units > kWideStackUnits) {
      heap_.resize(units);
      target = heap_.data();
    }
    // Only the counted units are copied, without a terminator. The view carries the length, so
    // nothing may treat `stack_` or `heap_` as terminated text.
    std::memcpy(target, data, units * 2);
    view_ = std::u16string_view(target, units);
  }
  // A copy's view would still point into the stack array or heap text of the object it was copied
  // from, so copying is ruled out.
  TWideText(const TWideText&) = delete;
  TWideText& operator=(const TWideText&) = delete;

  std::u16string_view View() const { return view_; }

 private:
  char16_t stack_[kWideStackUnits];
  std::u16string heap_;
  std::u16string_view view_;
};

// Reached for a type without an order even when both sides share it: two Blob values pass the
// common-type step in CompareValues untouched and end here.
[[noreturn]] void RaiseUnordered(D type) { throw ETesselException(kUnknownDataType30047, {DataTypeToSQLName(type)}); }

// Both sides are of `type` and not null.
R CompareSameType(const void* first, const void* second, D type, std::int32_t length,
                  bool case_insensitive, std::int64_t first_size, std::int64_t second_size) {
  // `length`, `case_insensitive` and the two sizes matter to the text cases alone. The other types
  // read a fixed number of bytes, which the caller must have made available.
  switch (type) {
    case D::bdtChar: case D::bdtVarchar: case D::bdtMemo:
      return FromSign(CompareAnsiText(AnsiText(first, first_size, length),
                                      AnsiText(second, second_size, length), case_insensitive));
    case D::bdtWideChar: case D::bdtWideVarchar: case D::bdtWideMemo: {
      const TWideText a(first, first_size, length);
      const TWideText b(second, second_size, length);
      return FromSign(CompareWideText(a.View(), b.View(), case_insensitive));
    }
    case D::bdtShortInt: return Order(Load<std::int8_t>(first), Load<std::int8_t>(second));
    case D::bdtSmallInt: return Order(Load<std::int16_t>(first), Load<std::int16_t>(second));
    // Dates and times are plain signed 32-bit numbers here, so the no-time value -1 sorts before
    // midnight, which is 0.
    case D::bdtInteger: case D::bdtDate: case D::bdtTime:
      return Order(Load<std::int32_t>(first), Load<std::int32_t>(second));
    case D::bdtLargeInt: return Order(Load<std::int64_t>(first), Load<std::int64_t>(second));
    case D::bdtByte: return Order(Load<std::uint8_t>(first), Load<std::uint8_t>(second));
    case D::bdtWord: return Order(Load<std::uint16_t>(first), Load<std::uint16_t>(second));
    case D::bdtCardinal: return Order(Load<std::uint32_t>(first), Load<std::uint32_t>(second));
    case D::bdtTimeStamp: {
      const R days = Order(Load<std::int32_t>(first), Load<std::int32_t>(second));
      // The milliseconds decide only between equal days. They are the second 32-bit number of the
      // stored pair, four bytes in.
      if (days != R::crSame) return days;
      const auto* a = static_cast<const std::uint8_t*>(first);
      const auto* b = static_cast<const std::uint8_t*>(second);
      return Order(Load<std::int32_t>(a + 4), Load<std::int32_t>(b + 4));
    }
    // Widening to long double is exact for both float and double, so it cannot change the order.
    case D::bdtSingle:
      return Order<long double>(Load<float>(first), Load<float>(second));
    case D::bdtDouble: case D::bdtCurrency:
      return Order<long double>(Load<double>(first), Load<double>(second));
    case D::bdtExtended: return Order(ReadExtended(first), ReadExtended(second));
    case D::bdtBoolean:
      // Both sides are reduced to true or false before the comparison, so stored values 1 and -1
      // are equal. Comparing the raw numbers would order them.
      return Order(Load<std::int16_t>(first) != 0, Load<std::int16_t>(second) != 0);
    default: RaiseUnordered(type);
  }
}

// An integer of any width as 64 bits: every integer type fits.
std::int64_t LoadInteger(const void* data, D type) {
  // Callers must pass an integer type. The default branch reads eight bytes, which is right for
  // bdtLargeInt and too many for a narrower value.
  switch (type) {
    case D::bdtShortInt: return Load<std::int8_t>(data);
    case D::bdtSmallInt: return Load<std::int16_t>(data);
    case D::bdtInteger: return Load<std::int32_t>(data);
    case D::bdtByte: return Load<std::uint8_t>(data);
    case D::bdtWord: return Load<std::uint16_t>(data);
    case D::bdtCardinal: return Load<std::uint32_t>(data);
    default: return Load<std::int64_t>(data);
  }
}

}  // namespace

// Settles nulls first, then mixed integers, then brings both sides to one type and leaves the
// ordering to CompareSameType. The sizes travel with the pointers, so each conversion replaces
// both together.
TTesselCompareResult CompareValues(const void* first, const void* second,
                                   TTesselDataType first_type, TTesselDataType second_type,
                                   bool first_is_null, bool second_is_null, std::int32_t length,
                                   bool case_insensitive, int /*locale*/, std::int64_t first_size,
                                   std::int64_t second_size) {
  // Null flags are checked before types and pointers, so a null side never raises an error, even
  // beside a type it could not be compared with.
  if (first_is_null || second_is_null) {
    if (first_is_null && second_is_null) return R::crBothNull;
    return first_is_null ? R::crFirstNull : R::crSecondNull;
  }
  D type = first_type;
  // These hold the converted sides. `first` and `second` may point into them until the final
  // comparison, so they must stay in scope for the whole function.
  TTesselStoredValue first_converted;
  TTesselStoredValue second_converted;
  if (first_type != second_type && first != nullptr && second != nullptr && IsIntegerDataType(first_type) &&
      IsIntegerDataType(second_type)) {
    // Two integers compare by their values: the common type of a signed and
    // an unsigned one (SmallInt and Word give Word) need not hold both, and
    // converting -1 into it would fail.
    return Order(LoadInteger(first, first_type), LoadInteger(second, second_type));
  }
  if (first_type != second_type) {
    // Differing types that have a common one need at most the sides not already of that type
    // converted. The common type may also be a third type, and then both are converted.
    type = CommonDataType(first_type, second_type);
    if (type == D::bdtNone) {
      throw ETesselException(kIncompatibleDataTypes30044,
                             {DataTypeToSQLName(first_type), DataTypeToSQLName(second_type)});
    }
    // A missing pointer is left alone here, so that it reaches the check below and raises 30140
    // instead of being read by the conversion.
    if (first != nullptr && first_type != type) {
      ConvertStoredValue(first, first_type, type, first_converted, first_size);
      first = first_converted.Data();
      first_size = first_converted.Size();
    }
    if (second != nullptr && second_type != type) {
      ConvertStoredValue(second, second_type, type, second_converted, second_size);
      second = second_converted.Data();
      second_size = second_converted.Size();
    }
  }
  // Checked after the type step, so incompatible types are reported as 30044 even when a pointer
  // is missing as well.
  if (first == nullptr || second == nullptr) {
    throw ETesselException(kValueIsNull30140);
  }
  return CompareSameType(first, second, type, length, case_insensitive, first_size, second_size);
}

// A null first side gives -1 and a null second side 1, which places nulls ahead of every value.
// Two nulls give 0 and so count as equal keys.
int CompareKeyValues(const void* first, const void* second, TTesselDataType first_type,
                     TTesselDataType second_type, bool first_is_null, bool second_is_null,
                     std::int32_t length, bool case_insensitive, int locale,
                     std::int64_t first_size, std::int64_t second_size) {
  switch (CompareValues(first, second, first_type, second_type, first_is_null, second_is_null,
                        length, case_insensitive, locale, first_size, second_size)) {
    case R::crLess: case R::crFirstNull: return -1;
    case R::crGreater: case R::crSecondNull: return 1;
    default: return 0;
  }
}

// ---- TTesselVariant comparisons -----------------------------------------------

namespace {

// The length in characters that a partial comparison may use of a value: a
// text's length, and for a BLOB the characters before its terminator (the
// terminator is no character to compare). -1 for a null or non-text value.
std::int32_t PartialLength(const TTesselVariant& value) {
  if (value.IsNull()) return -1;
  switch (value.DataType()) {
    // One byte is taken off for the terminator, and an empty BLOB gives 0 rather than -1, since -1
    // would mean no limit.
    case D::bdtBlob: case D::bdtMemo: return std::max(value.DataSize() - 1, 0);
    // Counts UTF-16 units: 8 bytes are 4 units, of which 3 are text.
    case D::bdtWideMemo: return std::max(value.DataSize() / 2 - 1, 0);
    default: return value.GetTextLength();
  }
}

// The BLOB data of `value` as a terminated text of the wanted width.
void BlobAsText(const TTesselVariant& value, bool wide, TTesselStoredValue& text) {
  // A Blob does not record a width of its own, so it takes the wanted one and its bytes are not
  // converted. Memo and WideMemo have fixed widths, which may differ from the wanted one.
  const bool own_wide = value.DataType() == D::bdtBlob ? wide : value.DataType() == D::bdtWideMemo;
  if (!own_wide) {
    // The data size bounds the read, so BLOB data without a terminator is taken up to its last
    // byte. The setters below then add one.
    const std::string_view ansi = AnsiText(value.Data(), value.DataSize(), -1);
    if (wide) {
      text.SetWideText(AnsiToUtf16(ansi));
    } else {
      text.SetAnsiText(ansi);
    }
    return;
  }
  const TWideText units(value.Data(), value.DataSize(), -1);
  if (wide) {
    text.SetWideText(units.View());
  } else {
    text.SetAnsiText(Utf16ToAnsi(units.View()));
  }
}

// Gives nulls the same place as CompareKeyValues does, but keeps the result an enum. The three
// plain results pass through unchanged.
R FoldNulls(R result) {
  switch (result) {
    case R::crFirstNull: return R::crLess;
    case R::crSecondNull: return R::crGreater;
    case R::crBothNull: return R::crSame;
    default: return result;
  }
}

}  // namespace

TTesselCompareResult TTesselVariant::Compare(const TTesselVariant& other, bool raw_results,
                                             bool case_insensitive, bool partial) const {
  std::int32_t length = -1;
  if (partial) {
    const std::int32_t mine = PartialLength(*this);
    const std::int32_t theirs = PartialLength(other);
    // The shorter text sets the limit, so "abc" and "abcdef" are compared over 3 characters and
    // come out the same. If either side has no text length, the limit is lifted with -1.
    length = (mine < 0 || theirs < 0) ? -1 : std::min(mine, theirs);
  }
  R result;
  const bool this_plain_text = IsText() && !IsBlob();
  const bool other_plain_text = other.IsText() && !other.IsBlob();
  // CompareText is a method of the BLOB side, so here the operands are swapped. Passing true for
  // `reversed` makes the result still speak of this value against `other`.
  if (!IsNull() && !other.IsNull() && other.IsBlob() && this_plain_text) {
    result = other.CompareText(*this, true, partial, case_insensitive);
  } else if (!IsNull() && !other.IsNull() && IsBlob() && other_plain_text) {
    result = CompareText(other, false, partial, case_insensitive);
  } else {
    // Takes nulls, two BLOBs and everything that is not a BLOB beside a plain text. `length` has
    // no effect when the common type is not a text type.
    result = CompareValues(Data(), other.Data(), DataType(), other.DataType(), IsNull(),
                           other.IsNull(), length, case_insensitive, kTesselDefaultLocale,
                           DataSize(), other.DataSize());
  }
  return raw_results ? result : FoldNulls(result);
}

// A Blob is read as text of the other side's width, as it comes; a Memo is
// ANSI text and a WideMemo UTF-16 text, turned into the other width through
// the ANSI code page when the text value is of the other width.
TTesselCompareResult TTesselVariant::CompareText(const TTesselVariant& text, bool reversed,
                                                 bool partial, bool case_insensitive) const {
  const D text_type = text.DataType();
  const bool wide = IsWideTextDataType(text_type);
  TTesselStoredValue own;
  // The BLOB is rewritten as terminated text in the width of `text`, so both sides can then be
  // passed to CompareValues under the single type `text_type`.
  if (!IsNull()) BlobAsText(*this, wide, own);
  std::int32_t length = -1;
  if (partial) {
    // The length is taken from the rewritten text, not from the BLOB's own size, because a change
    // of width changes the byte count. The terminator is subtracted as one character.
    const std::int32_t mine = IsNull() ? -1 : own.Size() / (wide ? 2 : 1) - 1;
    const std::int32_t theirs = text.GetTextLength();
    length = (mine < 0 || theirs < 0) ? -1 : std::min(mine, theirs);
  }
  const void* own_data = IsNull() ? nullptr : own.Data();
  // Swapping the arguments, rather than turning the result round afterwards, keeps crFirstNull and
  // crSecondNull on the right sides as well.
  if (reversed) {
    return CompareValues(text.Data(), own_data, text_type, text_type, text.IsNull(), IsNull(),
                         length, case_insensitive, kTesselDefaultLocale, text.DataSize(), own.Size());
  }
  return CompareValues(own_data, text.Data(), text_type, text_type, IsNull(), text.IsNull(), length,
                       case_insensitive, kTesselDefaultLocale, own.Size(), text.DataSize());
}
