// Finding the controls of a loaded layout by their object names.
#pragma once

#include <QString>
#include <QWidget>

namespace vesmar {

// `root` itself when it has that name, else the first widget of that name below it; nullptr when
// there is none or it is not a T.
template <class T = QWidget>
T* FindControl(const QWidget* root, const QString& name) {
  if (!root || name.isEmpty()) return nullptr;
  if (root->objectName() == name) return qobject_cast<T*>(const_cast<QWidget*>(root));
  return root->findChild<T*>(name);
}

}  // namespace vesmar
