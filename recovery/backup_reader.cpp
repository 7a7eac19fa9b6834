#include "recovery/backup_reader.h"

#include <system_error>

#include "platform/backup_file_read.h"
#include "platform/file_ops.h"
#include "platform/private_folder.h"
#include "recovery/backup_catalogue.h"
#include "recovery/collect_steps.h"
#include "recovery/file_copy.h"
#include "recovery/hashed_name.h"
#include "recovery/manifest.h"
#include "recovery/parse_steps.h"
#include "recovery/well_known_files.h"
#include "recovery/working_folders.h"

namespace vesmar {

namespace fs = std::filesystem;

BackupReader::BackupReader() {
  EnsureAppFolder();
  CleanUp();
}

BackupReader::~BackupReader() { CleanUp(); }

// Only what we wrote ourselves goes: this run's decryption output, the folders of runs that
// ended without clearing up (no process holds their lock), and the preview files. A file of the
// user's backup, or of another run that is still going, is never deleted.
void BackupReader::CleanUp() const {
  if (const fs::path& root = TempBackupRoot(); !root.empty()) {
    RemoveAbandonedRunFolders(root, kDecryptionRunPrefix);
    // The one shared output folder of earlier versions, when it is a folder of ours (a link is
    // never followed).
    const fs::path shared = root / kDecryptionFolderName;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(shared, ec))) DeleteFilesIn(shared);
  }
  if (!decryption_.run)
    for (const auto& file : decryption_.files) DeleteFileIfPresent(file);
  DeletePreviewTempFiles();
}

void BackupReader::SetEntry(const BackupEntry& entry) {
  entry_ = entry;
  backupFolder_ = entry.folder;
}

void BackupReader::SetProgressCallback(ProgressCallback callback, void* user) {
  session_.callback = callback;
  session_.user = user;
}

Status BackupReader::Open(const std::u16string& password) {
  session_.progressReached = 0;
  session_.stepWidth = 11;
  session_.newSchema = entry_.newSchema;
  // A stop is heard at the first report of the steps; Open itself always ends its work.
  session_.Report(0).IgnoreError();
  session_.messages.clear();
  if (!decryption_.run)
    for (const auto& file : decryption_.files) DeleteFileIfPresent(file);
  decryption_ = {};  // the run folder of an earlier decryption goes with it
  manifest_.clear();
  backupFolder_ = entry_.folder;

  const fs::path userFolder = entry_.folder;
  twoLevelLayout_ = FileExists(userFolder / "Manifest.db");

  DecryptionOutput output;
  if (entry_.encrypted) {
    session_.stepWidth = 10;
    Status decrypted = RunDecryptionTool(userFolder, password, session_, output);
    decryption_ = output;
    if (!decrypted.ok()) return decrypted;
  } else {
    session_.progressReached = 1;
    session_.Report(1).IgnoreError();
  }

  Status status;
  if (twoLevelLayout_) {
    // The decryption writes its plain manifest into its own output folder.
    const fs::path decryptedManifest = (Decrypted() ? decryption_.folder : userFolder) / "Manifest.db-decypted";
    status = ReadManifestDb(FileExists(decryptedManifest) ? decryptedManifest : userFolder / "Manifest.db", manifest_);
  } else if (FileExists(userFolder / "Manifest.mbdb")) {
    status = ReadMbdbManifest(userFolder / "Manifest.mbdb", manifest_);
  } else {
    status = Status::NotFound("no manifest (Manifest.db or Manifest.mbdb) in " + userFolder.string() +
                              ": not a backup folder, or an incomplete one");
  }

  if (Decrypted()) backupFolder_ = decryption_.folder;
  session_.progressReached += session_.stepWidth;
  session_.Report(session_.progressReached).IgnoreError();
  return status;
}

fs::path BackupReader::HashedFile(std::string_view fileName) const {
  // The decryption output is flat.
  return HashedFilePath(backupFolder_, fileName, twoLevelLayout_ && !Decrypted());
}

// The database itself, not its "-wal" or "-shm" companions, which are listed beside it in any
// order and would otherwise be taken for it.
fs::path BackupReader::FindWhatsAppDatabase() const {
  fs::path found;
  int matches = 0;
  for (const auto& entry : manifest_) {
    if (entry.key.ends_with("ChatStorage.sqlite")) {
      found = HashedFile(entry.fileName);
      ++matches;
    } else if (entry.key.ends_with("Contacts.sqlite")) {
      ++matches;
    }
    if (matches >= 2) break;
  }
  return found;
}

// A database is handed to a driver only when the bounded opener reaches it as a regular file
// inside the backup folder: a link out of the folder, a FIFO or a folder in its place is left
// out, with a warning (a missing one is simply not there).
fs::path BackupReader::Checked(const fs::path& file) const {
  if (file.empty()) return file;
  const BackupOpenResult opened = OpenBackupPath(backupFolder_, file);
  // A missing database is the driver's to report as missing.
  if (opened.ok() || opened.problem == BackupOpenProblem::kNotFound) return file;
  Warn(opened.message + "; not read");
  return {};
}

void BackupReader::Warn(const std::string& text) const {
  // A hostile manifest can list a million such entries: the first ones tell the story.
  constexpr std::size_t kMaxWarnings = 50;
  if (warnings_.size() > kMaxWarnings) return;
  for (const auto& known : warnings_)
    if (known == text) return;
  warnings_.push_back(warnings_.size() == kMaxWarnings ? "more files were passed over; not all are named" : text);
}

std::function<void(const std::string&)> BackupReader::Warner() const {
  return [this](const std::string& text) { Warn(text); };
}

std::vector<std::string> BackupReader::TakeWarnings() {
  std::vector<std::string> taken;
  taken.swap(warnings_);
  return taken;
}

// The database at a hashed name, with the log the manifest lists beside it: its entry is the
// database's own key with "-wal" added, stored under a hash of its own. The log goes through the
// same bounded opener as the database.
DatabaseFile BackupReader::Database(const fs::path& file) const {
  DatabaseFile database;
  database.path = Checked(file);
  if (database.path.empty()) return database;
  database.warn = Warner();
  const std::string name = file.filename().string();
  const ManifestEntry* own = nullptr;
  for (const auto& entry : manifest_)
    if (entry.fileName == name) {
      own = &entry;
      break;
    }
  if (own == nullptr) return database;
  database.name = own->key;
  const std::string logKey = own->key + "-wal";
  for (const auto& entry : manifest_)
    if (entry.key == logKey) {
      database.log = Checked(HashedFile(entry.fileName));
      break;
    }
  return database;
}

DatabaseLocations BackupReader::LocateDatabases() const {
  DatabaseLocations db;
  db.addressBook = Database(HashedFile(well_known::kAddressBook));
  db.messages = Database(HashedFile(well_known::kMessages));
  db.notes = Database(HashedFile(well_known::kNotes));
  db.noteStore = Database(HashedFile(well_known::kNoteStore));
  const fs::path calls = HashedFile(well_known::kCallHistory);
  db.callHistory = Database(FileExists(calls) ? calls : HashedFile(well_known::kCallHistoryOld));
  db.whatsAppChats = Database(FindWhatsAppDatabase());
  return db;
}

Status BackupReader::ParseMessages(MessageMap& conversations) {
  return RunParseMessages(session_, LocateDatabases(), conversations);
}

Status BackupReader::ParseContacts(std::vector<ContactRecord>& contacts) {
  return RunParseContacts(session_, LocateDatabases(), contacts);
}

Status BackupReader::ParseNotes(std::vector<NoteRecord>& notes) {
  return RunParseNotes(session_, LocateDatabases(), notes);
}

Status BackupReader::ParseCallHistory(std::vector<CallRecord>& calls) {
  return RunParseCallHistory(session_, LocateDatabases(), calls);
}

Status BackupReader::ParseWhatsApp(WhatsAppChatMap& chats) {
  return RunParseWhatsApp(session_, LocateDatabases(), chats);
}

Status BackupReader::CollectCameraRoll(MediaFileList& cameraRoll, MediaFileList& photoStream) {
  const CollectSource source{false, backupFolder_, twoLevelLayout_ && !Decrypted(), Warner()};
  return CollectCameraRollStep(session_, manifest_, source, cameraRoll, photoStream);
}

Status BackupReader::CollectMessageAttachments(AttachmentFileList& attachments) {
  const CollectSource source{false, backupFolder_, twoLevelLayout_ && !Decrypted(), Warner()};
  return CollectMessageAttachmentsStep(session_, manifest_, source, attachments);
}

Status BackupReader::CollectAppFiles(AppFileList& appFiles) {
  const CollectSource source{false, backupFolder_, twoLevelLayout_ && !Decrypted(), Warner()};
  return CollectAppFilesStep(session_, manifest_, source, appFiles, whatsAppAttachments_);
}

// The WhatsApp files were sorted out while collecting the app files.
Status BackupReader::CollectWhatsAppAttachments(MediaFileList& attachments) {
  attachments = whatsAppAttachments_;
  return FinishCollectStep(session_, session_.stepWidth, Status());
}

Status BackupReader::ExtractForPreview(const fs::path& source, fs::path& out, PercentCallback callback, void* user) {
  return vesmar::ExtractForPreview(source, out, callback, user, backupFolder_);
}

Status BackupReader::CopyOut(const fs::path& source, const fs::path& destination, ItemCallback callback, void* user,
                             Sha256* digest) {
  return vesmar::CopyOut(source, destination, callback, user, backupFolder_, digest);
}

Status BackupReader::WriteMessagesCsv(const std::string& path) {
  return RunWriteMessagesCsv(session_, LocateDatabases(), path);
}

Status BackupReader::WriteContactsCsv(const std::string& path) {
  return RunWriteContactsCsv(session_, LocateDatabases(), path);
}

}  // namespace vesmar
