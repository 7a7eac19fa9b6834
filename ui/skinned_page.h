// A page of the main window: a widget that builds its own layout of the skin (with the program's
// own controls) and shows the texts of its section of the language file.
#pragma once

#include <QWidget>

#include "toolkit/control_lookup.h"

namespace vesmar {

class SkinnedPage : public QWidget {
  Q_OBJECT
 public:
  SkinnedPage(const QString& layout, const QString& languageSection, QWidget* parent);

  bool IsLoaded() const { return root_ != nullptr; }

  template <class T = QWidget>
  T* Control(const QString& name) const {
    return FindControl<T>(this, name);
  }

  // Puts the texts of the page's language section on its controls.
  void ApplyTexts();

 private:
  QString section_;
  QWidget* root_;
};

// Makes `page` the only content of `host`, filling it.
void PlacePage(QWidget* host, QWidget* page);

}  // namespace vesmar
