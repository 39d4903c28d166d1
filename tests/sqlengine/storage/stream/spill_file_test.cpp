// Spill files: where they are made, and that every way out of their life
// leaves no file behind.
#include "sqlengine/storage/stream/spill_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/io/stream.h"
#include "tests/sqlengine/storage/support/test_streams.h"

namespace {

// The ways an owner can end: plain destruction, destruction through a base class pointer after a
// move, and stack unwinding after an exception.
enum class TEnd { kDestroyed, kMovedOwnerDestroyed, kFailedFill };

struct TSpillCase {
  const char* name;
  TEnd end;
};

const TSpillCase kCases[] = {
    {"destroyed with data", TEnd::kDestroyed},
    {"destroyed by a later owner", TEnd::kMovedOwnerDestroyed},
    {"destroyed by a failure while filling", TEnd::kFailedFill},
};

TEST(SpillFileTest, AFileInTheEngineFolderGoesWithItsOwner) {
  for (const TSpillCase& test_case : kCases) {
    // A fresh folder for each case, so the file counts below start from zero.
    TScopedEngineTempFolder temp;
    std::string name;
    try {
      auto spill = std::make_unique<TTesselSpillFile>();
      name = spill->FileName();
      EXPECT_EQ(name.rfind(temp.Path() + "Tessel", 0), 0u) << test_case.name;
      EXPECT_EQ(temp.Files().size(), 1u) << test_case.name;
      EXPECT_EQ(spill->Write("rows", 4), 4) << test_case.name;
      EXPECT_EQ(SpillFileNameOf(spill.get()), name) << test_case.name;
      if (test_case.end == TEnd::kMovedOwnerDestroyed) {
        // The move passes on ownership without touching the file, which must still exist here. It
        // goes when this base class pointer leaves the scope, so deletion has to work through
        // TTesselFileStream.
        std::unique_ptr<TTesselFileStream> owner = std::move(spill);
        EXPECT_EQ(temp.Files().size(), 1u) << test_case.name;
      }
      // Unwinding destroys the owner before the handler is entered, so the file is already gone at
      // the check after the try block.
      if (test_case.end == TEnd::kFailedFill) throw std::runtime_error("copy failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(temp.Files().empty()) << test_case.name;
  }
}

TEST(SpillFileTest, WithoutAFileThereIsNoName) { EXPECT_EQ(SpillFileNameOf(nullptr), ""); }

TEST(SpillFileTest, AFolderThatCannotTakeFilesRaisesAndLeavesNothing) {
  TScopedEngineTempFolder temp;
  // This subfolder does not exist, so creating the file fails in the constructor. The parent
  // folder is then checked for leftovers.
  SetTesselTemporaryFolder(temp.Path() + "missing/");
  EXPECT_THROW({ TTesselSpillFile spill; }, EFCreateError);
  EXPECT_TRUE(temp.Files().empty());
}

}  // namespace
