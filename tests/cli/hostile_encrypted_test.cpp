// Encrypted backups handed to the real vesmar-cli and the real decryption tool: a trap in the
// keybag or the manifest ends the run at once, a stop signal ends the tool and removes the plain
// copy, runs at once keep apart, and a planted link never redirects the working folder.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "demo/backup_builder.h"
#include "tests/fixtures/backup_encryptor.h"
#include "tests/fixtures/program_run.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "fixture password";

std::string Q(const fs::path& p) { return fixtures::ShellQuoted(p); }

std::string Cli() { return std::string("timeout -s KILL 60 ") + VESMAR_CLI_PATH; }

fixtures::ProgramRun Scan(const fs::path& backup, const fs::path& errFile, const std::string& env = "") {
  return fixtures::RunProgram(env + " " + Cli() + " scan " + Q(backup) + " --password " + Q(kPassword) + " --json",
                              errFile);
}

fs::path MakeDemo(const fs::path& folder) {
  EXPECT_EQ(fixtures::RunProgram(std::string(VESMAR_CLI_PATH) + " demo " + Q(folder), folder.string() + ".err").status,
            0);
  return folder;
}

// Sets a 4-byte field of the keybag in Manifest.plist (ITER, DPIC) to `value`.
void PatchKeybag(const fs::path& backup, const std::string& tag, std::uint32_t value) {
  std::ifstream in(backup / "Manifest.plist", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  ASSERT_TRUE(PLIST_IS_DICT(root));
  plist_t bag = plist_dict_get_item(root, "BackupKeyBag");
  ASSERT_TRUE(PLIST_IS_DATA(bag));
  std::uint64_t length = 0;
  const char* data = plist_get_data_ptr(bag, &length);
  std::string keybag(data, length);
  const auto at = keybag.find(tag + std::string("\0\0\0\4", 4));
  ASSERT_NE(at, std::string::npos) << tag;
  for (int i = 0; i < 4; ++i) keybag[at + 8 + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
  plist_dict_set_item(root, "BackupKeyBag", plist_new_data(keybag.data(), keybag.size()));
  char* xml = nullptr;
  std::uint32_t xmlLength = 0;
  plist_to_xml(root, &xml, &xmlLength);
  std::ofstream(backup / "Manifest.plist", std::ios::binary | std::ios::trunc) << std::string(xml, xmlLength);
  std::free(xml);
  plist_free(root);
}

// Folders a decryption left in a working folder.
std::vector<std::string> RunFoldersIn(const fs::path& work) {
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work / "Vesmar_tmp_backup", ec)) left.push_back(e.path().string());
  return left;
}

// Processes whose command line names `text` (the tool names the backup folder).
bool ProcessNaming(const std::string& text) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    if (cmdline.find(text) != std::string::npos && cmdline.find("timeout") == std::string::npos) return true;
  }
  return false;
}

TEST(HostileEncryptedTest, TrapsInKeybagOrManifestEndAtOnce) {
  fixtures::TempDir dir;
  const fs::path plain = MakeDemo(dir / "plain");
  struct Trap {
    const char* name;
    fixtures::EncryptionOptions options;
    std::function<void(const fs::path&)> plant;
  };
  fixtures::EncryptionOptions older;  // before 10.2: a plain Manifest.db, no SHA-256 stage
  older.encryptManifest = false;
  older.dpIterations = 0;
  const Trap traps[] = {
      {"ITER of 2^31-1", {}, [](const fs::path& b) { PatchKeybag(b, "ITER", 0x7FFFFFFF); }},
      {"DPIC of 200 million", {}, [](const fs::path& b) { PatchKeybag(b, "DPIC", 200'000'000); }},
      {"Files is an endless view", older,
       [](const fs::path& b) {
         const std::string sql =
             "ALTER TABLE Files RENAME TO FilesData; CREATE VIEW Files AS WITH RECURSIVE r(fileID, domain, "
             "relativePath, flags, file) AS (SELECT fileID, domain, relativePath, flags, file FROM FilesData UNION "
             "ALL SELECT * FROM r) SELECT * FROM r;";
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open((b / "Manifest.db").c_str(), &db), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(db);
       }},
  };
  for (const auto& trap : traps) {
    SCOPED_TRACE(trap.name);
    const fs::path backup = dir / trap.name;
    fixtures::EncryptBackup(plain, backup, trap.options);
    trap.plant(backup);
    const auto start = std::chrono::steady_clock::now();
    const auto run = Scan(backup, dir / "err.txt");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot be decrypted"), std::string::npos) << run.err;
    // Ended by the refusal, not by the time limit (which kills with 137).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(55));
    EXPECT_TRUE(RunFoldersIn(std::getenv("VESMAR_TEMP_BACKUP_ROOT")).empty());
  }
}

TEST(HostileEncryptedTest, StopSignalEndsTheToolAndLeavesNoPlainFile) {
  fixtures::TempDir dir;
  const fs::path plain = MakeDemo(dir / "plain");
  for (const char* signal : {"INT", "TERM"}) {
    SCOPED_TRACE(signal);
    const fs::path backup = dir / (std::string("slow-") + signal);
    fixtures::EncryptBackup(plain, backup);
    // Real rounds, below the refusal: the key derivation takes far longer than the test waits.
    PatchKeybag(backup, "ITER", 90'000'000);
    // The signal goes once the key derivation runs (a signal before the handlers are in place
    // would end the program the default way, which is not what is tested here).
    const fs::path log = dir / "cli.err";
    const std::string script = Cli() + " scan " + Q(backup) + " --password " + Q(kPassword) + " 2>" + Q(log) +
                               " & pid=$!; i=0; while ! grep -q deriving " + Q(log) +
                               " && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; sleep 0.5; kill -" + signal +
                               " $pid; wait $pid; s=$?; cat " + Q(log) + " >&2; exit $s";
    const auto run = fixtures::RunProgram("sh -c " + Q(script), dir / "err.txt");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("stopped by signal"), std::string::npos) << run.err;
    // The tool went with the scan, and took nothing plain with it into the working folder.
    EXPECT_FALSE(ProcessNaming(backup.string()));
    EXPECT_TRUE(RunFoldersIn(std::getenv("VESMAR_TEMP_BACKUP_ROOT")).empty());
  }
}

TEST(HostileEncryptedTest, TwoRunsAtOnceEachReadTheirOwnBackup) {
  fixtures::TempDir dir;
  fixtures::EncryptionOptions slower;  // long enough for the two runs to overlap
  slower.iterations = 200'000;
  fixtures::EncryptBackup(MakeDemo(dir / "plain"), dir / "a", slower);
  demo::BackupBuilder other(dir / "other", demo::ManifestFormat::Db);
  other.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", demo::SampleJpeg());
  other.Write();
  fixtures::EncryptBackup(dir / "other", dir / "b", slower);

  fixtures::ProgramRun a, b;
  std::thread first([&] { a = Scan(dir / "a", dir / "a.err"); });
  std::thread second([&] { b = Scan(dir / "b", dir / "b.err"); });
  first.join();
  second.join();
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const auto ja = nlohmann::json::parse(a.out);
  const auto jb = nlohmann::json::parse(b.out);
  EXPECT_FALSE(ja["categories"]["Messages"].empty());
  EXPECT_TRUE(jb["categories"]["Messages"].empty());
  EXPECT_EQ(jb["categories"]["Camera Roll"].size(), 1u);
  EXPECT_TRUE(RunFoldersIn(std::getenv("VESMAR_TEMP_BACKUP_ROOT")).empty());
}

// The export copies from the private plain copy (opened beneath it like any backup folder) and
// leaves nothing of it behind.
TEST(HostileEncryptedTest, AnExportReadsThePlainCopyAndClearsIt) {
  fixtures::TempDir dir;
  fixtures::EncryptBackup(MakeDemo(dir / "plain"), dir / "encrypted");
  const auto run = fixtures::RunProgram(
      Cli() + " export " + Q(dir / "encrypted") + " " + Q(dir / "out") + " --password " + Q(kPassword),
      dir / "err.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(", 0 failed"), std::string::npos) << run.out;
  std::size_t photos = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "out" / "Camera Roll")) ++photos;
  EXPECT_EQ(photos, 4u);
  EXPECT_TRUE(RunFoldersIn(std::getenv("VESMAR_TEMP_BACKUP_ROOT")).empty());
}

TEST(HostileEncryptedTest, AWorkingFolderThatIsALinkIsNotUsed) {
  fixtures::TempDir dir;
  fixtures::EncryptBackup(MakeDemo(dir / "plain"), dir / "encrypted");
  fs::create_directories(dir / "victim");
  std::ofstream(dir / "victim" / "precious.txt") << "keep me";
  fs::permissions(dir / "victim", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(dir / "root");
  fs::create_directory_symlink(dir / "victim", dir / "root" / "Vesmar_tmp_backup");
  const std::string env = "VESMAR_TEMP_BACKUP_ROOT=" + Q(dir / "root");

  const auto encrypted = Scan(dir / "encrypted", dir / "err.txt", env);
  EXPECT_EQ(encrypted.status, 1) << encrypted.err;
  EXPECT_NE(encrypted.err.find("symbolic link"), std::string::npos) << encrypted.err;
  const auto plainRun = fixtures::RunProgram(env + " " + Cli() + " scan " + Q(dir / "plain"), dir / "err.txt");
  EXPECT_EQ(plainRun.status, 0) << plainRun.err;

  EXPECT_TRUE(fs::exists(dir / "victim" / "precious.txt"));
  EXPECT_EQ(fs::status(dir / "victim").permissions() & fs::perms::others_read, fs::perms::others_read);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "victim")) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace vesmar
