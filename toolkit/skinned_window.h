// A caption-less top-level window built from a layout of the skin: the main window and the menu
// window. Dialogs that return a close code are SkinnedDialogs.
#pragma once

#include <QWidget>

#include "toolkit/control_lookup.h"
#include "toolkit/layout_builder.h"
#include "toolkit/window_chrome.h"

class QKeyEvent;

namespace vesmar {

class SkinnedWindow : public QWidget {
  Q_OBJECT
 public:
  // Builds `layout` into the window over `owner` (which may be null); `factory` makes the
  // program's own control classes.
  SkinnedWindow(const QString& layout, const ControlFactory& factory, QWidget* owner,
                Qt::WindowFlags flags = Qt::Window);

  // False when the layout is missing from the skin.
  bool IsLoaded() const { return root_ != nullptr; }
  QWidget* LayoutRoot() const { return root_; }
  const WindowChrome& Chrome() const { return *chrome_; }

  template <class T = QWidget>
  T* Control(const QString& name) const {
    return FindControl<T>(this, name);
  }

 protected:
  // Key presses of the window's controls, before they see them; true consumes the key.
  virtual bool FilterKey(QKeyEvent* event);

 private:
  QWidget* root_;
  WindowChrome* chrome_;
};

}  // namespace vesmar
