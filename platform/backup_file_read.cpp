#include "platform/backup_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesmar {

namespace fs = std::filesystem;

fs::path PathInsideFolder(const fs::path& folder, const fs::path& path) {
  if (folder.empty() || path.empty()) return {};
  const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  if (relative.empty() || relative.is_absolute() || relative == ".") return {};
  for (const auto& part : relative)
    if (part == "..") return {};
  return relative;
}

BackupOpenResult OpenBackupPath(const fs::path& folder, const fs::path& path) {
  const fs::path relative = PathInsideFolder(folder, path);
  if (relative.empty()) {
    BackupOpenResult r;
    r.problem = BackupOpenProblem::kBadPath;
    r.message = "\"" + path.string() + "\" is not a path inside the backup folder";
    return r;
  }
  BackupOpenResult r = OpenBackupFile(folder, relative);
  // The opener names the path under the folder; the whole path tells the user which backup.
  const std::string named = "\"" + relative.string() + "\"";
  if (!r.ok() && r.message.starts_with(named)) r.message.replace(0, named.size(), "\"" + path.string() + "\"");
  return r;
}

Status StatusOfOpen(const BackupOpenResult& opened) {
  switch (opened.problem) {
    case BackupOpenProblem::kNone: return Status();
    case BackupOpenProblem::kNotFound: return Status::NotFound(opened.message);
    case BackupOpenProblem::kBadPath:
    case BackupOpenProblem::kSymlink:
    case BackupOpenProblem::kNotFolder:
    case BackupOpenProblem::kNotRegular: return Status::InvalidArgument(opened.message);
    case BackupOpenProblem::kCannotOpen: break;
  }
  return Status::IoError(opened.error ? opened.error : EIO, opened.message);
}

Status ReadHead(int fd, std::size_t count, std::string& out) {
  out.assign(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      out.clear();
      return Status::IoError(error, "cannot read");
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return Status();
}

Status ReadBackupFile(const fs::path& folder, const fs::path& relative, std::uint64_t limit, std::string& out) {
  out.clear();
  BackupOpenResult opened = OpenBackupFile(folder, relative);
  if (!opened.ok()) return StatusOfOpen(opened);
  const std::string shown = (folder / relative).string();
  if (opened.size > limit)
    return Status::InvalidData(shown + " holds " + std::to_string(opened.size) + " bytes, more than " +
                               std::to_string(limit) + " such a file may have");
  // One byte more than the size said: a file that grew meanwhile is still bounded by the limit.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(opened.size + 1, limit + 1));
  if (Status read = ReadHead(opened.file.get(), want, out); !read.ok())
    return Status::IoError(read.errorNumber(), "cannot read " + shown);
  if (out.size() > limit) {
    out.clear();
    return Status::InvalidData(shown + " is larger than " + std::to_string(limit) + " bytes");
  }
  return Status();
}

BackupOpenResult OpenRegularFile(const fs::path& path) {
  BackupOpenResult r;
  const auto refuse = [&](BackupOpenProblem problem, std::string why, int error) {
    r.problem = problem;
    r.error = error;
    r.message = "\"" + path.string() + "\" " + why;
    if (error) r.message += std::string(" (") + std::strerror(error) + ")";
    return std::move(r);
  };
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    const int error = errno;
    if (error == ELOOP) return refuse(BackupOpenProblem::kSymlink, "is a symbolic link", 0);
    if (error == ENOENT) return refuse(BackupOpenProblem::kNotFound, "does not exist", 0);
    return refuse(BackupOpenProblem::kCannotOpen, "cannot be opened", error);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return refuse(BackupOpenProblem::kCannotOpen, "cannot be examined", errno);
  if (!S_ISREG(st.st_mode)) return refuse(BackupOpenProblem::kNotRegular, "is not a regular file", 0);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return refuse(BackupOpenProblem::kCannotOpen, "cannot be set to blocking reads", errno);
  r.file = std::move(fd);
  r.size = static_cast<std::uint64_t>(st.st_size);
  return r;
}

}  // namespace vesmar
