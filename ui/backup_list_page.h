// The backup list page: the backups found on this computer, or a backup folder chosen elsewhere.
#pragma once

#include "ui/skinned_page.h"

namespace vesmar {

class BackupListPage : public SkinnedPage {
  Q_OBJECT
 public:
  explicit BackupListPage(QWidget* parent = nullptr);

  // What the main window hands on from the scan page about a backup scan.
  void OnScanStarted();
  void OnPasswordRequired();
};

}  // namespace vesmar
