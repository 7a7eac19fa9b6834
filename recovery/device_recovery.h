// Scan of the connected device: a fresh full backup into TempBackupRoot, working copies of the
// key databases, then the same steps as for a backup folder.
#pragma once

#include <filesystem>
#include <string>

#include "recovery/file_records.h"
#include "recovery/manifest_entry.h"
#include "recovery/phone_recovery_parse.h"
#include "recovery/scan_session.h"

namespace vesmar {

// Names of the working copies inside TempBackupRoot.
inline constexpr const char* kWorkingAddressBook = "AddressBook";
inline constexpr const char* kWorkingMessages = "sms";
inline constexpr const char* kWorkingNotes = "notes";
inline constexpr const char* kWorkingNoteStore = "notestore";
inline constexpr const char* kWorkingCallHistory = "history";
inline constexpr const char* kWorkingWhatsApp = "ChatStorage";

class DeviceRecovery final : public IPhoneRecoveryParse {
 public:
  DeviceRecovery();            // removes leftover working copies and preview files
  ~DeviceRecovery() override;  // removes them again, and the device backup's content
  DeviceRecovery(const DeviceRecovery&) = delete;
  DeviceRecovery& operator=(const DeviceRecovery&) = delete;

  ScanSource Source() const override { return ScanSource::Device; }
  void SetProgressCallback(ProgressCallback callback, void* user) override;
  Status Open(const std::u16string& password) override;
  Status CollectCameraRoll(MediaFileList& cameraRoll, MediaFileList& photoStream) override;
  Status ParseMessages(MessageMap& conversations) override;
  Status CollectMessageAttachments(AttachmentFileList& attachments) override;
  Status ParseContacts(std::vector<ContactRecord>& contacts) override;
  Status ParseCallHistory(std::vector<CallRecord>& calls) override;
  Status ParseNotes(std::vector<NoteRecord>& notes) override;
  Status CollectAppFiles(AppFileList& appFiles) override;
  Status ParseWhatsApp(WhatsAppChatMap& chats) override;
  Status CollectWhatsAppAttachments(MediaFileList& attachments) override;
  Status ExtractForPreview(const std::filesystem::path& source, std::filesystem::path& out, PercentCallback callback,
                           void* user) override;
  Status CopyOut(const std::filesystem::path& source, const std::filesystem::path& destination, ItemCallback callback,
                 void* user, Sha256* digest) override;
  Status WriteMessagesCsv(const std::string& path) override;
  Status WriteContactsCsv(const std::string& path) override;

  DatabaseLocations LocateDatabases() const;

  // Copies the key databases of a device backup into the working folder (exposed for tests).
  static void MakeWorkingCopies(const std::filesystem::path& backupFolder, bool twoLevelLayout,
                                const std::filesystem::path& workingFolder);

 private:
  void DeleteWorkingFiles() const;
  void DeleteDeviceBackupContent() const;
  // The device source reads the manifest afresh for each collection step.
  ManifestEntries ReadDeviceManifest() const;

  std::filesystem::path workingFolder_;
  std::filesystem::path deviceBackupFolder_;
  bool twoLevelLayout_ = false;
  ScanSession session_;
};

}  // namespace vesmar
