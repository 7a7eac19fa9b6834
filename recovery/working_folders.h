// The per-user folders the program works in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesmar {

// The application's own folder: <app data>/VesmariOSRecovery/, created on demand.
std::filesystem::path AppFolder();
bool EnsureAppFolder();

// Where device backups, working copies and decryption output go: a folder of the program's own
// (kTempBackupFolderName), whose files the clean-ups delete. Computed once per process: on the
// app folder's volume when it has more than 15 GiB free, else on the writable storage volume
// with the most free space (earliest on ties); empty when none qualifies. An absolute path in
// $VESMAR_TEMP_BACKUP_ROOT replaces the choice of the folder it goes in.
// Empty too when the folder is unsafe (TempBackupRootProblem says why).
const std::filesystem::path& TempBackupRoot();
const std::string& TempBackupRootProblem();
inline constexpr const char* kTempBackupFolderName = "Vesmar_tmp_backup";

// Each decryption writes into a folder of its own inside TempBackupRoot: this name followed by
// six random characters (see RunFolder), its output in the sub-folder "out".
inline constexpr const char* kDecryptionFolderName = "VesmarBackupPath";
inline constexpr const char* kDecryptionRunPrefix = "VesmarBackupPath.";

// The preview copies a file to one of three files of its kind, in a private folder of this
// process in the app folder (kPreviewRunPrefix + six random characters, see RunFolder), so two
// windows, or a window and the command line, never overwrite or delete each other's preview. The
// folder is made on first use (folders of processes that ended without clearing up are removed
// then) and goes when the process ends. Empty when it cannot be made.
enum class PreviewKind { Picture, Video, Audio };
std::filesystem::path PreviewFile(PreviewKind kind);
std::vector<std::filesystem::path> PreviewTempFiles();
// Deletes this process's preview files (nothing when it made none).
void DeletePreviewTempFiles();
inline constexpr const char* kPreviewRunPrefix = "VesmarPreview.";

inline constexpr std::uint64_t kTempBackupMinFree = 16'106'127'360ull;  // 15 GiB

// The choice behind TempBackupRoot, with the file system queries passed in.
std::filesystem::path ChooseTempBackupRoot(
    const std::filesystem::path& appDataFolder,
    const std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>& freeBytes,
    const std::vector<std::filesystem::path>& storageMounts,
    const std::function<bool(const std::filesystem::path&)>& writable);

}  // namespace vesmar
