// The descriptor owner: which of its operations close the descriptor.
#include "platform/io/file_descriptor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace {

// Asks for the descriptor's flags, which changes nothing and fails once the number is closed. The
// answer holds only while no other open has reused the number.
bool IsOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

enum class TEnd { kDestroy, kRelease, kMoveAway, kReset, kResetToSelf };

struct TOwnerCase {
  const char* name;
  TEnd end;
  bool open_afterwards;  // the first descriptor, once the owner is gone
};

const TOwnerCase kCases[] = {
    {"destruction closes", TEnd::kDestroy, false},
    {"release hands it over open", TEnd::kRelease, true},
    {"a move hands it to the new owner", TEnd::kMoveAway, true},
    {"reset closes it", TEnd::kReset, false},
    {"reset to the same descriptor keeps it", TEnd::kResetToSelf, true},
};

// Each case ends the ownership in its own way and then asks the system, not the object, whether
// the descriptor still lives.
TEST(FileDescriptorTest, OnlyTheOwnerThatHoldsADescriptorClosesIt) {
  for (const TOwnerCase& test_case : kCases) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Declared outside the block so that it outlives the owner and still holds the moved
    // descriptor at the checks.
    TFileDescriptor moved_to;
    {
      TFileDescriptor owner(fd);
      EXPECT_TRUE(owner.IsOpen());
      switch (test_case.end) {
        case TEnd::kDestroy: break;
        case TEnd::kRelease: EXPECT_EQ(owner.Release(), fd); break;
        case TEnd::kMoveAway: moved_to = std::move(owner); break;
        case TEnd::kReset: owner.Reset(); break;
        // A reset that closes the old descriptor first would close the very one it is given.
        // Release then keeps the owner's destructor from closing it.
        case TEnd::kResetToSelf: owner.Reset(fd); EXPECT_EQ(owner.Release(), fd); break;
      }
      // In the kDestroy case the owner still holds the descriptor here.
      if (test_case.end != TEnd::kDestroy) EXPECT_FALSE(owner.IsOpen()) << test_case.name;
    }
    EXPECT_EQ(IsOpenDescriptor(fd), test_case.open_afterwards) << test_case.name;
    if (test_case.end == TEnd::kMoveAway) EXPECT_EQ(moved_to.Get(), fd);
    // Skips the moved descriptor, which moved_to closes itself.
    if (test_case.open_afterwards && test_case.end != TEnd::kMoveAway) ::close(fd);
  }
}

TEST(FileDescriptorTest, AFailedOpenOwnsNothing) {
  // A failed open returns -1, which the owner must treat as holding nothing.
  const TFileDescriptor owner(::open("/no/such/file", O_RDONLY));
  EXPECT_FALSE(owner.IsOpen());
}

}  // namespace
