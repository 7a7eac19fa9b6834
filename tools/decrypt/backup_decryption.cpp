/*
 * Decrypts one whole backup. Run reads Manifest.plist, unlocks the class keys from the keybag when
 * the backup is encrypted, creates the output folder, and then walks either Manifest.db or
 * Manifest.mbdb. Each listed file goes through HandleFile, which unwraps its key, has the shared
 * FileDecryptor write it under its hashed name, updates the totals and reports progress at most
 * once per interval. Exit codes from recovery/decryption_contract.h pass back through every step.
 * A single bad file is skipped, while a write failure ends the walk. DecryptBackup wraps one run
 * and copies its totals out.
 */
#include "tools/decrypt/backup_decryption.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>

#include "base/sqlite_uri.h"
#include "platform/backup_file_read.h"
#include "platform/file_ops.h"
#include "platform/text.h"
#include "recovery/decryption_contract.h"
#include "recovery/hashed_name.h"
#include "recovery/manifest_files_table.h"
#include "recovery/manifest_plist.h"
#include "recovery/mbdb_records.h"
#include "tools/decrypt/file_blob.h"
#include "tools/decrypt/file_decryption.h"
#include "tools/decrypt/keybag.h"

namespace vesmar::decrypt {

namespace fs = std::filesystem;
using namespace vesmar::decryption;

namespace {

// Size limit given to ReadBackupFile for Manifest.mbdb: 1 << 30 bytes, or 1 GiB.
constexpr std::uint64_t kMaxMbdbSize = 1ull << 30;
// Minimum gap between two progress counts sent by MaybeCount.
constexpr auto kCountInterval = std::chrono::milliseconds(100);

// Manifest.db file IDs become file names: only 40 hexadecimal digits may, so that a damaged
// manifest cannot name a path outside the output folder.
bool IsFileId(std::string_view id) {
  // Any mix of upper and lower case passes. The caller lowers the ID afterwards.
  if (id.size() != 40) return false;
  for (const char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Compares 16 bytes, which are the 15 characters of the literal plus its terminating NUL. A file
// shorter than that fails the read and does not count as a database.
bool StartsAsSqlite(const fs::path& file) {
  char head[16] = {};
  std::ifstream in(file, std::ios::binary);
  return in.read(head, sizeof head) && std::memcmp(head, "SQLite format 3", 16) == 0;
}

// State of one run. The class keys set by Unlock are used by every later unwrap, and totals_ and
// lastCount_ build up across the whole walk.
class BackupDecryption {
 public:
  BackupDecryption(fs::path backup, fs::path output, DecryptionReporter& reporter)
      : backup_(std::move(backup)), output_(std::move(output)), reporter_(reporter) {
    files_.SetSourceFolder(backup_);
  }

  int Run(std::string_view password) {
    ManifestPlist plist;
    if (!ReadManifestPlist(backup_, plist).ok()) {
      reporter_.Warning("Manifest.plist is missing or unreadable");
      return kExitUnreadableBackup;
    }
    // When the plist has no IsEncrypted value, a non-empty keybag is taken to mean the backup is
    // encrypted.
    encrypted_ = plist.isEncrypted.value_or(!plist.backupKeyBag.empty());
    reporter_.Count(0);  // the key derivation that follows takes seconds
    if (encrypted_) {
      if (const int rc = Unlock(plist.backupKeyBag, password); rc != kExitOk) return rc;
    }
    // The output folder is created only after unlocking, so a wrong password leaves nothing on
    // disk.
    if (!CreateFolders(output_)) {
      reporter_.Warning("cannot create the output folder " + output_.string());
      return kExitCannotWrite;
    }
    int rc;
    // Manifest.db is preferred when both manifests are present.
    if (FileExists(backup_ / "Manifest.db")) {
      rc = DecryptManifestDbBackup(plist.manifestKey);
    } else if (FileExists(backup_ / "Manifest.mbdb")) {
      rc = DecryptMbdbBackup();
    } else {
      reporter_.Warning("no Manifest.db or Manifest.mbdb in the backup folder");
      return kExitUnreadableBackup;
    }
    // A final count is sent whatever the throttle says, and the walk's result code is returned
    // unchanged.
    reporter_.Count(totals_.files);
    return rc;
  }

  const DecryptionTotals& Totals() const { return totals_; }

 private:
  // A keybag that fails to parse, or a key that cannot be derived, counts as damage. An empty set
  // of unlocked class keys is what marks a wrong password.
  int Unlock(std::string_view keybagBytes, std::string_view password) {
    const auto keybag = ParseKeybag(keybagBytes);
    Key256 passcodeKey;
    if (!keybag || !DerivePasscodeKey(*keybag, password, passcodeKey)) {
      reporter_.Warning("the keybag of Manifest.plist is missing or damaged");
      return kExitUnreadableBackup;
    }
    classKeys_ = UnlockClassKeys(*keybag, passcodeKey);
    if (classKeys_.empty()) {
      reporter_.WrongPassword();
      return kExitWrongPassword;
    }
    return kExitOk;
  }

  // The plain manifest is written into the output folder and then opened read-only from there. The
  // key stays empty for a plain backup or one without a ManifestKey, so files_.Run gets nullptr.
  int DecryptManifestDbBackup(const std::string& manifestKey) {
    const fs::path plainManifest = output_ / kDecryptedManifestName;
    std::optional<Key256> key;
    // Before iOS 10.2 an encrypted backup has no ManifestKey and a plain Manifest.db.
    if (encrypted_ && !manifestKey.empty()) {
      key = UnwrapClassWrappedKey(classKeys_, manifestKey);
      if (!key) {
        reporter_.Warning("the ManifestKey of Manifest.plist does not unwrap");
        return kExitUnreadableBackup;
      }
    }
    const FileOutcome outcome = files_.Run(key ? &*key : nullptr, backup_ / "Manifest.db", plainManifest);
    // Exists means a file of that name was already there. It is not deleted, and the run stops
    // without reading it.
    if (outcome.status == FileStatus::CannotWrite || outcome.status == FileStatus::Exists) {
      reporter_.Warning("cannot write " + plainManifest.string() +
                        (outcome.status == FileStatus::Exists ? ": a file of that name is there already" : ""));
      return kExitCannotWrite;
    }
    if (outcome.status != FileStatus::Ok || !StartsAsSqlite(plainManifest)) {
      // Written by this run: it goes.
      DeleteFileIfPresent(plainManifest);
      reporter_.Warning("Manifest.db does not decrypt to a database");
      return kExitUnreadableBackup;
    }

    sqlite3* db = nullptr;
    const std::string uri = ReadOnlySqliteUri(plainManifest);
    sqlite3_stmt* stmt = nullptr;
    // The checks stop at the first failure. sqlite3_close is called even when open fails, because
    // open_v2 can still return a handle, and it does nothing on null.
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK ||
        !PrepareManifestFilesTable(db, "Manifest.db").ok() ||
        sqlite3_prepare_v2(db, "SELECT fileID, flags, file FROM Files", -1, &stmt, nullptr) != SQLITE_OK) {
      reporter_.Warning("the Files table of Manifest.db cannot be read (missing, damaged, or not a table)");
      sqlite3_close(db);
      return kExitUnreadableBackup;
    }
    int rc = kExitOk;
    int step;
    std::uint64_t rows = 0;
    // step records why the loop stopped. Afterwards, SQLITE_DONE means a clean end, and anything
    // else without a fatal rc means a damaged read.
    while (rc == kExitOk && (step = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (++rows > kMaxManifestRows) {
        reporter_.Warning("Manifest.db lists more files than any backup holds; the rest were not read");
        // Setting SQLITE_DONE keeps the damage warning below from also being given.
        step = SQLITE_DONE;
        break;
      }
      const auto* idText = sqlite3_column_text(stmt, 0);
      // A NULL fileID becomes an empty string, which IsFileId then rejects as malformed.
      const std::string id = idText ? reinterpret_cast<const char*>(idText) : "";
      const auto flags = sqlite3_column_int64(stmt, 1);
      if (flags == 2 || flags == 4) continue;  // folders and links store nothing
      std::optional<std::string> wrapped;
      if (encrypted_) {
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(stmt, 2));
        const auto length = static_cast<std::size_t>(sqlite3_column_bytes(stmt, 2));
        // The key comes from the row's archived blob only for encrypted backups. A missing blob,
        // or one without an EncryptionKey, leaves wrapped empty.
        if (blob) wrapped = EncryptionKeyOfFileBlob(std::string_view(blob, length));
      }
      // Only regular files are stored; some rows carry other flags but still a key.
      if (flags != 1 && !wrapped) continue;
      if (!IsFileId(id)) {
        reporter_.Warning("a Manifest.db row has a malformed file ID; skipped");
        Failed();
        continue;
      }
      // Lowering the ID gives one name for both cases. The file is read from a folder named by its
      // first two characters: "ab12…" comes from backup/ab/ab12… and is written flat as
      // output/ab12….
      const std::string name = ToLowerAscii(id);
      rc = HandleFile(name, backup_ / name.substr(0, 2) / name, wrapped);
    }
    // Skipped when the run stopped on a write failure, which has already given its own warning.
    if (rc == kExitOk && step != SQLITE_DONE) reporter_.Warning("Manifest.db is damaged; its later rows were not read");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rc;
  }

  // Unlike the Manifest.db walk, each record's file sits directly in the backup folder under
  // HashedName of its key. The first non-OK code returns at once.
  int DecryptMbdbBackup() {
    std::string data;
    MbdbContent manifest;
    if (!ReadBackupFile(backup_, "Manifest.mbdb", kMaxMbdbSize, data).ok() || !ParseMbdb(data, manifest)) {
      reporter_.Warning("Manifest.mbdb is unreadable");
      return kExitUnreadableBackup;
    }
    if (!manifest.complete) reporter_.Warning("Manifest.mbdb is truncated; its last record was not read");
    for (const auto& record : manifest.records) {
      // A record that is not a file and has no key stores nothing.
      if (!record.IsFile() && record.encryptionKey.empty()) continue;
      const std::string name = HashedName(record.Key());
      std::optional<std::string> wrapped;
      // In a plain backup any key is ignored, so the file is copied as it is.
      if (encrypted_ && !record.encryptionKey.empty()) wrapped = record.encryptionKey;
      if (const int rc = HandleFile(name, backup_ / name, wrapped); rc != kExitOk) return rc;
    }
    return kExitOk;
  }

  // One stored file. Only a failure to write ends the run; anything else is reported and skipped.
  int HandleFile(const std::string& name, const fs::path& source, const std::optional<std::string>& wrapped) {
    // In an encrypted backup, a file with no key or with a key that does not unwrap is counted as
    // failed without reading its source. A plain backup passes a null key.
    std::optional<Key256> key;
    if (encrypted_) {
      if (wrapped) key = UnwrapClassWrappedKey(classKeys_, *wrapped);
      if (!key) {
        reporter_.Warning(name + ": " + (wrapped ? "its key does not unwrap" : "no encryption key") + "; skipped");
        Failed();
        return kExitOk;
      }
    }
    const fs::path destination = output_ / name;
    const FileOutcome outcome = files_.Run(key ? &*key : nullptr, source, destination);
    // Counts every attempt, including missing files and failures, but not rows dropped before this
    // call.
    ++totals_.files;
    switch (outcome.status) {
      case FileStatus::Ok:
        ++totals_.written;
        if (outcome.partialBlock) reporter_.Warning(name + ": stored length is not whole blocks; the tail was dropped");
        else if (key && !outcome.paddingValid) reporter_.Warning(name + ": no valid padding; kept whole");
        break;
      case FileStatus::SourceMissing:
        ++totals_.missing;
        reporter_.Warning(name + ": listed but not stored in the backup");
        break;
      case FileStatus::Exists:
        // A second row naming the same file, or a file that was there before: never replaced.
        ++totals_.failed;
        reporter_.Warning(destination.string() + " is there already; not replaced");
        break;
      case FileStatus::CannotWrite:
        // The partial output is removed before the run stops. This case is not added to failed,
        // and no count is sent.
        DeleteFileIfPresent(destination);
        reporter_.Warning("cannot write " + destination.string() + ": " + std::strerror(outcome.error));
        return kExitCannotWrite;
      case FileStatus::SourceUnreadable:
      case FileStatus::CipherFailed:
        // Deleted so that no partial copy stays in the output.
        DeleteFileIfPresent(destination);
        ++totals_.failed;
        reporter_.Warning(name + ": cannot be read or decrypted; skipped");
        break;
    }
    MaybeCount();
    return kExitOk;
  }

  // A row skipped before HandleFile still counts as handled and as failed.
  void Failed() {
    ++totals_.files;
    ++totals_.failed;
    MaybeCount();
  }

  // Counts that fall inside the gap are dropped. Run sends the final one.
  void MaybeCount() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastCount_ < kCountInterval) return;
    lastCount_ = now;
    reporter_.Count(totals_.files);
  }

  fs::path backup_, output_;
  DecryptionReporter& reporter_;
  bool encrypted_ = false;
  ClassKeys classKeys_;
  FileDecryptor files_;
  DecryptionTotals totals_;
  std::chrono::steady_clock::time_point lastCount_{};
};

}  // namespace

// Totals are copied out even when the run fails, and a null pointer skips the copy.
int DecryptBackup(const fs::path& backupFolder, const fs::path& outputFolder, std::string_view password,
                  DecryptionReporter& reporter, DecryptionTotals* totals) {
  BackupDecryption run(backupFolder, outputFolder, reporter);
  const int rc = run.Run(password);
  if (totals) *totals = run.Totals();
  return rc;
}

}  // namespace vesmar::decrypt
