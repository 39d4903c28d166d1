/*
 * Checks the block-wise copying that engine streams share, in both directions, along with progress
 * reports, aborting, error texts and locking. A small block size makes even short data cross
 * several blocks, so the expected percentages and positions can be worked out by hand. Copies
 * between streams must put both positions back, also after a failure. String streams that stop
 * accepting bytes or claim more than they hold provoke short transfers on either side.
 */
#include "sqlengine/storage/stream/stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/stream/memory_stream.h"
#include "tests/sqlengine/storage/support/test_streams.h"

namespace {

// A memory stream with a small block size, so copies cross many blocks.
class TesselStreamCopyTest : public ::testing::Test {
 protected:
  // Leaves the position at the end of the data. The progress handler is set last and records each
  // report in progress_.
  void Fill(const std::string& bytes) {
    stream_.SetBlockSize(7);
    stream_.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream_.SetOnProgress([this](TTesselStream&, bool& abort, double percent) {
      progress_.push_back(percent);
      // The report of 0 comes before the first block, so aborting waits for a percentage above 0;
      // otherwise nothing would be copied.
      if (abort_after_first_block_ && percent > 0) abort = true;
    });
  }

  // Gives 0 when nothing is raised; message_ holds the text of the latest failure.
  std::int32_t CodeOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const ETesselException& error) {
      message_ = error.what();
      return error.NativeError();
    }
    return 0;
  }

  TTesselMemoryStream stream_;
  std::vector<double> progress_;
  bool abort_after_first_block_ = false;
  std::string message_;
};

TEST_F(TesselStreamCopyTest, SaveToStreamCopiesAtTheDestinationsPositionAndRestoresIt) {
  // Sizes below, at and above the block size of 7, plus one that needs eight blocks.
  for (std::size_t size : {std::size_t{1}, std::size_t{6}, std::size_t{7}, std::size_t{8},
                           std::size_t{50}}) {
    TTesselMemoryStream source;
    source.SetBlockSize(7);
    const std::string bytes = PatternBytes(size);
    source.Write(bytes.data(), static_cast<std::int64_t>(size));
    // The whole source is copied whatever its position is, and that position must be back at 3
    // afterwards, even for the one-byte source where 3 is past the end.
    source.SetPosition(3);
    TStringStream dest("head");
    dest.SetPosition(2);
    source.SaveToStream(dest);
    std::string expected = "head";
    expected.replace(2, bytes.size(), bytes);  // overwrites from position 2 on
    EXPECT_EQ(dest.Data(), expected) << size;
    EXPECT_EQ(dest.Position(), 2);
    EXPECT_EQ(source.Position(), 3);
  }
}

TEST_F(TesselStreamCopyTest, ProgressRunsFromZeroToHundred) {
  Fill(PatternBytes(21));
  TStringStream dest;
  stream_.SaveToStream(dest);
  // Three blocks of 7 give 0, 33.3, 66.7 and 100, and the end of the copy reports 100 once more.
  ASSERT_EQ(progress_.size(), 5u);
  EXPECT_EQ(progress_.front(), 0.0);
  EXPECT_DOUBLE_EQ(progress_[1], 100.0 / 3);
  EXPECT_EQ(progress_[3], 100.0);
  EXPECT_EQ(progress_.back(), 100.0);
}

TEST_F(TesselStreamCopyTest, EmptyStreamReportsZeroThenHundredAndWritesNothing) {
  Fill("");
  TStringStream dest("x");
  stream_.SaveToStream(dest);
  EXPECT_EQ(dest.Data(), "x");
  EXPECT_EQ(progress_, (std::vector<double>{0.0, 100.0}));
}

TEST_F(TesselStreamCopyTest, AbortStopsAfterTheCurrentBlock) {
  Fill(PatternBytes(30));
  abort_after_first_block_ = true;
  TStringStream dest;
  stream_.SaveToStream(dest);
  EXPECT_EQ(dest.Data(), PatternBytes(7));
  EXPECT_TRUE(stream_.Aborted());
  EXPECT_EQ(progress_.back(), 100.0 * 7 / 30);  // no final 100

  progress_.clear();
  TStringStream source(PatternBytes(30));
  // The handler still aborts, so the load also stops after one block of 7. The old 30 bytes do not
  // come back: the stream is left with the partial content.
  stream_.LoadFromStream(source);
  EXPECT_EQ(stream_.Size(), 7);
  EXPECT_NE(progress_.back(), 100.0);
}

TEST_F(TesselStreamCopyTest, LoadFromStreamRangeReplacesTheContent) {
  Fill("old content that is longer");
  stream_.SetPosition(4);
  TStringStream source(PatternBytes(40));
  source.SetPosition(9);
  // Copies 20 bytes from offset 5 of the source, counted from its start and not from its position
  // 9. The longer old content is cut to 20 bytes, and both positions are kept.
  stream_.LoadFromStreamRange(source, 20, 5);
  ASSERT_EQ(stream_.Size(), 20);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stream_.Memory()), 20),
            PatternBytes(40).substr(5, 20));
  EXPECT_EQ(stream_.Position(), 4);
  EXPECT_EQ(source.Position(), 9);
  EXPECT_EQ(progress_.back(), 100.0);

  stream_.LoadFromStream(source);
  EXPECT_EQ(stream_.Size(), 40);
}

TEST_F(TesselStreamCopyTest, BlockSizeZeroIsRefused) {
  Fill("abc");
  stream_.SetBlockSize(0);
  TStringStream other("xyz");
  // Saving and loading have separate codes. The refusal comes before the content is touched, so
  // the three bytes survive the failed load.
  EXPECT_EQ(CodeOf([&] { stream_.SaveToStream(other); }), 10418);
  EXPECT_EQ(message_, "Stream block size = 0 is not allowed - Native error: 10418");
  EXPECT_EQ(CodeOf([&] { stream_.LoadFromStream(other); }), 10419);
  EXPECT_EQ(stream_.Size(), 3);
}

TEST_F(TesselStreamCopyTest, ShortTransfersAreReportedWithTheirPositions) {
  Fill(PatternBytes(20));
  TStringStream dest("abc");
  dest.SetPosition(1);
  // The destination stops at 10 bytes. Starting at 1, the first block of 7 ends at 8 and the
  // second can place only 2 bytes, which is what the message reports.
  dest.SetWriteLimit(10);
  EXPECT_EQ(CodeOf([&] { stream_.SaveToStream(dest); }), 10147);
  EXPECT_EQ(message_,
            "Cannot write to stream. Position = 8, Stream size = 10, Block size = 7, "
            "Bytes Write = 2 - Native error: 10147");
  EXPECT_EQ(dest.Position(), 1);  // restored after the failure
  EXPECT_EQ(stream_.Position(), 20);

  TStringStream liar(PatternBytes(10));
  // Only 10 of the claimed 15 bytes exist: the first block reads 7, the second gets 3 of the 7
  // asked for.
  liar.SetExtraSize(5);  // claims 15 bytes
  EXPECT_EQ(CodeOf([&] { stream_.LoadFromStream(liar); }), 10148);
  EXPECT_EQ(message_,
            "Cannot read from stream. Position = 7, Stream size = 15, Block size = 7, "
            "Bytes Read = 3 - Native error: 10148");
  EXPECT_EQ(liar.Position(), 0);
}

// An engine stream over a string stream, so that its own reads and writes
// can come up short.
class TShortEngineStream : public TTesselStream {
 public:
  // Blocks of 4 make the transfers below fail in their second block.
  explicit TShortEngineStream(std::string data) : inner_(std::move(data)) { SetBlockSize(4); }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    return inner_.Read(buffer, count);
  }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    return inner_.Write(buffer, count);
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    return inner_.Seek(offset, origin);
  }
  void SetSize(std::int64_t size) override { inner_.SetSize(size); }
  std::int64_t Size() override { return inner_.Size(); }
  // Gives tests access to the limits of the wrapped stream, which the engine stream interface does
  // not offer.
  TStringStream& Inner() { return inner_; }

 private:
  TStringStream inner_;
};

TEST_F(TesselStreamCopyTest, ShortTransfersOfTheEngineStreamItself) {
  TShortEngineStream short_reader(PatternBytes(6));
  // Six bytes that claim to be nine: a full block of 4, then only 2. Codes 10146 and 10149 stand
  // for a short transfer of the stream the call is made on, 10147 and 10148 for one of the other
  // stream.
  short_reader.Inner().SetExtraSize(3);
  TStringStream dest;
  EXPECT_EQ(CodeOf([&] { short_reader.SaveToStream(dest); }), 10146);
  EXPECT_EQ(message_,
            "Cannot read from stream. Position = 4, Stream size = 9, Block size = 4, "
            "Bytes Read = 2 - Native error: 10146");

  TShortEngineStream short_writer("");
  // Six bytes are accepted in total, so the second block of 4 writes only 2.
  short_writer.Inner().SetWriteLimit(6);
  TStringStream source(PatternBytes(10));
  EXPECT_EQ(CodeOf([&] { short_writer.LoadFromStream(source); }), 10149);
  EXPECT_EQ(message_,
            "Cannot write to stream. Position = 4, Stream size = 6, Block size = 4, "
            "Bytes Write = 2 - Native error: 10149");
}

TEST(TesselStreamTest, LockTakesTheStreamsOwnLock) {
  TTesselMemoryStream stream;
  EXPECT_EQ(stream.ThreadSync().OwnerClassName(), "TTesselMemoryStream");
  // State -1 is the exclusive lock. The same thread may then take the shared lock as well without
  // blocking, and each Lock needs its own Unlock before the state is 0 again.
  stream.Lock(true);
  EXPECT_EQ(stream.ThreadSync().State(), -1);
  stream.Lock(false);
  stream.Unlock();
  stream.Unlock();
  EXPECT_EQ(stream.ThreadSync().State(), 0);
  stream.Lock(false);
  EXPECT_EQ(stream.ThreadSync().State(), 1);
  stream.Unlock();
  // The lock is free at this point, so one Unlock too many raises.
  EXPECT_THROW(stream.Unlock(), ETesselException);
  EXPECT_EQ(stream.BlockSize(), 102400);
}

}  // namespace
