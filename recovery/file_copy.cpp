#include "recovery/file_copy.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/backup_file_read.h"
#include "platform/file_ops.h"
#include "platform/sha256.h"
#include "platform/text.h"
#include "recovery/extension_lists.h"
#include "recovery/heif_to_jpeg.h"
#include "recovery/media_type.h"
#include "recovery/working_folders.h"

namespace vesmar {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunkSize = 65536;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file of the backup for reading; directories, pipes and links are not copied,
// and with `root` given nothing outside that folder is reached (backup_file_open.h). `size` is
// the size of the file opened.
Status OpenSource(const fs::path& path, const fs::path& root, FilePtr& file, std::uint64_t& size) {
  BackupOpenResult opened = root.empty() ? OpenRegularFile(path) : OpenBackupPath(root, path);
  if (opened.problem == BackupOpenProblem::kNotFound) return Status::IoError(ENOENT, "cannot open " + path.string());
  if (!opened.ok()) return StatusOfOpen(opened);
  errno = 0;
  file.reset(::fdopen(opened.file.get(), "rb"));
  if (!file) return Status::IoError(errno, "cannot open " + path.string());
  opened.file.Release();
  size = opened.size;
  return Status();
}

// Copies `size` bytes in chunks through one buffer, calling `afterChunk(done)` after each; its
// failure (a stop) ends the copy. Truncated when the source ends early, IoError for a failed
// read or write.
Status CopyChunks(std::FILE* in, std::FILE* out, std::uint64_t size, const fs::path& destination,
                  const std::function<Status(std::uint64_t done)>& afterChunk, Sha256* digest = nullptr) {
  std::vector<char> buffer(kChunkSize);
  std::uint64_t done = 0;
  while (done < size) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, size - done));
    errno = 0;
    if (std::fread(buffer.data(), 1, chunk, in) != chunk) {
      if (std::ferror(in)) return Status::IoError(errno, "cannot read the source of " + destination.string());
      return Status::Truncated("the source of " + destination.string() + " is shorter than its listed size");
    }
    errno = 0;
    if (std::fwrite(buffer.data(), 1, chunk, out) != chunk)
      return Status::IoError(errno, "cannot write " + destination.string());
    if (digest) digest->Update(buffer.data(), chunk);
    done += chunk;
    if (Status answer = afterChunk(done); !answer.ok()) return answer;
  }
  return Status();
}

// Flushes and closes a written file.
Status CloseWritten(FilePtr& file, const fs::path& path) {
  errno = 0;
  const bool failed = std::ferror(file.get()) != 0;
  const int closed = std::fclose(file.release());
  return failed || closed != 0 ? Status::IoError(errno, "cannot write " + path.string()) : Status();
}

int Percent(std::uint64_t done, std::uint64_t size) { return static_cast<int>(done * 100 / size); }

// The preview file for a detected extension; empty for a kind the preview does not show.
std::optional<PreviewKind> PreviewKindFor(const std::u16string& extension) {
  if (ExtensionInList(extension, kImageExtensions)) return PreviewKind::Picture;
  if (ExtensionInList(extension, kAudioExtensions)) return PreviewKind::Audio;
  if (ExtensionInList(extension, kVideoExtensions)) return PreviewKind::Video;
  return std::nullopt;
}

Status NoPreviewFolder() {
  return Status::IoError(EACCES, "no private folder for the preview could be made in " + AppFolder().string());
}

Status Extract(const fs::path& source, const fs::path& root, fs::path& out, PercentCallback callback, void* user) {
  std::string answer;
  // A file that cannot be examined is no media file either.
  DetectMediaType(source, 0, answer).IgnoreError();
  if (answer.empty()) return Status::InvalidData(source.string() + " is no media file the preview knows");
  // Opened before anything is converted or copied: nothing outside the backup is reached.
  FilePtr in;
  std::uint64_t size = 0;
  if (Status opened = OpenSource(source, root, in, size); !opened.ok()) return opened;
  const std::u16string extension = FoldCase(Utf8ToUtf16(AnswerExtension(answer)));

  // The preview shows JPEG, not HEIF: convert instead of copying.
  if (IsHeifExtension(extension)) {
    out = PreviewFile(PreviewKind::Picture);
    if (out.empty()) return NoPreviewFolder();
    return ConvertHeifToJpeg(source, out);
  }

  const std::optional<PreviewKind> kind = PreviewKindFor(extension);
  if (!kind) return Status();
  const fs::path target = PreviewFile(*kind);
  if (target.empty()) return NoPreviewFolder();
  out = target;
  // Truncated: a shorter file must not keep the tail of the previous preview.
  errno = 0;
  FilePtr temp(std::fopen(target.c_str(), "wb"));
  if (!temp) return Status::IoError(errno, "cannot create " + target.string());
  Status copied = CopyChunks(in.get(), temp.get(), size, target, [&](std::uint64_t done) {
    return StatusOfAnswer(callback ? callback(user, Percent(done, size)) : 0);
  });
  Status closed = CloseWritten(temp, target);
  return copied.ok() ? closed : copied;
}

Status Copy(const fs::path& source, const fs::path& root, const fs::path& destination, ItemCallback callback,
            void* user, Sha256* digest) {
  CreateFolders(destination.parent_path());
  std::error_code ec;
  // Only a new or regular file is written: never a device or pipe, and never the source itself,
  // which would truncate a file of the user's backup.
  if (fs::exists(destination, ec) && (!fs::is_regular_file(destination, ec) || fs::equivalent(source, destination, ec)))
    return Status::InvalidArgument(destination.string() + " is the source itself or not a regular file");
  FilePtr in;
  std::uint64_t sourceSize = 0;
  if (Status opened = OpenSource(source, root, in, sourceSize); !opened.ok()) return opened;
  const std::optional<std::uint64_t> size = sourceSize;
  errno = 0;
  FilePtr out(std::fopen(destination.c_str(), "wb"));
  if (!out) return Status::IoError(errno, "cannot create " + destination.string());
  if (*size == 0) return CloseWritten(out, destination);
  const Status ok;
  Status copied = CopyChunks(
      in.get(), out.get(), *size, destination,
      [&](std::uint64_t done) {
        return StatusOfAnswer(callback ? callback(user, Percent(done, *size), ok, destination) : 0);
      },
      digest);
  Status closed = CloseWritten(out, destination);
  if (copied.ok()) copied = std::move(closed);
  if (!copied.ok()) DeleteFileIfPresent(destination);  // never leave a partial copy that looks whole
  return copied;
}

}  // namespace

Status ExtractForPreview(const fs::path& source, fs::path& out, PercentCallback callback, void* user,
                         const fs::path& root) {
  out.clear();
  Status status = Extract(source, root, out, callback, user);
  if (callback) callback(user, 100);
  return status;
}

Status CopyOut(const fs::path& source, const fs::path& destination, ItemCallback callback, void* user,
               const fs::path& root, Sha256* digest) {
  Status status = Copy(source, root, destination, callback, user, digest);
  if (!status.ok() && callback) callback(user, 100, status, destination);
  return status;
}

}  // namespace vesmar
