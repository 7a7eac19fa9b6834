// Opening a file of a backup folder without ever leaving the folder or blocking.
//
// A backup folder is data someone handed us: a name may try to climb out ("../x"), a folder or the
// file itself may be a symbolic link to anywhere, and a "file" may be a FIFO (an open that waits
// forever for a writer) or a device. The opener resolves the relative path under the folder's own
// descriptor: with openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS) where the kernel has it (Linux
// 5.6 and later), else by a walk of openat calls, one component at a time, with O_NOFOLLOW (and
// O_DIRECTORY for the folders). The file is opened O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY
// and kept only when fstat says it is a regular file; O_NONBLOCK is then cleared, so reads behave
// as usual. The backup folder itself (chosen by the user) may be reached through links.
//
// Nothing here throws or writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vesmar {

// Owner of one open descriptor (closed with the object).
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor to the caller, who closes it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

enum class BackupOpenProblem {
  kNone,
  kBadPath,     // empty, absolute, a ".." component or a NUL: would leave the folder
  kNotFound,    // a component does not exist
  kSymlink,     // a symbolic link on the way or at the end
  kNotFolder,   // a component before the last is not a folder
  kNotRegular,  // the file is a FIFO, device, socket or folder
  kCannotOpen,  // any other failure (errno kept)
};

struct BackupOpenResult {
  FileDescriptor file;  // read-only, blocking reads, close-on-exec
  std::uint64_t size = 0;
  BackupOpenProblem problem = BackupOpenProblem::kNone;
  int error = 0;        // errno where one applies
  std::string message;  // the reason, naming the path
  bool ok() const { return problem == BackupOpenProblem::kNone; }
};

// Opens `relative` under `folder` as described above.
BackupOpenResult OpenBackupFile(const std::filesystem::path& folder, const std::filesystem::path& relative);
// The same under a folder already open (a descriptor of a folder, or an O_PATH one).
BackupOpenResult OpenBackupFileAt(int folderFd, const std::filesystem::path& relative);
// The component walk alone, which OpenBackupFileAt falls back to where openat2 is missing.
BackupOpenResult OpenBackupFileByWalk(int folderFd, const std::filesystem::path& relative);

// A backup's file identifier: exactly 40 hexadecimal digits (a SHA-1). Anything else ("..evil",
// a path, a shorter or longer name) must not be turned into a path.
bool IsBackupFileId(std::string_view id);

}  // namespace vesmar
