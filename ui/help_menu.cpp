/*
 * Builds the help popup menu from its layout, hides entries that have no action, and sets its
 * texts and the label of the UTC entry. It routes clicks: Exit closes the main window, the UTC
 * entry flips the date setting, and help items open their shipped HTML page through the shell.
 * HelpPagePath maps the three item names to files in the program's help data folder.
 */
#include "ui/help_menu.h"

#include <QPointer>
#include <QWidget>

#include "platform/data_folders.h"
#include "platform/shell_open.h"
#include "platform/time_zone.h"
#include "toolkit/control_text.h"
#include "toolkit/accessible_names.h"
#include "toolkit/menu_window.h"
#include "ui/settings.h"

namespace vesmar {

QString HelpPagePath(const QString& item) {
  QString page;
  if (item == QLatin1String("item_help")) page = QStringLiteral("guide.html");
  if (item == QLatin1String("item_about")) page = QStringLiteral("about.html");
  if (item == QLatin1String("item_support")) page = QStringLiteral("support.html");
  // Example: "item_about" gives the help folder path plus "/about.html"; any other item gives an
  // empty string, which callers take as nothing to open.
  if (page.isEmpty()) return {};
  return QString::fromStdString(ProgramDataPath("help").string()) + QLatin1Char('/') + page;
}

namespace {

// The entry says which zone dates are in now; choosing it switches.
void ShowUtcChoice(MenuWindow* menu) {
  if (QWidget* item = menu->Control(QStringLiteral("item_utc")))
    SetControlText(item, Settings::Instance().Message(Settings::DatesInUtc() ? QStringLiteral("MSG0522")
                                                                             : QStringLiteral("MSG0523")));
}

}  // namespace

MenuWindow* OpenHelpMenu(QWidget* mainWindow, QWidget* button) {
  auto* menu = new MenuWindow(QStringLiteral("xml/menu_assist.xml"), mainWindow);
  // A menu whose layout failed to load is deleted, and null is returned.
  if (!menu->IsLoaded()) {
    delete menu;
    return nullptr;
  }
  // These entries have nothing behind them in this program.
  for (const char* hidden : {"item_faq", "item_language"}) {
    if (QWidget* item = menu->Control(QLatin1String(hidden))) item->hide();
  }
  Settings::Instance().ApplySectionToPopUp(QStringLiteral("MenuWnd"), menu);
  ShowUtcChoice(menu);
  NameControls(menu);
  // The QPointer turns null if the main window is destroyed, so Exit only closes a window that
  // still exists.
  QPointer<QWidget> main(mainWindow);
  QObject::connect(menu, &MenuWindow::itemClicked, mainWindow, [main](const QString& item) {
    if (item == QLatin1String("item_exit")) {
      if (main) main->close();
      return;
    }
    if (item == QLatin1String("item_utc")) {
      // Dates are formatted while a scan reads them: the choice holds from the next scan on.
      Settings::SetDatesInUtc(!Settings::DatesInUtc());
      // The setting is flipped first; UseUtcDates then gets the new value read back.
      UseUtcDates(Settings::DatesInUtc());
      return;
    }
    const QString page = HelpPagePath(item);
    if (!page.isEmpty()) ShellOpen(page.toStdString());
  });
  // Without a button, the menu opens at the origin point.
  menu->Popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QPoint());
  return menu;
}

}  // namespace vesmar
