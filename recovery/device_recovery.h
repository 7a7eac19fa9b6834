// Scan of the connected device: a fresh full backup into a private folder of this run inside
// TempBackupRoot, working copies of the key databases beside it, then the same steps as for a
// backup folder. Each run has a folder of its own (see RunFolder), so two runs at once (two
// windows, a window and the command line) never share or delete each other's files.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>
#include <string>

#include "platform/private_folder.h"
#include "recovery/file_records.h"
#include "recovery/manifest_entry.h"
#include "recovery/phone_recovery_parse.h"
#include "recovery/scan_session.h"

namespace vesmar {

// The run folders of device scans: this prefix and six random characters, in TempBackupRoot.
inline constexpr const char* kDeviceRunPrefix = "VesmarDevice.";

// Names of the working copies inside the run's working folder; a database's write-ahead log
// is copied beside it with "-wal" appended.
inline constexpr const char* kWorkingAddressBook = "AddressBook";
inline constexpr const char* kWorkingMessages = "sms";
inline constexpr const char* kWorkingNotes = "notes";
inline constexpr const char* kWorkingNoteStore = "notestore";
inline constexpr const char* kWorkingCallHistory = "history";
inline constexpr const char* kWorkingWhatsApp = "ChatStorage";

class DeviceRecovery final : public IPhoneRecoveryParse {
 public:
  // Makes this run's private folder (and removes those of runs that ended without clearing up,
  // and the preview files).
  DeviceRecovery();
  ~DeviceRecovery() override;  // removes the run's folder with the device backup and copies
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
  std::vector<std::string> TakeWarnings() override;

  DatabaseLocations LocateDatabases() const;
  // Where this run backs the device up and keeps its working copies; empty when no private
  // folder could be made.
  const std::filesystem::path& WorkingFolder() const { return workingFolder_; }

  // Copies the key databases of a device backup, each with its write-ahead log when the backup
  // holds one, into the working folder (exposed for tests). Sources are opened beneath the
  // backup folder without following links; a copy is a new file, never written through a link.
  static void MakeWorkingCopies(const std::filesystem::path& backupFolder, bool twoLevelLayout,
                                const std::filesystem::path& workingFolder);

 private:
  // The device source reads the manifest afresh for each collection step.
  ManifestEntries ReadDeviceManifest() const;

  RunFolder run_;
  Status runProblem_;  // why the run's folder could not be made
  std::filesystem::path workingFolder_;
  std::filesystem::path deviceBackupFolder_;
  bool twoLevelLayout_ = false;
  ScanSession session_;
  // What the databases' logs had to tell (damage, a log that could not be used), shared with the
  // locations handed to the drivers.
  std::shared_ptr<std::vector<std::string>> warnings_ = std::make_shared<std::vector<std::string>>();
};

}  // namespace vesmar
