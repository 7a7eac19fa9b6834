/*
 * Covers how backups are described and listed. ConvertBackupDate turns a stored UTC time into
 * local time under the zone's standard offset, and ReadBackupFolder fills a BackupEntry from an
 * XML or binary Info.plist. IsEncryptedBackup judges the address book file, while
 * ListBackupFolders and BackupCatalogue order entries newest first. ScopedZone pins the time zone
 * so the expected local times hold, and the damaged-plist cases check that bad input leaves fields
 * empty instead of failing the read.
 */
#include "recovery/backup_catalogue.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <tuple>

#include "demo/backup_builder.h"
#include "recovery/backup_reader.h"
#include "tests/fixtures/scoped_zone.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

using fixtures::ScopedZone;

// Wraps a dict body in a minimal XML plist, so tests can write Info.plist files holding only the
// keys they need.
std::string PlistXml(const std::string& dictBody) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n" +
         dictBody + "\n</dict>\n</plist>\n";
}

TEST(CatalogueTest, BackupDateUsesTheStandardOffset) {
  {
    ScopedZone zone("CST-8");
    // CST-8 is eight hours ahead of UTC, so 08:05:09 becomes 16:05:09.
    EXPECT_EQ(ConvertBackupDate("2020-11-22 08:05:09"), "2020-11-22 16:05:09");
  }
  {
    ScopedZone zone("EST5EDT");  // July would be daylight time; the standard offset still applies
    // With a standard offset of five hours behind UTC, 03:00 falls back to 22:00 on the day
    // before.
    EXPECT_EQ(ConvertBackupDate("2020-07-01 03:00:00"), "2020-06-30 22:00:00");
  }
  // A date without a time, or text that does not parse, gives an empty string.
  EXPECT_EQ(ConvertBackupDate("2020-11-22"), "");
  EXPECT_EQ(ConvertBackupDate("garbage"), "");
}

TEST(CatalogueTest, InfoPlistInXmlAndBinaryForm) {
  ScopedZone zone("UTC0");
  for (const bool binary : {false, true}) {
    fixtures::TempDir dir;
    demo::BackupBuilder b(dir / "b", demo::ManifestFormat::Db);
    // The same fields are written once as XML and once as binary. Both forms must yield the
    // builder's defaults, with the display name's UTF-8 decoded to UTF-16.
    b.info().binary = binary;
    b.info().displayName = "Zo\xC3\xAB's iPhone";
    b.info().productVersion = "12.1";
    b.Write();
    BackupEntry entry;
    ASSERT_THAT(ReadBackupFolder(b.folder(), entry), IsOk());
    EXPECT_EQ(entry.displayName, u"Zo\u00EB's iPhone");
    // UTC0 leaves the stored time unchanged.
    EXPECT_EQ(entry.lastBackupDate, "2020-11-22 08:05:09");
    EXPECT_EQ(entry.serialNumber, "F17TESTSERIAL");
    EXPECT_EQ(entry.phoneNumber, "+1 555 0100");
    EXPECT_EQ(entry.newSchema, 1);
    EXPECT_EQ(entry.encrypted, 0);
  }
  BackupEntry entry;
  fixtures::TempDir empty;
  // A folder without Info.plist is NotFound.
  EXPECT_THAT(ReadBackupFolder(empty.path(), entry), HasKind(Status::Kind::NotFound));
}

TEST(CatalogueTest, ProductVersionDecidesTheNewSchema) {
  for (const auto& [version, expected] :
       std::vector<std::pair<std::string, int>>{{"12.1", 1}, {"11.4", 0}, {"9.3.5", 0}, {"17.0", 1}, {"", 0}}) {
    fixtures::TempDir dir;
    demo::BackupBuilder b(dir / "b", demo::ManifestFormat::Db);
    b.info().productVersion = version;
    b.Write();
    BackupEntry entry;
    ASSERT_THAT(ReadBackupFolder(b.folder(), entry), IsOk());
    EXPECT_EQ(entry.newSchema, expected) << version;
  }
}

TEST(CatalogueTest, EncryptionTestReadsTheAddressBook) {
  fixtures::TempDir dir;
  // Returns where the address book file sits in the two-level or the flat layout, creating its
  // parent folder first.
  auto book = [](const fs::path& folder, bool twoLevel) {
    const fs::path p = twoLevel ? folder / "31" / "31bb7ba8914766d4ba40d6dfb6113c8b614be442"
                                : folder / "31bb7ba8914766d4ba40d6dfb6113c8b614be442";
    fs::create_directories(p.parent_path());
    return p;
  };
  fs::create_directories(dir / "plain");
  std::ofstream(dir / "plain" / "Manifest.db") << "x";
  // A file that starts with the SQLite header reads as a plain database, so the backup is not
  // encrypted.
  std::ofstream(book(dir / "plain", true)) << std::string("SQLite format 3\0", 16) << std::string(600, 'a');
  EXPECT_FALSE(IsEncryptedBackup(dir / "plain"));

  fs::create_directories(dir / "locked");
  // Without that header, the same file in the flat layout counts as encrypted.
  std::ofstream(book(dir / "locked", false)) << std::string(600, '\x9C');
  EXPECT_TRUE(IsEncryptedBackup(dir / "locked"));

  fs::create_directories(dir / "mddata");
  // A .mddata form of the file is also taken as encrypted.
  std::ofstream(book(dir / "mddata", false).string() + ".mddata") << "\x01\x02 encrypted";
  EXPECT_TRUE(IsEncryptedBackup(dir / "mddata"));

  fs::create_directories(dir / "none");
  // With no address book at all, the backup is not reported encrypted.
  EXPECT_FALSE(IsEncryptedBackup(dir / "none"));
}

TEST(CatalogueTest, ListNewestFirstEmptyDateLast) {
  fixtures::TempDir dir;
  std::vector<fs::path> folders;
  for (const auto& [name, date] : std::vector<std::pair<std::string, std::string>>{
           {"old", "2019-01-01T00:00:00Z"}, {"new", "2021-06-01T00:00:00Z"}, {"mid", "2020-03-01T00:00:00Z"}}) {
    demo::BackupBuilder b(dir / name, demo::ManifestFormat::Db);
    b.info().lastBackupDate = date;
    b.info().displayName = name;
    b.Write();
    folders.push_back(b.folder());
  }
  fs::create_directories(dir / "undated");
  std::ofstream(dir / "undated" / "Info.plist") << PlistXml("<key>Display Name</key><string>undated</string>");
  // The undated backup is listed first yet must sort last. not-a-backup has no Info.plist and is
  // dropped, leaving four entries from five folders.
  folders.insert(folders.begin(), dir / "undated");
  fs::create_directories(dir / "not-a-backup");
  folders.push_back(dir / "not-a-backup");
  const auto entries = ListBackupFolders(folders);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].displayName, u"new");
  EXPECT_EQ(entries[1].displayName, u"mid");
  EXPECT_EQ(entries[2].displayName, u"old");
  EXPECT_EQ(entries[3].displayName, u"undated");
}

// Only the user's backup folder is listed: hidden entries and entries without Info.plist are not.
TEST(CatalogueTest, BuildCatalogueAndListBackups) {
  // CatalogueRoot is a fixed location rather than a TempDir, so the test removes it at the end.
  const fs::path root = CatalogueRoot();
  fs::create_directories(root);
  for (const auto& [name, binary, date] :
       std::vector<std::tuple<std::string, bool, std::string>>{{"00008030-001A", false, "2022-01-05T10:00:00Z"},
                                                               {"f17a", true, "2023-03-01T09:30:00Z"},
                                                               {".hidden", false, "2024-01-01T00:00:00Z"}}) {
    demo::BackupBuilder b(root / name, demo::ManifestFormat::Db);
    b.info().binary = binary;
    b.info().displayName = name;
    b.info().lastBackupDate = date;
    b.Write();
  }
  fs::create_directories(root / "half-written");
  std::ofstream(root / "notes.txt") << "not a backup";

  BackupCatalogue catalogue;
  catalogue.Refresh();
  // Folders lists every visible entry under the root, including a folder with no Info.plist and a
  // plain file; only the dot-named one is left out.
  std::vector<fs::path> folders = catalogue.Folders();
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders,
            (std::vector<fs::path>{root / "00008030-001A", root / "f17a", root / "half-written", root / "notes.txt"}));
  const std::vector<BackupEntry> entries = catalogue.Backups();
  // Backups keeps just the two entries with an Info.plist, the later-dated f17a ahead of
  // 00008030-001A. .hidden is excluded even though it is the newest.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].displayName, u"f17a");
  EXPECT_EQ(entries[0].folder, root / "f17a");
  EXPECT_EQ(entries[1].displayName, u"00008030-001A");
  fs::remove_all(root);

  // No backup folder at all is no error, just an empty catalogue.
  catalogue.Refresh();
  EXPECT_TRUE(catalogue.Folders().empty());
}

// Reading a folder replaces everything an earlier choice left in the entry.
TEST(CatalogueTest, ReadBackupFolderStartsAfresh) {
  ScopedZone zone("UTC0");
  fixtures::TempDir dir;
  fs::create_directories(dir / "b");
  std::ofstream(dir / "b" / "Info.plist") << PlistXml(
      "<key>Last Backup Date</key><date>2020-11-22T08:05:09Z</date>"
      "<key>Serial Number</key><string>C39XYZ</string>");
  BackupEntry entry;
  // Every field set here must be cleared by a read that does not supply it.
  entry.displayName = u"earlier";
  entry.phoneNumber = "+1 555 0199";
  entry.newSchema = 1;
  entry.encrypted = 1;
  ASSERT_THAT(ReadBackupFolder(dir / "b", entry), IsOk());
  EXPECT_EQ(entry.folder, dir / "b");
  EXPECT_EQ(entry.displayName, u"");
  EXPECT_EQ(entry.phoneNumber, "");
  EXPECT_EQ(entry.serialNumber, "C39XYZ");
  EXPECT_EQ(entry.lastBackupDate, "2020-11-22 08:05:09");
  // No Product Version was written, so the schema falls back to 0.
  EXPECT_EQ(entry.newSchema, 0);
  EXPECT_EQ(entry.encrypted, 0);

  BackupEntry untouched;
  untouched.serialNumber = "kept";
  // A failed read must return before touching the entry, so the earlier values survive.
  EXPECT_THAT(ReadBackupFolder(dir / "missing", untouched), HasKind(Status::Kind::NotFound));
  EXPECT_EQ(untouched.serialNumber, "kept");
}

// Damaged or unusual Info.plist files are read without harm; what cannot be read stays empty.
TEST(CatalogueTest, DamagedInfoPlists) {
  ScopedZone zone("UTC0");
  fixtures::TempDir dir;
  demo::BackupBuilder good(dir / "good", demo::ManifestFormat::Db);
  good.info().binary = true;
  good.Write();
  std::ifstream in(good.folder() / "Info.plist", std::ios::binary);
  // The binary plist's full bytes, which the cases below cut or corrupt.
  const std::string binary((std::istreambuf_iterator<char>(in)), {});
  const std::string xml = PlistXml("<key>Display Name</key><string>Phone</string>");
  struct Case {
    const char* what;
    std::string content;
    std::u16string name;
    std::string date;
  };
  // Each case gives the expected display name and date. A Last Backup Date stored as a string is
  // still parsed, and one that fails to parse is kept minus its trailing Z. Values of the wrong
  // type are ignored.
  const Case cases[] = {
      {"empty file", "", u"", ""},
      {"binary cut short", binary.substr(0, binary.size() / 2), u"", ""},
      {"binary with a broken offset table", binary.substr(0, binary.size() - 40) + std::string(40, '\xFF'), u"", ""},
      {"XML cut short", xml.substr(0, xml.size() - 30), u"", ""},
      {"random bytes", std::string("\x01\x9C\xFF\x00garbage\x7F", 12), u"", ""},
      {"array instead of a dictionary", "<plist version=\"1.0\"><array><string>x</string></array></plist>", u"", ""},
      {"date written as text",
       PlistXml("<key>Display Name</key><string>Text date</string>"
                "<key>Last Backup Date</key><string>2020-11-22T08:05:09Z</string>"),
       u"Text date", "2020-11-22 08:05:09"},
      {"date text that does not parse", PlistXml("<key>Last Backup Date</key><string>yesterdayZ</string>"), u"",
       "yesterday"},
      {"values of other types",
       PlistXml("<key>Display Name</key><integer>7</integer>"
                "<key>Product Version</key><true/>"),
       u"", ""},
  };
  for (const auto& c : cases) {
    // The same folder is reused each round; trunc replaces the previous Info.plist entirely.
    fs::create_directories(dir / "b");
    std::ofstream(dir / "b" / "Info.plist", std::ios::binary | std::ios::trunc) << c.content;
    BackupEntry entry;
    ASSERT_THAT(ReadBackupFolder(dir / "b", entry), IsOk()) << c.what;
    EXPECT_EQ(entry.displayName, c.name) << c.what;
    EXPECT_EQ(entry.lastBackupDate, c.date) << c.what;
    // No case yields a usable Product Version, so newSchema stays 0 throughout.
    EXPECT_EQ(entry.newSchema, 0) << c.what;
  }
}

}  // namespace
}  // namespace vesmar
