/*
 * Creates the program's own control types by layout class name, each parented to parent, and
 * returns nullptr for any other name.
 */
#include "ui/control_factory.h"

#include "ui/controls/button_gif.h"
#include "ui/controls/file_tree.h"
#include "ui/controls/label_ex.h"

namespace vesmar {

QWidget* CreateProgramControl(const QString& className, QWidget* parent) {
  if (className == QLatin1String("FileTree")) return new FileTree(parent);
  if (className == QLatin1String("ButtonGif")) return new ButtonGif(parent);
  if (className == QLatin1String("LabelEx")) return new LabelEx(parent);
  return nullptr;
}

}  // namespace vesmar
