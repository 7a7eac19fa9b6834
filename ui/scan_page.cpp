#include "ui/scan_page.h"

#include "ui/preview_pane.h"

namespace vesmar {

ScanPage::ScanPage(QWidget* parent)
    : SkinnedPage(QStringLiteral("xml/PageScan.xml"), QStringLiteral("PageScan"), parent),
      preview_(new PreviewPane(Control(QStringLiteral("PreviewLayout")))) {}

void ScanPage::StartScan(ScanSource source) { source_ = source; }

bool ScanPage::QueryClose() { return true; }

}  // namespace vesmar
