/*
 * Exercises TTesselVariant, a value made of a data type, a null marker and a block of data that it
 * either owns or borrows. The tests follow a value through typed stores and reads, conversion,
 * resizing, buffer hand-over, assignment, moving and its stream form. An untyped value takes the
 * type of its first store and later stores convert to that type, so tests that reuse one value
 * clear it to bdtNone in between. Failures are checked by native error code through ExpectCode,
 * and raw content through DataBytes.
 */
#include "sqlengine/storage/value/variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/memory.h"
#include "tests/sqlengine/storage/support/byte_stream.h"

namespace {

using D = TTesselDataType;

// Gives the stored bytes as a string of exactly DataSize bytes, so zeros inside the data and a
// text's terminator take part in comparisons.
std::string DataBytes(const TTesselVariant& value) {
  return std::string(reinterpret_cast<const char*>(value.Data()),
                     static_cast<std::size_t>(value.DataSize()));
}

// Runs the call and expects an ETesselException with the given native code. Returning normally
// counts as a failure, and an exception of another type is not caught here. The full message is
// compared just when a text is passed.
template <typename TCall>
void ExpectCode(TCall call, std::int32_t code, const char* what = nullptr) {
  try {
    call();
    ADD_FAILURE() << "no error, expected " << code;
  } catch (const ETesselException& error) {
    EXPECT_EQ(error.NativeError(), code) << error.what();
    if (what != nullptr) {
      EXPECT_STREQ(error.what(), what);
    }
  }
}

// A value built with a type but no store has no data block, so Data is nullptr. This differs from
// SetNull on a filled value, which keeps its data.
TEST(TesselVariantTest, ANewValueIsNullOfItsType) {
  TTesselVariant value(D::bdtInteger);
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(value.DataType(), D::bdtInteger);
  EXPECT_EQ(value.DataSize(), 0);
  EXPECT_EQ(value.Data(), nullptr);
  ExpectCode([&] { value.CheckNotNull(); }, 30016, "Value is Null - Native error: 30016");
  ExpectCode([&] { value.GetAsInteger(); }, 30016);
}

TEST(TesselVariantTest, AnUntypedValueTakesTheTypeOfTheFirstStore) {
  TTesselVariant value;
  value.SetAsInteger(5);
  EXPECT_EQ(value.DataType(), D::bdtInteger);
  EXPECT_EQ(value.GetAsInteger(), 5);
  EXPECT_FALSE(value.IsNull());
  EXPECT_EQ(DataBytes(value), LittleEndian<std::int32_t>(5));
}

// Conversion works in both directions between text and number, and the type given at construction
// stays.
TEST(TesselVariantTest, ATypedValueConvertsWhatItIsGiven) {
  TTesselVariant text(D::bdtVarchar);
  text.SetAsInteger(5);
  EXPECT_EQ(text.DataType(), D::bdtVarchar);
  EXPECT_EQ(text.GetAsString(), "5");
  // Varchar data includes the closing zero, so "5" takes two bytes. The explicit length 2 keeps
  // that zero in the expected string.
  EXPECT_EQ(DataBytes(text), std::string("5\0", 2));

  TTesselVariant number(D::bdtInteger);
  number.SetAsString("12");
  EXPECT_EQ(number.DataType(), D::bdtInteger);
  EXPECT_EQ(number.GetAsInteger(), 12);
}

TEST(TesselVariantTest, AnEmptyTextIsStoredAsNull) {
  for (D type : {D::bdtVarchar, D::bdtInteger, D::bdtNone, D::bdtWideVarchar}) {
    TTesselVariant value(type);
    // Storing "7" first makes the value non-null, so the null seen afterwards must come from the
    // empty text. A digit is used because it also converts to integer.
    value.SetAsString("7");
    value.SetAsString("");
    EXPECT_TRUE(value.IsNull()) << static_cast<int>(type);
    ExpectCode([&] { value.GetAsString(); }, 30016);
  }
  TTesselVariant wide(D::bdtWideVarchar);
  wide.SetAsWideString(u"");
  EXPECT_TRUE(wide.IsNull());
}

// The view holds five bytes, but the store cuts at the zero after "ab", leaving two characters and
// a terminator, hence size 3. The second half puts raw char data in through SetBuffer, where the
// getter must stop at the zero.
TEST(TesselVariantTest, TextStopsAtItsFirstZero) {
  TTesselVariant value;
  value.SetAsString(std::string_view("ab\0cd", 5));
  EXPECT_EQ(value.DataSize(), 3);
  EXPECT_EQ(value.GetAsString(), "ab");
  TTesselVariant chars;
  chars.SetBuffer("ab\0xyz", 6, true, D::bdtChar);
  EXPECT_EQ(chars.GetAsString(), "ab");
}

TEST(TesselVariantTest, CurrencyHoldsTheAmountAsADouble) {
  TTesselVariant value;
  value.SetAsCurrency(12.5);
  EXPECT_EQ(value.DataType(), D::bdtCurrency);
  const double amount = 12.5;
  // Compares the raw bytes with those of a double, which shows that the amount is not held as a
  // scaled integer.
  EXPECT_EQ(DataBytes(value), std::string(reinterpret_cast<const char*>(&amount), 8));
  EXPECT_EQ(value.GetAsCurrency(), 12.5);
}

TEST(TesselVariantTest, TypedAccessRoundTripsEveryFixedType) {
  TTesselVariant value;
  value.SetAsShortInt(-5);
  EXPECT_EQ(value.GetAsShortInt(), -5);
  // Clearing to bdtNone drops the type. Without it the next store would be converted to short
  // integer, and -300 does not fit that range.
  value.Clear(D::bdtNone);
  value.SetAsSmallInt(-300);
  EXPECT_EQ(value.GetAsSmallInt(), -300);
  value.Clear(D::bdtNone);
  value.SetAsLargeInt(1LL << 40);
  EXPECT_EQ(value.GetAsLargeInt(), 1LL << 40);
  value.Clear(D::bdtNone);
  value.SetAsByte(250);
  EXPECT_EQ(value.GetAsByte(), 250);
  value.Clear(D::bdtNone);
  value.SetAsWord(60000);
  EXPECT_EQ(value.GetAsWord(), 60000);
  value.Clear(D::bdtNone);
  value.SetAsCardinal(4000000000u);
  EXPECT_EQ(value.GetAsCardinal(), 4000000000u);
  value.Clear(D::bdtNone);
  value.SetAsSingle(1.5f);
  EXPECT_EQ(value.GetAsSingle(), 1.5f);
  value.Clear(D::bdtNone);
  // One third has no finite binary form, so the exact comparison would fail if the value passed
  // through a type with fewer digits.
  value.SetAsExtended(1.0L / 3);
  EXPECT_EQ(value.DataSize(), 10);
  EXPECT_EQ(value.GetAsExtended(), 1.0L / 3);
  value.Clear(D::bdtNone);
  value.SetAsBoolean(true);
  // True is stored as two bytes with all bits set, not as a single 1.
  EXPECT_EQ(DataBytes(value), Bytes({0xFF, 0xFF}));
  EXPECT_TRUE(value.GetAsBoolean());
  value.Clear(D::bdtNone);
  // The fraction .75 is dropped and day 1 becomes 693595, so stored day numbers lie 693594 above
  // the day count of a date-time.
  value.SetAsDate(1.75);
  EXPECT_EQ(value.GetAsDateDays(), 693595);
  EXPECT_EQ(value.GetAsDate(), 1.0);
  value.Clear(D::bdtNone);
  value.SetAsTime(0.25);
  // A time is held as milliseconds since midnight: 0.25 of 86400000 is 21600000.
  EXPECT_EQ(value.GetAsTimeMSecs(), 21600000);
  EXPECT_EQ(value.GetAsTime(), 0.25);
  value.Clear(D::bdtNone);
  value.SetAsDateTime(2.5);
  std::int32_t day = 0;
  std::int32_t milliseconds = 0;
  value.GetAsTimeStamp(day, milliseconds);
  // A time stamp splits into both parts: day 2 gives 693594 + 2 = 693596, and half a day gives
  // 43200000 milliseconds.
  EXPECT_EQ(day, 693596);
  EXPECT_EQ(milliseconds, 43200000);
  EXPECT_EQ(value.GetAsDateTime(), 2.5);
  value.Clear(D::bdtNone);
  value.SetAsWideString(u"\u0416z");
  // Two characters and a terminator at two bytes each make 6.
  EXPECT_EQ(value.DataSize(), 6);
  EXPECT_EQ(value.GetAsWideString(), u"\u0416z");
}

// The data address must survive both SetNull and the second store, since a fixed type needs no new
// block when its size is unchanged.
TEST(TesselVariantTest, StoringTheSameFixedTypeOverwritesInPlace) {
  TTesselVariant value;
  value.SetAsLargeInt(1);
  const std::uint8_t* data = value.Data();
  value.SetNull();
  value.SetAsLargeInt(2);
  EXPECT_EQ(value.Data(), data);
  EXPECT_FALSE(value.IsNull());
  EXPECT_EQ(value.GetAsLargeInt(), 2);
}

// For varchar, char and wide varchar the length counts characters without the terminator. For the
// memo types it matches the bytes including it: "abc" gives 3 + 1 = 4, and 8 in the wide form.
// Numbers and null texts give -1.
TEST(TesselVariantTest, TextLengthByKind) {
  struct TCase {
    D type;
    std::int32_t length;
  };
  const TCase cases[] = {{D::bdtVarchar, 3}, {D::bdtChar, 3}, {D::bdtWideVarchar, 3},
                         {D::bdtMemo, 4}, {D::bdtWideMemo, 8}, {D::bdtInteger, -1}};
  for (const TCase& c : cases) {
    TTesselVariant value(c.type);
    value.SetAsString(c.type == D::bdtInteger ? "123" : "abc");
    EXPECT_EQ(value.GetTextLength(), c.length) << static_cast<int>(c.type);
  }
  TTesselVariant null_text(D::bdtVarchar);
  EXPECT_EQ(null_text.GetTextLength(), -1);
}

// Null is a marker beside the data, so the type and the block stay in place. The marker 255 is the
// same byte the stream form writes for a null.
TEST(TesselVariantTest, SetNullKeepsTypeAndData) {
  TTesselVariant value;
  value.SetAsInteger(9);
  value.SetNull();
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(value.DataType(), D::bdtInteger);
  EXPECT_NE(value.Data(), nullptr);
  EXPECT_EQ(value.NullMarker(), 255);
}

TEST(TesselVariantTest, DataSizeResizesAndKeepsThePrefix) {
  TTesselVariant value;
  value.SetBuffer("abcdef", 6, true, D::bdtBytes);
  value.SetDataSize(40);
  EXPECT_EQ(value.DataSize(), 40);
  EXPECT_EQ(DataBytes(value).substr(0, 6), "abcdef");
  // Growing from 6 to 40 bytes fills the 34 new ones with zeros.
  EXPECT_EQ(DataBytes(value).substr(6), std::string(34, '\0'));
  value.SetDataSize(3);
  EXPECT_EQ(DataBytes(value), "abc");
  // Size 0 makes the value null but keeps the block, which is why growing to 2 afterwards brings
  // back "ab" and ends the null state.
  value.SetDataSize(0);
  EXPECT_TRUE(value.IsNull());
  EXPECT_NE(value.Data(), nullptr);
  value.SetDataSize(2);
  EXPECT_FALSE(value.IsNull());
  EXPECT_EQ(DataBytes(value), "ab");
}

// A borrowed block belongs to the lender and cannot be resized in place. The value therefore moves
// to a block of its own, takes the seven bytes along, and leaves the lender's text as it was.
TEST(TesselVariantTest, ResizingBorrowedDataCopiesIt) {
  char lender[8] = "lender!";
  TTesselVariant value;
  value.SetBuffer(lender, 7, false, D::bdtBytes);
  EXPECT_TRUE(value.NotOwner());
  value.SetDataSize(20);
  EXPECT_FALSE(value.NotOwner());
  EXPECT_NE(static_cast<const void*>(value.Data()), static_cast<const void*>(lender));
  EXPECT_EQ(DataBytes(value).substr(0, 7), "lender!");
  EXPECT_STREQ(lender, "lender!");
}

TEST(TesselVariantTest, TakeBufferReleasesTheEarlierBlock) {
  // Taking a block used to leak the block the value held before.
  const std::int64_t usage = TesselMemoryManager().CurrentUsage();
  {
    TTesselVariant value;
    TTesselMemoryPtr first = TesselGetMem(100);
    value.TakeBuffer(std::move(first), 100);
    TTesselMemoryPtr second = TesselGetMem(200);
    std::memset(second.get(), 'x', 200);
    value.TakeBuffer(std::move(second), 200);
    EXPECT_EQ(value.DataSize(), 200);
    // Just the second block may still count. If the first had been kept, usage would stand at 300
    // above the start.
    EXPECT_EQ(TesselMemoryManager().CurrentUsage(), usage + 200);
    // A null pointer with a size, and a block with size 0, both leave a null value. The usage
    // check after the scope shows that the 50-byte block is released too.
    value.TakeBuffer(nullptr, 10);
    EXPECT_TRUE(value.IsNull());
    value.TakeBuffer(TesselGetMem(50), 0);
    EXPECT_TRUE(value.IsNull());
  }
  EXPECT_EQ(TesselMemoryManager().CurrentUsage(), usage);
}

// A copy must not see later changes to the source, while a borrower must. The source already
// starts with '#' when it is lent, so changing its second byte makes the borrower read "##".
TEST(TesselVariantTest, SetBufferCopiesOrBorrows) {
  char source[] = "0123456789abcdefXYZ";
  TTesselVariant copied;
  copied.SetBuffer(source, 19, true, D::bdtBytes);
  source[0] = '#';
  EXPECT_EQ(DataBytes(copied), "0123456789abcdefXYZ");
  EXPECT_FALSE(copied.NotOwner());
  const std::uint8_t* block = copied.Data();
  copied.SetBuffer("ABCDEFGHIJKLMNOPQRS", 19, true, D::bdtBytes);
  EXPECT_EQ(copied.Data(), block) << "a block of the same size is reused";

  TTesselVariant borrowed;
  borrowed.SetBuffer(source, 19, false, D::bdtBytes);
  EXPECT_TRUE(borrowed.NotOwner());
  source[1] = '#';
  EXPECT_EQ(DataBytes(borrowed).substr(0, 2), "##");

  // A size of 0 is refused here with an error, whereas SetDataSize and TakeBuffer turn it into
  // null.
  ExpectCode([&] { copied.SetBuffer(source, 0, true, D::bdtBytes); }, 30286);
}

TEST(TesselVariantTest, GetBufferChecksTheCapacity) {
  TTesselVariant value;
  value.SetAsInteger(7);
  std::int32_t target = 0;
  // A capacity of -1 turns the size check off, so the caller must know that the target is large
  // enough. With a real capacity, 4 bytes suffice for an integer and 3 raise an error.
  EXPECT_TRUE(value.GetBuffer(&target, -1));
  EXPECT_EQ(target, 7);
  EXPECT_TRUE(value.GetBuffer(&target, 4));
  char small[3];
  ExpectCode([&] { value.GetBuffer(small, 3); }, 20056,
             "Buffer size exceeded - Native error: 20056");
  TTesselVariant null_value(D::bdtInteger);
  // A null value is reported by returning false, not by an exception as in the typed getters.
  EXPECT_FALSE(null_value.GetBuffer(&target, -1));
}

TEST(TesselVariantTest, AssignCopiesOrBorrows) {
  auto source = std::make_unique<TTesselVariant>();
  source->SetAsString("a text longer than the inline room");
  TTesselVariant borrower;
  borrower.Assign(*source, false);
  EXPECT_TRUE(borrower.NotOwner());
  // Borrowing shares the lender's address, so the lender must outlive any use of the borrower's
  // data.
  EXPECT_EQ(borrower.Data(), source->Data());
  TTesselVariant copy;
  copy.Assign(*source, true);
  EXPECT_NE(copy.Data(), source->Data());
  {
    // Destroying a borrower leaves the lender's data alone.
    TTesselVariant short_lived;
    short_lived.Assign(*source, false);
  }
  EXPECT_EQ(source->GetAsString(), "a text longer than the inline room");
  // From here on the borrower must not be read, because its data went with the source. The copy
  // has its own block and stays readable.
  source.reset();
  EXPECT_EQ(copy.GetAsString(), "a text longer than the inline room");

  // Assigning a null source passes on its type as well, so the copy changes from varchar to a null
  // date.
  TTesselVariant null_source(D::bdtDate);
  copy.Assign(null_source, true);
  EXPECT_TRUE(copy.IsNull());
  EXPECT_EQ(copy.DataType(), D::bdtDate);
  // Assigning a value to itself must not clear it before reading from it.
  copy.Assign(copy, true);
  EXPECT_EQ(copy.DataType(), D::bdtDate);
}

// The block has 10 bytes but the value declares 5. The copy reports 5 as its size and still holds
// the 5 bytes behind them, so the amount copied follows the block and not the declared size.
TEST(TesselVariantTest, AssignOfABlobCopiesItsWholeBlock) {
  TTesselMemoryPtr block = TesselGetMem(10);
  std::memcpy(block.get(), "blob\0tail!", 10);
  TTesselVariant blob(D::bdtBlob);
  blob.TakeBuffer(std::move(block), 5);
  TTesselVariant copy;
  copy.Assign(blob, true);
  EXPECT_EQ(copy.DataSize(), 5);
  EXPECT_EQ(std::memcmp(copy.Data(), "blob\0tail!", 10), 0);
}

// Covers a small integer and a text too long for the inline room. The moved-from value must end up
// null, and values in the array must keep their content while more are appended.
TEST(TesselVariantTest, MovingHandsTheDataOver) {
  TTesselVariant small;
  small.SetAsInteger(42);
  TTesselVariant moved(std::move(small));
  EXPECT_EQ(moved.GetAsInteger(), 42);
  EXPECT_TRUE(small.IsNull());  // NOLINT(bugprone-use-after-move)
  TTesselVariant large;
  large.SetAsString(std::string(100, 'q'));
  TTesselArrayOfTTesselVariant values;
  values.push_back(std::move(moved));
  values.push_back(std::move(large));
  values.emplace_back(D::bdtDate);
  EXPECT_EQ(values[0].GetAsInteger(), 42);
  EXPECT_EQ(values[1].GetAsString(), std::string(100, 'q'));
  EXPECT_TRUE(values[2].IsNull());
}

// SetDataType does not raise an error when the content cannot be converted: "12" becomes 12, while
// "abc" becomes a null integer. A null value just changes its type.
TEST(TesselVariantTest, SetDataTypeConvertsOrEndsNull) {
  TTesselVariant value;
  value.SetAsString("12");
  value.SetDataType(D::bdtInteger);
  EXPECT_EQ(value.GetAsInteger(), 12);
  value.Clear(D::bdtNone);
  value.SetAsString("abc");
  value.SetDataType(D::bdtInteger);
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(value.DataType(), D::bdtInteger);
  TTesselVariant null_value(D::bdtVarchar);
  null_value.SetDataType(D::bdtDouble);
  EXPECT_EQ(null_value.DataType(), D::bdtDouble);
  EXPECT_TRUE(null_value.IsNull());
}

// The strict counterpart of SetDataType: a failed cast raises an error and leaves both the type
// and the text as they were.
TEST(TesselVariantTest, ConvertToFailsWithoutChangingTheValue) {
  TTesselVariant value;
  value.SetAsString("abc");
  ExpectCode([&] { value.ConvertTo(D::bdtInteger); }, 30051,
             "Cannot cast from 'STRING' to 'SIGNEDINT32' - Native error: 30051");
  EXPECT_EQ(value.DataType(), D::bdtVarchar);
  EXPECT_EQ(value.GetAsString(), "abc");
}

// 300 exceeds the byte range of 0 to 255. Unlike a failed ConvertTo, the failed store loses the
// old content 3 and leaves a null byte value.
TEST(TesselVariantTest, AFailedTypedStoreLeavesANullOfTheType) {
  TTesselVariant value(D::bdtByte);
  value.SetAsByte(3);
  ExpectCode([&] { value.SetAsString("300"); }, 30051);
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(value.DataType(), D::bdtByte);
}

// The answers depend on the type alone, since the values tested are null. The groups overlap:
// memos are both text and blob, wide memos are wide text too, and a boolean belongs to none of
// them.
TEST(TesselVariantTest, TypeTests) {
  struct TCase {
    D type;
    bool numeric, integer, text, wide, blob, date_time;
  };
  const TCase cases[] = {
      {D::bdtInteger, true, true, false, false, false, false},
      {D::bdtCurrency, true, false, false, false, false, false},
      {D::bdtExtended, true, false, false, false, false, false},
      {D::bdtVarchar, false, false, true, false, false, false},
      {D::bdtWideChar, false, false, true, true, false, false},
      {D::bdtMemo, false, false, true, false, true, false},
      {D::bdtWideMemo, false, false, true, true, true, false},
      {D::bdtBlob, false, false, false, false, true, false},
      {D::bdtTimeStamp, false, false, false, false, false, true},
      {D::bdtBoolean, false, false, false, false, false, false},
  };
  for (const TCase& c : cases) {
    TTesselVariant value(c.type);
    EXPECT_EQ(value.IsNumeric(), c.numeric) << static_cast<int>(c.type);
    EXPECT_EQ(value.IsInteger(), c.integer) << static_cast<int>(c.type);
    EXPECT_EQ(value.IsText(), c.text) << static_cast<int>(c.type);
    EXPECT_EQ(value.IsWideText(), c.wide) << static_cast<int>(c.type);
    EXPECT_EQ(value.IsBlob(), c.blob) << static_cast<int>(c.type);
    EXPECT_EQ(value.IsDateTime(), c.date_time) << static_cast<int>(c.type);
  }
}

// The form is one type byte, one null marker, a four-byte size with the low byte first, then the
// data. Integer 1 takes 1 + 1 + 4 + 4 = 10 bytes. A null ends after the marker, even when SetNull
// has kept data in memory.
TEST(TesselVariantTest, StreamFormIsTypeMarkerSizeAndData) {
  struct TCase {
    std::string name;
    std::function<void(TTesselVariant&)> fill;
    std::string bytes;
  };
  const TCase cases[] = {
      {"null integer", [](TTesselVariant& v) { v.Clear(D::bdtInteger); }, Bytes({0x07, 0xFF})},
      {"integer 1", [](TTesselVariant& v) { v.SetAsInteger(1); },
       Bytes({0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00})},
      {"text", [](TTesselVariant& v) { v.SetAsString("ab"); },
       Bytes({0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 0x00})},
      {"set null", [](TTesselVariant& v) { v.SetAsInteger(5); v.SetNull(); }, Bytes({0x07, 0xFF})},
  };
  for (const TCase& c : cases) {
    TTesselVariant value;
    c.fill(value);
    TMemoryStream stream;
    value.SaveToStream(stream);
    EXPECT_EQ(StreamBytes(stream), c.bytes) << c.name;
    stream.Seek(0, TSeekOrigin::soBeginning);
    // Loading into a value that already has another type and content shows that the stream
    // replaces both, without the conversion a typed store would do.
    TTesselVariant loaded(D::bdtVarchar);
    loaded.SetAsString("old");
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.DataType(), value.DataType()) << c.name;
    EXPECT_EQ(loaded.IsNull(), value.IsNull()) << c.name;
    if (!value.IsNull()) {
      EXPECT_EQ(DataBytes(loaded), DataBytes(value)) << c.name;
    }
    // Loading must consume exactly the bytes that saving wrote, so that whatever follows in a
    // stream can be read next.
    EXPECT_EQ(stream.Position(), stream.Size()) << c.name;
  }
}

// A stream that ends early gives a separate code for the type, the marker, the size and the data.
// A size of 0, or of -1 as four 0xFF bytes, is refused as invalid. The value is null after each
// failure.
TEST(TesselVariantTest, DamagedStreamFormsFailWithTheirCodes) {
  struct TCase {
    std::string bytes;
    std::int32_t code;
  };
  const TCase cases[] = {
      {"", 10183},
      {Bytes({0x07}), 10184},
      {Bytes({0x07, 0x00, 0x04, 0x00}), 10185},
      {Bytes({0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01}), 10186},
      {Bytes({0x07, 0x00, 0x00, 0x00, 0x00, 0x00}), 30286},
      {Bytes({0x07, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 30286},
      // A size far beyond the stream is refused before anything is allocated.
      {Bytes({0x03, 0x00, 0x00, 0x00, 0x00, 0x7F, 'a'}), 10186},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream;
    FillStream(stream, c.bytes);
    TTesselVariant value;
    ExpectCode([&] { value.LoadFromStream(stream); }, c.code);
    EXPECT_TRUE(value.IsNull());
  }
}

TEST(TesselVariantTest, ShortWritesFailWithTheirCodes) {
  // A stream that takes a limited number of bytes.
  class TLimitedStream : public TMemoryStream {
   public:
    explicit TLimitedStream(std::int64_t limit) : limit_(limit) {}
    // Accepts as many bytes as still fit and returns that count instead of throwing, so
    // SaveToStream must compare the count to notice a short write.
    std::int64_t Write(const void* buffer, std::int64_t count) override {
      const std::int64_t room = std::max<std::int64_t>(limit_ - Size(), 0);
      return TMemoryStream::Write(buffer, std::min(count, room));
    }

   private:
    // Upper bound for the total stream size, not for a single write.
    std::int64_t limit_;
  };
  TTesselVariant value;
  value.SetAsInteger(1);
  // Each limit ends right before one field: 0 stops the type, 1 the marker, 2 the size, and 6 (1 +
  // 1 + 4) the data.
  const std::pair<std::int64_t, std::int32_t> cases[] = {{0, 10179}, {1, 10180}, {2, 10181}, {6, 10182}};
  for (const auto& [limit, code] : cases) {
    TLimitedStream stream(limit);
    ExpectCode([&] { value.SaveToStream(stream); }, code);
  }
}

}  // namespace
