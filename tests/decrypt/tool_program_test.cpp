// The tool and the command line as programs: what a user, a script or the runner sees.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "demo/demo_backup.h"
#include "recovery/decryption_contract.h"
#include "tests/decrypt/support.h"
#include "tests/fixtures/backup_encryptor.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Single quotes keep a path that contains spaces as one shell word.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs `command` through the shell with `input` on its standard input.
ProgramRun Shell(const std::string& command, const std::string& input, const fixtures::TempDir& dir) {
  // Input goes through a file rather than a second pipe, so the popen pipe carries only standard
  // output. Standard error goes to its own file and is read after the program ends.
  WriteFile(dir / "stdin.txt", input);
  const std::string line = command + " <" + Q(dir / "stdin.txt") + " 2>" + Q(dir / "stderr.txt");
  ProgramRun run;
  FILE* pipe = popen(line.c_str(), "r");
  // The status stays -1 when the shell cannot be started.
  if (!pipe) return run;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) run.out.append(buf, n);
  const int raw = pclose(pipe);
  // A run ended by a signal also reports -1, so it never equals an exit code.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = ReadFile(dir / "stderr.txt");
  return run;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Searching again from at + 1 counts overlapping matches, so "aaa" holds "aa" twice.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The demo backup, plain and encrypted with the fixture password.
class ToolProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test gets a fresh plain demo backup and an encrypted copy of it, made with the
    // password "fixture password".
    ASSERT_THAT(demo::WriteDemoBackup(dir / "plain"), IsOk());
    fixtures::EncryptBackup(dir / "plain", dir / "encrypted");
  }
  fixtures::TempDir dir;
};

std::map<fs::path, std::string> ByName(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  // Keys are bare file names, so two output folders compare equal although their full paths
  // differ.
  for (auto& [path, bytes] : Snapshot(folder)) files[path.filename()] = bytes;
  return files;
}

TEST_F(ToolProgramTest, PasswordFromInputOrArgument) {
  const std::string tool = VESMAR_TOOL_PATH;

  // The password argument "-" makes the tool read the password line from standard input. The next
  // run passes the password literally.
  const ProgramRun fromInput =
      Shell(tool + " " + Q(dir / "encrypted") + " " + Q(dir / "a") + " -", "fixture password\n", dir);
  ASSERT_EQ(fromInput.status, decryption::kExitOk) << fromInput.err;
  const ProgramRun literal =
      Shell(tool + " " + Q(dir / "encrypted") + " " + Q(dir / "b") + " 'fixture password'", "", dir);
  ASSERT_EQ(literal.status, decryption::kExitOk) << literal.err;
  // Both ways of giving the password must produce the same decrypted files.
  EXPECT_EQ(ByName(dir / "a"), ByName(dir / "b"));
  // The last line counts every file row of the manifest, stored or not.
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_open((dir / "plain" / "Manifest.db").c_str(), &db);
  // The expected final line is built from the plain backup's manifest: with N matching rows it
  // reads "Count: N\n", and it must end the tool's output.
  sqlite3_prepare_v2(db, "SELECT count(*) FROM Files WHERE flags = 1", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  const std::string last = "Count: " + std::to_string(sqlite3_column_int(stmt, 0)) + "\n";
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  ASSERT_GE(fromInput.out.size(), last.size());
  EXPECT_EQ(fromInput.out.substr(fromInput.out.size() - last.size()), last);

  // A password that is only part of the right one must fail with its own exit code, and the
  // message must appear exactly once.
  const ProgramRun wrong = Shell(tool + " " + Q(dir / "encrypted") + " " + Q(dir / "c") + " -", "fixture\n", dir);
  EXPECT_EQ(wrong.status, decryption::kExitWrongPassword);
  EXPECT_EQ(Occurrences(wrong.out, "Wrong password\n"), 1u);
  // Run with no arguments, the tool reports a usage error.
  EXPECT_EQ(Shell(tool, "", dir).status, decryption::kExitUsage);
}

std::map<std::string, std::size_t> CategorySizes(const std::string& json) {
  std::map<std::string, std::size_t> sizes;
  const auto doc = nlohmann::json::parse(json);
  // Maps each category name to the number of its items. The parse throws if the output is not
  // JSON.
  for (const auto& [name, items] : doc["categories"].items()) sizes[name] = items.size();
  return sizes;
}

// `vesmar-cli scan --password` finds in an encrypted backup what it finds in the plain one.
TEST_F(ToolProgramTest, CommandLineScansEncryptedBackups) {
  const std::string cli = VESMAR_CLI_PATH;

  const ProgramRun plain = Shell(cli + " scan " + Q(dir / "plain") + " --json", "", dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const ProgramRun encrypted =
      Shell(cli + " scan " + Q(dir / "encrypted") + " --json --password 'fixture password'", "", dir);
  ASSERT_EQ(encrypted.status, 0) << encrypted.err;
  // Key derivation is announced on standard error, so standard output holds only the JSON.
  EXPECT_NE(encrypted.err.find("deriving the key"), std::string::npos);
  const auto sizes = CategorySizes(plain.out);
  // Checking for 11 categories with a non-empty Camera Roll means the later comparison matches
  // real results, not two empty ones.
  ASSERT_EQ(sizes.size(), 11u);
  EXPECT_GT(sizes.at("Camera Roll"), 0u);
  EXPECT_EQ(CategorySizes(encrypted.out), sizes);

  const ProgramRun fromInput =
      Shell(cli + " scan " + Q(dir / "encrypted") + " --json --password -", "fixture password\n", dir);
  ASSERT_EQ(fromInput.status, 0) << fromInput.err;
  EXPECT_EQ(CategorySizes(fromInput.out), sizes);

  const ProgramRun wrong = Shell(cli + " scan " + Q(dir / "encrypted") + " --password nope", "", dir);
  // Exit status 3 covers both a wrong password and an encrypted backup given no password. The
  // error text tells the two apart, and the second names the missing --password option.
  EXPECT_EQ(wrong.status, 3);
  EXPECT_NE(wrong.err.find("wrong backup password"), std::string::npos);
  const ProgramRun none = Shell(cli + " scan " + Q(dir / "encrypted"), "", dir);
  EXPECT_EQ(none.status, 3);
  EXPECT_NE(none.err.find("--password"), std::string::npos);
}

}  // namespace
}  // namespace vesmar
