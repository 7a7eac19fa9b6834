// The interface a scan drives, whatever its source (connected device or backup folder).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/progress.h"
#include "recovery/file_records.h"
#include "recovery/scan_source.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

// The operations in the order a scan calls them: Open, then the nine category steps
// (CollectCameraRoll, ParseMessages, CollectMessageAttachments, ParseContacts, ParseCallHistory,
// ParseNotes, CollectAppFiles, ParseWhatsApp, CollectWhatsAppAttachments), each only while no
// step was stopped. The object stays alive after the scan for preview, export and print.
class IPhoneRecoveryParse {
 public:
  virtual ~IPhoneRecoveryParse() = default;

  virtual ScanSource Source() const = 0;
  virtual void SetProgressCallback(ProgressCallback callback, void* user) = 0;
  virtual int Open(const std::u16string& password) = 0;
  virtual int CollectCameraRoll(MediaFileList& cameraRoll, MediaFileList& photoStream) = 0;
  virtual int ParseMessages(MessageMap& conversations) = 0;
  virtual int CollectMessageAttachments(AttachmentFileList& attachments) = 0;
  virtual int ParseContacts(std::vector<ContactRecord>& contacts) = 0;
  virtual int ParseCallHistory(std::vector<CallRecord>& calls) = 0;
  virtual int ParseNotes(std::vector<NoteRecord>& notes) = 0;
  virtual int CollectAppFiles(AppFileList& appFiles) = 0;
  virtual int ParseWhatsApp(WhatsAppChatMap& chats) = 0;
  virtual int CollectWhatsAppAttachments(MediaFileList& attachments) = 0;

  // Preview and export.
  virtual int ExtractForPreview(const std::filesystem::path& source, std::filesystem::path& out,
                                PercentCallback callback, void* user) = 0;
  virtual int CopyOut(const std::filesystem::path& source, const std::filesystem::path& destination,
                      ItemCallback callback, void* user) = 0;
  // The raw row dumps of the messages database and the address book.
  virtual int WriteMessagesCsv(const std::string& path) = 0;
  virtual int WriteContactsCsv(const std::string& path) = 0;
};

}  // namespace vesmar
