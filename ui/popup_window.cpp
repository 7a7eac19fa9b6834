#include "ui/popup_window.h"

#include "ui/control_factory.h"
#include "ui/settings.h"

namespace vesmar {

PopupWindow::PopupWindow(QString layout) : WindowImplBase(Qt::Dialog), layout_(std::move(layout)) {}

bool PopupWindow::Create(QWidget* owner, int width, int height) {
  if (!WindowImplBase::Create(owner, QString(), QSize(width, height))) return false;
  CenterWindow();
  return true;
}

void PopupWindow::ApplyLanguageSection(const QString& section) {
  Settings::Instance().ApplySectionToPopUp(section, this);
}

void PopupWindow::RepaintOwner() {
  if (QWidget* owner = Owner()) owner->window()->update();
}

void PopupWindow::Notify(TNotifyUI& msg) {
  if (Dispatch(msg)) return;
  if (msg.type == notify::kWindowInit) {
    InitOnWindowInit();
    return;
  }
  if (msg.type == notify::kClick) {
    const int code = CloseCodeOf(msg.SenderName());
    code ? Close(code) : OnClick(msg);
  }
}

QWidget* PopupWindow::CreateControl(const QString& className, QWidget* parent) {
  return CreateProgramControl(className, parent);
}

}  // namespace vesmar
