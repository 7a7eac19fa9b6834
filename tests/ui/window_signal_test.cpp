// SIGTERM and SIGINT to the real window program in the middle of its work: it stops the way its
// stop buttons do, closes and exits with 128 + the signal's number within seconds, and leaves no
// working folder and no decryption tool behind. A small Qt plugin (driver/) plays the user inside
// the program: picks the backup, starts the scan, types the password, starts the recovery.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/backup_builder.h"
#include "demo/demo_backup.h"
#include "recovery/backup_catalogue.h"
#include "recovery/device_recovery.h"
#include "recovery/working_folders.h"
#include "tests/fixtures/backup_encryptor.h"
#include "tests/device/fake/fake_device.h"
#include "tests/fixtures/temp_dir.h"
#include "ui/stop_signal_notifier.h"

extern char** environ;

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "fixture password";

// The program, started with the driver plugin and a private runtime and settings folder.
class Window {
 public:
  Window(const fs::path& home, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string item = *e;
      if (!item.starts_with("QT_") && !item.starts_with("XDG_RUNTIME_DIR=") && !item.starts_with("XDG_CONFIG_HOME="))
        env.push_back(item);
    }
    fs::create_directories(home / "run");
    fs::create_directories(home / "config");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("QT_PLUGIN_PATH=" VESMAR_TEST_PLUGIN_DIR);
    env.push_back("QT_QPA_GENERIC_PLUGINS=vesmarscandriver");
    env.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& item : env) envp.push_back(item.data());
    envp.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = VESMAR_GUI_PATH;
    char* argv[] = {program.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~Window() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // Waits for the driver's line `word`; false after `limit`.
  bool WaitFor(const std::string& word, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (said_.find(word + "\n") != std::string::npos) return true;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) {
        char buffer[256];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) return false;  // the program ended
        said_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return false;
  }

  void Signal(int sig) { ::kill(pid_, sig); }

  // The wait status once the program has ended, or nothing after `limit`.
  std::optional<int> WaitForEnd(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!status_ && Clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }

  bool started() const { return pid_ > 0; }
  const std::string& said() const { return said_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string said_;
  std::optional<int> status_;
};

// The program's working folders left in the working root (a run's private folder, a decryption's).
std::vector<std::string> LeftInWorkingRoot() {
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(TempBackupRoot(), ec)) left.push_back(e.path().filename().string());
  return left;
}

// Processes whose command line names `text` (the decryption tool names the backup folder).
bool ProcessNaming(const std::string& text) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    if (cmdline.find(text) != std::string::npos) return true;
  }
  return false;
}

class WindowSignalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    catalogue_ = new fs::path(CatalogueRoot());
    const fs::path plain = *catalogue_ / "0000000000000000000000000000000000000001";
    ASSERT_TRUE(demo::WriteDemoBackup(plain).ok());
    // One whose key derivation takes many seconds, so that the signal finds the tool running.
    fixtures::EncryptionOptions slow;
    slow.dpIterations = 5'000'000;
    const fs::path encrypted = *catalogue_ / "0000000000000000000000000000000000000002";
    fixtures::EncryptBackup(plain, encrypted, slow);
    RenameBackup(encrypted, "Slow iPhone");
    // Many small photos: a scan and a recovery that take a while.
    demo::BackupBuilder large(*catalogue_ / "0000000000000000000000000000000000000003", demo::ManifestFormat::Db);
    large.info().displayName = "Large iPhone";
    const std::string jpeg = demo::SampleJpeg(4000);
    for (int i = 0; i < 6000; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "Media/DCIM/100APPLE/IMG_%05d.JPG", i);
      large.AddFile("CameraRollDomain", name, jpeg);
    }
    large.Write();
  }
  static void TearDownTestSuite() { delete catalogue_; }

  static void RenameBackup(const fs::path& folder, const std::string& name) {
    std::stringstream info;
    info << std::ifstream(folder / "Info.plist").rdbuf();
    std::string text = info.str();
    const std::string demo = "Demo iPhone";
    for (auto at = text.find(demo); at != std::string::npos; at = text.find(demo, at + name.size()))
      text.replace(at, demo.size(), name);
    std::ofstream(folder / "Info.plist", std::ios::trunc) << text;
  }

  static fs::path* catalogue_;
  fixtures::TempDir home_;
};

fs::path* WindowSignalTest::catalogue_ = nullptr;

TEST_F(WindowSignalTest, SignalDuringAScanEndsTheProgramInOrder) {
  struct Case {
    const char* name;
    int signal;
    std::string backup;
    bool encrypted;
    const char* waitFor;
  };
  const Case cases[] = {
      {"SIGTERM while the decryption tool runs", SIGTERM, "Slow iPhone", true, "decrypting"},
      {"SIGINT in the middle of a scan", SIGINT, "Large iPhone", false, "scanning"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env{"VESMAR_DRIVE_BACKUP=" + c.backup};
    if (c.encrypted) env.push_back(std::string("VESMAR_DRIVE_PASSWORD=") + kPassword);
    Window window(home_.path() / c.name, env);
    ASSERT_TRUE(window.started());
    ASSERT_TRUE(window.WaitFor(c.waitFor, std::chrono::seconds(60))) << window.said();
    if (c.encrypted) {
      // The tool is at work in a private folder of the run.
      EXPECT_FALSE(LeftInWorkingRoot().empty());
      EXPECT_TRUE(ProcessNaming((*catalogue_ / "0000000000000000000000000000000000000002").string()));
    }
    window.Signal(c.signal);
    const auto status = window.WaitForEnd(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running 10 s after the signal";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by a signal instead of in order: " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 128 + c.signal);
    EXPECT_TRUE(LeftInWorkingRoot().empty()) << LeftInWorkingRoot().front();
    EXPECT_FALSE(ProcessNaming((*catalogue_ / "0000000000000000000000000000000000000002").string()));
  }
}

// During a recovery: the export is cancelled as its Cancel button does it (the item being
// written is finished or removed), so every file in the output folder is whole.
TEST_F(WindowSignalTest, SignalDuringARecoveryLeavesOnlyWholeFiles) {
  const fs::path output = home_.path() / "recovered";
  fs::create_directories(output);
  Window window(home_.path() / "export",
                {"VESMAR_DRIVE_BACKUP=Large iPhone", "VESMAR_DRIVE_EXPORT_TO=" + output.string()});
  ASSERT_TRUE(window.started());
  ASSERT_TRUE(window.WaitFor("exporting", std::chrono::seconds(120))) << window.said();
  window.Signal(SIGTERM);
  const auto status = window.WaitForEnd(std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value()) << "still running 10 s after the signal";
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGTERM);
  const std::uintmax_t whole = demo::SampleJpeg(4000).size();
  std::size_t photos = 0;
  for (const auto& e : fs::recursive_directory_iterator(output)) {
    if (!e.is_regular_file() || e.path().extension() != ".JPG") continue;
    ++photos;
    EXPECT_EQ(e.file_size(), whole) << e.path();
  }
  EXPECT_LT(photos, 6000u);  // stopped before the end
  // The cancelled export still wrote its record of what it wrote: it ended in order.
  EXPECT_TRUE(fs::is_regular_file(output / "report.json"));
}

// A device scan in the middle of the device's backup: the backup stops at the device's next
// message, and the run's private folder (the device backup and the copies) goes with the window.
TEST_F(WindowSignalTest, SignalDuringADeviceBackupRemovesTheRunsFolder) {
  fake::FakeDeviceConfig config;
  config.onBackup = fake::FullBackupFrom(*catalogue_ / "0000000000000000000000000000000000000003");
  fake::FakeDevice device(config);  // points USBMUXD_SOCKET_ADDRESS of this process (and so the window's) at it
  Window window(home_.path() / "device", {"VESMAR_DRIVE_DEVICE=1"});
  ASSERT_TRUE(window.started());
  ASSERT_TRUE(window.WaitFor("scanning", std::chrono::seconds(60))) << window.said();
  bool runFolder = false;
  for (const auto& name : LeftInWorkingRoot()) runFolder = runFolder || name.starts_with(kDeviceRunPrefix);
  EXPECT_TRUE(runFolder);
  window.Signal(SIGTERM);
  const auto status = window.WaitForEnd(std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value()) << "still running 10 s after the signal";
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGTERM);
  EXPECT_TRUE(LeftInWorkingRoot().empty()) << LeftInWorkingRoot().front();
}

// The handler itself, in a child process whose orderly stop never ends: the first signal reaches
// the window thread once (a repeat at the same moment is the same signal), a repeat seconds later
// ends the program at once, by the signal.
TEST(StopSignalNotifierTest, FirstSignalReachesTheWindowThreadARepeatLaterEndsAtOnce) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int argc = 1;
    char name[] = "stop-signals";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int calls = 0, got = 0;
    StopSignalNotifier notifier([&](int sig) {
      ++calls;
      got = sig;
    });
    ::raise(SIGTERM);
    ::raise(SIGTERM);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (calls != 1 || got != SIGTERM || StopSignalNotifier::Received() != SIGTERM) ::_exit(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    ::raise(SIGTERM);
    ::_exit(11);  // not reached when the repeat ends the program
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace vesmar
