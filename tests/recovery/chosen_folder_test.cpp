// A folder chosen by hand: described by its Info.plist, else tried when it holds a manifest.
#include "recovery/chosen_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "demo/backup_builder.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

// In both manifest formats, a folder with Info.plist is described from it and takes the builder's
// default display name. With Info.plist removed, the manifest alone still gets the folder
// accepted, with an empty name and not marked encrypted.
TEST(ChosenFolderTest, InfoPlistDescribesTheFolderElseTheManifestDecides) {
  for (const auto format : {demo::ManifestFormat::Db, demo::ManifestFormat::Mbdb}) {
    fixtures::TempDir dir;
    demo::BackupBuilder b(dir / "b", format);
    b.AddFile("HomeDomain", "Library/Notes/notes.sqlite", "SQLite format 3");
    b.Write();
    const auto described = DescribeChosenFolder(b.folder());
    ASSERT_TRUE(described);
    EXPECT_EQ(described->displayName, u"Test iPhone");
    EXPECT_EQ(described->folder, b.folder());

    fs::remove(b.folder() / "Info.plist");
    const auto bare = DescribeChosenFolder(b.folder());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->folder, b.folder());
    EXPECT_TRUE(bare->displayName.empty());
    EXPECT_EQ(bare->encrypted, 0);
  }
}

TEST(ChosenFolderTest, AFolderWithNeitherIsRefusedAndAnEncryptedOneIsSeen) {
  fixtures::TempDir dir;
  fs::create_directories(dir / "photos");
  std::ofstream(dir / "photos" / "IMG_0001.JPG") << "not a backup";
  // DescribeChosenFolder gives an empty optional for a folder that holds only a picture, and for
  // one that does not exist.
  EXPECT_FALSE(DescribeChosenFolder(dir / "photos"));
  EXPECT_FALSE(DescribeChosenFolder(dir / "missing"));

  // No Info.plist, but the manifest's own statement marks it encrypted.
  demo::BackupBuilder b(dir / "e", demo::ManifestFormat::Db);
  b.Write();
  fs::remove(b.folder() / "Info.plist");
  std::ofstream(b.folder() / "Manifest.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>IsEncrypted</key><true/></dict></plist>\n";
  const auto entry = DescribeChosenFolder(b.folder());
  ASSERT_TRUE(entry);
  // Without Info.plist, encryption comes from the IsEncrypted key of Manifest.plist.
  EXPECT_EQ(entry->encrypted, 1);
}

}  // namespace
}  // namespace vesmar
