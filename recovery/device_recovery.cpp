#include "recovery/device_recovery.h"

#include <cerrno>
#include <system_error>

#include "device/device_backup.h"
#include "platform/file_ops.h"
#include "platform/text.h"
#include "recovery/collect_steps.h"
#include "recovery/file_copy.h"
#include "recovery/hashed_name.h"
#include "recovery/manifest.h"
#include "recovery/parse_steps.h"
#include "recovery/well_known_files.h"
#include "recovery/working_folders.h"

namespace vesmar {

namespace fs = std::filesystem;

DeviceRecovery::DeviceRecovery() : workingFolder_(TempBackupRoot()) {
  EnsureAppFolder();
  DeleteWorkingFiles();
}

DeviceRecovery::~DeviceRecovery() {
  DeleteWorkingFiles();
  if (!deviceBackupFolder_.empty()) DeleteDeviceBackupContent();
}

void DeviceRecovery::DeleteWorkingFiles() const {
  if (!workingFolder_.empty()) DeleteFilesIn(workingFolder_);
  DeletePreviewTempFiles();
}

// Empties the device backup folder except for names beginning with "." (the folder stays, so
// the next backup of the same device lands in the same place).
void DeviceRecovery::DeleteDeviceBackupContent() const {
  auto emptyFolder = [](const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const auto& item : it) {
      const std::string name = item.path().filename().string();
      if (name.empty() || name[0] == '.' || name == "Snapshot") continue;
      std::error_code e;
      if (item.is_directory(e) && !item.is_symlink(e)) {
        RemoveFolderTree(item.path());
      } else {
        fs::remove(item.path(), e);
      }
    }
  };
  emptyFolder(deviceBackupFolder_);
  const fs::path snapshot = deviceBackupFolder_ / "Snapshot";
  if (FolderExists(snapshot)) {
    emptyFolder(snapshot);
    RemoveFolderTree(snapshot);
  }
}

void DeviceRecovery::SetProgressCallback(ProgressCallback callback, void* user) {
  session_.callback = callback;
  session_.user = user;
}

void DeviceRecovery::MakeWorkingCopies(const fs::path& backupFolder, bool twoLevelLayout,
                                       const fs::path& workingFolder) {
  struct Copy {
    const char* workingName;
    std::string_view hashed;
    std::string_view fallback;
  };
  static constexpr Copy kCopies[] = {
      {kWorkingAddressBook, well_known::kAddressBook, {}},
      {kWorkingMessages, well_known::kMessages, {}},
      {kWorkingNotes, well_known::kNotes, {}},
      {kWorkingNoteStore, well_known::kNoteStore, {}},
      {kWorkingCallHistory, well_known::kCallHistory, well_known::kCallHistoryOld},
      {kWorkingWhatsApp, well_known::kWhatsAppChats, well_known::kWhatsAppChatsOld},
  };
  for (const auto& copy : kCopies) {
    fs::path source = HashedFilePath(backupFolder, copy.hashed, twoLevelLayout);
    if (!copy.fallback.empty() && !FileExists(source))
      source = HashedFilePath(backupFolder, copy.fallback, twoLevelLayout);
    // A failed copy leaves the working file absent; that category then finds nothing.
    CopyFileReplacing(source, workingFolder / copy.workingName);
  }
}

Status DeviceRecovery::Open(const std::u16string& password) {
  session_.progressReached = 1;
  session_.stepWidth = 10;
  Status first = session_.Report(1);
  session_.messages.clear();
  session_.whatsApp.clear();
  if (!first.ok()) return first;

  // Without a volume that can take a whole device backup there is nowhere to work.
  if (workingFolder_.empty() || !CreateFolders(workingFolder_))
    return Status::IoError(ENOSPC, "no volume can take a backup of the device");
  auto& device = DeviceBackup::GetInstance();
  device.SetProgress(session_.callback, session_.user, 20);
  if (Status backedUp = device.Backup(workingFolder_, Utf16ToUtf8(password)); !backedUp.ok()) return backedUp;

  twoLevelLayout_ = device.TwoLevelLayout();
  session_.newSchema = device.NewSchema() ? 1 : 0;
  deviceBackupFolder_ = device.GetBackupFolder();
  MakeWorkingCopies(deviceBackupFolder_, twoLevelLayout_, workingFolder_);

  session_.progressReached = 20;
  return session_.Report(20);
}

DatabaseLocations DeviceRecovery::LocateDatabases() const {
  DatabaseLocations db;
  db.addressBook = workingFolder_ / kWorkingAddressBook;
  db.messages = workingFolder_ / kWorkingMessages;
  db.notes = workingFolder_ / kWorkingNotes;
  db.noteStore = workingFolder_ / kWorkingNoteStore;
  db.callHistory = workingFolder_ / kWorkingCallHistory;
  db.whatsAppChats = workingFolder_ / kWorkingWhatsApp;
  return db;
}

ManifestEntries DeviceRecovery::ReadDeviceManifest() const {
  ManifestEntries entries;
  if (deviceBackupFolder_.empty()) return entries;  // no backup was made: nothing to walk
  // A manifest read in part still lists the files it reached.
  if (twoLevelLayout_) {
    if (FileExists(deviceBackupFolder_ / "Manifest.db"))
      ReadManifestDb(deviceBackupFolder_ / "Manifest.db", entries).IgnoreError();
  } else if (FileExists(deviceBackupFolder_ / "Manifest.mbdb")) {
    ReadMbdbManifest(deviceBackupFolder_ / "Manifest.mbdb", entries).IgnoreError();
  }
  return entries;
}

Status DeviceRecovery::ParseMessages(MessageMap& c) { return RunParseMessages(session_, LocateDatabases(), c); }
Status DeviceRecovery::ParseContacts(std::vector<ContactRecord>& c) {
  return RunParseContacts(session_, LocateDatabases(), c);
}
Status DeviceRecovery::ParseNotes(std::vector<NoteRecord>& n) { return RunParseNotes(session_, LocateDatabases(), n); }
Status DeviceRecovery::ParseCallHistory(std::vector<CallRecord>& c) {
  return RunParseCallHistory(session_, LocateDatabases(), c);
}
Status DeviceRecovery::ParseWhatsApp(WhatsAppChatMap& c) { return RunParseWhatsApp(session_, LocateDatabases(), c); }

Status DeviceRecovery::CollectCameraRoll(MediaFileList& roll, MediaFileList& stream) {
  const CollectSource source{true, deviceBackupFolder_, twoLevelLayout_};
  return CollectCameraRollStep(session_, ReadDeviceManifest(), source, roll, stream);
}

Status DeviceRecovery::CollectMessageAttachments(AttachmentFileList& attachments) {
  const CollectSource source{true, deviceBackupFolder_, twoLevelLayout_};
  return CollectMessageAttachmentsStep(session_, ReadDeviceManifest(), source, attachments);
}

Status DeviceRecovery::CollectAppFiles(AppFileList& appFiles) {
  const CollectSource source{true, deviceBackupFolder_, twoLevelLayout_};
  MediaFileList unused;  // the device source keeps WhatsApp files among the app files
  return CollectAppFilesStep(session_, ReadDeviceManifest(), source, appFiles, unused);
}

Status DeviceRecovery::CollectWhatsAppAttachments(MediaFileList& attachments) {
  const CollectSource source{true, deviceBackupFolder_, twoLevelLayout_};
  return CollectWhatsAppAttachmentsStep(session_, ReadDeviceManifest(), source, attachments);
}

Status DeviceRecovery::ExtractForPreview(const fs::path& source, fs::path& out, PercentCallback callback, void* user) {
  return vesmar::ExtractForPreview(source, out, callback, user);
}

Status DeviceRecovery::CopyOut(const fs::path& source, const fs::path& destination, ItemCallback callback, void* user,
                               Sha256* digest) {
  return vesmar::CopyOut(source, destination, callback, user, {}, digest);
}

Status DeviceRecovery::WriteMessagesCsv(const std::string& path) {
  return RunWriteMessagesCsv(session_, LocateDatabases(), path);
}

Status DeviceRecovery::WriteContactsCsv(const std::string& path) {
  return RunWriteContactsCsv(session_, LocateDatabases(), path);
}

}  // namespace vesmar
