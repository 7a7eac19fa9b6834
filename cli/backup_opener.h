// Opening a backup folder for the commands that scan one: folder checks, its description,
// the password, and the reason in words when it cannot be opened.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/status.h"
#include "cli/progress_display.h"
#include "recovery/backup_reader.h"
#include "recovery/phone_recovery_parse.h"

namespace vesmar::cli {

// "--password -" keeps the password out of the process list: it is read from the first line of
// standard input. False when standard input has no line.
// What a usage error says when --password - found nothing to read.
inline constexpr const char* kNoPasswordLine = "--password - found no line on standard input";

bool ResolvePassword(std::optional<std::string>& password);

// A backup opened through the backup source; the parser forwards to `backup`.
struct OpenedBackup {
  BackupReader backup;
  BackupEntry entry;
  std::unique_ptr<IPhoneRecoveryParse> parser;
};

// Checks `folder`, describes it and runs Open with progress on `progress`. Open's status, or
// NotFound for a folder that is missing or a file; on failure `why` says it in words (already
// printed to standard error).
Status OpenBackupFolder(const std::filesystem::path& folder, const std::optional<std::string>& password,
                        ProgressDisplay& progress, OpenedBackup& opened, std::string& why);

}  // namespace vesmar::cli
