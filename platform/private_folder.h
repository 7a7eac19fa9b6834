// Folders of the program's own that hold the user's plain data: the working root and one private
// folder per run inside it.
//
// A link planted where the program expects its folder would send the clean-ups (and the 0700 of
// the folder) to the link's target; a folder made by someone else on a shared volume would let
// them read what we write. So the root is reached without following a link at any level, must
// belong to the user and is kept at 0700, and each run makes its own folder with mkdtemp. A run
// holds a lock on its folder for as long as it lives; a folder whose lock nobody holds was left by
// a run that ended without clearing up, and only such a folder is removed by another run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/status.h"

namespace vesmar {

// Makes `folder` (and its missing parents) and checks it: the path is resolved once (links the
// user chose above it are fine), then walked from the top with O_NOFOLLOW; the last component
// must be a real folder owned by the user, and is set to 0700. InvalidArgument naming the
// problem (a link, a folder of another user), IoError when it cannot be made.
Status EnsurePrivateFolder(const std::filesystem::path& folder);

// One run's folder: `root`/`prefix`XXXXXX (mkdtemp, 0700) with its lock file "lock" in it and
// an empty sub-folder "out" for what the run writes. Removed, without following links, when the
// object goes or Remove() is called.
class RunFolder {
 public:
  RunFolder() = default;
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // `root` must be a private folder (EnsurePrivateFolder).
  Status Create(const std::filesystem::path& root, std::string_view prefix);
  void Remove();

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path output() const { return folder_.empty() ? folder_ : folder_ / "out"; }

 private:
  std::filesystem::path folder_;
  int lockFd_ = -1;
};

// Removes the folders `root`/`prefix`* whose lock no process holds (and that are real folders of
// the user; a link is only unlinked). Returns how many went.
int RemoveAbandonedRunFolders(const std::filesystem::path& root, std::string_view prefix);

// Removes `folder` and everything in it, never following a link (a link is removed itself).
// True when it is gone.
bool RemoveTreeNoFollow(const std::filesystem::path& folder);

}  // namespace vesmar
