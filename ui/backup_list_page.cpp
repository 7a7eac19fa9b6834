#include "ui/backup_list_page.h"

#include "toolkit/paint_manager.h"
#include "ui/settings.h"

namespace vesmar {

BackupListPage::BackupListPage(BackupReader& backup, CPaintManagerUI& manager, ScanPage& scanPage)
    : backup_(backup), manager_(manager), scanPage_(scanPage) {}

void BackupListPage::Init() {
  Settings::Instance().ApplySectionToWindow(QStringLiteral("PageItunesBackup"), manager_.Window());
}

void BackupListPage::OnScanStarted() {}

void BackupListPage::OnPasswordRequired() {}

}  // namespace vesmar
