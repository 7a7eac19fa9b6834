/*
 * Tests the backup manifest readers. HashedName and HashedFilePath map a domain-path key to a
 * stored file name and its location. ReadMbdbManifest is run over builder-made and hand-built
 * binary files, and ReadManifestDb over SQLite tables. Each test writes its input into a fresh
 * TempDir, passes a ManifestEntries out-parameter, and checks the returned Status and the entries
 * in file order.
 */
#include "recovery/manifest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "demo/backup_builder.h"
#include "demo/sqlite_db.h"
#include "recovery/hashed_name.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using demo::BackupBuilder;
using demo::EntryKind;
using demo::ManifestFormat;

// The expected hex names pin HashedName for known keys and for the empty key. HashedFilePath with
// true nests the name under a subfolder named by its first two characters; with false the name
// sits directly under the root.
TEST(HashedNameTest, KnownKeysAndLocations) {
  EXPECT_EQ(HashedName("HomeDomain-Library/SMS/sms.db"), "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
  EXPECT_EQ(HashedName("HomeDomain-Library/AddressBook/AddressBook.sqlitedb"),
            "31bb7ba8914766d4ba40d6dfb6113c8b614be442");
  EXPECT_EQ(HashedName("AppDomainGroup-group.net.whatsapp.WhatsApp.shared-ChatStorage.sqlite"),
            "7c7fba66680ef796b916b067077cc246adacf01d");
  EXPECT_EQ(HashedName(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(HashedFilePath("/b", "3d0d7e5fb2ce288813306e4d4636395e047a3d28", true),
            fs::path("/b/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28"));
  EXPECT_EQ(HashedFilePath("/b", "3d0d7e5fb2ce288813306e4d4636395e047a3d28", false),
            fs::path("/b/3d0d7e5fb2ce288813306e4d4636395e047a3d28"));
}

// Of the five entries written, the file, the link and the non-ASCII file are kept in that order.
// The folder and the entry with an empty relative path are dropped.
TEST(MbdbManifestTest, KeepsFilesAndLinksSkipsFoldersAndAbsentPaths) {
  fixtures::TempDir dir;
  BackupBuilder b(dir.path(), ManifestFormat::Mbdb);
  b.AddFile("HomeDomain", "Library/SMS/sms.db", "x");
  b.AddEntry("HomeDomain", "Library/SMS", EntryKind::Folder);
  b.AddEntry("HomeDomain", "Library/link", EntryKind::Link);
  b.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/\xC3\x89t\xC3\xA9.JPG", "y");  // non-ASCII key
  b.AddEntry("HomeDomain", "", EntryKind::File);                                    // empty relative path
  b.Write();

  ManifestEntries entries;
  ASSERT_THAT(ReadMbdbManifest(dir / "Manifest.mbdb", entries), IsOk());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "HomeDomain-Library/SMS/sms.db");
  // Each kept entry's file name is HashedName of its key.
  EXPECT_EQ(entries[0].fileName, "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
  EXPECT_EQ(entries[1].key, "HomeDomain-Library/link");
  EXPECT_EQ(entries[2].key, "CameraRollDomain-Media/DCIM/100APPLE/\xC3\x89t\xC3\xA9.JPG");
  // The non-ASCII name is found where the builder stored it.
  EXPECT_TRUE(fs::exists(HashedFilePath(dir.path(), entries[2].fileName, false)));
}

// Builds an mbdb file by hand to reach the cases the builder never writes.
std::string MbdbRecord(std::string_view domain, std::string_view path, bool absentPath, int properties) {
  // Writes a two-byte big-endian length and then the bytes. An absent string is the length 0xFFFF
  // with nothing after it.
  auto str = [](std::string& out, std::string_view s, bool absent) {
    const unsigned len = absent ? 0xFFFF : static_cast<unsigned>(s.size());
    out.push_back(static_cast<char>(len >> 8));
    out.push_back(static_cast<char>(len & 0xFF));
    if (!absent) out.append(s);
  };
  std::string r;
  str(r, domain, false);
  str(r, path, absentPath);
  str(r, "", true);
  str(r, "", true);
  str(r, "", true);
  r.append("\x81\xA4", 2);  // mode: regular file
  // The fixed-width fields between the mode and the protection class, 36 bytes in all, stay zero.
  r.append(8 + 4 + 4 + 4 + 4 + 4 + 8, '\0');
  r.push_back(3);  // protection class
  // One byte counts the properties. Each property is a name string and a value string, so
  // properties 2 adds four strings the reader must step over.
  r.push_back(static_cast<char>(properties));
  for (int i = 0; i < properties; ++i) {
    str(r, "name", false);
    str(r, "value", false);
  }
  return r;
}

TEST(MbdbManifestTest, DamagedAndEdgeFiles) {
  fixtures::TempDir dir;
  // The temporary ofstream is destroyed at the end of the statement, so the bytes are flushed and
  // the file closed before the reader opens it.
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  // The explicit length keeps the embedded NUL; the const char* constructor would stop before it.
  const std::string header = std::string("mbdb\x05\x00", 6);
  const std::string good = MbdbRecord("HomeDomain", "a.txt", false, 2);
  const std::string second = MbdbRecord("HomeDomain", "b.txt", false, 0);

  struct Case {
    const char* name;
    std::string bytes;
    Status::Kind kind;
    std::size_t entries;
  };
  // A file shorter than the header reads as empty. A truncated record, or a length running past
  // the end, stops reading with Ok and keeps the complete records before it. The length 0x7FFF
  // claims 32767 bytes where only 3 remain; the literal is split so the hex escape does not
  // swallow abc.
  const Case cases[] = {
      {"header only", header, Status::Kind::Ok, 0},
      {"shorter than header", "mbdb", Status::Kind::Ok, 0},
      {"bad magic", "mbdx" + good, Status::Kind::InvalidData, 0},
      {"absent relative path", header + MbdbRecord("HomeDomain", "", true, 0) + good, Status::Kind::Ok, 1},
      {"properties skipped", header + good + second, Status::Kind::Ok, 2},
      {"second record truncated", header + good + second.substr(0, second.size() - 3), Status::Kind::Ok, 1},
      {"length past the end",
       header + good +
           std::string("\x7F\xFF"
                       "abc",
                       5),
       Status::Kind::Ok, 1},
  };
  for (const auto& c : cases) {
    ManifestEntries entries;
    EXPECT_THAT(ReadMbdbManifest(write("m.mbdb", c.bytes), entries), HasKind(c.kind)) << c.name;
    EXPECT_EQ(entries.size(), c.entries) << c.name;
  }
  ManifestEntries entries;
  EXPECT_THAT(ReadMbdbManifest(dir / "missing.mbdb", entries), IsIoError(ENOENT));
  EXPECT_THAT(ReadMbdbManifest({}, entries), HasKind(Status::Kind::InvalidArgument));
}

// Every row is kept, folders included. A NULL relativePath gives the bare domain as key, a NULL
// domain leaves only the dash, as in -x, and a NULL fileID gives an empty file name.
TEST(ManifestDbTest, KeepsEveryRowAndNullPathGivesDomain) {
  fixtures::TempDir dir;
  {
    demo::SqliteDb db(dir / "Manifest.db");
    db.Exec(
        "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, file BLOB);"
        "INSERT INTO Files VALUES('aa', 'HomeDomain', 'Library/SMS/sms.db', 1, NULL);"
        "INSERT INTO Files VALUES('bb', 'HomeDomain', NULL, 2, NULL);"
        "INSERT INTO Files VALUES('cc', 'HomeDomain', 'Library', 2, NULL);"
        "INSERT INTO Files VALUES(NULL, NULL, 'x', 1, NULL);");
  }
  // The stale entry is gone afterwards, so the reader replaces the contents rather than appending
  // to them.
  ManifestEntries entries = {{"stale", "stale"}};
  ASSERT_THAT(ReadManifestDb(dir / "Manifest.db", entries), IsOk());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].key, "HomeDomain-Library/SMS/sms.db");
  EXPECT_EQ(entries[0].fileName, "aa");
  EXPECT_EQ(entries[1].key, "HomeDomain");
  EXPECT_EQ(entries[2].key, "HomeDomain-Library");
  EXPECT_EQ(entries[3].key, "-x");
  EXPECT_EQ(entries[3].fileName, "");
}

// A missing file is not created. A file that is not a database fails without its size changing or
// a journal appearing beside it.
TEST(ManifestDbTest, FailuresAndTheFileIsNeverChanged) {
  fixtures::TempDir dir;
  ManifestEntries entries;
  EXPECT_THAT(ReadManifestDb(dir / "missing.db", entries), ::testing::Not(IsOk()));
  EXPECT_FALSE(fs::exists(dir / "missing.db"));  // read-only open creates nothing

  {
    demo::SqliteDb db(dir / "other.db");
    db.Exec("CREATE TABLE T(a);");
  }
  EXPECT_THAT(ReadManifestDb(dir / "other.db", entries), HasKind(Status::Kind::InvalidData));

  std::ofstream(dir / "garbage.db", std::ios::binary) << std::string(4096, 'Z');
  const auto before = fs::file_size(dir / "garbage.db");
  EXPECT_THAT(ReadManifestDb(dir / "garbage.db", entries), ::testing::Not(IsOk()));
  EXPECT_EQ(fs::file_size(dir / "garbage.db"), before);
  EXPECT_FALSE(fs::exists(dir / "garbage.db-journal"));
}

}  // namespace
}  // namespace vesmar
