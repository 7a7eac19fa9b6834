#include "platform/data_folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/folders.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

TEST(DataFolders, BuildFolderKeepsEverythingBesideTheProgram) {
  TempDir dir;
  const fs::path bin = dir / "build" / "bin";
  Touch(bin / "template" / "Sms.html");
  Touch(bin / "tool");
  EXPECT_EQ(ProgramDataPath(bin, "template"), bin / "template");
  EXPECT_EQ(ProgramDataPath(bin, "config.ini"), bin / "config.ini");  // missing: still named where it belongs
  EXPECT_EQ(HelperProgramPath(bin, "tool"), bin / "tool");
  EXPECT_EQ(HelperProgramPath(bin, "Player"), bin / "Player");
}

TEST(DataFolders, InstalledProgramFindsItsTreeFromItsOwnLocation) {
  // An unpacked package: any root, the usual tree below it.
  TempDir dir;
  const fs::path usr = dir / "unpacked" / "usr";
  Touch(usr / "share" / "vesmar" / "template" / "Sms.html");
  Touch(usr / "share" / "vesmar" / "config.ini");
  Touch(usr / "libexec" / "vesmar" / "tool");
  struct Case {
    fs::path programFolder;
    const char* name;
    bool helper;
    fs::path expected;
  };
  const Case cases[] = {
      {usr / "bin", "template", false, usr / "share" / "vesmar" / "template"},
      {usr / "bin", "config.ini", false, usr / "share" / "vesmar" / "config.ini"},
      {usr / "bin/", "template", false, usr / "share" / "vesmar" / "template"},
      {usr / "bin", "help", false, usr / "share" / "vesmar" / "help"},  // missing: named in the installed tree
      {usr / "bin", "tool", true, usr / "libexec" / "vesmar" / "tool"},
      {usr / "bin", "Player1", true, usr / "libexec" / "vesmar" / "Player1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.programFolder.string() + " " + c.name);
    const fs::path found =
        c.helper ? HelperProgramPath(c.programFolder, c.name) : ProgramDataPath(c.programFolder, c.name);
    EXPECT_EQ(found, c.expected);
  }
}

TEST(DataFolders, InstalledProgramNeverTakesStrayFilesFromItsBinFolder) {
  // /usr/local/bin may hold anybody's "tool"; it must not be run with the backup password.
  TempDir dir;
  const fs::path prefix = dir / "local";
  Touch(prefix / "share" / "vesmar" / "config.ini");
  Touch(prefix / "bin" / "tool");
  Touch(prefix / "bin" / "config.ini");
  EXPECT_EQ(HelperProgramPath(prefix / "bin", "tool"), prefix / "libexec" / "vesmar" / "tool");
  EXPECT_EQ(ProgramDataPath(prefix / "bin", "config.ini"), prefix / "share" / "vesmar" / "config.ini");
}

TEST(DataFolders, RunningProgramUsesItsOwnFolder) {
  // This test program runs from the build folder, which has no installed tree beside it.
  EXPECT_EQ(ProgramDataPath("template"), ProgramFolder() / "template");
  EXPECT_EQ(HelperProgramPath("tool"), ProgramFolder() / "tool");
}

}  // namespace
}  // namespace vesmar
