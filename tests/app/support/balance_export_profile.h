// A started module's profile set up to read two DBF exports of the other
// accounting program (paragraphs from "otchet.DBF", the trial balance from
// "oborotna.DBF"), written into a folder of the module's files: a read of
// the period stores `accounts` trial-balance lines, a few paragraph amounts
// and the account values of a few rows. Used where many whole reads are
// run, to see what they leave in the database file.
#ifndef MIROL_TESTS_APP_SUPPORT_BALANCE_EXPORT_PROFILE_H
#define MIROL_TESTS_APP_SUPPORT_BALANCE_EXPORT_PROFILE_H

#include <cstdint>
#include <string>

class TMainModule;
class TStartedModule;

// Writes the exports, points both input paths at their folder and commits.
void SetUpBalanceExportProfile(TStartedModule& module, int accounts);

// The parts of it. The exports into `folder` (with a trailing '/'); the
// `variant` changes every amount, so reads of two variants store different
// figures.
void WriteBalanceExports(const std::string& folder, int accounts, int variant = 0);
// The current profile's input kinds, rows, paragraphs and accounts; commits.
void SetUpBalanceExportRows(TMainModule& module);

// The size of the database file in bytes.
std::int64_t DatabaseFileSize(const std::string& path);

#endif  // MIROL_TESTS_APP_SUPPORT_BALANCE_EXPORT_PROFILE_H
