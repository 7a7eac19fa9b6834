// Runs the real vesmar-cli executable, as a user or a script would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "base/version.h"
#include "demo/backup_builder.h"
#include "recovery/backup_catalogue.h"
#include "tests/fixtures/program_run.h"
#include "tests/fixtures/scoped_zone.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

using CliRun = fixtures::ProgramRun;

// Runs the built command-line program with the arguments as one shell string, so paths in it must
// be quoted with Q. stderr.txt in the test's temporary folder is passed as the file for standard
// error, and the status, output and error text come back.
CliRun RunCli(const std::string& args, const fixtures::TempDir& dir) {
  return fixtures::RunProgram(std::string(VESMAR_CLI_PATH) + " " + args, dir / "stderr.txt");
}

// Shell-quotes a path so it reaches the program as one argument, spaces and odd bytes included.
std::string Q(const fs::path& p) { return fixtures::ShellQuoted(p); }

// A demo backup is written first. Its scan as JSON must give result 0 and an array under each of
// the eleven category names.
TEST(CliTest, DemoScanAsJsonHasEveryCategory) {
  fixtures::TempDir dir;
  ASSERT_EQ(RunCli("demo " + Q(dir / "demo"), dir).status, 0);
  const CliRun run = RunCli("scan " + Q(dir / "demo") + " --json", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["result"], 0);
  const char* names[] = {"Camera Roll",          "Photo Stream", "App Photos",   "App Videos", "Messages",
                         "Messages Attachments", "Contacts",     "Call History", "Notes",      "WhatsApp",
                         "WhatsApp Attachments"};
  // The size check catches an extra category, which the loop over the names alone would let pass.
  ASSERT_EQ(doc["categories"].size(), std::size(names));
  for (const char* name : names) EXPECT_TRUE(doc["categories"][name].is_array()) << name;
  // Writing the demo a second time into the same folder is refused, never overwrites.
  EXPECT_NE(RunCli("demo " + Q(dir / "demo"), dir).status, 0);
}

// Folder names need not be valid UTF-8; the JSON shows such bytes as U+FFFD.
TEST(CliTest, JsonOfAFolderNameThatIsNotUtf8) {
  fixtures::TempDir dir;
  // A lone 0xFF byte is never valid UTF-8, so this name cannot pass into JSON unchanged.
  const fs::path folder = dir / "backup-\xff";
  ASSERT_EQ(RunCli("demo " + Q(folder), dir).status, 0);
  // Both an existing and a missing folder must still print parseable JSON with all 11 categories.
  // Parsing without exceptions gives a discarded value instead of throwing, and the assert then
  // shows the error text.
  for (const std::string& args : {"scan " + Q(folder) + " --json", "scan " + Q(dir / "none-\xff") + " --json"}) {
    const CliRun run = RunCli(args, dir);
    const auto doc = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << args << "\n" << run.err;
    EXPECT_EQ(doc["categories"].size(), 11u) << args;
  }
  const auto doc = nlohmann::json::parse(RunCli("scan " + Q(folder) + " --json", dir).out);
  const std::string path = doc["categories"]["Camera Roll"][0]["fullPath"];
  // rfind at 0 tests for a prefix: the path must start with the folder name in which 0xFF became
  // EF BF BD, the UTF-8 of U+FFFD, followed by a slash.
  EXPECT_EQ(path.rfind((dir / "backup-\xEF\xBF\xBD/").string(), 0), 0u) << path;
}

TEST(CliTest, TableAndPlainProgressWhenNotATerminal) {
  fixtures::TempDir dir;
  ASSERT_EQ(RunCli("demo " + Q(dir / "demo"), dir).status, 0);
  // The child's output goes to a file and a pipe rather than a terminal, so the scan prints its
  // table and plain progress lines.
  const CliRun run = RunCli("scan " + Q(dir / "demo"), dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Camera Roll"), std::string::npos);
  EXPECT_NE(run.out.find("WhatsApp Attachments"), std::string::npos);
  // The plain progress lines only ever rise, and the end is reported once.
  std::istringstream lines(run.err);
  int last = -1, hundreds = 0;
  // Lines that do not match "progress N%" are skipped. Each percent must be at least the previous
  // one, so 10, 40, 40, 100 passes and 40, 10 fails, and 100 must occur exactly once.
  for (std::string line; std::getline(lines, line);) {
    int percent = -1;
    if (std::sscanf(line.c_str(), "progress %d%%", &percent) != 1) continue;
    EXPECT_GE(percent, last) << run.err;
    last = percent;
    hundreds += percent == 100;
  }
  EXPECT_EQ(hundreds, 1) << run.err;
}

TEST(CliTest, BadInputGivesAClearMessageAndNonzeroStatus) {
  fixtures::TempDir dir;
  // The bad inputs are an empty folder, a plain file, a Manifest.db of 3000 'q' bytes, a four-byte
  // Manifest.mbdb, and a folder with an Info.plist that demo must refuse to write into.
  fs::create_directories(dir / "empty");
  std::ofstream(dir / "file.txt") << "x";
  fs::create_directories(dir / "damaged");
  std::ofstream(dir / "damaged" / "Manifest.db") << std::string(3000, 'q');
  fs::create_directories(dir / "damaged-mbdb");
  std::ofstream(dir / "damaged-mbdb" / "Manifest.mbdb") << "nope";
  fs::create_directories(dir / "not-empty");
  std::ofstream(dir / "not-empty" / "Info.plist") << "mine";

  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  // Status 1 means the input was bad and 64 means the command line was. Each message is matched as
  // a substring of standard error. The short Manifest.mbdb counts as no manifest, while the
  // 3000-byte Manifest.db is reported as damaged.
  const Case cases[] = {
      {"scan " + Q(dir / "missing"), 1, "no such folder"},
      {"scan " + Q(dir / "file.txt"), 1, "is a file"},
      {"scan " + Q(dir / "empty"), 1, "no manifest"},
      {"scan " + Q(dir / "damaged"), 1, "damaged"},
      {"scan " + Q(dir / "damaged-mbdb"), 1, "no manifest"},
      {"scan", 64, "usage"},
      {"frobnicate", 64, "unknown command"},
      {"demo " + Q(dir / "not-empty"), 1, "not empty"},
      {"demo " + Q(dir / "file.txt"), 1, "not empty"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args, dir);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
  }
  // The refused demo run must leave the existing Info.plist with its content "mine".
  std::ifstream kept(dir / "not-empty" / "Info.plist");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
}

// Help goes to standard output with status 0 and names the command's options; a usage error
// goes to standard error with 64, says what was wrong and where the help is.
TEST(CliTest, HelpVersionAndUsageErrors) {
  fixtures::TempDir dir;
  struct Case {
    std::string args;
    int status;
    std::string out;  // expected in standard output
    std::string err;  // expected in standard error
  };
  // An empty expected string is found at position 0 of any text, so such an entry checks nothing
  // on that stream. In the password case, the value taken is "--help", which leaves x as the
  // folder that is missing.
  const Case cases[] = {
      {"--help", 0, "carve", ""},
      {"--version", 0, "vesmar-cli " + std::string(ProgramVersion()) + "\n", ""},
      {"help export", 0, "--only-deleted", ""},
      {"export --help", 0, "exit status", ""},
      {"scan --password --help x", 1, "", "x: no such folder"},  // a password may be any text, even --help
      {"carve --help", 0, "--columns N", ""},
      {"help frobnicate", 64, "", "unknown command 'frobnicate'"},
      {"export a", 64, "", "missing <output-folder>"},
      {"export a b --category Bogus", 64, "", "unknown category 'Bogus'"},
      {"scan --device a", 64, "", "--device takes no backup folder"},
      {"list --frobnicate", 64, "", "unknown option '--frobnicate'"},
      {"carve t.db t --columns 40000", 64, "", "from 1 to 32767"},
      {"scan --password", 64, "", "--password needs a value"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args, dir);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << c.args << ": " << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args << ": " << run.err;
    // Every usage error must also point to the help with a quoted text ending in --help'.
    if (c.status == 64) {
      EXPECT_NE(run.err.find("--help'"), std::string::npos) << c.args << ": " << run.err;
    }
  }
}

// The seven file categories of the demo backup are filled, each record with its file's facts.
TEST(CliTest, DemoScanFillsTheFileCategories) {
  fixtures::TempDir dir;
  ASSERT_EQ(RunCli("demo " + Q(dir / "demo"), dir).status, 0);
  const CliRun run = RunCli("scan " + Q(dir / "demo") + " --json", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto categories = nlohmann::json::parse(run.out)["categories"];
  for (const char* name :
       {"Camera Roll", "Photo Stream", "App Photos", "App Videos", "Messages Attachments", "WhatsApp Attachments"}) {
    ASSERT_FALSE(categories[name].empty()) << name;
    // Each record's size must be positive and equal to the size on disk of the file at its
    // fullPath, so fullPath names a real written file.
    for (const auto& file : categories[name]) {
      EXPECT_GT(file["size"].get<std::uint64_t>(), 0u) << name;
      EXPECT_EQ(fs::file_size(file["fullPath"].get<std::string>()), file["size"].get<std::uint64_t>()) << name;
      EXPECT_FALSE(file["displayName"].get<std::string>().empty()) << name;
    }
  }
  // The first record of each of these categories is fixed by the demo backup's content.
  EXPECT_EQ(categories["App Photos"][0]["appName"], "example.notes");
  EXPECT_EQ(categories["App Videos"][0]["displayName"], "clip.MP4");
  EXPECT_EQ(categories["Messages Attachments"][0]["mark"], 0);
  EXPECT_EQ(categories["Camera Roll"][0]["displayName"], "IMG_0001.JPG");
}

// The demo's messages and contacts come back live and deleted, with names beside the messages.
TEST(CliTest, DemoScanShowsMessagesAndContactsLiveAndDeleted) {
  fixtures::TempDir dir;
  ASSERT_EQ(RunCli("demo " + Q(dir / "demo"), dir).status, 0);
  const CliRun run = RunCli("scan " + Q(dir / "demo") + " --json", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto categories = nlohmann::json::parse(run.out)["categories"];
  std::map<std::string, int> messages;
  std::string deletedTexts;
  // Counts messages by status and collects the deleted texts in order, with a "|" after each.
  // Every message must carry its conversation's key as handleId.
  for (const auto& conversation : categories["Messages"])
    for (const auto& m : conversation["messages"]) {
      ++messages[m["status"].get<std::string>()];
      EXPECT_EQ(m["handleId"], conversation["key"]);
      if (m["status"] == "Deleted") deletedTexts += m["text"].get<std::string>() + "|";
      if (m["address"] == "+15550100123") {
        EXPECT_EQ(m["contactName"], "Anna Berg");
      }
    }
  // The demo holds 10 live messages and these 2 deleted ones, in this order.
  EXPECT_EQ(messages["Live"], 10);
  EXPECT_EQ(deletedTexts, "Did you get the tickets?|The spare key is under the blue pot|");
  std::map<std::string, std::string> contacts;
  // Maps each contact's name to its status: three live and one deleted.
  for (const auto& c : categories["Contacts"]) contacts[c["name"]] = c["status"];
  EXPECT_EQ(contacts,
            (std::map<std::string, std::string>{
                {"Anna Berg", "Live"}, {"Ben Carter", "Deleted"}, {"City Office", "Live"}, {"Dora Evans", "Live"}}));

  const CliRun table = RunCli("scan " + Q(dir / "demo"), dir);
  // The plain table shows live then deleted counts in aligned columns, so the exact spacing is
  // part of the check.
  EXPECT_NE(table.out.find("Messages                     10        2"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("Contacts                      3        1"), std::string::npos) << table.out;
}

// list reads the user's backup folder (the test program's private one, inherited by the child).
TEST(CliTest, ListShowsTheCatalogueNewestFirst) {
  fixtures::TempDir dir;
  // Dates are shown in the local zone; UTC0 makes the 12:00:00Z date print as 12:00:00.
  fixtures::ScopedZone zone("UTC0");
  const fs::path root = CatalogueRoot();
  {
    // The older backup uses the mbdb manifest and stores a 600-byte address book of 0x9C bytes,
    // and list reports it as encrypted. The newer one uses the Db manifest and a binary
    // Info.plist.
    demo::BackupBuilder older(root / "older", demo::ManifestFormat::Mbdb);
    older.info().displayName = "Old iPad";
    older.info().lastBackupDate = "2019-05-01T12:00:00Z";
    older.info().serialNumber = "DMPOLD";
    older.AddFile("HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", std::string(600, '\x9C'));
    older.Write();
    demo::BackupBuilder newer(root / "newer", demo::ManifestFormat::Db);
    newer.info().displayName = "New iPhone";
    newer.info().binary = true;
    newer.Write();
  }
  const CliRun table = RunCli("list", dir);
  ASSERT_EQ(table.status, 0) << table.err;
  const auto newRow = table.out.find("New iPhone");
  const auto oldRow = table.out.find("Old iPad");
  ASSERT_NE(newRow, std::string::npos) << table.out;
  ASSERT_NE(oldRow, std::string::npos) << table.out;
  // Newest first: the New iPhone row must come before the Old iPad row in the table, and likewise
  // at index 0 of the JSON.
  EXPECT_LT(newRow, oldRow);
  EXPECT_NE(table.out.find("2019-05-01 12:00:00  DMPOLD"), std::string::npos) << table.out;

  const CliRun json = RunCli("list --json", dir);
  ASSERT_EQ(json.status, 0) << json.err;
  const auto backups = nlohmann::json::parse(json.out)["backups"];
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_EQ(backups[0]["displayName"], "New iPhone");
  EXPECT_EQ(backups[0]["encrypted"], false);
  EXPECT_EQ(backups[1]["lastBackupDate"], "2019-05-01 12:00:00");
  EXPECT_EQ(backups[1]["serialNumber"], "DMPOLD");
  EXPECT_EQ(backups[1]["encrypted"], true);
  EXPECT_EQ(backups[1]["folder"], (root / "older").string());

  EXPECT_EQ(RunCli("list --bogus", dir).status, 64);
  // With the catalogue folder gone, list still ends with 0 and says No backups.
  fs::remove_all(root);
  const CliRun none = RunCli("list", dir);
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.out.find("No backups"), std::string::npos);
}

// Names from a backup reach the terminal without their control characters.
TEST(CliTest, ListShowsNoControlCharactersOfABackup) {
  fixtures::TempDir dir;
  const fs::path root = CatalogueRoot();
  {
    demo::BackupBuilder backup(root / "hostile", demo::ManifestFormat::Db);
    // An OSC title sequence ended by BEL, and a clear-screen CSI sequence. Each ESC and BEL byte
    // must come out as "?".
    backup.info().displayName = "Evil\x1b]2;owned\x07Phone";
    backup.info().serialNumber = "S\x1b[2J";
    backup.Write();
  }
  const CliRun run = RunCli("list", dir);
  // The catalogue is removed before the asserts, so a failing assert does not leave this backup
  // behind for later tests.
  fs::remove_all(root);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find_first_of("\x1b\x07"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Evil?]2;owned?Phone"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("S?[2J"), std::string::npos) << run.out;
}

TEST(CliTest, ExportRecoversTheDemoAndRefusesBadArguments) {
  fixtures::TempDir dir;
  ASSERT_EQ(RunCli("demo " + Q(dir / "demo"), dir).status, 0);
  const CliRun run = RunCli("export " + Q(dir / "demo") + " " + Q(dir / "out"), dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::smatch m;
  // The three groups are the exported count, the total and the written count. They must all be
  // equal, with 0 failed.
  ASSERT_TRUE(std::regex_search(run.out, m,
                                std::regex(R"(Exported (\d+) of (\d+) item\(s\) into .*: (\d+) written, 0 failed)")))
      << run.out;
  EXPECT_EQ(m[1], m[2]);
  EXPECT_EQ(m[3], m[1]);
  // A file item writes its file, a conversation its page, its text and the dump; the calls and the
  // notes share one document per category.
  EXPECT_TRUE(fs::is_regular_file(dir / "out" / "Camera Roll" / "IMG_0001.JPG"));
  // App videos go into a subfolder named after their app, here example.camera.
  EXPECT_TRUE(fs::is_regular_file(dir / "out" / "App Video" / "example.camera" / "clip.MP4"));
  for (const char* records : {"Message", "Contacts", "CallHistory", "Notes", "WhatsApp Message"})
    EXPECT_FALSE(fs::is_empty(dir / "out" / records)) << records;

  // One category by a loose name; only deleted records (the demo's files are never deleted).
  const CliRun one = RunCli("export " + Q(dir / "demo") + " " + Q(dir / "one") + " --category camera-roll", dir);
  ASSERT_EQ(one.status, 0) << one.err;
  // Besides the one category folder, only the two report files may appear.
  for (const auto& e : fs::directory_iterator(dir / "one")) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "Camera Roll" || name == "report.json" || name == "report.html") << name;
  }
  // Only deleted records: the demo's files are never deleted, its deleted rows are exported.
  const CliRun deleted = RunCli("export " + Q(dir / "demo") + " " + Q(dir / "deleted") + " --only-deleted", dir);
  ASSERT_EQ(deleted.status, 0) << deleted.err;
  // The back-reference \1 requires the total to equal the exported count.
  EXPECT_TRUE(std::regex_search(deleted.out, m, std::regex(R"(Exported (\d+) of \1 item\(s\) .*0 failed)")))
      << deleted.out;
  EXPECT_GT(std::stoul(m[1]), 0u);
  EXPECT_FALSE(fs::exists(dir / "deleted" / "Camera Roll"));
  for (const char* records : {"Message", "CallHistory", "Notes", "WhatsApp Message"})
    EXPECT_TRUE(fs::exists(dir / "deleted" / records)) << records;
  // A missing output folder, an unknown category and an unknown option are usage errors with 64. A
  // backup folder that does not exist is an input error with 1.
  for (const std::string& args : {"export " + Q(dir / "demo"), "export " + Q(dir / "demo") + " x --category Voicemail",
                                  "export " + Q(dir / "demo") + " x --bogus"})
    EXPECT_EQ(RunCli(args, dir).status, 64) << args;
  EXPECT_EQ(RunCli("export " + Q(dir / "none") + " " + Q(dir / "out"), dir).status, 1);
}

// --format json writes the selected records of each category with the fields of scan --json,
// and a second export into the same folder keeps the first one's documents.
TEST(CliTest, ExportAsJsonGivesTheSelectedRecordsOfEachCategory) {
  fixtures::TempDir dir;
  ASSERT_EQ(RunCli("demo " + Q(dir / "demo"), dir).status, 0);
  const auto scan = nlohmann::json::parse(RunCli("scan " + Q(dir / "demo") + " --json", dir).out);
  // The scan's counts are the reference: live calls and deleted messages.
  std::size_t calls = 0, deletedMessages = 0;
  for (const auto& call : scan["categories"]["Call History"]) calls += call["status"] == "Live" ? 1u : 0u;
  for (const auto& group : scan["categories"]["Messages"])
    for (const auto& message : group["messages"]) deletedMessages += message["status"] == "Deleted" ? 1u : 0u;
  ASSERT_GT(calls, 0u);
  ASSERT_GT(deletedMessages, 0u);

  // Both exports go into the same out folder: all call history first, then only the deleted
  // messages.
  const std::string args = "export " + Q(dir / "demo") + " " + Q(dir / "out") + " --format json";
  ASSERT_EQ(RunCli(args + " --category call-history", dir).status, 0);
  ASSERT_EQ(RunCli(args + " --only-deleted --category Messages", dir).status, 0);
  // Reads one JSON document of the export. A missing or broken file gives a discarded value
  // instead of an exception.
  const auto read = [&](const char* name) {
    std::ifstream in(dir / "out" / "JSON" / name);
    return nlohmann::json::parse(in, nullptr, false);
  };
  const auto callsJson = read("Call History.json");
  ASSERT_FALSE(callsJson.is_discarded());
  EXPECT_EQ(callsJson["category"], "Call History");
  std::size_t liveCalls = 0;
  for (const auto& call : callsJson["records"]) liveCalls += call["status"] == "Live" ? 1u : 0u;
  EXPECT_EQ(liveCalls, calls);
  const auto messagesJson = read("Messages.json");
  ASSERT_FALSE(messagesJson.is_discarded());
  EXPECT_EQ(messagesJson["records"].size(), deletedMessages);
  for (const auto& message : messagesJson["records"]) {
    EXPECT_EQ(message["status"], "Deleted");
    EXPECT_TRUE(message.contains("text") && message.contains("address") && message.contains("date"));
  }
  // The second run found Call History.json taken and wrote nothing over it.
  EXPECT_FALSE(fs::exists(dir / "out" / "JSON" / "Call History(1).json"));
  // A third run of the call-history export must write its document under the name with (1), with
  // the same content, and leave the first one as it was.
  ASSERT_EQ(RunCli(args + " --category call-history", dir).status, 0);
  EXPECT_EQ(read("Call History(1).json"), callsJson);
  // Dropping the last four characters turns "--format json" into "--format xml", which is refused
  // with 64.
  EXPECT_EQ(RunCli(args.substr(0, args.size() - 4) + "xml", dir).status, 64);
}

// Runs the system's sha256sum on the file and keeps the first 64 characters of its output line,
// the hex digest. The result is empty when the pipe cannot be opened or gives no line.
std::string Sha256Sum(const fs::path& file) {
  std::string out;
  if (FILE* pipe = popen(("sha256sum " + Q(file)).c_str(), "r")) {
    char buffer[128];
    if (std::fgets(buffer, sizeof buffer, pipe)) out.assign(buffer, 64);
    pclose(pipe);
  }
  return out;
}

// The report lists every file the export wrote, exactly once, with the size and SHA-256 that an
// independent tool computes; verify finds a changed, a missing and an escaping entry.
TEST(CliTest, ExportReportHashesEveryWrittenFileAndVerifyChecksThem) {
  fixtures::TempDir dir;
  ASSERT_EQ(RunCli("demo " + Q(dir / "demo"), dir).status, 0);
  const fs::path out = dir / "out";
  // --utc makes the report's time zone +0000, as checked below.
  const CliRun run = RunCli("export " + Q(dir / "demo") + " " + Q(out) + " --format json --utc", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(out / "report.json");
  const auto report = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(report.is_discarded());
  EXPECT_EQ(report["version"], std::string(ProgramVersion()));
  EXPECT_EQ(report["source"]["serialNumber"], "F17TESTSERIAL");
  EXPECT_EQ(report["result"], "finished");
  EXPECT_NE(report["timeZone"].get<std::string>().find("+0000"), std::string::npos);
  EXPECT_GT(
      report["categories"]["Messages"]["live"].get<int>() + report["categories"]["Messages"]["deleted"].get<int>(), 0);

  std::map<std::string, nlohmann::json> listed;
  // emplace fails on a second entry with the same path, so every listed path is unique.
  for (const auto& file : report["files"]) EXPECT_TRUE(listed.emplace(file["path"], file).second) << file["path"];
  std::size_t onDisk = 0;
  // Every regular file written, except the report.* files, must be listed with the size and digest
  // found on disk. generic_string gives forward slashes, as the report's paths use.
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().lexically_relative(out).generic_string();
    if (relative.rfind("report.", 0) == 0) continue;
    ++onDisk;
    const auto it = listed.find(relative);
    ASSERT_NE(it, listed.end()) << relative << " was written but is not in the report";
    EXPECT_EQ(it->second["size"], fs::file_size(entry.path())) << relative;
    EXPECT_EQ(it->second["sha256"], Sha256Sum(entry.path())) << relative;
  }
  // Equal counts together with the lookups above mean the report lists no file that is not on
  // disk.
  EXPECT_EQ(onDisk, listed.size());
  EXPECT_EQ(listed.count("Message/sms.csv"), 1u);  // the dump too
  EXPECT_TRUE(fs::is_regular_file(out / "report.html"));

  const CliRun clean = RunCli("verify " + Q(out), dir);
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
  // One appended byte changes the photo. Removing Notes.json leaves an entry missing, and the
  // planted report adds a path that leads out of the folder.
  std::ofstream(out / "Camera Roll" / "IMG_0001.JPG", std::ios::app) << "x";
  fs::remove(out / "JSON" / "Notes.json");
  // A planted report entry that climbs out of the folder is refused, never read.
  std::ofstream(out / "report-planted.json")
      << R"({"files": [{"path": "../demo/Info.plist", "size": 1, "sha256": "0"}]})";
  const CliRun changed = RunCli("verify " + Q(out), dir);
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.out.find("CHANGED   Camera Roll/IMG_0001.JPG"), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find("MISSING   JSON/Notes.json"), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find("REFUSED   ../demo/Info.plist"), std::string::npos) << changed.out;
  // The demo folder holds no report, so verify ends with 1.
  EXPECT_EQ(RunCli("verify " + Q(dir / "demo"), dir).status, 1);  // no report there
}

}  // namespace
}  // namespace vesmar
