// The help menu of the title row: Help, About and Support open pages shipped with the program,
// Exit asks the main window to close.
#pragma once

#include <QString>

class QWidget;

namespace vesmar {

class MenuWindow;

// The shipped page for "item_help", "item_about" or "item_support"; empty for other items.
QString HelpPagePath(const QString& item);

// Opens the menu below `button` (its bottom-left corner) over `mainWindow`; Exit closes
// `mainWindow` the way its close button does. Returns the menu window.
MenuWindow* OpenHelpMenu(QWidget* mainWindow, QWidget* button);

}  // namespace vesmar
