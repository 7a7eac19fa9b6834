// The scan page: runs a scan of the chosen source and shows its results.
#pragma once

#include <string>

#include "recovery/backup_entry.h"
#include "recovery/backup_reader.h"
#include "recovery/parser_factory.h"
#include "ui/skinned_page.h"

namespace vesmar {

class PreviewPane;

class ScanPage : public SkinnedPage {
  Q_OBJECT
 public:
  explicit ScanPage(QWidget* parent = nullptr);

  PreviewPane* Preview() const { return preview_; }

  void StartScan(ScanSource source);
  // True when the main window may close; while a scan runs the user is asked first.
  bool QueryClose();

  // The source of the running or last scan.
  ScanSource Source() const { return source_; }

  // Written by the backup page before it starts a backup scan.
  BackupEntry& ChosenEntry() { return chosenEntry_; }
  std::u16string& Password() { return password_; }

 signals:
  // The scan's first progress report arrived.
  void scanStarted(ScanSource source);
  // The backup's password was wrong or missing.
  void passwordRequired();
  // The source could not be opened.
  void scanFailed();

 private:
  BackupReader backup_;
  PreviewPane* preview_;
  ScanSource source_ = ScanSource::Device;
  BackupEntry chosenEntry_;
  std::u16string password_;
};

}  // namespace vesmar
