// Opening an encrypted backup: the decryption tool writes a plain copy of its files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/private_folder.h"
#include "recovery/backup_entry.h"
#include "recovery/scan_session.h"

namespace vesmar {

struct DecryptionOutput {
  std::filesystem::path folder;              // flat folder of decrypted files (empty when none)
  std::vector<std::filesystem::path> files;  // every file the decryption wrote, for the clean-up
  // The run's private folder when the output went into one: removed with its content when the
  // last copy of this output goes.
  std::shared_ptr<RunFolder> run;
};

// Where the tool comes from, the copy that is run, and the folder it writes.
struct DecryptionToolPaths {
  std::filesystem::path source;  // "tool" beside the program
  std::filesystem::path copy;    // in the app folder, rewritten before each run
  // Where the plain copy goes; empty: a private folder of this run in TempBackupRoot.
  std::filesystem::path output;
};
DecryptionToolPaths DefaultDecryptionToolPaths();

// Decrypts `backupFolder` with `password`, reporting on the session's scale (ProgressReached
// becomes 1 at the tool's first count, the run then fills StepWidth). The password reaches the
// tool on its standard input, never on its command line. Ok with `output` filled; WrongPassword;
// Stopped when the callback asked to stop (the tool is then ended and its partial output
// deleted); IoError when the tool cannot be started; InvalidData when it cannot read or decrypt
// the backup (its Manifest.plist, keybag or manifest is damaged); IoError when the plain copy
// cannot be written (no free space, no permission).
Status RunDecryptionTool(const DecryptionToolPaths& tool, const std::filesystem::path& backupFolder,
                         const std::u16string& password, ScanSession& session, DecryptionOutput& output);
Status RunDecryptionTool(const std::filesystem::path& backupFolder, const std::u16string& password,
                         ScanSession& session, DecryptionOutput& output);

// The denominator of the tool's counts: the backup folder's top-level files plus the entries of
// each top-level sub-folder; names beginning with "." are left out.
std::uint64_t CountBackupFiles(const std::filesystem::path& folder);

}  // namespace vesmar
