/*
 * Opens a backup folder for the commands that scan one. ResolvePassword runs first and turns
 * "--password -" into the line read from standard input; OpenBackupFolder then checks the folder,
 * reads its description into the entry, creates the backup parser over the reader and opens it
 * with the password. Every failure returns a Status, with the reason put in words and printed to
 * standard error.
 */
#include "cli/backup_opener.h"

#include <cstdio>
#include <iostream>

#include "cli/open_messages.h"
#include "cli/stop_signals.h"
#include "platform/file_ops.h"
#include "platform/text.h"
#include "recovery/backup_catalogue.h"
#include "recovery/parser_factory.h"

namespace vesmar::cli {

bool ResolvePassword(std::optional<std::string>& password) {
  if (!password || *password != "-") return true;
  std::string line;
  if (!std::getline(std::cin, line)) return false;
  // A carriage return left by a CR LF line end is dropped so it does not become part of the
  // password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  password = line;
  return true;
}

Status OpenBackupFolder(const std::filesystem::path& folder, const std::optional<std::string>& password,
                        ProgressDisplay& progress, OpenedBackup& opened, std::string& why) {
  if (!FolderExists(folder)) {
    why = folder.string() + ": " + (FileExists(folder) ? "is a file, not a backup folder" : "no such folder");
    std::fprintf(stderr, "vesmar-cli: %s\n", why.c_str());
    return Status::NotFound(why);
  }
  if (Status described = ReadBackupFolder(folder, opened.entry); !described.ok()) {
    // Info.plist only describes the backup; the manifest decides whether it can be read.
    opened.entry.folder = folder;
    opened.entry.encrypted = IsEncryptedBackup(folder) ? 1 : 0;
    std::fprintf(stderr, "vesmar-cli: warning: %s has no readable Info.plist (%s)\n", folder.c_str(),
                 described.message().c_str());
  }
  opened.backup.SetEntry(opened.entry);
  opened.parser = CreateParser(ScanSource::Backup, &opened.backup);
  opened.parser->SetProgressCallback(&ProgressDisplay::Callback, &progress);
  if (opened.entry.encrypted) progress.Note("Encrypted backup: deriving the key from the password...");

  Status status = opened.parser->Open(Utf8ToUtf16(password.value_or("")));
  if (!status.ok()) {
    progress.Note("");
    why = OpenFailureText(status);
    // A wrong password when none was given means the backup needs one, so the message asks for
    // --password.
    if (status.Is(Status::Kind::WrongPassword) && !password)
      why = "the backup is encrypted: give its password with --password";
    // A stop caused by a signal names that signal in place of the general reason.
    if (status.stopped() && StopRequested())
      why = "stopped by signal " + std::to_string(StopSignal()) + "; the decrypted copy was removed";
    std::fprintf(stderr, "vesmar-cli: %s\n", why.c_str());
  }
  return status;
}

}  // namespace vesmar::cli
