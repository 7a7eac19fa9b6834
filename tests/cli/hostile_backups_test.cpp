// Hostile and damaged backups handed to the real vesmar-cli: each run ends within its time limit
// with its exit status and message, leaves the backup byte for byte as it was, and writes or
// deletes nothing outside its output folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "demo/backup_builder.h"
#include "recovery/hashed_name.h"
#include "recovery/well_known_files.h"
#include "tests/fixtures/program_run.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

// Generous for a sanitizer build; every case ends in well under a second or two on a plain one.
constexpr int kTimeLimitSeconds = 60;

std::string Q(const fs::path& p) { return fixtures::ShellQuoted(p); }

// Standard input comes from /dev/null, so any prompt reads end of file instead of waiting until
// the time limit.
fixtures::ProgramRun RunCli(const std::string& args, const fs::path& errFile) {
  // KILL: a run that hangs ends with 137, which no case expects.
  return fixtures::RunProgram("timeout -s KILL " + std::to_string(kTimeLimitSeconds) + " " +
                                  std::string(VESMAR_CLI_PATH) + " " + args + " </dev/null",
                              errFile);
}

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a folder holds, never following a link and never opening anything but regular files:
// type, mode, size and content (the first megabyte and the size for large sparse files).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> shot;
  std::error_code ec;
  // A walking error ends the loop instead of throwing. lstat describes a link itself rather than
  // its target, so the link's text is recorded and its target is never opened.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode) + ":" + std::to_string(st.st_size) + ":";
    if (S_ISLNK(st.st_mode)) {
      what += fs::read_symlink(it->path(), ec).string();
    } else if (S_ISREG(st.st_mode)) {
      std::ifstream in(it->path(), std::ios::binary);
      std::string head(static_cast<std::size_t>(std::min<off_t>(st.st_size, 1 << 20)), '\0');
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      // A hash stands for the bytes read, so each entry stays short. The mode and size are part of
      // the string too, so a change of either shows.
      what += std::to_string(std::hash<std::string>{}(head));
    }
    shot[fs::relative(it->path(), root).string()] = what;
  }
  return shot;
}

// Runs SQL statements on a database file. The handle is closed before checking, and a failure
// fails the test with SQLite's message.
void Sql(const fs::path& db, const std::string& statements) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, statements.c_str(), nullptr, nullptr, &error);
  const std::string why = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(handle);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

// An XML plist of depth nested empty arrays: depth 2 gives <array><array></array></array>.
std::string DeepPlist(int depth) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  for (int i = 0; i < depth; ++i) text += "<array>";
  for (int i = 0; i < depth; ++i) text += "</array>";
  return text + "</plist>\n";
}

void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// One case's folders: the backup, the output, and a folder beside them that nothing may touch.
struct Case {
  fs::path dir;
  fs::path backup() const { return dir / "backup"; }
  fs::path out() const { return dir / "out"; }
  fs::path outside() const { return dir / "outside"; }
  fs::path Hashed(std::string_view name) const { return HashedFilePath(backup(), name, true); }
};

struct Command {
  std::string verb;  // "scan", "export", "export-inside" (into the backup) or "list" (the backup in the catalogue)
  int status;
  std::string message;  // expected in standard error; empty: anything
};

// One case: make damages the copied demo backup, the commands run on it in order, and check then
// inspects the output.
struct HostileCase {
  const char* name;
  std::function<void(const Case&)> make;
  std::vector<Command> commands;
  // Further checks after the commands ran.
  std::function<void(const Case&)> check = {};
};

// The stored file of the first camera roll photo of the demo.
std::string FirstCameraFileId(const Case& c) {
  // Picks the smallest 40-character fileID among the CameraRollDomain rows with flags 1 in
  // Manifest.db. The result is empty when no row matches.
  sqlite3* db = nullptr;
  sqlite3_open_v2((c.backup() / "Manifest.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT fileID FROM Files WHERE domain = 'CameraRollDomain' AND flags = 1 AND length(fileID) = 40 "
                     "ORDER BY fileID LIMIT 1",
                     -1, &stmt, nullptr);
  std::string id;
  if (sqlite3_step(stmt) == SQLITE_ROW) id = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return id;
}

// True when any regular file under root contains needle. With a non-empty extension such as
// ".csv", only files with that extension are read.
bool AnyFileHolds(const fs::path& root, const std::string& needle, const std::string& extension = "") {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file() || (!extension.empty() && it->path().extension() != extension)) continue;
    if (ReadAll(it->path()).find(needle) != std::string::npos) return true;
  }
  return false;
}

// Planted only in files outside the backup, so finding it in the output means their content came
// through.
const std::string kSecret = "OUTSIDE-SECRET-MARKER";

const HostileCase kCases[] = {
    {"address book is a FIFO, no Manifest.plist",
     [](const Case& c) {
       // The address book is replaced by a named pipe, which a plain open for reading would wait
       // on. Scan and export must report its type and still end with 0.
       fs::remove(c.Hashed(well_known::kAddressBook));
       ASSERT_EQ(::mkfifo(c.Hashed(well_known::kAddressBook).c_str(), 0600), 0);
     },
     {{"scan", 0, "is a FIFO"}, {"export", 0, "is a FIFO"}}},
    {"Info.plist of 200,000 nested arrays",
     [](const Case& c) { WriteFile(c.backup() / "Info.plist", DeepPlist(200000)); },
     {{"scan", 0, "Info.plist"}, {"export", 0, "Info.plist"}}},
    {"Manifest.plist of 200,000 nested arrays",
     [](const Case& c) { WriteFile(c.backup() / "Manifest.plist", DeepPlist(200000)); },
     {{"scan", 0, ""}, {"export", 0, ""}, {"list", 0, ""}}},
    {"messages database sparse at 64 GiB",
     [](const Case& c) { fs::resize_file(c.Hashed(well_known::kMessages), 64ull << 30); },
     {{"scan", 0, ""}}},
    {"Files of Manifest.db is an endless view",
     [](const Case& c) {
       // Files becomes a recursive view whose UNION ALL never ends, so reading it through would
       // not finish. The program must refuse it as a view, with 1.
       Sql(c.backup() / "Manifest.db",
           "ALTER TABLE Files RENAME TO FilesData;"
           "CREATE VIEW Files AS WITH RECURSIVE r(fileID, domain, relativePath, flags, file) AS "
           "(SELECT fileID, domain, relativePath, flags, file FROM FilesData UNION ALL SELECT * FROM r) "
           "SELECT * FROM r;");
     },
     {{"scan", 1, "is a view"}, {"export", 1, "is a view"}}},
    {"a fileID climbing out, links out of the backup",
     [](const Case& c) {
       // A Manifest row whose fileID begins with ".." names a file beside the backup. The first
       // camera photo is also replaced by a link to a file in outside.
       WriteFile(c.dir / "..evil.JPG", demo::SampleJpeg() + kSecret);
       Sql(c.backup() / "Manifest.db",
           "INSERT INTO Files (fileID, domain, relativePath, flags) VALUES "
           "('..evil.JPG', 'CameraRollDomain', 'Media/DCIM/100APPLE/IMG_6666.JPG', 1);");
       WriteFile(c.outside() / "secret.jpg", demo::SampleJpeg() + kSecret);
       const std::string id = FirstCameraFileId(c);
       ASSERT_EQ(id.size(), 40u);
       fs::remove(c.Hashed(id));
       fs::create_symlink(c.outside() / "secret.jpg", c.Hashed(id));
     },
     {{"export", 0, "symbolic link"}},
     [](const Case& c) { EXPECT_FALSE(AnyFileHolds(c.out(), kSecret)); }},
    {"a two-character folder is a link out of the backup",
     [](const Case& c) {
       // The photo's two-character subfolder is replaced by a link to a folder of copies that
       // carry the marker under the same file names.
       const std::string id = FirstCameraFileId(c);
       const fs::path sub = c.backup() / id.substr(0, 2);
       fs::create_directories(c.outside() / "copy");
       for (const auto& e : fs::directory_iterator(sub))
         WriteFile(c.outside() / "copy" / e.path().filename(), demo::SampleJpeg() + kSecret);
       fs::remove_all(sub);
       fs::create_directory_symlink(c.outside() / "copy", sub);
     },
     {{"export", 0, ""}},
     [](const Case& c) { EXPECT_FALSE(AnyFileHolds(c.out(), kSecret)); }},
    {"damaged messages database",
     [](const Case& c) {
       // Overwrites the first 26 bytes of the messages database and leaves the rest.
       std::fstream f(c.Hashed(well_known::kMessages), std::ios::in | std::ios::out | std::ios::binary);
       f.write("this is no database header", 26);
     },
     {{"scan", 0, std::string(well_known::kMessages)}}},
    {"damaged address book, no Manifest.plist",
     [](const Case& c) {
       std::fstream f(c.Hashed(well_known::kAddressBook), std::ios::in | std::ios::out | std::ios::binary);
       f.write("\x9c\x13\x77\xfe garbage over the header", 28);
     },
     {{"scan", 0, std::string(well_known::kAddressBook)}}},
    {"empty address book",
     [](const Case& c) { fs::resize_file(c.Hashed(well_known::kAddressBook), 0); },
     {{"scan", 0, ""}}},
    {"address book is a folder",
     [](const Case& c) {
       fs::remove(c.Hashed(well_known::kAddressBook));
       fs::create_directory(c.Hashed(well_known::kAddressBook));
     },
     {{"scan", 0, "is a folder"}}},
    {"output folder inside the backup", [](const Case&) {}, {{"export-inside", 1, "inside the backup folder"}}},
    {"a subfolder of the output is a link",
     [](const Case& c) {
       fs::create_directories(c.out());
       // The Camera Roll output subfolder already exists as a link to outside, so export must end
       // with 1 rather than write through it.
       fs::create_directory_symlink(c.outside(), c.out() / "Camera Roll");
     },
     {{"export", 1, "symbolic link"}}},
    {"formulas and control characters in messages",
     [](const Case& c) {
       // The first message becomes a spreadsheet formula. The last becomes ESC, a clear-screen
       // sequence and a right-to-left override before reversed text.
       Sql(c.Hashed(well_known::kMessages),
           "UPDATE message SET text = '=HYPERLINK(\"http://example.invalid\")' WHERE ROWID = "
           "(SELECT MIN(ROWID) FROM message);"
           "UPDATE message SET text = char(27) || '[2J' || char(8238) || 'gpj.exe' WHERE ROWID = "
           "(SELECT MAX(ROWID) FROM message);");
     },
     {{"export", 0, ""}},
     [](const Case& c) {
       // In CSV the formula must follow a leading apostrophe inside the quotes, never a bare
       // quote. In text and HTML, ESC and the override's bytes E2 80 AE appear only as [U+001B]
       // and [U+202E].
       EXPECT_TRUE(AnyFileHolds(c.out(), "\"'=HYPERLINK(", ".csv"));
       EXPECT_FALSE(AnyFileHolds(c.out(), "\"=HYPERLINK(", ".csv"));
       for (const char* ext : {".txt", ".html"}) {
         EXPECT_FALSE(AnyFileHolds(c.out(), "\x1b", ext)) << ext;
         EXPECT_FALSE(AnyFileHolds(c.out(), "\xE2\x80\xAE", ext)) << ext;
         EXPECT_TRUE(AnyFileHolds(c.out(), "[U+001B][2J[U+202E]gpj.exe", ext)) << ext;
       }
     }},
};

TEST(HostileBackupsTest, EachEndsCleanlyAndTouchesNothingOutside) {
  fixtures::TempDir root;
  const fs::path demo = root / "demo";
  ASSERT_EQ(fixtures::RunProgram(std::string(VESMAR_CLI_PATH) + " demo " + Q(demo), root / "demo.err").status, 0);
  // When this variable is set, each case checks afterwards that the program's working folder under
  // it is empty.
  const char* work = std::getenv("VESMAR_TEMP_BACKUP_ROOT");
  // XDG_DATA_HOME is put back after each list run; an unset variable comes back as an empty one.
  const std::string savedHome = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  for (const auto& hostile : kCases) {
    SCOPED_TRACE(hostile.name);
    // The case's index, taken from the pointer difference, names its folder: case0, case1 and so
    // on.
    const Case c{root / ("case" + std::to_string(&hostile - kCases))};
    fs::create_directories(c.outside());
    fs::copy(demo, c.backup(), fs::copy_options::recursive);
    WriteFile(c.outside() / "keep.txt", "untouched");
    hostile.make(c);
    // A fatal assertion inside make returns only from make, so the test stops here rather than run
    // commands on a half-made case.
    if (::testing::Test::HasFatalFailure()) return;
    const auto backupBefore = Snapshot(c.backup());
    const auto outsideBefore = Snapshot(c.outside());
    std::set<std::string> besideBefore;
    for (const auto& e : fs::directory_iterator(c.dir)) besideBefore.insert(e.path().filename().string());
    // out and home may be created by the commands themselves, so both names are added to both sets
    // before comparing.
    besideBefore.insert("out");
    besideBefore.insert("home");  // the catalogue of "list", and the program's folders of that run

    for (const auto& command : hostile.commands) {
      std::string args;
      if (command.verb == "scan") args = "scan " + Q(c.backup());
      if (command.verb == "export") args = "export " + Q(c.backup()) + " " + Q(c.out());
      if (command.verb == "export-inside") args = "export " + Q(c.backup()) + " " + Q(c.backup() / "out");
      if (command.verb == "list") {
        // list is pointed at a catalogue under the case's home through XDG_DATA_HOME, with the
        // backup linked in as b. The link is made only once, even when list runs more than once.
        const fs::path catalogue = c.dir / "home" / "Apple Computer" / "MobileSync" / "Backup";
        fs::create_directories(catalogue);
        if (!fs::exists(fs::symlink_status(catalogue / "b"))) fs::create_directory_symlink(c.backup(), catalogue / "b");
        args = "list";
        setenv("XDG_DATA_HOME", (c.dir / "home").c_str(), 1);
      }
      const fs::path err = root / "stderr.txt";
      const fixtures::ProgramRun run = RunCli(args, err);
      if (command.verb == "list") setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
      EXPECT_EQ(run.status, command.status) << command.verb << "\n" << run.err;
      EXPECT_NE(run.err.find(command.message), std::string::npos) << command.verb << "\n" << run.err;
      // A sanitizer report on standard error fails the case even when the status matches.
      EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    }
    if (hostile.check) hostile.check(c);
    EXPECT_EQ(Snapshot(c.backup()), backupBefore) << "the backup changed";
    EXPECT_EQ(Snapshot(c.outside()), outsideBefore) << "a folder beside the backup changed";
    std::set<std::string> beside;
    for (const auto& e : fs::directory_iterator(c.dir)) beside.insert(e.path().filename().string());
    beside.insert("out");
    beside.insert("home");
    EXPECT_EQ(beside, besideBefore) << "something was written beside the backup";
    if (work) {
      // Every run cleared its working folder away.
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(fs::path(work) / "Vesmar_tmp_backup", ec))
        ADD_FAILURE() << "left in the working folder: " << e.path();
    }
    // Each case's folder is removed before the next one is built.
    fs::remove_all(c.dir);
  }
}

}  // namespace
}  // namespace vesmar
