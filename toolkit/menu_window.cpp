/*
 * Builds a pop-up menu from a skin layout whose buttons report clicks as itemClicked with their
 * object name, and places it at a screen point kept within the available area.
 */
#include "toolkit/menu_window.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>

namespace vesmar {

MenuWindow::MenuWindow(const QString& layout, QWidget* owner)
    : SkinnedWindow(layout, {}, owner, Qt::Popup | Qt::NoDropShadowWindowHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  for (QAbstractButton* item : findChildren<QAbstractButton*>()) {
    connect(item, &QAbstractButton::clicked, this, [this, item] {
      const QString name = item->objectName();
      close();
      emit itemClicked(name);
    });
  }
}

void MenuWindow::Popup(QPoint globalPos) {
  adjustSize();
  QRect frame(globalPos, size());
  if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
    const QRect area = screen->availableGeometry();
    if (frame.right() > area.right()) frame.moveRight(area.right());
    // Past the bottom, the menu flips above the point: area bottom 1000, point y 950 and height
    // 200 give a bottom of 949.
    if (frame.bottom() > area.bottom()) frame.moveBottom(globalPos.y() - 1);
  }
  move(frame.topLeft());
  show();
}

QString MenuWindow::MenuName() const {
  return LayoutRoot() ? LayoutRoot()->property("menuname").toString() : QString();
}

}  // namespace vesmar
