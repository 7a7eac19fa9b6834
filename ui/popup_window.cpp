/*
 * Gives pop-ups the program's control factory, plus one step that applies language texts, names
 * controls and takes the window title from the title row.
 */
#include "ui/popup_window.h"

#include "toolkit/accessible_names.h"
#include "toolkit/control_text.h"
#include "ui/control_factory.h"
#include "ui/settings.h"

namespace vesmar {

PopupWindow::PopupWindow(const QString& layout, QWidget* owner, QSize size)
    : SkinnedDialog(layout, owner, size, CreateProgramControl) {}

void PopupWindow::ApplyLanguageSection(const QString& section) {
  Settings::Instance().ApplySectionToPopUp(section, this);
  // The window is announced by its title row.
  if (QWidget* title = Control(QStringLiteral("Title"))) setWindowTitle(ControlText(title));
  NameControls(this);
}

void PopupWindow::RepaintOwner() {
  // The whole top-level window is repainted, not just the owner widget.
  if (QWidget* owner = parentWidget()) owner->window()->update();
}

}  // namespace vesmar
