// The backup list page (virtual window "ItunesVtrWnd"): the backups found on this computer.
// Listing, choosing and the password step are the page's own work; this class is where it lives
// and what the main window calls.
#pragma once

#include "toolkit/notify.h"

namespace vesmar {

class BackupReader;
class CPaintManagerUI;
class ScanPage;

class BackupListPage : public CNotifyPump {
 public:
  BackupListPage(BackupReader& backup, CPaintManagerUI& manager, ScanPage& scanPage);

  void Init();
  // Scan events of a backup scan.
  void OnScanStarted();
  void OnPasswordRequired();

 protected:
  BackupReader& backup_;
  CPaintManagerUI& manager_;
  ScanPage& scanPage_;
};

}  // namespace vesmar
