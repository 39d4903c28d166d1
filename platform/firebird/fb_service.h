// The engine's own maintenance of a database file (validation, sweep, the
// sweep interval), run through its service manager inside this process: the
// embedded provider is forced as for a connection, so no server and no
// separate tool is involved.
//
// Validation and sweep:
// - FbValidateDatabase checks every page, record and index and repairs what
//   the engine repairs by itself: the fill and "swept" marks a pointer page
//   keeps for its data pages (a crash can leave a data page marked swept
//   while it still holds versions of a dead transaction), orphan pages
//   (taken from the page inventory and never linked) go back to the free
//   space. It never deletes a record. The engine refuses it while any other
//   attachment holds the file (also one of this process).
// - FbSweepDatabase removes the versions of dead transactions and every
//   version no transaction can see, and moves the oldest interesting
//   transaction up. After a crash it must come after a validation: a sweep
//   skips the pages marked swept, then takes the dead transaction's records
//   left on them as committed.
// Both wait until the engine is done; a failure raises EFbError with the
// engine's codes.
//
// What the validation found comes back as counts, each with its own code
// of the engine's messages ("Number of index page errors : N"); the engine
// tells errors and warnings apart by the code. Warnings are what a crash
// normally leaves (pointer-page marks, index pages not yet cleaned up).
//
// Thread safety: one thread at a time per file, as for a connection.
#ifndef MIROL_PLATFORM_FB_SERVICE_H
#define MIROL_PLATFORM_FB_SERVICE_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/firebird/fb_error.h"

// One line of a validation's summary: the engine's code for what is
// counted, and the count.
struct TFbValidationCount {
  std::int64_t code;
  std::int64_t count;
  bool error;  // the code counts errors, not warnings
};

struct TFbValidationReport {
  std::vector<TFbValidationCount> counts;  // in the engine's order; empty when nothing was found
  std::int64_t Errors() const;
  std::int64_t Warnings() const;
  // The counts as the engine's own lines, for a log or a test's message.
  std::string text;
};

// Validates and repairs the file at `path` (see above); `full` also checks
// the fragments of every record. Requires that nothing has the file open.
TFbValidationReport FbValidateDatabase(const std::string& path, bool full = true);

// Sweeps the file at `path` (see above).
void FbSweepDatabase(const std::string& path);

// Sets the number of transactions after which the engine sweeps the file
// by itself; 0 switches the automatic sweep off. Works while the file is
// attached.
void FbSetSweepInterval(const std::string& path, int interval);

#endif  // MIROL_PLATFORM_FB_SERVICE_H
