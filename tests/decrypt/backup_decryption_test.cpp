// The decryption of whole backups: real and synthetic public samples, and encrypted forms of our
// own plain fixtures, which must come back byte for byte.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "demo/backup_builder.h"
#include "drivers/calls_driver.h"
#include "platform/text.h"
#include "recovery/decryption_contract.h"
#include "recovery/hashed_name.h"
#include "recovery/manifest.h"
#include "sqlite_recovery/date_text.h"
#include "tests/decrypt/support.h"
#include "tests/fixtures/backup_encryptor.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/decrypt/backup_decryption.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace decryption;
using decrypt::DecryptionTotals;
using demo::BackupBuilder;
using demo::ManifestFormat;
using fixtures::EncryptionOptions;

// One stored file of the fixture. The domain and path together give its hashed storage name
// through NameOf, and content is the exact bytes the decryption must give back.
struct PlainFile {
  const char *domain, *path;
  std::string content;
};

// Sizes around the cipher block and the tool's read buffer, an empty file, and entries without
// stored content.
std::vector<PlainFile> SampleFiles() {
  // 4 × 1024 × 1024 + 5 = 4,194,309 bytes, which leaves 5 bytes past the last whole 16-byte block,
  // so the final cipher block is only partly data.
  std::string large(4 * 1024 * 1024 + 5, '\0');
  // Multiplying by 31 modulo the prime 251 repeats only every 251 bytes, which never lines up with
  // the 16-byte blocks. A block that is dropped, repeated or misplaced therefore changes the
  // content and fails the comparison.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 % 251);
  // The sms.db content is the 15-character header plus a NUL plus 4080 bytes, 4096 in all, an
  // exact block multiple. The one-, 16- and 17-byte files sit just below, on and just past one
  // block.
  return {
      {"HomeDomain", "Library/SMS/sms.db", "SQLite format 3" + std::string(1, '\0') + std::string(4080, 'm')},
      {"CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", demo::SampleJpeg(3000)},
      {"HomeDomain", "Library/empty.txt", ""},
      {"HomeDomain", "Library/one.txt", "1"},
      {"HomeDomain", "Library/block.bin", std::string(16, 'b')},
      {"HomeDomain", "Library/seventeen.bin", std::string(17, 's')},
      {"CameraRollDomain", "Media/DCIM/100APPLE/IMG_0002.MOV", large},
  };
}

// Adds the sample files plus three entries with no stored content: a file listed but not stored, a
// folder and a link. The tests count only the listed-but-missing file as a file entry.
fs::path BuildPlain(const fs::path& folder, ManifestFormat format) {
  BackupBuilder b(folder, format);
  for (const auto& f : SampleFiles()) b.AddFile(f.domain, f.path, f.content);
  b.AddEntry("HomeDomain", "Library/listed-but-missing.db");
  b.AddEntry("HomeDomain", "Library/SMS", demo::EntryKind::Folder);
  b.AddEntry("HomeDomain", "Library/link", demo::EntryKind::Link);
  b.Write();
  return folder;
}

// The hashed name of "domain-path" is both the stored file's name in the backup and the name it
// gets in the output folder.
std::string NameOf(const char* domain, const char* path) { return HashedName(std::string(domain) + "-" + path); }

// One round-trip configuration. The name labels the instantiated test, and options also carry the
// password the decryption is called with.
struct Variant {
  const char* name;
  ManifestFormat format;
  EncryptionOptions options;
};

// Starts from default options and applies only the change, so each variant states just how it
// differs from the default.
EncryptionOptions With(std::function<void(EncryptionOptions&)> change) {
  EncryptionOptions o;
  change(o);
  return o;
}

// Lets gtest print a failing parameter by its name rather than as raw bytes.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class RoundTripTest : public ::testing::TestWithParam<Variant> {};

TEST_P(RoundTripTest, EveryStoredFileComesBackUnchanged) {
  const Variant& v = GetParam();
  fixtures::TempDir dir;
  const fs::path plain = BuildPlain(dir / "plain", v.format);
  fixtures::EncryptBackup(plain, dir / "encrypted", v.options);

  RecordingReporter reporter;
  DecryptionTotals totals;
  // Decrypts with the variant's own password, so the variant with the unusual password exercises
  // how passwords are passed in.
  ASSERT_EQ(decrypt::DecryptBackup(dir / "encrypted", dir / "out", v.options.password, reporter, &totals), kExitOk);

  for (const auto& f : SampleFiles()) {
    const std::string name = NameOf(f.domain, f.path);
    EXPECT_EQ(ReadFile(dir / "out" / name), f.content) << f.path;  // padding gone, never cut short
  }
  // The entry listed without stored content must produce no output file and one warning, rather
  // than an empty file.
  EXPECT_FALSE(fs::exists(dir / "out" / NameOf("HomeDomain", "Library/listed-but-missing.db")));
  EXPECT_TRUE(reporter.Warned("listed but not stored"));
  // Seven stored files plus the listed-but-missing one gives 8. The folder and link entries are
  // not counted, so written (7) falls one short of files (8).
  const std::uint64_t fileEntries = SampleFiles().size() + 1;
  EXPECT_EQ(totals.files, fileEntries);
  EXPECT_EQ(totals.written, SampleFiles().size());
  EXPECT_EQ(totals.failed, 0u);
  ASSERT_FALSE(reporter.counts.empty());
  // Progress counts must run from 0 up to the same 8 file entries, so the first and last reports
  // bracket the whole run.
  EXPECT_EQ(reporter.counts.front(), 0u);
  EXPECT_EQ(reporter.counts.back(), fileEntries);

  // Nothing but the plain files, and for Manifest.db backups the plain manifest, which lists
  // what the original lists.
  std::size_t expectedFiles = SampleFiles().size();
  // Only Manifest.db backups produce a decrypted manifest. Its keys must match the original in the
  // same order, and it is the one extra file in the output beyond the seven.
  if (v.format == ManifestFormat::Db) {
    ManifestEntries original, decrypted;
    ASSERT_THAT(ReadManifestDb(plain / "Manifest.db", original), IsOk());
    ASSERT_THAT(ReadManifestDb(dir / "out" / kDecryptedManifestName, decrypted), IsOk());
    ASSERT_EQ(decrypted.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) EXPECT_EQ(decrypted[i].key, original[i].key);
    ++expectedFiles;
  }
  // The output holds nothing beyond the expected files: 7 for Mbdb variants, 8 for Manifest.db
  // ones.
  EXPECT_EQ(Snapshot(dir / "out").size(), expectedFiles);
}

// Five variants across both manifest formats. The naming lambda turns each Variant name into the
// test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Variants, RoundTripTest,
    ::testing::Values(Variant{"Ios14ManifestDb", ManifestFormat::Db, {}},
                      Variant{"Ios10_1PlainManifestDb", ManifestFormat::Db, With([](EncryptionOptions& o) {
                                // The manifest is left unencrypted and no DPIC stage is used.
                                o.encryptManifest = false;
                                o.dpIterations = 0;
                              })},
                      Variant{"KeyByReferenceWrongSizes", ManifestFormat::Db, With([](EncryptionOptions& o) {
                                // The key data is stored by reference, the recorded sizes are
                                // smaller than the real ones, and a different file class is used,
                                // so lengths must come from the decrypted data and not from the
                                // manifest.
                                o.keyDataByReference = true;
                                o.understateSizes = true;
                                o.fileClass = 1;
                              })},
                      Variant{"Ios9Mbdb", ManifestFormat::Mbdb, With([](EncryptionOptions& o) { o.dpIterations = 0; })},
                      Variant{"MbdbWrongSizesNoFlag", ManifestFormat::Mbdb, With([](EncryptionOptions& o) {
                                // No IsEncrypted flag is written, so encryption must be detected
                                // another way. The password holds non-ASCII bytes, a space and a
                                // double quote.
                                o.understateSizes = true;
                                o.writeIsEncrypted = false;
                                o.password = "p\xC3\xA4ss w\"rd";
                              })}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Each attempt must be refused before anything is written, so the output folder never exists and
// every pass starts clean.
TEST(BackupDecryptionTest, WrongPasswordWritesNothing) {
  fixtures::TempDir dir;
  const fs::path plain = BuildPlain(dir / "plain", ManifestFormat::Db);
  fixtures::EncryptBackup(plain, dir / "encrypted");
  // An empty password, one character short, and one with a trailing space: near misses that must
  // each be refused exactly once.
  for (const std::string password : {"", "fixture passwor", "fixture password "}) {
    RecordingReporter reporter;
    EXPECT_EQ(decrypt::DecryptBackup(dir / "encrypted", dir / "out", password, reporter), kExitWrongPassword);
    EXPECT_EQ(reporter.wrongPassword, 1);
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

// A backup whose Manifest.plist says it is not encrypted is copied as it is.
TEST(BackupDecryptionTest, UnencryptedBackupIsCopied) {
  // Each format gets a fresh folder. Only IsEncrypted is rewritten, so the files stay plain and
  // the empty password is never checked.
  for (const auto format : {ManifestFormat::Db, ManifestFormat::Mbdb}) {
    fixtures::TempDir dir;
    const fs::path plain = BuildPlain(dir / "plain", format);
    WriteFile(plain / "Manifest.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
              "<key>IsEncrypted</key><false/></dict></plist>");
    RecordingReporter reporter;
    ASSERT_EQ(decrypt::DecryptBackup(plain, dir / "out", "", reporter), kExitOk);
    for (const auto& f : SampleFiles()) EXPECT_EQ(ReadFile(dir / "out" / NameOf(f.domain, f.path)), f.content);
    // A plain manifest is written under the decrypted-manifest name for Manifest.db backups only.
    EXPECT_EQ(fs::exists(dir / "out" / kDecryptedManifestName), format == ManifestFormat::Db);
  }
}

// A damaged backup never crashes the tool: whole-backup damage is an error, damage to one file
// costs that file only, and a manifest cannot make it write outside the output folder.
TEST(BackupDecryptionTest, DamagedBackups) {
  // Each case damages the encrypted folder, then names the exit code and a warning text that must
  // appear.
  struct Case {
    const char* name;
    std::function<void(const fs::path& encrypted)> damage;
    int exit;
    const char* warning;
  };
  // Stored files sit in a subfolder named by the first two characters of their hashed name (used
  // by the damage lambdas below).
  const std::string sms = NameOf("HomeDomain", "Library/SMS/sms.db");
  const Case cases[] = {
      {"no Manifest.plist", [](const fs::path& e) { fs::remove(e / "Manifest.plist"); }, kExitUnreadableBackup,
       "Manifest.plist"},
      {"Manifest.plist not a plist", [](const fs::path& e) { WriteFile(e / "Manifest.plist", "garbage"); },
       kExitUnreadableBackup, "Manifest.plist"},
      {"no manifest", [](const fs::path& e) { fs::remove(e / "Manifest.db"); }, kExitUnreadableBackup,
       "no Manifest.db"},
      {"manifest overwritten",
       [](const fs::path& e) { WriteFile(e / "Manifest.db", std::string(fs::file_size(e / "Manifest.db"), 'z')); },
       kExitUnreadableBackup, "does not decrypt"},
      {"stored file cut mid-block",
       [&](const fs::path& e) {
         // Removing 5 bytes leaves a length that is not a multiple of 16. Only this file is lost,
         // and the run still ends with kExitOk.
         const fs::path f = e / sms.substr(0, 2) / sms;
         fs::resize_file(f, fs::file_size(f) - 5);
       },
       kExitOk, "not whole blocks"},
      {"hostile file ID",
       [](const fs::path& e) {
         // The plain manifest is rewritten with an extra row whose ID climbs out of the folder.
         sqlite3* db = nullptr;
         // Changes the sibling plain manifest and encrypts the whole backup again over e, so the
         // hostile row arrives encrypted like every real row.
         ASSERT_EQ(sqlite3_open((e.parent_path() / "plain" / "Manifest.db").c_str(), &db), SQLITE_OK);
         sqlite3_exec(db, "INSERT INTO Files VALUES('../../../../tmp/escaped','HomeDomain','x',1,NULL)", nullptr,
                      nullptr, nullptr);
         sqlite3_close(db);
         fixtures::EncryptBackup(e.parent_path() / "plain", e);
       },
       kExitOk, "malformed file ID"},
      {"a stored file is a link out of the backup",
       [&](const fs::path& e) {
         // The stored sms.db is swapped for a link to a file beside the backup. The tool must warn
         // and never copy that file's content.
         WriteFile(e.parent_path() / "outside", "OUTSIDE-SECRET");
         const fs::path f = e / sms.substr(0, 2) / sms;
         fs::remove(f);
         fs::create_symlink(e.parent_path() / "outside", f);
       },
       kExitOk, "cannot be read"},
      {"a file of that name is in the output folder already",
       [&](const fs::path& e) {
         // A file with the sms name already in the output must survive, so the tool warns instead
         // of overwriting it.
         fs::create_directories(e.parent_path() / "out");
         WriteFile(e.parent_path() / "out" / sms, "theirs");
       },
       kExitOk, "not replaced"},
  };
  // Each case gets its own temporary folder, so damage from one case never reaches the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir dir;
    BuildPlain(dir / "plain", ManifestFormat::Db);
    fixtures::EncryptBackup(dir / "plain", dir / "encrypted");
    c.damage(dir / "encrypted");
    RecordingReporter reporter;
    EXPECT_EQ(decrypt::DecryptBackup(dir / "encrypted", dir / "out", "fixture password", reporter), c.exit);
    EXPECT_TRUE(reporter.Warned(c.warning));
    // Whole-backup failures must leave no decrypted manifest. The per-file checks below apply only
    // to runs that succeed.
    if (c.exit != kExitOk) {
      EXPECT_FALSE(fs::exists(dir / "out" / kDecryptedManifestName));
      continue;
    }
    // Everything else still comes back.
    const std::string jpeg = NameOf("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG");
    // Damage to sms.db must not cost the unrelated JPEG.
    EXPECT_EQ(ReadFile(dir / "out" / jpeg), demo::SampleJpeg(3000));
    // Looks through the whole temporary folder, not just the output, for anything named after the
    // hostile ID.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find("escaped"), std::string::npos) << e.path();
    // Nothing from outside the backup reaches the output, and nothing there is replaced.
    if (fs::exists(dir / "out" / sms)) {
      EXPECT_NE(ReadFile(dir / "out" / sms), "OUTSIDE-SECRET");
    }
    if (std::string(c.name).starts_with("a file of that name")) {
      EXPECT_EQ(ReadFile(dir / "out" / sms), "theirs");
    }
  }
  // The absolute path the hostile ID would reach if its "../" parts were followed.
  EXPECT_FALSE(fs::exists("/tmp/escaped"));
}

// A real encrypted iOS 9.3.6 backup: every stored file must match the SHA-256 of its known
// plaintext, including the seven databases whose recorded sizes are wrong. One listed file is
// absent from the sample.
TEST(PublicSamplesTest, RealIos9Backup) {
  // The sample is optional test data, and the test is skipped when it is absent.
  const fs::path sample = Anchors() / "encrypted-backup" / "hackvent2020-day23";
  if (!fs::exists(sample)) GTEST_SKIP() << "no sample data at " << sample;
  fixtures::TempDir dir;
  RecordingReporter reporter;
  DecryptionTotals totals;
  ASSERT_EQ(decrypt::DecryptBackup(sample / "backup", dir / "out", "20201225", reporter, &totals), kExitOk);
  EXPECT_EQ(totals.written, 320u);
  EXPECT_EQ(totals.missing, 1u);
  // The final progress count, 321, is the 320 written files plus the 1 missing one.
  EXPECT_EQ(reporter.counts.back(), 321u);

  // Rows are tab-separated, with blank and '#' lines skipped. Field 0 is the output name, fields 1
  // and 2 label failures, and field 8 is the SHA-256 or "-" for a file not stored.
  std::ifstream table(sample / "expected" / "plain-files.tsv");
  int checked = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) f.push_back(field);
    ASSERT_GE(f.size(), 9u);
    if (f[8] == "-") {
      EXPECT_FALSE(fs::exists(dir / "out" / f[0]));
      continue;
    }
    EXPECT_EQ(Sha256Hex(ReadFile(dir / "out" / f[0])), f[8]) << f[1] << "-" << f[2];
    ++checked;
  }
  // Every written file must have been checked against its hash, which matches totals.written.
  EXPECT_EQ(checked, 320);

  RecordingReporter wrong;
  // A one-digit-off password is refused. A separate output folder keeps the first result
  // untouched.
  EXPECT_EQ(decrypt::DecryptBackup(sample / "backup", dir / "out2", "20201226", wrong), kExitWrongPassword);
}

// The call history of that real iOS 9 backup (ZCALLRECORD of 18 columns, its fields at other
// positions than later layouts) holds no call; three put into a copy must come back as they were
// written, read by the table's own column names.
TEST(PublicSamplesTest, RealIos9CallHistoryIsReadByItsOwnLayout) {
  const fs::path sample = Anchors() / "encrypted-backup" / "hackvent2020-day23";
  if (!fs::exists(sample)) GTEST_SKIP() << "no sample data at " << sample;
  fixtures::TempDir dir;
  RecordingReporter reporter;
  ASSERT_EQ(decrypt::DecryptBackup(sample / "backup", dir / "out", "20201225", reporter), kExitOk);
  // Works on a copy so the inserted rows leave the decrypted output as it was.
  const fs::path calls = dir / "CallHistory.storedata";
  fs::copy_file(dir / "out" / "5a4935c78a5255723f707230a451d79c540d2741", calls);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(calls.string().c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // The three rows show how fields are mapped. ZORIGINATED 0/1 becomes incoming 1/0, duration 61.9
  // reads as 61, call type 1 is "Phone" and 8 is "FaceTime Video". The fractional date 500000000.5
  // must keep its fraction.
  const int inserted = sqlite3_exec(
      db,
      "INSERT INTO ZCALLRECORD (Z_ENT, Z_OPT, ZANSWERED, ZCALLTYPE, ZORIGINATED, ZDATE, ZDURATION, ZADDRESS, "
      "ZUNIQUE_ID) VALUES (2, 1, 1, 1, 0, 500000000.5, 61.9, '+41445550100', 'A'), "
      "(2, 1, 1, 8, 1, 500000100, 5, 'santa@example.com', 'B'), (2, 1, 0, 1, 0, 500000200, 0, '0795550100', 'C');",
      nullptr, nullptr, &error);
  EXPECT_EQ(inserted, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);

  std::vector<CallRecord> found;
  // Reads the copied table together with a second decrypted file from the same output.
  EXPECT_THAT(RecoverCalls(calls, dir / "out" / "31bb7ba8914766d4ba40d6dfb6113c8b614be442", found), IsOk());
  std::vector<std::string> seen;
  for (const auto& c : found)
    seen.push_back(Utf16ToUtf8(c.address) + "|" + std::to_string(c.duration) + "|" + std::to_string(c.incoming) + "|" +
                   Utf16ToUtf8(c.kind) + "|" + Utf16ToUtf8(c.date));
  // Records must come back in insertion order. Only the first date goes through the double-valued
  // formatter.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "+41445550100|61|1|Phone|" + Utf16ToUtf8(AppleDateTextFromDouble(500000000.5)),
                      "santa@example.com|5|0|FaceTime Video|" + Utf16ToUtf8(AppleDateText(500000100)),
                      "0795550100|0|1|Phone|" + Utf16ToUtf8(AppleDateText(500000200)),
                  }));
}

// Synthetic samples of both manifest formats. The Manifest.db one has no padding on its manifest
// (kept whole), NS.data by reference and no ProtectionClass; its key derivation runs the full
// 10,000,000 SHA-256 rounds.
TEST(PublicSamplesTest, SyntheticBackupsOfBothFormats) {
  const fs::path dbSample = Anchors() / "encrypted-backup" / "pyiosbackup-synthetic";
  const fs::path mbdbSample = Anchors() / "pyiosbackup" / "encrypted_backup_mbdb_ios9_0_1";
  if (!fs::exists(dbSample) || !fs::exists(mbdbSample)) GTEST_SKIP() << "no sample data";
  // The same hashed name is looked up in both samples, and both must decrypt to the same short
  // text.
  const std::string file = "5727bd1c5fa1055e15d8b4a75a74793c84b5ffdc";
  fixtures::TempDir dir;
  RecordingReporter reporter;
  ASSERT_EQ(decrypt::DecryptBackup(mbdbSample, dir / "mbdb", "0000", reporter), kExitOk);
  EXPECT_EQ(ReadFile(dir / "mbdb" / file), "Test data");

  ASSERT_EQ(decrypt::DecryptBackup(dbSample / "backup", dir / "db", "0000", reporter), kExitOk);
  EXPECT_EQ(ReadFile(dir / "db" / file), "Test data");
  // expected.tsv: "manifest_db_plain  len=8192  valid_pkcs7=False  sha256=<hex>"
  const std::string expected = ReadFile(dbSample / "expected" / "expected.tsv");
  const auto row = expected.find("manifest_db_plain");
  ASSERT_NE(row, std::string::npos);
  // The search starts at the manifest row so it reads that row's hash. 7 skips "sha256=", and 64
  // is the length of a hex SHA-256.
  const auto sha = expected.find("sha256=", row);
  ASSERT_NE(sha, std::string::npos);
  const std::string manifest = ReadFile(dir / "db" / kDecryptedManifestName);
  // The manifest has no valid padding, so all 8192 bytes must be kept rather than trimmed.
  EXPECT_EQ(manifest.size(), 8192u);
  EXPECT_EQ(Sha256Hex(manifest), expected.substr(sha + 7, 64));
}

}  // namespace
}  // namespace vesmar
