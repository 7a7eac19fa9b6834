/*
 * Describes a hand-picked folder by its Info.plist, or else by its manifest alone.
 */
#include "recovery/chosen_folder.h"

#include "platform/file_ops.h"
#include "recovery/backup_catalogue.h"

namespace vesmar {

std::optional<BackupEntry> DescribeChosenFolder(const std::filesystem::path& folder) {
  BackupEntry entry;
  if (ReadBackupFolder(folder, entry).ok()) return entry;
  if (!FileExists(folder / "Manifest.db") && !FileExists(folder / "Manifest.mbdb")) return std::nullopt;
  // Both failure paths of ReadBackupFolder leave entry default, so other fields stay empty.
  entry.folder = folder;
  entry.encrypted = IsEncryptedBackup(folder) ? 1 : 0;
  return entry;
}

}  // namespace vesmar
