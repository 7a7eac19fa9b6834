#include "export/unique_path.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>

namespace vesmar {

namespace fs = std::filesystem;

namespace {

// Beyond this many "(n)" the folder is taken to be unusable.
constexpr int kMaxCounter = 1'000'000;
constexpr int kCreateAttempts = 64;

bool Occupied(const fs::path& path, bool& unknown) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  unknown = ec && ec != std::errc::no_such_file_or_directory;
  return unknown || fs::exists(status);
}

// The first number worth trying per wanted path: every number below it was taken when last
// looked at. Without it, n items of one name would cost n^2 look-ups (20,000 copies of
// IMG_0001.JPG took minutes). Names are only ever added to an export folder while it runs, so a
// number once taken stays taken; should one be freed, a higher one is used, which is as unique.
class NextNumbers {
 public:
  int First(const std::string& wanted) {
    std::lock_guard lock(mutex_);
    const auto it = next_.find(wanted);
    return it == next_.end() ? 1 : it->second;
  }
  void Found(const std::string& wanted, int n) {
    std::lock_guard lock(mutex_);
    if (next_.size() >= kMaxRemembered) next_.clear();
    next_[wanted] = n;
  }

 private:
  static constexpr std::size_t kMaxRemembered = 1 << 16;
  std::mutex mutex_;
  std::unordered_map<std::string, int> next_;
};

NextNumbers& Numbers() {
  static NextNumbers numbers;
  return numbers;
}

}  // namespace

fs::path MakeUniquePath(const fs::path& path) {
  bool unknown = false;
  if (!Occupied(path, unknown) || unknown) return path;
  const fs::path folder = path.parent_path();
  const std::string stem = path.stem().string();
  const std::string extension = path.extension().string();
  const std::string wanted = path.string();
  for (int n = Numbers().First(wanted); n <= kMaxCounter; ++n) {
    fs::path candidate = folder / (stem + "(" + std::to_string(n) + ")" + extension);
    if (!Occupied(candidate, unknown) || unknown) {
      // The candidate is handed out, not yet taken: the next call starts here again.
      Numbers().Found(wanted, n);
      return candidate;
    }
  }
  return path;
}

Status CreateNewFile(fs::path& path, std::FILE*& file) {
  file = nullptr;
  int error = EEXIST;
  for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
    const fs::path candidate = MakeUniquePath(path);
    errno = 0;
    file = std::fopen(candidate.c_str(), "wbx");
    if (file) {
      path = candidate;
      return Status();
    }
    error = errno != 0 ? errno : EIO;
  }
  return Status::IoError(error, "cannot create " + path.string());
}

Status ReserveNewFile(fs::path& path) {
  std::FILE* file = nullptr;
  Status created = CreateNewFile(path, file);
  if (file) std::fclose(file);
  return created;
}

void RemoveIfEmpty(const fs::path& path) {
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(path, ec)) && fs::file_size(path, ec) == 0 && !ec) fs::remove(path, ec);
}

Status WriteDocument(fs::path& path, std::initializer_list<std::string_view> parts, bool replace, FileDigest* digest) {
  std::FILE* file = nullptr;
  if (replace) {
    errno = 0;
    file = std::fopen(path.c_str(), "wb");
    if (!file) return Status::IoError(errno, "cannot create " + path.string());
  } else if (Status created = CreateNewFile(path, file); !created.ok()) {
    return created;
  }
  int error = 0;
  Sha256 sha;
  for (const auto part : parts) {
    errno = 0;
    if (!part.empty() && std::fwrite(part.data(), 1, part.size(), file) != part.size()) {
      error = errno != 0 ? errno : EIO;
      break;
    }
    sha.Update(part);
  }
  errno = 0;
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) {
    if (digest) *digest = sha.Finish();
    return Status();
  }
  // A document cut short (a full disk) would pass for a whole one, and an empty one for a
  // document without rows; it is ours, made above, and goes.
  std::error_code ec;
  fs::remove(path, ec);
  return Status::IoError(error, "cannot write " + path.string());
}

}  // namespace vesmar
