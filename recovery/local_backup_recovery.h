// Scan of a backup folder: forwards every operation to the reader that holds the chosen backup.
#pragma once

#include "recovery/backup_reader.h"
#include "recovery/phone_recovery_parse.h"

namespace vesmar {

// Forwards each operation of the scan interface to one BackupReader held by reference, so there is
// always a reader and no call needs a null check. Each Status, warning list and answer of the
// reader passes through unchanged.
class LocalBackupRecovery final : public IPhoneRecoveryParse {
 public:
  // `backup` (owned by the main window or the command) outlives the parser.
  explicit LocalBackupRecovery(BackupReader& backup) : backup_(backup) {}

  // Answers Backup, so callers can tell this source from a device scan.
  ScanSource Source() const override { return ScanSource::Backup; }
  void SetProgressCallback(ProgressCallback callback, void* user) override {
    backup_.SetProgressCallback(callback, user);
  }
  Status Open(const std::u16string& password) override { return backup_.Open(password); }
  Status CollectCameraRoll(MediaFileList& cameraRoll, MediaFileList& photoStream) override {
    return backup_.CollectCameraRoll(cameraRoll, photoStream);
  }
  Status ParseMessages(MessageMap& conversations) override { return backup_.ParseMessages(conversations); }
  Status CollectMessageAttachments(AttachmentFileList& attachments) override {
    return backup_.CollectMessageAttachments(attachments);
  }
  Status ParseContacts(std::vector<ContactRecord>& contacts) override { return backup_.ParseContacts(contacts); }
  Status ParseCallHistory(std::vector<CallRecord>& calls) override { return backup_.ParseCallHistory(calls); }
  Status ParseNotes(std::vector<NoteRecord>& notes) override { return backup_.ParseNotes(notes); }
  Status CollectAppFiles(AppFileList& appFiles) override { return backup_.CollectAppFiles(appFiles); }
  Status ParseWhatsApp(WhatsAppChatMap& chats) override { return backup_.ParseWhatsApp(chats); }
  Status CollectWhatsAppAttachments(MediaFileList& attachments) override {
    return backup_.CollectWhatsAppAttachments(attachments);
  }
  Status ExtractForPreview(const std::filesystem::path& source, std::filesystem::path& out, PercentCallback callback,
                           void* user) override {
    return backup_.ExtractForPreview(source, out, callback, user);
  }
  Status CopyOut(const std::filesystem::path& source, const std::filesystem::path& destination, ItemCallback callback,
                 void* user, Sha256* digest) override {
    // The digest pointer goes to the reader exactly as given, null included, with no hashing done
    // here.
    return backup_.CopyOut(source, destination, callback, user, digest);
  }
  Status WriteMessagesCsv(const std::string& path) override { return backup_.WriteMessagesCsv(path); }
  std::vector<std::string> TakeWarnings() override { return backup_.TakeWarnings(); }
  // Read from the reader's current entry on each call rather than stored in this object.
  std::filesystem::path SourceFolder() const override { return backup_.Entry().folder; }
  Status WriteContactsCsv(const std::string& path) override { return backup_.WriteContactsCsv(path); }

 private:
  // Because this is a reference, the parser cannot be pointed at another backup, and destroying it
  // does nothing to the reader. A reference member also makes copy assignment implicitly deleted.
  BackupReader& backup_;
};

}  // namespace vesmar
