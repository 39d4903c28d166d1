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

class TStartedModule;

// Writes the exports, points both input paths at their folder and commits.
void SetUpBalanceExportProfile(TStartedModule& module, int accounts);

// The size of the database file in bytes.
std::int64_t DatabaseFileSize(const std::string& path);

#endif  // MIROL_TESTS_APP_SUPPORT_BALANCE_EXPORT_PROFILE_H
