// The base of the program's pop-up windows (password dialog, progress windows, print window):
// a skinned dialog over its owner that makes the program's own controls of its layout.
#pragma once

#include "toolkit/skinned_dialog.h"

namespace vesmar {

class PopupWindow : public SkinnedDialog {
  Q_OBJECT
 public:
  PopupWindow(const QString& layout, QWidget* owner, QSize size);

  // Texts of a section of the language file, by control name.
  void ApplyLanguageSection(const QString& section);
  // Repaints the owner where this window covered it (after hiding it).
  void RepaintOwner();
};

}  // namespace vesmar
