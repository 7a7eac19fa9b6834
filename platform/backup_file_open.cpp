#include "platform/backup_file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define VESMAR_HAVE_OPENAT2 1
#endif

namespace vesmar {

namespace {

constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

BackupOpenResult Problem(BackupOpenProblem problem, const std::filesystem::path& path, std::string why, int error = 0) {
  BackupOpenResult r;
  r.problem = problem;
  r.error = error;
  r.message = "\"" + path.string() + "\" " + why;
  if (error != 0) r.message += std::string(" (") + std::strerror(error) + ")";
  return r;
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

// The path's components; false when one would leave the folder or the path is not relative.
bool SplitRelative(const std::filesystem::path& relative, std::vector<std::string>& parts) {
  const std::string& text = relative.native();
  if (text.empty() || text.front() == '/' || text.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return !parts.empty();
}

// Why a component could not be opened, told from what it is (looked at without following it).
BackupOpenResult Classify(int dirFd, const std::string& name, const std::filesystem::path& shown, int error,
                          bool wantFolder) {
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return Problem(BackupOpenProblem::kSymlink, shown, "is a symbolic link");
    if (wantFolder && !S_ISDIR(st.st_mode))
      return Problem(BackupOpenProblem::kNotFolder, shown, std::string("is ") + KindOf(st.st_mode));
  }
  if (error == ENOENT) return Problem(BackupOpenProblem::kNotFound, shown, "does not exist");
  if (error == ENOTDIR) return Problem(BackupOpenProblem::kNotFolder, shown, "is not a folder");
  return Problem(BackupOpenProblem::kCannotOpen, shown, "cannot be opened", error);
}

// The last step, common to both ways: `parentFd` is the folder holding `name`.
BackupOpenResult OpenLast(int parentFd, const std::string& name, const std::filesystem::path& shown) {
  // Looked at first, so a device or FIFO is not even opened; fstat after the open decides.
  struct stat st {};
  if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Classify(parentFd, name, shown, errno, false);
  if (S_ISLNK(st.st_mode)) return Problem(BackupOpenProblem::kSymlink, shown, "is a symbolic link");
  if (!S_ISREG(st.st_mode))
    return Problem(BackupOpenProblem::kNotRegular, shown, std::string("is ") + KindOf(st.st_mode));
  FileDescriptor fd(::openat(parentFd, name.c_str(), kFileFlags));
  if (!fd.valid()) {
    const int error = errno;
    if (error == ELOOP) return Problem(BackupOpenProblem::kSymlink, shown, "is a symbolic link");
    return Classify(parentFd, name, shown, error, false);
  }
  if (::fstat(fd.get(), &st) != 0) return Problem(BackupOpenProblem::kCannotOpen, shown, "cannot be examined", errno);
  // Replaced between the look and the open.
  if (!S_ISREG(st.st_mode))
    return Problem(BackupOpenProblem::kNotRegular, shown, std::string("is ") + KindOf(st.st_mode));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return Problem(BackupOpenProblem::kCannotOpen, shown, "cannot be set to blocking reads", errno);
  BackupOpenResult r;
  r.file = std::move(fd);
  r.size = static_cast<std::uint64_t>(st.st_size);
  return r;
}

BackupOpenResult WalkAndOpen(int folderFd, const std::vector<std::string>& parts, const std::filesystem::path& shown) {
  FileDescriptor current;
  int dir = folderFd;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    FileDescriptor next(::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      std::filesystem::path step;
      for (std::size_t k = 0; k <= i; ++k) step /= parts[k];
      return Classify(dir, parts[i], step, errno, true);
    }
    current = std::move(next);
    dir = current.get();
  }
  return OpenLast(dir, parts.back(), shown);
}

#ifdef VESMAR_HAVE_OPENAT2
// The folder holding the file, resolved by the kernel beneath `folderFd` with no link followed.
// -1 with errno ENOSYS (or what a sandbox answers instead) when openat2 is not available.
int OpenParentBeneath(int folderFd, const std::vector<std::string>& parts) {
  std::string parent;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent += (i ? "/" : "") + parts[i];
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, folderFd, parent.c_str(), &how, sizeof(how)));
}
#endif

}  // namespace

void FileDescriptor::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool IsBackupFileId(std::string_view id) {
  if (id.size() != 40) return false;
  for (const char c : id) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

BackupOpenResult OpenBackupFileByWalk(int folderFd, const std::filesystem::path& relative) {
  std::vector<std::string> parts;
  if (!SplitRelative(relative, parts))
    return Problem(BackupOpenProblem::kBadPath, relative, "is not a path inside the backup folder");
  return WalkAndOpen(folderFd, parts, relative);
}

BackupOpenResult OpenBackupFileAt(int folderFd, const std::filesystem::path& relative) {
  std::vector<std::string> parts;
  if (!SplitRelative(relative, parts))
    return Problem(BackupOpenProblem::kBadPath, relative, "is not a path inside the backup folder");
#ifdef VESMAR_HAVE_OPENAT2
  if (parts.size() > 1) {
    FileDescriptor parent(OpenParentBeneath(folderFd, parts));
    if (parent.valid()) return OpenLast(parent.get(), parts.back(), relative);
    // ENOSYS: an older kernel; EPERM or EINVAL: a sandbox that filters the call. The walk does
    // the same job. Real answers about the path are the walk's to give too, with the component named.
  }
#endif
  return WalkAndOpen(folderFd, parts, relative);
}

BackupOpenResult OpenBackupFile(const std::filesystem::path& folder, const std::filesystem::path& relative) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Problem(BackupOpenProblem::kCannotOpen, folder, "cannot be opened as a folder", errno);
  return OpenBackupFileAt(dir.get(), relative);
}

}  // namespace vesmar
