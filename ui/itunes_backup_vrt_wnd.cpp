/*
 * The backup-page handler, bound to a backup reader, paint manager and scan view. Init applies the
 * PageItunesBackup language section to the manager's window; the scan-start and password hooks do
 * nothing.
 */
#include "ui/itunes_backup_vrt_wnd.h"

#include "toolkit/paint_manager.h"
#include "ui/settings.h"

namespace vesmar {

CItunesBackupVrtWnd::CItunesBackupVrtWnd(BackupReader& backup, CPaintManagerUI& manager, CScanVrtWnd& scanView)
    : backup_(backup), manager_(manager), scanView_(scanView) {}

void CItunesBackupVrtWnd::Init() {
  CSettings::Instance().ApplySectionToWindow(QStringLiteral("PageItunesBackup"), manager_.Window());
}

void CItunesBackupVrtWnd::OnScanStarted() {}

void CItunesBackupVrtWnd::OnPasswordRequired() {}

}  // namespace vesmar
