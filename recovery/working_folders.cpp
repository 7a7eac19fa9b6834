#include "recovery/working_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/private_folder.h"
#include "platform/volumes.h"

namespace vesmar {

namespace fs = std::filesystem;

fs::path AppFolder() { return RoamingAppDataFolder() / "VesmariOSRecovery"; }

bool EnsureAppFolder() {
  const fs::path folder = AppFolder();
  if (!CreateFolders(folder)) return false;
  // The preview writes copies of the user's photos, videos and recordings here.
  std::error_code ec;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  return true;
}

fs::path ChooseTempBackupRoot(const fs::path& appDataFolder,
                              const std::function<std::optional<std::uint64_t>(const fs::path&)>& freeBytes,
                              const std::vector<fs::path>& storageMounts,
                              const std::function<bool(const fs::path&)>& writable) {
  if (const auto free = freeBytes(appDataFolder); free && *free > kTempBackupMinFree)
    return appDataFolder / "VesmariOSRecovery" / kTempBackupFolderName;
  fs::path best;
  std::uint64_t bestFree = 0;
  for (const auto& mount : storageMounts) {
    // A volume we cannot write to would only fail later, in the middle of a device backup.
    if (!writable(mount)) continue;
    const auto free = freeBytes(mount);
    if (free && *free > bestFree) {
      bestFree = *free;
      best = mount;
    }
  }
  return best.empty() ? fs::path() : best / kTempBackupFolderName;
}

namespace {

std::string& TempBackupRootProblemText() {
  static std::string text;
  return text;
}

}  // namespace

const std::string& TempBackupRootProblem() {
  TempBackupRoot();
  return TempBackupRootProblemText();
}

const fs::path& TempBackupRoot() {
  static const fs::path root = [] {
    // Examiners (and the tests) may name the working volume themselves: a device backup can
    // need tens of gigabytes, and the decrypted copy of a backup should stay where they decide.
    // The program still works in a folder of its own there: the clean-ups empty the working
    // folder and the device backup folders in it, and the chosen folder may hold anything
    // (earlier backups of the same device among it).
    fs::path own;
    if (const char* chosen = std::getenv("VESMAR_TEMP_BACKUP_ROOT"); chosen && *chosen == '/') {
      own = fs::path(chosen) / kTempBackupFolderName;
    } else {
      const fs::path appData = RoamingAppDataFolder();
      CreateFolders(appData);
      own = ChooseTempBackupRoot(
          appData, [](const fs::path& p) { return FreeBytes(p); }, StorageMountPoints(),
          [](const fs::path& p) { return access(p.c_str(), W_OK) == 0; });
    }
    // Device backups, working copies of their databases and decrypted copies are the user's
    // personal data: no other account of the machine may read them, and a link in the folder's
    // place (or a folder of another user) is not used: the clean-ups would empty its target.
    if (!own.empty()) {
      if (Status safe = EnsurePrivateFolder(own); !safe.ok()) {
        TempBackupRootProblemText() = safe.message();
        own.clear();
      }
    }
    return own;
  }();
  return root;
}

namespace {

RunFolder& PreviewRun() {
  static RunFolder run;  // removed with its files when the process ends
  return run;
}

bool& PreviewFolderMade() {
  static bool made = false;
  return made;
}

const fs::path& PreviewFolder() {
  static const fs::path folder = [] {
    const fs::path app = AppFolder();
    if (!EnsureAppFolder() || !EnsurePrivateFolder(app).ok()) return fs::path();
    RemoveAbandonedRunFolders(app, kPreviewRunPrefix);
    // The shared preview files of earlier versions: copies of the user's media.
    for (const char* legacy : {"tmp.jpg", "tmp.avi", "tmp.wav"}) DeleteFileIfPresent(app / legacy);
    if (!PreviewRun().Create(app, kPreviewRunPrefix).ok()) return fs::path();
    PreviewFolderMade() = true;
    return PreviewRun().output();
  }();
  return folder;
}

}  // namespace

fs::path PreviewFile(PreviewKind kind) {
  const fs::path& folder = PreviewFolder();
  if (folder.empty()) return {};
  switch (kind) {
    case PreviewKind::Picture: return folder / "tmp.jpg";
    case PreviewKind::Video: return folder / "tmp.avi";
    case PreviewKind::Audio: return folder / "tmp.wav";
  }
  return {};
}

std::vector<fs::path> PreviewTempFiles() {
  if (PreviewFolder().empty()) return {};
  return {PreviewFile(PreviewKind::Picture), PreviewFile(PreviewKind::Video), PreviewFile(PreviewKind::Audio)};
}

void DeletePreviewTempFiles() {
  if (!PreviewFolderMade()) return;
  for (const auto& file : PreviewTempFiles()) DeleteFileIfPresent(file);
}

}  // namespace vesmar
