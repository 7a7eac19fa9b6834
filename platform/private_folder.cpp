/*
 * Keeps the working root and each run's folder private, and removes them without ever following a
 * link. EnsurePrivateFolder resolves the existing part of the root once, then walks it again from
 * "/" by descriptor with O_NOFOLLOW, makes the missing components 0700 and checks who owns the
 * last one. RunFolder::Create makes a mkdtemp folder in that root, holds an flock on its "lock"
 * file and makes "out"; Remove and the destructor delete the tree through RemoveTreeNoFollow and
 * then close the lock. RemoveAbandonedRunFolders deletes sibling folders whose lock it can take,
 * so the flock is what keeps a live run's folder. Every deletion goes through directory
 * descriptors and the *at calls.
 */
#include "platform/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <vector>

#include "platform/backup_file_open.h"

namespace vesmar {

namespace fs = std::filesystem;

namespace {

// Create makes this file with O_EXCL; RemoveAbandonedRunFolders opens it by the same name.
constexpr const char* kLockName = "lock";
// A run's folder without a lock file is one whose run ended between mkdtemp and taking the lock;
// after this long nobody is going to take it.
constexpr std::time_t kLocklessAge = 600;

// Removes everything inside the open folder `dirFd`; true when it is empty afterwards.
bool EmptyFolderAt(int dirFd, int depth) {
  // Bounds the recursion: a tree nested more than 64 levels deep is left in place and reported as
  // not emptied.
  if (depth > 64) return false;
  // closedir closes the descriptor that fdopendir takes over, so a duplicate is listed and dirFd
  // stays open for the *at calls below.
  const int listFd = ::dup(dirFd);
  if (listFd < 0) return false;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return false;
  }
  // The names are collected and the stream is closed before anything is unlinked, so nothing is
  // removed while readdir is still walking.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  bool ok = true;
  for (const auto& name : names) {
    struct stat st {};
    // An entry that vanished or cannot be examined is skipped without marking failure; the
    // caller's unlinkat of the folder then shows whether it is really empty.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // If the entry was swapped for a link after fstatat, O_NOFOLLOW makes this open fail, and
      // that counts as failure rather than a descent into the link's target.
      FileDescriptor child(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      // Short-circuit order: the sub-folder is unlinked only once its contents are gone. A failure
      // is noted and the loop goes on to remove what it can.
      if (!child.valid() || !EmptyFolderAt(child.get(), depth + 1) ||
          ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
        ok = false;
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
      ok = false;
    }
  }
  return ok;
}

// Used for every rejection of the folder's shape or owner; a failing system call gives IoError
// instead.
Status Refuse(const fs::path& folder, const std::string& why) {
  return Status::InvalidArgument("the working folder " + folder.string() + " " + why);
}

}  // namespace

bool RemoveTreeNoFollow(const fs::path& folder) {
  if (folder.empty()) return false;
  const fs::path parent = folder.parent_path();
  // The last component is handled relative to its parent (the current folder for a bare name), so
  // a link there is unlinked itself.
  FileDescriptor parentFd(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd.valid()) return false;
  const std::string name = folder.filename().string();
  struct stat st {};
  // A name that is already absent counts as removed.
  if (::fstatat(parentFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  // Anything that is not a directory, links included, takes one unlink.
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parentFd.get(), name.c_str(), 0) == 0;
  FileDescriptor dir(::openat(parentFd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid() || !EmptyFolderAt(dir.get(), 0)) return false;
  return ::unlinkat(parentFd.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

Status EnsurePrivateFolder(const fs::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return Status::InvalidArgument("no working folder");
  // The part that exists is resolved once: a link the user put above the program's folders
  // (a home on another volume) is theirs. Missing components are made below, never followed.
  fs::path existing = folder;
  std::vector<std::string> missing;
  std::error_code ec;
  // symlink_status does not follow, so a dangling link counts as existing and stops the climb.
  // Example: for /home/u/app/work with only /home/u present, the loop ends at /home/u with missing
  // = {"app", "work"}.
  while (!fs::exists(fs::symlink_status(existing, ec)) && existing.has_relative_path()) {
    missing.insert(missing.begin(), existing.filename().string());
    existing = existing.parent_path();
  }
  // The last component itself is the program's own: it is not resolved.
  const bool lastExists = missing.empty();
  // When the folder exists only its parent is resolved, so a link at the folder itself reaches the
  // fstatat check below and is refused. Example: an existing /home/u/app/work gives base
  // /home/u/app and missing {"work"}.
  fs::path base = lastExists ? folder.parent_path() : existing;
  if (lastExists) missing.push_back(folder.filename().string());
  // Given nullptr, realpath allocates its result with malloc, hence the free.
  char* resolved = ::realpath(base.c_str(), nullptr);
  if (!resolved) return Status::IoError(errno, "cannot reach the working folder " + folder.string());
  const fs::path canonical = resolved;
  std::free(resolved);

  // Walk the canonical path (no links in it by construction) with O_NOFOLLOW, so that nothing
  // swapped in meanwhile is followed.
  FileDescriptor dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Each component is opened relative to the previous descriptor; one swapped for a link since
  // realpath makes openat fail.
  for (const auto& part : canonical.relative_path()) {
    FileDescriptor next(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return Refuse(folder, "cannot be reached without following a link");
    dir = std::move(next);
  }
  for (std::size_t i = 0; i < missing.size(); ++i) {
    const std::string& part = missing[i];
    // EEXIST is accepted because the component may already be there; the fstatat that follows
    // decides whether what is there can be used.
    if (::mkdirat(dir.get(), part.c_str(), 0700) != 0 && errno != EEXIST)
      return Status::IoError(errno, "cannot make the working folder " + folder.string());
    struct stat st {};
    if (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return Status::IoError(errno, "cannot examine the working folder " + folder.string());
    if (S_ISLNK(st.st_mode)) return Refuse(folder, "is, or lies under, a symbolic link (" + part + "); not used");
    if (!S_ISDIR(st.st_mode)) return Refuse(folder, "is in the way of a file (" + part + ")");
    FileDescriptor next(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return Refuse(folder, "cannot be opened (" + part + ")");
    dir = std::move(next);
  }
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return Status::IoError(errno, "cannot examine " + folder.string());
  if (st.st_uid != ::geteuid()) return Refuse(folder, "belongs to another user; not used");
  // The comparison includes the setuid, setgid and sticky bits, so any of them also leads to
  // fchmod to exactly 0700. fchmod acts on the open descriptor, not on a path.
  if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0)
    return Status::IoError(errno, "cannot make the working folder " + folder.string() + " private");
  return Status();
}

RunFolder::~RunFolder() { Remove(); }

Status RunFolder::Create(const fs::path& root, std::string_view prefix) {
  // Any earlier folder goes first, so one object owns at most one folder. mkdtemp rewrites the six
  // X's in place, which is why the pattern is a mutable string.
  Remove();
  std::string pattern = (root / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return Status::IoError(errno, "cannot make a working folder in " + root.string());
  folder_ = pattern;
  lockFd_ = ::open((folder_ / kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  // A clean-up of another run that took the lock in the instant before ours has unlinked it.
  const bool locked =
      lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(lockFd_, &st) == 0 && st.st_nlink > 0;
  if (!locked || ::mkdir(output().c_str(), 0700) != 0) {
    // errno belongs to mkdir only when the lock succeeded; any of three calls can fail the lock,
    // so that case reports EAGAIN. It is read before Remove can change it.
    const int error = locked ? errno : EAGAIN;
    Remove();
    return Status::IoError(error, "cannot prepare the working folder in " + root.string());
  }
  return Status();
}

void RunFolder::Remove() {
  // The tree goes before the lock is closed, so no cleaner can take the lock while this run is
  // still deleting. Both fields are reset, so a second call does nothing.
  if (!folder_.empty()) RemoveTreeNoFollow(folder_);
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
  folder_.clear();
}

int RemoveAbandonedRunFolders(const fs::path& root, std::string_view prefix) {
  FileDescriptor rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!rootFd.valid()) return 0;
  std::vector<std::string> names;
  {
    const int listFd = ::dup(rootFd.get());
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
      if (listFd >= 0) ::close(listFd);
      return 0;
    }
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      // The name must be longer than the prefix, so a bare prefix entry is never taken for a run
      // folder.
      if (name.size() > prefix.size() && name.starts_with(prefix)) names.push_back(name);
    }
    ::closedir(dir);
  }
  int removed = 0;
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(rootFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      if (S_ISLNK(st.st_mode) && ::unlinkat(rootFd.get(), name.c_str(), 0) == 0) ++removed;
      continue;
    }
    // Folders of other users are left alone.
    if (st.st_uid != ::geteuid()) continue;
    FileDescriptor dir(::openat(rootFd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) continue;
    FileDescriptor lock(::openat(dir.get(), kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (lock.valid()) {
      // On success the lock stays held through the removal and is released when `lock` closes at
      // the end of the iteration.
      if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its run is alive
    } else if (std::time(nullptr) - st.st_mtime < kLocklessAge) {
      continue;  // being made just now
    }
    // Counted only when the folder itself is gone.
    if (EmptyFolderAt(dir.get(), 0) && ::unlinkat(rootFd.get(), name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  return removed;
}

}  // namespace vesmar
