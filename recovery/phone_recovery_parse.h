// The interface a scan drives, whatever its source (connected device or backup folder).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/status.h"
#include "recovery/file_records.h"
#include "recovery/scan_source.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

class Sha256;

// The operations in the order a scan calls them: Open, then the nine category steps
// (CollectCameraRoll, ParseMessages, CollectMessageAttachments, ParseContacts, ParseCallHistory,
// ParseNotes, CollectAppFiles, ParseWhatsApp, CollectWhatsAppAttachments), each only while no
// step was stopped. A step that fails leaves its category empty (or with what it could read);
// only Stopped ends the scan. The object stays alive after the scan for preview, export and print.
class IPhoneRecoveryParse {
 public:
  virtual ~IPhoneRecoveryParse() = default;

  virtual ScanSource Source() const = 0;
  virtual void SetProgressCallback(ProgressCallback callback, void* user) = 0;
  virtual Status Open(const std::u16string& password) = 0;
  virtual Status CollectCameraRoll(MediaFileList& cameraRoll, MediaFileList& photoStream) = 0;
  virtual Status ParseMessages(MessageMap& conversations) = 0;
  virtual Status CollectMessageAttachments(AttachmentFileList& attachments) = 0;
  virtual Status ParseContacts(std::vector<ContactRecord>& contacts) = 0;
  virtual Status ParseCallHistory(std::vector<CallRecord>& calls) = 0;
  virtual Status ParseNotes(std::vector<NoteRecord>& notes) = 0;
  virtual Status CollectAppFiles(AppFileList& appFiles) = 0;
  virtual Status ParseWhatsApp(WhatsAppChatMap& chats) = 0;
  virtual Status CollectWhatsAppAttachments(MediaFileList& attachments) = 0;

  // Preview and export.
  virtual Status ExtractForPreview(const std::filesystem::path& source, std::filesystem::path& out,
                                   PercentCallback callback, void* user) = 0;
  // `digest`, when given, takes every byte copied (the recovery's report hashes as it copies).
  virtual Status CopyOut(const std::filesystem::path& source, const std::filesystem::path& destination,
                         ItemCallback callback, void* user, Sha256* digest) = 0;
  // The raw row dumps of the messages database and the address book.
  virtual Status WriteMessagesCsv(const std::string& path) = 0;
  virtual Status WriteContactsCsv(const std::string& path) = 0;
  // What the source passed over since the last call (a file refused by the bounded opener), for
  // the scan's warnings.
  virtual std::vector<std::string> TakeWarnings() { return {}; }
  // The user's folder the source reads (an export may not write into it); empty when none.
  virtual std::filesystem::path SourceFolder() const { return {}; }
};

}  // namespace vesmar
