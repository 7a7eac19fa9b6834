#include "ui/preview_pane.h"

#include "toolkit/paint_manager.h"
#include "ui/settings.h"

namespace vesmar {

PreviewPane::PreviewPane(BackupReader& backup, CPaintManagerUI& manager) : backup_(backup), manager_(manager) {}

void PreviewPane::Init() {
  Settings::Instance().ApplySectionToWindow(QStringLiteral("PreviewProcessWnd"), manager_.Window());
}

void PreviewPane::MediaStep() {}

void PreviewPane::Reset() {}

}  // namespace vesmar
