/*
 * Builds small backups in both manifest formats and drives BackupReader and the backup parser
 * through Open and RunCategorySteps. The tests pin the progress point each step ends on and how
 * many reports each manifest entry causes. They check where databases and their write-ahead logs
 * are found, that a manifest file ID cannot point outside the backup, that a stop answer ends the
 * run, and how Open fails. They also check that the backup's bytes are untouched and that leftover
 * decryption and preview files are swept when a reader is constructed.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <sstream>

#include "demo/backup_builder.h"
#include "platform/private_folder.h"
#include "recovery/backup_reader.h"
#include "recovery/parser_factory.h"
#include "recovery/scan_run.h"
#include "recovery/working_folders.h"
#include "tests/fixtures/progress_recorder.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using demo::BackupBuilder;
using demo::ManifestFormat;

using Recorder = fixtures::ProgressRecorder;

// Adds seven files and one folder entry across camera roll, home, app, media and app-group
// domains. The sms.db holds text that is not a database, and only the chats database gets a "-wal"
// companion, which the location test relies on.
void BuildSmallBackup(BackupBuilder& b) {
  b.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", demo::SampleJpeg());
  b.AddFile("HomeDomain", "Library/SMS/sms.db", "not a database");
  b.AddFile("AppDomain-com.example.app", "Documents/a.png", demo::SamplePng());
  b.AddFile("MediaDomain", "Library/SMS/Attachments/ab/01/x.jpg", demo::SampleJpeg());
  b.AddFile("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite", "chats");
  b.AddFile("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite-wal", "log");
  b.AddFile("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "Contacts.sqlite", "contacts");
  b.AddEntry("HomeDomain", "Library/Notes", demo::EntryKind::Folder);
  b.Write();
}

// Maps each regular file under the folder to its full bytes, so two snapshots compare equal only
// if no file was added, removed or changed.
std::map<fs::path, std::string> Snapshot(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    files[e.path()] = s.str();
  }
  return files;
}

// The points at the end of Open and of each of the nine steps.
std::vector<int> StepEndPoints(IPhoneRecoveryParse& parser, Recorder& rec, Status& openResult) {
  std::vector<int> points;
  openResult = parser.Open(u"");
  // Open must already have reported at least once, since the last report is read here.
  points.push_back(rec.reports.back());
  ScanResults r;
  EXPECT_THAT(RunCategorySteps(parser, r, [&](int) { points.push_back(rec.reports.back()); }), IsOk());
  return points;
}

class BackupScanTest : public ::testing::TestWithParam<ManifestFormat> {};

TEST_P(BackupScanTest, ProgressPointsOfAPlainBackup) {
  fixtures::TempDir dir;
  BackupBuilder b(dir / "backup", GetParam());
  BuildSmallBackup(b);

  BackupReader backup;
  BackupEntry entry;
  entry.folder = b.folder();
  backup.SetEntry(entry);
  auto parser = CreateParser(ScanSource::Backup, &backup);
  ASSERT_TRUE(parser);
  Recorder rec;
  parser->SetProgressCallback(&Recorder::Callback, &rec);
  Status opened = Status::InvalidArgument("not opened");
  const auto points = StepEndPoints(*parser, rec, opened);
  EXPECT_THAT(opened, IsOk());
  EXPECT_EQ(rec.reports[0], 0);
  EXPECT_EQ(rec.reports[1], 1);
  // Open ends at 12 and the nine steps end at the other points. The span from 39 to 50 is the
  // message attachment walk that the stop test cuts into.
  EXPECT_EQ(points, (std::vector<int>{12, 34, 39, 50, 55, 60, 65, 76, 87, 98}));
  // Three collection walks report once per manifest entry (the mbdb reader drops the folder
  // entry); the backup source's WhatsApp step reuses the app step's list and does not walk.
  // The messages driver reports once more itself (its sms.db is no database).
  const std::size_t entries = backup.Manifest().size();
  EXPECT_EQ(entries, GetParam() == ManifestFormat::Db ? 8u : 7u);
  // With the Db format's 8 entries this is 3*8 + 3 + 9 + 1 = 37 reports; the Mbdb format's 7
  // entries give 34.
  EXPECT_EQ(rec.reports.size(), 3 * entries + 3 + 9 + 1);
  // Only the Manifest.db form is expected to use the two-level folder layout.
  EXPECT_EQ(backup.TwoLevelLayout(), GetParam() == ManifestFormat::Db);
}

TEST_P(BackupScanTest, DatabaseLocationsFollowTheLayout) {
  fixtures::TempDir dir;
  BackupBuilder b(dir / "backup", GetParam());
  BuildSmallBackup(b);
  BackupReader backup;
  BackupEntry entry;
  entry.folder = b.folder();
  backup.SetEntry(entry);
  ASSERT_THAT(backup.Open(u""), IsOk());
  const auto db = backup.LocateDatabases();
  EXPECT_EQ(db.messages.path, b.PathOf("HomeDomain", "Library/SMS/sms.db"));
  EXPECT_TRUE(fs::exists(db.messages.path));
  // The database's name joins its domain and relative path with a dash.
  EXPECT_EQ(db.messages.name, "HomeDomain-Library/SMS/sms.db");
  // Without CallHistory.storedata the older call database is used.
  EXPECT_EQ(db.callHistory.path.filename(), "2b2b0084a1bc3a5ac8c27afdf14afb42c61a19ca");
  EXPECT_EQ(db.whatsAppChats.path, b.PathOf("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite"));
  // A log is the manifest's entry of the database's path with "-wal", under a name of its own.
  EXPECT_EQ(db.whatsAppChats.log,
            b.PathOf("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite-wal"));
  // No sms.db-wal entry was added, so the messages database has no log.
  EXPECT_TRUE(db.messages.log.empty());
}

TEST(BackupScanTest, AManifestNameCannotLeadTheWhatsAppDatabaseOutOfTheBackup) {
  fixtures::TempDir dir;
  BackupBuilder b(dir / "backup", ManifestFormat::Db);
  BuildSmallBackup(b);
  {
    sqlite3* db = nullptr;
    // Rewrites the chats database's fileID in Manifest.db so that it climbs out of the backup
    // folder; LocateDatabases must then give an empty path instead of following it.
    ASSERT_EQ(sqlite3_open((b.folder() / "Manifest.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "UPDATE Files SET fileID = '../../../home/ChatStorage.sqlite' "
                           "WHERE relativePath = 'ChatStorage.sqlite';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  BackupReader backup;
  BackupEntry entry;
  entry.folder = b.folder();
  backup.SetEntry(entry);
  ASSERT_THAT(backup.Open(u""), IsOk());
  EXPECT_EQ(backup.LocateDatabases().whatsAppChats.path, fs::path());
}

INSTANTIATE_TEST_SUITE_P(Formats, BackupScanTest, ::testing::Values(ManifestFormat::Db, ManifestFormat::Mbdb));

TEST(BackupScanTest, StopAnswerEndsTheChain) {
  fixtures::TempDir dir;
  BackupBuilder b(dir / "backup", ManifestFormat::Db);
  BuildSmallBackup(b);
  BackupReader backup;
  BackupEntry entry;
  entry.folder = b.folder();
  backup.SetEntry(entry);
  auto parser = CreateParser(ScanSource::Backup, &backup);
  Recorder rec;
  rec.stopFromPercent = 40;  // the first report of the message attachment walk
  parser->SetProgressCallback(&Recorder::Callback, &rec);
  ASSERT_THAT(parser->Open(u""), IsOk());
  ScanResults results;
  EXPECT_THAT(RunCategorySteps(*parser, results), HasKind(Status::Kind::Stopped));
  // The stopped walk still makes its final report; no later step runs.
  ASSERT_GE(rec.reports.size(), 2u);
  // 40 is the attachment walk's first report and 50 its closing one, the same end point listed for
  // that step in the progress test.
  EXPECT_EQ(rec.reports.back(), 50);
  EXPECT_EQ(rec.reports[rec.reports.size() - 2], 40);
}

TEST(BackupScanTest, OpenFailures) {
  fixtures::TempDir dir;
  BackupReader backup;
  BackupEntry entry;

  fs::create_directories(dir / "empty");
  entry.folder = dir / "empty";
  backup.SetEntry(entry);
  // A folder without any manifest gives NotFound.
  EXPECT_THAT(backup.Open(u""), HasKind(Status::Kind::NotFound));

  fs::create_directories(dir / "damaged");
  // A Manifest.db filled with 5000 'x' bytes cannot be opened as a database, so Open fails and no
  // manifest entries are kept.
  std::ofstream(dir / "damaged" / "Manifest.db") << std::string(5000, 'x');
  entry.folder = dir / "damaged";
  backup.SetEntry(entry);
  EXPECT_THAT(backup.Open(u""), ::testing::Not(IsOk()));
  EXPECT_TRUE(backup.Manifest().empty());

  // An unknown source value gives a null parser rather than a default one.
  EXPECT_EQ(CreateParser(static_cast<ScanSource>(7), &backup), nullptr);
}

TEST(BackupScanTest, NothingOfTheUsersBackupIsChangedOrDeleted) {
  fixtures::TempDir dir;
  BackupBuilder b(dir / "backup", ManifestFormat::Db);
  BuildSmallBackup(b);
  const auto before = Snapshot(b.folder());
  {
    BackupReader backup;
    BackupEntry entry;
    entry.folder = b.folder();
    backup.SetEntry(entry);
    auto parser = CreateParser(ScanSource::Backup, &backup);
    ASSERT_THAT(parser->Open(u""), IsOk());
    ScanResults results;
    EXPECT_THAT(RunCategorySteps(*parser, results), IsOk());
    // Resetting the parser inside the scope lets its teardown, and the reader's at the closing
    // brace, finish before the second snapshot is taken.
    parser.reset();
  }
  EXPECT_EQ(Snapshot(b.folder()), before);
}

TEST(BackupScanTest, LeftoverDecryptionOutputAndPreviewFilesAreRemoved) {
  ASSERT_FALSE(TempBackupRoot().empty());
  const std::string plainFile = "3d0d7e5fb2ce288813306e4d4636395e047a3d28";
  // The shared folder of earlier versions, a run that ended without clearing up (nobody holds its
  // lock), and a run that is still going (another scan or export of this or another program).
  const fs::path shared = TempBackupRoot() / kDecryptionFolderName;
  fs::create_directories(shared);
  std::ofstream(shared / plainFile) << "plain text of a decrypted file";
  const fs::path abandoned = TempBackupRoot() / (std::string(kDecryptionRunPrefix) + "gone00");
  fs::create_directories(abandoned / "out");
  std::ofstream(abandoned / "lock") << "";
  std::ofstream(abandoned / "out" / plainFile) << "plain text of a decrypted file";
  RunFolder alive;
  // alive keeps its run folder open while it exists, and that is what must spare its output from
  // the sweep.
  ASSERT_THAT(alive.Create(TempBackupRoot(), kDecryptionRunPrefix), IsOk());
  std::ofstream(alive.output() / plainFile) << "being read right now";
  const fs::path preview = PreviewFile(PreviewKind::Picture);
  ASSERT_FALSE(preview.empty());
  std::ofstream(preview) << "preview";

  // Constructing a reader is all that happens between setup and the checks, so the sweep must
  // happen in the constructor.
  BackupReader backup;
  EXPECT_FALSE(fs::exists(shared / plainFile));
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(alive.output() / plainFile));
  EXPECT_FALSE(fs::exists(preview));
  // The live run clears its own folder through Remove.
  alive.Remove();
  EXPECT_FALSE(fs::exists(alive.folder()));
}

}  // namespace
}  // namespace vesmar
