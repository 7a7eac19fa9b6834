#include "ui/device_page.h"

#include "toolkit/paint_manager.h"
#include "ui/message_box.h"
#include "ui/settings.h"

namespace vesmar {

DevicePage::DevicePage(CPaintManagerUI& manager, ScanPage& scanPage) : manager_(manager), scanPage_(scanPage) {}

void DevicePage::Init() {
  Settings::Instance().ApplySectionToWindow(QStringLiteral("PageIosDevice"), manager_.Window());
}

void DevicePage::ShowScanError() {
  QString text = Settings::Instance().Message(QStringLiteral("MSG0201"));
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  MessageBox::Show(kBoxError, manager_.Window(), QStringLiteral("Error"), text, 600, 200);
}

}  // namespace vesmar
