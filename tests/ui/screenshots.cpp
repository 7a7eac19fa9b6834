// Pictures of the program for the documentation: gui_tests --screenshots <folder>. Only what the
// program shows by itself is pictured: the start page as it opens.
#include <QDir>
#include <QTest>

#include <cstdio>

#include "ui/main_window.h"

namespace vesmar::test {
namespace {

void Save(QWidget* window, const QString& path) {
  QCoreApplication::processEvents();
  QTest::qWait(120);
  window->grab().save(path);
  std::printf("%s\n", qPrintable(path));
}

}  // namespace

int SaveScreenshots(const char* folderText) {
  const QString folder = QString::fromLocal8Bit(folderText);
  QDir().mkpath(folder);
  MainWindow w;
  if (!w.ShowCentered()) return 1;
  if (!QTest::qWaitForWindowExposed(&w)) return 1;
  QTest::qWait(200);
  Save(&w, folder + QStringLiteral("/start-page.png"));
  return 0;
}

}  // namespace vesmar::test
