#include "recovery/decryption_runner.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/data_folders.h"
#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text.h"
#include "recovery/decryption_contract.h"
#include "recovery/working_folders.h"

namespace vesmar {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadSize = 4096;
// While the tool is silent (its key derivation takes seconds) the current value is reported
// again this often, so that a stop answer is heard at once.
constexpr int kIdleReportMs = 100;
constexpr int kTerminateGraceMs = 1000;

bool Hidden(const fs::path& name) {
  const std::string text = name.filename().string();
  return text.empty() || text[0] == '.';
}

std::vector<fs::path> ListFolder(const fs::path& folder) {
  std::vector<fs::path> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (!Hidden(it->path())) names.push_back(it->path());
  return names;
}

// Reads the tool's output as lines: the latest "Count:" value, and whether "Wrong password"
// appeared, also when the text arrives split across reads.
class ToolOutputScanner {
 public:
  void Feed(std::string_view chunk) {
    pending_.append(chunk);
    if (pending_.find(decryption::kWrongPasswordText) != std::string::npos) wrongPassword_ = true;
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
      Line(std::string_view(pending_).substr(start, end - start));
    pending_.erase(0, start);
    // A line without an end is kept only as far as a split marker could reach into it.
    if (pending_.size() > kReadSize) pending_.erase(0, pending_.size() - 64);
  }
  bool WrongPassword() const { return wrongPassword_; }
  bool SawCount() const { return sawCount_; }
  std::uint64_t Count() const { return count_; }

 private:
  void Line(std::string_view line) {
    const auto at = line.find(decryption::kCountText);
    if (at == std::string_view::npos) return;
    sawCount_ = true;
    std::uint64_t value = 0;
    std::size_t i = at + std::string_view(decryption::kCountText).size();
    while (i < line.size() && line[i] == ' ') ++i;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && value < (1ull << 60); ++i)
      value = value * 10 + static_cast<std::uint64_t>(line[i] - '0');
    count_ = value;
  }

  std::string pending_;
  bool wrongPassword_ = false;
  bool sawCount_ = false;
  std::uint64_t count_ = 0;
};

// The copy that is run replaces the older one atomically: a copy still running elsewhere keeps
// its file, and two programs refreshing at once never write into the same file.
void RefreshToolCopy(const DecryptionToolPaths& tool) {
  const fs::path fresh = tool.copy.string() + ".new-" + std::to_string(getpid());
  if (CopyFileReplacing(tool.source, fresh) != 0) {
    DeleteFileIfPresent(fresh);
    return;  // an earlier copy, if any, is run
  }
  std::error_code ec;
  fs::permissions(fresh, fs::perms::owner_all, fs::perm_options::replace, ec);
  fs::rename(fresh, tool.copy, ec);
  if (ec) DeleteFileIfPresent(fresh);
}

// The output folder holds the user's data in plain text: only the user may read it, and nothing
// of an earlier run may mix with this one.
Status PrepareOutputFolder(const fs::path& folder) {
  if (folder.empty()) return Status::IoError(ENOSPC, "no volume can take the decrypted copy");
  if (Status made = MakeFolders(folder); !made.ok()) return made;
  std::error_code ec;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  DeleteFilesIn(folder);
  return Status();
}

Status StatusOfExit(int exitStatus, const fs::path& backupFolder, const fs::path& output) {
  switch (exitStatus) {
    case decryption::kExitOk: return Status();
    case decryption::kExitWrongPassword: return Status::WrongPassword("wrong backup password");
    case decryption::kExitCannotWrite:
      // The tool says no more than that; full disks and missing permissions are what it meets.
      return Status::IoError(EIO, "the decrypted copy of " + backupFolder.string() + " cannot be written to " +
                                      output.string() + ": not enough free space, or no permission");
    default:
      return Status::InvalidData("the encrypted backup in " + backupFolder.string() +
                                 " cannot be decrypted: its Manifest.plist, keybag or manifest is damaged");
  }
}

class ToolRun {
 public:
  ToolRun(ScanSession& session, std::uint64_t fileCount)
      : session_(session), fileCount_(std::max<std::uint64_t>(fileCount, 1)) {}

  // Reads the tool's output until it ends: ok, WrongPassword, or Stopped when a report was
  // answered with a stop.
  Status Follow(ChildProcess& child) {
    for (;;) {
      std::string chunk;
      const auto status = child.ReadOutput(chunk, kReadSize, kIdleReportMs);
      if (status == ChildProcess::ReadStatus::Timeout) {
        if (Status answer = session_.Report(Current()); !answer.ok()) return answer;
        continue;
      }
      if (status != ChildProcess::ReadStatus::Data) return Status();
      output_.Feed(chunk);
      if (output_.WrongPassword()) return Status::WrongPassword("wrong backup password");
      if (output_.SawCount() && session_.progressReached == 0) {
        session_.progressReached = 1;
        if (Status answer = session_.Report(1); !answer.ok()) return answer;
      }
      if (Status answer = session_.Report(Current()); !answer.ok()) return answer;
    }
  }

  // Waits for the tool to end after its output closed, still answering a stop.
  Status AwaitExit(ChildProcess& child, int& exitStatus) {
    auto lastReport = std::chrono::steady_clock::now();
    for (;;) {
      if (const auto status = child.TryWait()) {
        exitStatus = *status;
        return Status();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (std::chrono::steady_clock::now() - lastReport >= std::chrono::milliseconds(kIdleReportMs)) {
        lastReport = std::chrono::steady_clock::now();
        if (Status answer = session_.Report(Current()); !answer.ok()) return answer;
      }
    }
  }

 private:
  int Current() const {
    const std::uint64_t done = std::min(output_.Count(), fileCount_);
    return session_.progressReached +
           static_cast<int>(static_cast<std::int64_t>(session_.stepWidth) * static_cast<std::int64_t>(done) /
                            static_cast<std::int64_t>(fileCount_));
  }

  ScanSession& session_;
  std::uint64_t fileCount_;
  ToolOutputScanner output_;
};

}  // namespace

DecryptionToolPaths DefaultDecryptionToolPaths() {
  DecryptionToolPaths paths;
  paths.source = HelperProgramPath("tool");
  paths.copy = AppFolder() / "tool";
  return paths;
}

std::uint64_t CountBackupFiles(const fs::path& folder) {
  std::uint64_t count = 0;
  for (const auto& entry : ListFolder(folder)) {
    if (FolderExists(entry)) {
      count += ListFolder(entry).size();
    } else {
      ++count;
    }
  }
  return count;
}

Status RunDecryptionTool(const DecryptionToolPaths& tool, const fs::path& backupFolder, const std::u16string& password,
                         ScanSession& session, DecryptionOutput& output) {
  output = {};
  const std::uint64_t fileCount = CountBackupFiles(backupFolder);
  CreateFolders(tool.copy.parent_path());
  RefreshToolCopy(tool);
  // Each run decrypts into a folder of its own: two runs at once never see each other's files,
  // and the clean-up of one never deletes what another is reading.
  auto runFolder = std::make_shared<RunFolder>();
  fs::path target = tool.output;
  if (target.empty()) {
    const fs::path& root = TempBackupRoot();
    if (root.empty()) {
      const std::string& why = TempBackupRootProblem();
      return Status::IoError(ENOSPC, why.empty() ? "no volume can take the decrypted copy" : why);
    }
    RemoveAbandonedRunFolders(root, kDecryptionRunPrefix);
    if (Status made = runFolder->Create(root, kDecryptionRunPrefix); !made.ok()) return made;
    target = runFolder->output();
  } else if (Status prepared = PrepareOutputFolder(target); !prepared.ok()) {
    return prepared;
  }

  ChildProcess child;
  if (const int started =
          child.Start(tool.copy, {backupFolder.string(), target.string(), decryption::kPasswordFromInput});
      started != 0)
    return Status::IoError(started, "the decryption tool " + tool.copy.string() + " cannot be started");
  std::string input = Utf16ToUtf8(password) + "\n";
  child.SendInputAndClose(input);
  explicit_bzero(input.data(), input.size());

  ToolRun run(session, fileCount);
  Status status = run.Follow(child);
  int exitStatus = 0;
  if (status.ok()) status = run.AwaitExit(child, exitStatus);
  if (status.ok()) {
    status = StatusOfExit(exitStatus, backupFolder, target);
  } else {
    child.Terminate(kTerminateGraceMs);
  }
  // Whatever ended the run, the step's share is reported; the run's own status stands.
  session.Report(session.progressReached + session.stepWidth).IgnoreError();

  if (status.ok()) {
    output.folder = target;
    output.files = ListFolder(target);
    if (tool.output.empty()) output.run = std::move(runFolder);
  } else if (!tool.output.empty()) {
    DeleteFilesIn(target);  // partial plain copies of a stopped or failed run
  }
  // (A run folder of a failed run goes with `runFolder` here.)
  return status;
}

Status RunDecryptionTool(const fs::path& backupFolder, const std::u16string& password, ScanSession& session,
                         DecryptionOutput& output) {
  return RunDecryptionTool(DefaultDecryptionToolPaths(), backupFolder, password, session, output);
}

}  // namespace vesmar
