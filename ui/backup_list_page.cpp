#include "ui/backup_list_page.h"

namespace vesmar {

BackupListPage::BackupListPage(QWidget* parent)
    : SkinnedPage(QStringLiteral("xml/PageItunesBackup.xml"), QStringLiteral("PageItunesBackup"), parent) {}

void BackupListPage::OnScanStarted() {}

void BackupListPage::OnPasswordRequired() {}

}  // namespace vesmar
