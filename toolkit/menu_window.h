// The menu window: a pop-up built from a menu layout whose items are buttons. Choosing an item
// emits itemClicked with the item's name and closes the menu; clicking elsewhere closes it as
// well. The menu deletes itself once closed.
#pragma once

#include <QPoint>

#include "toolkit/skinned_window.h"

namespace vesmar {

class MenuWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  MenuWindow(const QString& layout, QWidget* owner);

  // Shows the menu with its top-left corner at `globalPos`; opened upwards or leftwards when
  // the screen has no room.
  void Popup(QPoint globalPos);
  // The layout root's "menuname".
  QString MenuName() const;

 signals:
  void itemClicked(const QString& item);
};

}  // namespace vesmar
