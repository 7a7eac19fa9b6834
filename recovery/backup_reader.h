// The reading of the backup folder chosen for a scan, in place: its manifest, databases and files
// are read where they are and never written to (an encrypted backup is read from its decrypted copy).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/status.h"
#include "recovery/backup_entry.h"
#include "recovery/decryption_runner.h"
#include "recovery/file_records.h"
#include "recovery/manifest_entry.h"
#include "recovery/scan_session.h"

namespace vesmar {

class Sha256;

class BackupReader {
 public:
  BackupReader();  // makes the app folder and removes leftovers of an earlier decryption
  ~BackupReader();
  BackupReader(const BackupReader&) = delete;
  BackupReader& operator=(const BackupReader&) = delete;

  // The scan view hands over the chosen backup before each scan.
  void SetEntry(const BackupEntry& entry);
  const BackupEntry& Entry() const { return entry_; }

  // Reached through LocalBackupRecovery.
  void SetProgressCallback(ProgressCallback callback, void* user);
  Status Open(const std::u16string& password);
  Status ParseMessages(MessageMap& conversations);
  Status CollectMessageAttachments(AttachmentFileList& attachments);
  Status ParseContacts(std::vector<ContactRecord>& contacts);
  Status ParseNotes(std::vector<NoteRecord>& notes);
  Status ParseCallHistory(std::vector<CallRecord>& calls);
  Status CollectCameraRoll(MediaFileList& cameraRoll, MediaFileList& photoStream);
  Status CollectWhatsAppAttachments(MediaFileList& attachments);
  Status CollectAppFiles(AppFileList& appFiles);
  Status ParseWhatsApp(WhatsAppChatMap& chats);
  Status ExtractForPreview(const std::filesystem::path& source, std::filesystem::path& out, PercentCallback callback,
                           void* user);
  Status CopyOut(const std::filesystem::path& source, const std::filesystem::path& destination, ItemCallback callback,
                 void* user, Sha256* digest = nullptr);
  Status WriteMessagesCsv(const std::string& path);
  Status WriteContactsCsv(const std::string& path);
  // Files of the backup that were passed over (a link, a FIFO) since the last call.
  std::vector<std::string> TakeWarnings();

  // Where the scan reads: the user's folder, or the decrypted copy after a decryption.
  const std::filesystem::path& BackupFolder() const { return backupFolder_; }
  bool TwoLevelLayout() const { return twoLevelLayout_; }
  const ManifestEntries& Manifest() const { return manifest_; }
  DatabaseLocations LocateDatabases() const;

 private:
  void CleanUp() const;
  bool Decrypted() const { return !decryption_.folder.empty(); }
  std::filesystem::path HashedFile(std::string_view fileName) const;
  std::filesystem::path FindWhatsAppDatabase() const;
  std::filesystem::path Checked(const std::filesystem::path& file) const;
  DatabaseFile Database(const std::filesystem::path& file) const;
  void Warn(const std::string& text) const;
  std::function<void(const std::string&)> Warner() const;

  BackupEntry entry_;
  std::filesystem::path backupFolder_;
  DecryptionOutput decryption_;
  ManifestEntries manifest_;
  bool twoLevelLayout_ = false;
  ScanSession session_;
  MediaFileList whatsAppAttachments_;  // made by CollectAppFiles
  mutable std::vector<std::string> warnings_;
};

}  // namespace vesmar
