#include "ui/device_page.h"

#include "ui/message_box.h"
#include "ui/settings.h"

namespace vesmar {

DevicePage::DevicePage(QWidget* parent)
    : SkinnedPage(QStringLiteral("xml/PageIosDevice.xml"), QStringLiteral("PageIosDevice"), parent) {}

void DevicePage::ShowScanError() {
  QString text = Settings::Instance().Message(QStringLiteral("MSG0201"));
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  MessageBox::Show(kBoxError, window(), QStringLiteral("Error"), text, 600, 200);
}

}  // namespace vesmar
