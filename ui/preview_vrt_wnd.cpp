/*
 * Keeps the backup reader and paint manager it is given; Init applies the stored
 * "PreviewProcessWnd" settings to the manager's window, while MediaStep and Reset do nothing.
 */
#include "ui/preview_vrt_wnd.h"

#include "toolkit/paint_manager.h"
#include "ui/settings.h"

namespace vesmar {

CPreviewVrtWnd::CPreviewVrtWnd(BackupReader& backup, CPaintManagerUI& manager) : backup_(backup), manager_(manager) {}

void CPreviewVrtWnd::Init() {
  CSettings::Instance().ApplySectionToWindow(QStringLiteral("PreviewProcessWnd"), manager_.Window());
}

void CPreviewVrtWnd::MediaStep() {}

void CPreviewVrtWnd::Reset() {}

}  // namespace vesmar
