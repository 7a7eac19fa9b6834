#include "ui/scan_page.h"

#include "toolkit/paint_manager.h"
#include "ui/preview_pane.h"
#include "ui/settings.h"

namespace vesmar {

ScanPage::ScanPage(CPaintManagerUI& manager, PreviewPane& preview, BackupReader& backup)
    : manager_(manager), previewPane_(preview), backup_(backup) {}

void ScanPage::Init() {
  Settings::Instance().ApplySectionToWindow(QStringLiteral("PageScan"), manager_.Window());
  previewPane_.Init();
}

void ScanPage::StartScan(unsigned source) { source_ = source; }

void ScanPage::UpdateCategoryCounts() {}

void ScanPage::SelectFirstCategory() {}

void ScanPage::ScanFinished() {}

int ScanPage::QueryClose() { return 1; }

}  // namespace vesmar
