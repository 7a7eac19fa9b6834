#include "ui/preview_pane.h"

#include <QWidget>

#include "ui/settings.h"

namespace vesmar {

PreviewPane::PreviewPane(QWidget* layout) : QObject(layout), layout_(layout) {
  if (layout_) Settings::Instance().ApplySectionToWindow(QStringLiteral("PreviewProcessWnd"), layout_);
}

void PreviewPane::Reset() {}

}  // namespace vesmar
