// The backup list page: the backups found on this computer, newest first, with a lock on the
// encrypted ones; or a backup folder chosen anywhere. Start Scan asks an encrypted backup's
// password and hands the backup to the scan page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "recovery/backup_entry.h"
#include "ui/skinned_page.h"

class QStandardItemModel;

namespace vesmar {

class ListEx;

class BackupListPage : public SkinnedPage {
  Q_OBJECT
 public:
  // Lists the backups of the current user's catalogue folder.
  explicit BackupListPage(QWidget* parent = nullptr);

  const std::vector<BackupEntry>& Entries() const { return entries_; }

  // What the main window hands on from the scan page about a backup scan.
  void OnScanStarted();
  void OnScanEnded();
  // The scan's backup needs its password (again): MSG0302, then the password step.
  void OnPasswordRequired();

 signals:
  void scanRequested(const BackupEntry& entry, const std::u16string& password);

 private:
  void ListBackups();
  void OnScanClicked();
  void OnSelectFolderClicked();
  // The password for `entry`: empty for a plain backup; nothing when the user cancelled.
  std::optional<std::u16string> AskPassword(const BackupEntry& entry);
  void RequestScan(const BackupEntry& entry, const std::u16string& password);
  void SetPageEnabled(bool enabled);
  void UpdateScanButton();
  int SelectedRow() const;

  std::vector<BackupEntry> entries_;
  BackupEntry scanned_;  // the backup of the last scan request, asked again on a wrong password
  QStandardItemModel* model_;
  ListEx* list_;
};

}  // namespace vesmar
