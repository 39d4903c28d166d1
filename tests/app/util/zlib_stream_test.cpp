// The compressed container: one zlib stream at level 9, nothing for an empty
// text, texts larger than the working buffers, and damaged files.
#include "app/util/zlib_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "app/util/util_error.h"
#include "platform/io/memory_stream.h"

namespace {

// Takes exactly Size() bytes, so zero bytes inside compressed data survive. A stream without
// memory is read as "", because building a std::string from a null pointer is undefined behaviour.
std::string Content(TMemoryStream& stream) {
  return std::string(stream.Memory() ? stream.Memory() : "", static_cast<std::size_t>(stream.Size()));
}

// The source is handed over with its position still at the end after WriteBuffer. This works
// because ZCompressStream reads from the start by itself, which a test below pins down.
std::string Compressed(const std::string& text) {
  TMemoryStream source;
  source.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  TMemoryStream target;
  ZCompressStream(source, target);
  return Content(target);
}

// Runs with the default size limit and lets ECompressionError pass through, which the damaged-file
// test relies on.
std::string Decompressed(const std::string& bytes) {
  TMemoryStream source;
  source.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TMemoryStream target;
  ZDecompressStream(source, target);
  return Content(target);
}

// zlib's one-call form at level 9: what a file must hold, byte for byte.
std::string Compress2(const std::string& text) {
  // compressBound gives the worst-case size, so compress2 cannot run out of room. The call then
  // overwrites size with the bytes really used, and the resize below cuts the spare tail that
  // would otherwise spoil the byte comparison.
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(text.data()), text.size(), 9),
            Z_OK);
  out.resize(size);
  return out;
}

// A text of `size` bytes that compresses poorly, so it spans many buffers.
std::string Noise(std::size_t size) {
  std::string text(size, '\0');
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    // The top byte is taken because the low bits of a generator that wraps at 2^32 repeat after
    // short periods and would compress too well.
    c = static_cast<char>(state >> 24);
  }
  return text;
}

TEST(ZlibStreamTest, OneStreamAtLevelNine) {
  // The long run of one letter makes the unpacked side large and the packed side tiny, while the
  // noise makes both sides large. The one-letter text is the smallest input that still produces a
  // stream.
  const std::string texts[] = {"<?xml?>\r\n<report/>\r\n", std::string(300000, 'a'), Noise(200000), "x"};
  for (const std::string& text : texts) {
    const std::string bytes = Compressed(text);
    // An assertion rather than an expectation, since the next lines index the first two bytes.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78);
    // The top two bits of 0xDA are 11, zlib's mark for its strongest levels. The header also
    // carries its own check: 0x78DA is 30938, which is 31 * 998, and a valid header must divide by
    // 31.
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xDA);
    EXPECT_EQ(bytes, Compress2(text));
    EXPECT_EQ(Decompressed(bytes), text);
  }
}

TEST(ZlibStreamTest, EmptyTextIsAnEmptyFileAndBack) {
  // Compress2 is no reference here: zlib turns an empty text into a short but non-empty stream,
  // whereas this container writes no bytes and must read no bytes back as empty text.
  EXPECT_EQ(Compressed(""), "");
  EXPECT_EQ(Decompressed(""), "");
}

TEST(ZlibStreamTest, TheSourceIsReadFromItsStartAndTheTargetAppendedTo) {
  TMemoryStream source;
  source.WriteBuffer("abc", 3);  // position now at the end
  TMemoryStream target;
  target.WriteBuffer("head", 4);
  ZCompressStream(source, target);
  // Both halves matter: "head" must still be there, and all of "abc" must be packed although the
  // source stood at its end.
  EXPECT_EQ(Content(target), "head" + Compress2("abc"));

  TMemoryStream packed;
  const std::string bytes = Compress2("text");
  packed.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TMemoryStream text;
  text.WriteBuffer("> ", 2);
  ZDecompressStream(packed, text);
  EXPECT_EQ(Content(text), "> text");
}

TEST(ZlibStreamTest, BytesAfterTheStreamAreIgnored) {
  // Decoding ends where the zlib stream marks its own end, so the extra bytes neither reach the
  // text nor count as damage.
  EXPECT_EQ(Decompressed(Compress2("report") + "trailing"), "report");
}

TEST(ZlibStreamTest, DamagedFilesRaiseZlibsMessage) {
  const std::string good = Compress2(Noise(5000));
  std::string flipped = good;
  // Damage in the middle of the packed data can surface as different zlib errors depending on the
  // bits hit, so its case below expects just the common prefix.
  flipped[good.size() / 2] ^= 0x55;
  std::string bad_trailer = good;
  // The last byte belongs to the checksum that closes a zlib stream. The text itself still unpacks
  // in full, and the damage shows when the sum is compared.
  bad_trailer.back() ^= 0x01;
  struct TCase {
    std::string bytes;
    std::string message;
  };
  // The XML text fails at once: its first bytes 0x3C3F are 15423, which leaves 16 when divided by
  // 31. The two shortened inputs have a valid start but run out before the stream ends, one by a
  // single byte.
  const TCase cases[] = {
      {"<?xml version=\"1.0\"?>", "Повреден компресиран файл: incorrect header check"},
      {good.substr(0, good.size() - 1), "Повреден компресиран файл: unexpected end of file"},
      {good.substr(0, 2), "Повреден компресиран файл: unexpected end of file"},
      {bad_trailer, "Повреден компресиран файл: incorrect data check"},
      {flipped, "Повреден компресиран файл: "},
  };
  for (const TCase& test : cases) {
    try {
      Decompressed(test.bytes);
      // Without this line an input that raises nothing would pass the test silently.
      ADD_FAILURE() << "accepted: " << test.message;
    } catch (const ECompressionError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(test.message)) << error.what();
    }
  }
}

}  // namespace

// A small hostile file inflated without limit and filled the memory: the
// text is refused once it passes the limit, on both sides of it.
TEST(ZlibStreamInflationLimit, RefusesTextBeyondTheLimitAndAcceptsItUpToIt) {
  const std::string text(300000, 'a');
  const std::string packed = Compressed(text);
  // Shows that the packed size says little about the unpacked one: fewer than 2000 bytes stand for
  // 300000, so the limit has to be applied to the output.
  ASSERT_LT(packed.size(), 2000u);
  struct Case {
    std::int64_t limit;
    bool accepted;
  };
  // The text is exactly 300000 bytes, so the pair fixes the boundary: a limit equal to the size is
  // accepted and one byte less is refused.
  for (const Case& c : {Case{300000, true}, Case{299999, false}}) {
    SCOPED_TRACE(c.limit);
    TMemoryStream source;
    source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
    TMemoryStream target;
    if (c.accepted) {
      ZDecompressStream(source, target, c.limit);
      EXPECT_EQ(Content(target), text);
      continue;
    }
    try {
      ZDecompressStream(source, target, c.limit);
      FAIL() << "no error";
    } catch (const ECompressionError& error) {
      EXPECT_STREQ(error.what(), "Повреден компресиран файл: разгъва се до повече от 299999 байта.");
    }
    // Part of the text may already be in the target when the error is raised, but it must not
    // exceed the limit.
    EXPECT_LE(target.Size(), c.limit);
  }
}

TEST(ZlibStreamInflationLimit, ABombOfAGigabyteStopsAtTheDefaultLimit) {
  // One gigabyte of zeros packs into about a megabyte; built by streaming so
  // the test itself stays small.
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 9), Z_OK);
  std::string packed;
  const std::string zeros(1 << 20, '\0');
  std::string out(1 << 16, '\0');
  // 1024 chunks of 1 MiB each make the gigabyte, all fed from the same buffer.
  for (int chunk = 0; chunk < 1024; ++chunk) {
    // zlib declares next_in without const by default, hence the cast; deflate just reads the
    // input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    // Z_FINISH goes with the last chunk alone, as it closes the stream and no further input may
    // follow.
    const int flush = chunk == 1023 ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled output buffer means deflate may hold more, so it is called again until
    // some room is left. Stopping earlier would lose packed bytes, or the end of the stream on the
    // last chunk.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      packed.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  TMemoryStream source;
  source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
  TMemoryStream target;
  // The inner handler checks the message and throws again, so that EXPECT_THROW still sees the
  // exception and fails if there was none.
  EXPECT_THROW(
      {
        try {
          ZDecompressStream(source, target);
        } catch (const ECompressionError& error) {
          EXPECT_STREQ(error.what(), "Повреден компресиран файл: разгъва се до повече от 64 MB.");
          throw;
        }
      },
      ECompressionError);
  EXPECT_LE(target.Size(), kMaxInflatedSize);
}

