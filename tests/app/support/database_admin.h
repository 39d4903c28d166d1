// What the database's administrator runs by hand on a file, through the
// server's own command-line tool, for tests that check what a kill or the
// program's start left behind.
#ifndef MIROL_TESTS_APP_SUPPORT_DATABASE_ADMIN_H
#define MIROL_TESTS_APP_SUPPORT_DATABASE_ADMIN_H

#include <string>

// The command's output and errors together, with "(exit N)" after them where
// it did not succeed: empty when it succeeded silently.
std::string RunCommand(const std::string& command);

// The full validation of every page, record and index, without repairing
// anything: the lines of its report that count errors (warnings and the
// report's heading left out), empty when nothing is wrong.
std::string ValidationErrors(const std::string& database);

// The sweep: its output, empty when it succeeded.
std::string SweepByHand(const std::string& database);

#endif  // MIROL_TESTS_APP_SUPPORT_DATABASE_ADMIN_H
