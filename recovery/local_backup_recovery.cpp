/*
 * Hands each scan operation of a backup folder to a BackupReader reached through a pointer, and
 * returns that reader's int answer unchanged. Attach sets the pointer and has to come before the
 * other calls. Until then, or after a null pointer is attached, each forwarding method returns
 * result::kInvalid without touching any reader. Nothing here owns or frees the reader.
 */
#include "recovery/local_backup_recovery.h"

#include "base/result_codes.h"

namespace vesmar {

// Without a backup object nothing can be read; every operation then answers 87.
#define VESMAR_FORWARD(call) return backup_ ? backup_->call : result::kInvalid

// Casts the untyped pointer to BackupReader as it stands and stores it, null included, in which
// case every later call answers result::kInvalid. A second call replaces the first reader. Always
// returns 0.
int LocalBackupRecovery::Attach(void* source) {
  backup_ = static_cast<BackupReader*>(source);
  return 0;
}

int LocalBackupRecovery::SetProgressCallback(ProgressCallback callback, void* user) {
  VESMAR_FORWARD(SetProgressCallback(callback, user));
}
int LocalBackupRecovery::Open(const std::u16string& password) { VESMAR_FORWARD(Open(password)); }
int LocalBackupRecovery::ParseMessages(MessageMap& c) { VESMAR_FORWARD(ParseMessages(c)); }
int LocalBackupRecovery::CollectMessageAttachments(AttachmentFileList& a) {
  VESMAR_FORWARD(CollectMessageAttachments(a));
}
int LocalBackupRecovery::ParseContacts(std::vector<ContactRecord>& c) { VESMAR_FORWARD(ParseContacts(c)); }
int LocalBackupRecovery::ParseNotes(std::vector<NoteRecord>& n) { VESMAR_FORWARD(ParseNotes(n)); }
int LocalBackupRecovery::ParseCallHistory(std::vector<CallRecord>& c) { VESMAR_FORWARD(ParseCallHistory(c)); }
int LocalBackupRecovery::CollectCameraRoll(MediaFileList& roll, MediaFileList& stream) {
  VESMAR_FORWARD(CollectCameraRoll(roll, stream));
}
int LocalBackupRecovery::CollectWhatsAppAttachments(MediaFileList& a) { VESMAR_FORWARD(CollectWhatsAppAttachments(a)); }
int LocalBackupRecovery::CollectAppFiles(AppFileList& a) { VESMAR_FORWARD(CollectAppFiles(a)); }
int LocalBackupRecovery::ParseWhatsApp(WhatsAppChatMap& c) { VESMAR_FORWARD(ParseWhatsApp(c)); }
// Both the percent reports and the path put in `out` come from the reader. With no reader
// attached, `out` stays as the caller passed it.
int LocalBackupRecovery::ExtractForPreview(const std::filesystem::path& source, std::filesystem::path& out,
                                           PercentCallback callback, void* user) {
  VESMAR_FORWARD(ExtractForPreview(source, out, callback, user));
}
int LocalBackupRecovery::CopyOut(const std::filesystem::path& source, const std::filesystem::path& destination,
                                 ItemCallback callback, void* user) {
  VESMAR_FORWARD(CopyOut(source, destination, callback, user));
}
int LocalBackupRecovery::WriteMessagesCsv(const std::string& path) { VESMAR_FORWARD(WriteMessagesCsv(path)); }
int LocalBackupRecovery::WriteContactsCsv(const std::string& path) { VESMAR_FORWARD(WriteContactsCsv(path)); }

#undef VESMAR_FORWARD

}  // namespace vesmar
