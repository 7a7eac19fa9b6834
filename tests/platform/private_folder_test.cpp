// The program's own working folders: never reached through a link, private, one per run, and
// removed by another run only when their own run is gone.
#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/file_ops.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

fs::perms Mode(const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::all; }

TEST(PrivateFolderTest, MadeOrMendedPrivateNeverThroughALink) {
  fixtures::TempDir dir;
  fs::create_directories(dir / "victim");
  std::ofstream(dir / "victim" / "file") << "x";
  fs::permissions(dir / "victim", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  fs::create_directory_symlink(dir / "victim", dir / "link");
  fs::create_directories(dir / "open");
  fs::permissions(dir / "open", fs::perms::all);
  std::ofstream(dir / "file") << "x";
  // The user's own link above the program's folder is theirs to have.
  fs::create_directories(dir / "real-home");
  fs::create_directory_symlink(dir / "real-home", dir / "home");

  struct Case {
    fs::path folder;
    bool accepted;
    std::string message;
  } cases[] = {
      {dir / "new" / "deeper" / "work", true, ""}, {dir / "open", true, ""},  // made private
      {dir / "home" / "work", true, ""},           {dir / "link", false, "symbolic link"},
      {dir / "file", false, "in the way"},
  };
  for (const auto& c : cases) {
    const Status s = EnsurePrivateFolder(c.folder);
    EXPECT_EQ(s.ok(), c.accepted) << c.folder << ": " << s.ToString();
    if (c.accepted) {
      EXPECT_EQ(Mode(c.folder), fs::perms::owner_all) << c.folder;
    } else {
      EXPECT_NE(s.message().find(c.message), std::string::npos) << s.ToString();
    }
  }
  // The link's target kept its mode and content.
  EXPECT_EQ(Mode(dir / "victim"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_TRUE(fs::exists(dir / "victim" / "file"));
}

TEST(PrivateFolderTest, OnlyFoldersWhoseRunIsGoneAreRemoved) {
  fixtures::TempDir dir;
  fs::create_directories(dir / "outside");
  std::ofstream(dir / "outside" / "keep") << "x";

  RunFolder alive;
  ASSERT_THAT(alive.Create(dir.path(), "Run."), IsOk());
  EXPECT_EQ(Mode(alive.folder()), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_directory(alive.output()));
  std::ofstream(alive.output() / "plain") << "x";

  // A run that died: its lock file is there but nobody holds it. A link inside it leads out.
  const fs::path dead = dir / "Run.dead00";
  fs::create_directories(dead / "out");
  std::ofstream(dead / "lock") << "";
  std::ofstream(dead / "out" / "plain") << "x";
  fs::create_directory_symlink(dir / "outside", dead / "out" / "link");
  // A link that only looks like a run folder, and a folder of another name.
  fs::create_directory_symlink(dir / "outside", dir / "Run.link00");
  fs::create_directories(dir / "Other.folder");

  EXPECT_EQ(RemoveAbandonedRunFolders(dir.path(), "Run."), 2);
  EXPECT_TRUE(fs::exists(alive.output() / "plain"));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "Run.link00")));
  EXPECT_TRUE(fs::exists(dir / "outside" / "keep"));
  EXPECT_TRUE(fs::exists(dir / "Other.folder"));

  // Two runs at once never share a folder; each goes with its object.
  {
    RunFolder second;
    ASSERT_THAT(second.Create(dir.path(), "Run."), IsOk());
    EXPECT_NE(second.folder(), alive.folder());
    EXPECT_EQ(RemoveAbandonedRunFolders(dir.path(), "Run."), 0);
  }
  const fs::path first = alive.folder();
  alive.Remove();
  EXPECT_FALSE(fs::exists(first));
}

TEST(PrivateFolderTest, FoldersBeneathAnOutputFolderAreNeverMadeThroughALink) {
  fixtures::TempDir dir;
  fs::create_directories(dir / "out" / "real");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "Camera Roll");
  struct Case {
    fs::path folder;
    bool made;
  } cases[] = {
      {dir / "out" / "a" / "b", true},        {dir / "out" / "real" / "c", true},
      {dir / "out" / "Camera Roll", false},   {dir / "out" / "Camera Roll" / "x", false},
      {dir / "out" / ".." / "escape", false}, {dir / "other", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeFoldersBeneath(dir / "out", c.folder).ok(), c.made) << c.folder;
    if (c.made) {
      EXPECT_TRUE(fs::is_directory(c.folder)) << c.folder;
    }
  }
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_FALSE(fs::exists(dir / "escape"));
}

}  // namespace
}  // namespace vesmar
