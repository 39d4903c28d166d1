// After the file association on a temporary XDG home, Qt's MIME database
// (what the desktop's file managers consult) knows the program's three file
// types by their extensions, with their comments and icons.
//
// Qt reads the MIME folders once per few seconds of a process: the test
// points the XDG variables at its home before anything in the process asks.
#include "app/desktop/file_association.h"

#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QMimeType>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/io/temp_files.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

TEST(FileAssociationMimeTest, QtsMimeDatabaseNamesTheNewTypesForTheirExtensions) {
  EnsureOffscreenApplication();
  const TTempFolder home("");
  std::optional<std::string> saved[2];
  const char* const names[2] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME"};
  for (int i = 0; i < 2; ++i) {
    if (const char* value = std::getenv(names[i])) saved[i] = value;
  }
  setenv("XDG_DATA_HOME", (home.Path() + "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.Path() + "config").c_str(), 1);
  RegisterFileTypes("/opt/Mirol Ravnenie/mirol");

  const QMimeDatabase database;
  struct Case {
    const char* file;
    const char* type;
    const char* comment;
  };
  const Case cases[] = {
      {"x.mrf", "application/x-mirol-report", "Mirol Report File"},
      {"x.mcf", "application/x-mirol-config", "Mirol Config file"},
      {"Данни.MLDB", "application/x-mirol-database", "Mirol DB file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QMimeType type = database.mimeTypeForFile(QString::fromUtf8(c.file), QMimeDatabase::MatchExtension);
    EXPECT_EQ(type.name().toStdString(), c.type);
    EXPECT_EQ(type.iconName(), QString::fromLatin1(c.type).replace('/', '-'));
    EXPECT_FALSE(type.comment().isEmpty());
  }
  EXPECT_EQ(database.mimeTypeForName("application/x-mirol-report").globPatterns(), QStringList{"*.mrf"});
  for (int i = 0; i < 2; ++i) {
    if (saved[i]) {
      setenv(names[i], saved[i]->c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

}  // namespace
