// Scan of a backup folder: forwards every operation to the reader that holds the chosen backup.
#pragma once

#include "recovery/backup_reader.h"
#include "recovery/phone_recovery_parse.h"

namespace vesmar {

class LocalBackupRecovery final : public IPhoneRecoveryParse {
 public:
  // `backup` (owned by the main window or the command) outlives the parser.
  explicit LocalBackupRecovery(BackupReader& backup) : backup_(backup) {}

  ScanSource Source() const override { return ScanSource::Backup; }
  void SetProgressCallback(ProgressCallback callback, void* user) override {
    backup_.SetProgressCallback(callback, user);
  }
  int Open(const std::u16string& password) override { return backup_.Open(password); }
  int CollectCameraRoll(MediaFileList& cameraRoll, MediaFileList& photoStream) override {
    return backup_.CollectCameraRoll(cameraRoll, photoStream);
  }
  int ParseMessages(MessageMap& conversations) override { return backup_.ParseMessages(conversations); }
  int CollectMessageAttachments(AttachmentFileList& attachments) override {
    return backup_.CollectMessageAttachments(attachments);
  }
  int ParseContacts(std::vector<ContactRecord>& contacts) override { return backup_.ParseContacts(contacts); }
  int ParseCallHistory(std::vector<CallRecord>& calls) override { return backup_.ParseCallHistory(calls); }
  int ParseNotes(std::vector<NoteRecord>& notes) override { return backup_.ParseNotes(notes); }
  int CollectAppFiles(AppFileList& appFiles) override { return backup_.CollectAppFiles(appFiles); }
  int ParseWhatsApp(WhatsAppChatMap& chats) override { return backup_.ParseWhatsApp(chats); }
  int CollectWhatsAppAttachments(MediaFileList& attachments) override {
    return backup_.CollectWhatsAppAttachments(attachments);
  }
  int ExtractForPreview(const std::filesystem::path& source, std::filesystem::path& out, PercentCallback callback,
                        void* user) override {
    return backup_.ExtractForPreview(source, out, callback, user);
  }
  int CopyOut(const std::filesystem::path& source, const std::filesystem::path& destination, ItemCallback callback,
              void* user) override {
    return backup_.CopyOut(source, destination, callback, user);
  }
  int WriteMessagesCsv(const std::string& path) override { return backup_.WriteMessagesCsv(path); }
  int WriteContactsCsv(const std::string& path) override { return backup_.WriteContactsCsv(path); }

 private:
  BackupReader& backup_;
};

}  // namespace vesmar
