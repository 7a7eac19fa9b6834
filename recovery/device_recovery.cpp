#include "recovery/device_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "device/device_backup.h"
#include "platform/backup_file_open.h"
#include "platform/file_ops.h"
#include "platform/text.h"
#include "recovery/collect_steps.h"
#include "recovery/file_copy.h"
#include "recovery/hashed_name.h"
#include "recovery/manifest.h"
#include "recovery/parse_steps.h"
#include "recovery/working_folders.h"

namespace vesmar {

namespace fs = std::filesystem;

namespace {

// The fixed names earlier versions kept their working copies under, directly in the root.
constexpr const char* kLegacyWorkingNames[] = {kWorkingAddressBook, kWorkingNotes,       kWorkingNoteStore,
                                               kWorkingMessages,    kWorkingCallHistory, kWorkingWhatsApp};

// Removes plain copies left in the root by earlier versions. Only the names themselves are
// unlinked: a link planted under such a name goes, its target stays.
void RemoveLegacyWorkingCopies(const fs::path& root) {
  FileDescriptor rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!rootFd.valid()) return;
  for (const char* name : kLegacyWorkingNames) {
    struct stat st {};
    if (::fstatat(rootFd.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      ::unlinkat(rootFd.get(), name, 0);
  }
}

// Copies `relative` of the backup folder to `destination`, a new file (a name already there is
// unlinked first, so nothing is written through a link). A failed copy leaves nothing behind.
bool CopyIntoWorkingFolder(const fs::path& backupFolder, const fs::path& relative, const fs::path& destination) {
  BackupOpenResult source = OpenBackupFile(backupFolder, relative);
  if (!source.ok()) return false;
  ::unlink(destination.c_str());
  FileDescriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return false;
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(source.file.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t written = 0; ok && written < got;) {
      const ssize_t n = ::write(out.get(), buffer.data() + written, static_cast<std::size_t>(got - written));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      written += n > 0 ? n : 0;
    }
    if (!ok) break;
  }
  if (ok && ::close(out.Release()) != 0) ok = false;
  if (!ok) ::unlink(destination.c_str());
  return ok;
}

}  // namespace

DeviceRecovery::DeviceRecovery() {
  EnsureAppFolder();
  DeletePreviewTempFiles();
  const fs::path& root = TempBackupRoot();
  if (root.empty()) return;  // Open says why
  // Checked again for each run: a window lives long, and the root may have been swapped for a
  // link since the program started.
  if (runProblem_ = EnsurePrivateFolder(root); !runProblem_.ok()) return;
  // Folders of runs that ended without clearing up (their lock is free) go; a live run's stay.
  RemoveAbandonedRunFolders(root, kDeviceRunPrefix);
  RemoveLegacyWorkingCopies(root);
  runProblem_ = run_.Create(root, kDeviceRunPrefix);
  if (runProblem_.ok()) workingFolder_ = run_.output();
}

DeviceRecovery::~DeviceRecovery() {
  run_.Remove();
  DeletePreviewTempFiles();
}

void DeviceRecovery::SetProgressCallback(ProgressCallback callback, void* user) {
  session_.callback = callback;
  session_.user = user;
}

void DeviceRecovery::MakeWorkingCopies(const fs::path& backupFolder, bool twoLevelLayout,
                                       const fs::path& workingFolder) {
  // The manifest keys (domain-path) of the databases; the write-ahead log is "<key>-wal".
  struct Copy {
    const char* workingName;
    std::string_view key;
    std::string_view fallbackKey;
  };
  static constexpr Copy kCopies[] = {
      {kWorkingAddressBook, "HomeDomain-Library/AddressBook/AddressBook.sqlitedb", {}},
      {kWorkingMessages, "HomeDomain-Library/SMS/sms.db", {}},
      {kWorkingNotes, "HomeDomain-Library/Notes/notes.sqlite", {}},
      {kWorkingNoteStore, "AppDomainGroup-group.com.apple.notes-NoteStore.sqlite", {}},
      {kWorkingCallHistory, "HomeDomain-Library/CallHistoryDB/CallHistory.storedata",
       "WirelessDomain-Library/CallHistory/call_history.db"},
      {kWorkingWhatsApp, "AppDomainGroup-group.net.whatsapp.WhatsApp.shared-ChatStorage.sqlite",
       "AppDomain-net.whatsapp.WhatsApp-Documents/ChatStorage.sqlite"},
  };
  const auto relative = [twoLevelLayout](const std::string& key) {
    return HashedFilePath(fs::path(), HashedName(key), twoLevelLayout);
  };
  for (const auto& copy : kCopies) {
    const fs::path destination = workingFolder / copy.workingName;
    std::string key(copy.key);
    bool copied = CopyIntoWorkingFolder(backupFolder, relative(key), destination);
    if (!copied && !copy.fallbackKey.empty()) {
      key = std::string(copy.fallbackKey);
      copied = CopyIntoWorkingFolder(backupFolder, relative(key), destination);
    }
    // A failed copy leaves the working file absent; that category then finds nothing. The log
    // belongs to the database it was copied beside, and only to that one.
    fs::path wal = destination;
    wal += "-wal";
    ::unlink(wal.c_str());
    if (copied) CopyIntoWorkingFolder(backupFolder, relative(key + "-wal"), wal);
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
  if (!runProblem_.ok()) return runProblem_;
  if (workingFolder_.empty()) {
    const std::string& problem = TempBackupRootProblem();
    return problem.empty() ? Status::IoError(ENOSPC, "no volume can take a backup of the device")
                           : Status::InvalidArgument(problem);
  }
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
  const auto warnings = warnings_;
  // The scan keeps each text once (RunCategorySteps).
  const auto told = [warnings](const std::string& text) { warnings->push_back(text); };
  for (DatabaseFile* database :
       {&db.addressBook, &db.messages, &db.notes, &db.noteStore, &db.callHistory, &db.whatsAppChats})
    database->warn = told;
  // The working copies have short names; the user knows them by what they hold.
  db.addressBook.name = "AddressBook.sqlitedb";
  db.messages.name = "sms.db";
  db.notes.name = "notes.sqlite";
  db.noteStore.name = "NoteStore.sqlite";
  db.callHistory.name = "CallHistory";
  db.whatsAppChats.name = "ChatStorage.sqlite";
  return db;
}

std::vector<std::string> DeviceRecovery::TakeWarnings() {
  std::vector<std::string> taken;
  taken.swap(*warnings_);
  return taken;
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
