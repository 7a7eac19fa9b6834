// Opening an encrypted backup end to end, with the real tool: the scan then reads the plain
// copy, and the user's backup folder is never written to.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include "demo/backup_builder.h"
#include "recovery/backup_catalogue.h"
#include "recovery/backup_reader.h"
#include "recovery/decryption_contract.h"
#include "recovery/well_known_files.h"
#include "recovery/working_folders.h"
#include "tests/decrypt/support.h"
#include "tests/fixtures/backup_encryptor.h"
#include "tests/fixtures/progress_recorder.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using demo::BackupBuilder;
using demo::ManifestFormat;

using Recorder = fixtures::ProgressRecorder;

// The embedded NUL needs std::string(1, '\0'), since a literal would stop there; the decrypted
// copy must give back every byte.
const std::string kSms = "SQLite format 3" + std::string(1, '\0') + "the messages";

// Files in three domains plus one folder entry, so the copy's manifest and database lookup cover
// more than one domain.
fs::path BuildPlain(const fs::path& folder, ManifestFormat format) {
  BackupBuilder b(folder, format);
  b.AddFile("HomeDomain", "Library/SMS/sms.db", kSms);
  b.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", demo::SampleJpeg());
  b.AddFile("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite", "chats");
  b.AddEntry("HomeDomain", "Library/Notes", demo::EntryKind::Folder);
  b.Write();
  return folder;
}

// The decryption folders of runs in the working folder (each run makes its own).
std::vector<fs::path> RunFolders() {
  std::vector<fs::path> folders;
  std::error_code ec;
  // Passing the error code means a missing working folder yields an empty list instead of
  // throwing.
  for (const auto& e : fs::directory_iterator(TempBackupRoot(), ec))
    if (e.path().filename().string().starts_with(kDecryptionRunPrefix)) folders.push_back(e.path());
  return folders;
}

}  // namespace
}  // namespace vesmar

namespace vesmar::fixtures {
// Prints the test parameter by its manifest file name in gtest messages.
void PrintTo(ManifestFormat f, std::ostream* os) { *os << (f == ManifestFormat::Db ? "Manifest.db" : "Manifest.mbdb"); }
}  // namespace vesmar::fixtures

namespace vesmar {
namespace {

// Each test runs once for each manifest format.
class EncryptedOpenTest : public ::testing::TestWithParam<ManifestFormat> {};

TEST_P(EncryptedOpenTest, OpenReadsThePlainCopy) {
  fixtures::TempDir dir;
  const fs::path plain = BuildPlain(dir / "plain", GetParam());
  fixtures::EncryptBackup(plain, dir / "encrypted");
  const auto before = Snapshot(dir / "encrypted");

  ManifestEntries plainManifest;
  {
    // The plain backup is opened with an empty password to give the reference manifest; the scope
    // ends this reader before the encrypted run.
    BackupReader backup;
    BackupEntry entry;
    entry.folder = plain;
    backup.SetEntry(entry);
    ASSERT_THAT(backup.Open(u""), IsOk());
    plainManifest = backup.Manifest();
  }

  {
    BackupReader backup;
    BackupEntry entry;
    // Reading the folder itself must find that the backup is encrypted.
    ASSERT_THAT(ReadBackupFolder(dir / "encrypted", entry), IsOk());
    ASSERT_EQ(entry.encrypted, 1);
    backup.SetEntry(entry);
    Recorder recorder;
    backup.SetProgressCallback(&Recorder::Callback, &recorder);
    ASSERT_THAT(backup.Open(u"fixture password"), IsOk());

    // A private folder of this run, in the working folder.
    const fs::path decrypted = backup.BackupFolder();
    // While the reader is open, exactly one run folder exists, and the decrypted backup sits
    // directly inside it.
    ASSERT_EQ(RunFolders().size(), 1u);
    EXPECT_EQ(decrypted.parent_path(), RunFolders()[0]);
    // The run folder gives access to its owner only.
    EXPECT_EQ(fs::status(RunFolders()[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_EQ(backup.Manifest().size(), plainManifest.size());
    // The entries must match the plain backup's keys in the same order.
    for (std::size_t i = 0; i < plainManifest.size(); ++i) EXPECT_EQ(backup.Manifest()[i].key, plainManifest[i].key);
    const auto db = backup.LocateDatabases();
    EXPECT_EQ(db.messages.path, decrypted / well_known::kMessages);
    EXPECT_EQ(ReadFile(db.messages.path), kSms);
    EXPECT_EQ(ReadFile(db.whatsAppChats.path), "chats");
    // 0 at the start, 1 at the tool's first count, 11 at the end of Open.
    EXPECT_EQ(recorder.reports.front(), 0);
    EXPECT_NE(std::find(recorder.reports.begin(), recorder.reports.end(), 1), recorder.reports.end());
    EXPECT_EQ(recorder.reports.back(), 11);
    // Progress never goes backwards.
    EXPECT_TRUE(std::is_sorted(recorder.reports.begin(), recorder.reports.end()));
  }
  // The user's folder is exactly as it was; the plain copy is gone with the backup object.
  EXPECT_EQ(Snapshot(dir / "encrypted"), before);
  // The decrypted manifest's name must not appear in the user's folder.
  EXPECT_FALSE(fs::exists(dir / "encrypted" / decryption::kDecryptedManifestName));
  // The run folder is removed when the reader goes out of scope.
  EXPECT_TRUE(RunFolders().empty());
}

TEST_P(EncryptedOpenTest, WrongPasswordIsMinus110AndLeavesNothing) {
  fixtures::TempDir dir;
  fixtures::EncryptBackup(BuildPlain(dir / "plain", GetParam()), dir / "encrypted");
  const auto before = Snapshot(dir / "encrypted");
  BackupReader backup;
  BackupEntry entry;
  entry.folder = dir / "encrypted";
  entry.encrypted = 1;
  backup.SetEntry(entry);
  // A wrong password is reported as WrongPassword and leaves the reader with no manifest.
  EXPECT_THAT(backup.Open(u"not the password"), HasKind(Status::Kind::WrongPassword));
  EXPECT_TRUE(backup.Manifest().empty());
  EXPECT_EQ(Snapshot(dir / "encrypted"), before);
  // A failed open leaves no run folder behind.
  EXPECT_TRUE(RunFolders().empty());
  // The right password still opens it afterwards.
  EXPECT_THAT(backup.Open(u"fixture password"), IsOk());
  EXPECT_FALSE(backup.Manifest().empty());
}

// Names the instantiations ManifestDb and Mbdb.
INSTANTIATE_TEST_SUITE_P(Formats, EncryptedOpenTest, ::testing::Values(ManifestFormat::Db, ManifestFormat::Mbdb),
                         [](const auto& testInfo) {
                           return testInfo.param == ManifestFormat::Db ? "ManifestDb" : "Mbdb";
                         });

// Writes a Manifest.plist holding only IsEncrypted, then frees the XML buffer and the dictionary.
void WriteIsEncrypted(const fs::path& folder, bool value) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "IsEncrypted", plist_new_bool(value));
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(dict, &xml, &length);
  WriteFile(folder / "Manifest.plist", std::string(xml, length));
  free(xml);
  plist_free(dict);
}

// Manifest.plist's IsEncrypted decides; the address-book test only stands in when it is absent.
TEST(EncryptionFlagTest, ManifestPlistDecidesOverTheAddressBook) {
  struct Case {
    const char* name;
    int isEncrypted;          // -1: no Manifest.plist
    const char* addressBook;  // nullptr: none stored
    int expected;
  } cases[] = {
      {"flag set, no address book", 1, nullptr, 1},
      {"flag clear, unreadable address book", 0, "\x12\x34 not sqlite", 0},
      {"no flag, unreadable address book", -1, "\x12\x34 not sqlite", 1},
      {"no flag, plain address book", -1, "SQLite format 3", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir dir;
    BackupBuilder b(dir / "backup", ManifestFormat::Db);
    if (c.addressBook) b.AddFile("HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", c.addressBook);
    b.Write();
    // The plist is written after Write, so the builder's own output cannot replace it.
    if (c.isEncrypted >= 0) WriteIsEncrypted(b.folder(), c.isEncrypted == 1);
    BackupEntry entry;
    ASSERT_THAT(ReadBackupFolder(b.folder(), entry), IsOk());
    // With no plist, an address book that is not SQLite is taken as encrypted, and one that starts
    // with the SQLite header is taken as plain.
    EXPECT_EQ(entry.encrypted, c.expected);
  }
}

}  // namespace
}  // namespace vesmar
