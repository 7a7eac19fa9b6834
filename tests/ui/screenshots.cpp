// Pictures of the program for the documentation: gui_tests --screenshots <folder>. They come
// from the real flow: the demo backup of `vesmar-cli demo` in the catalogue folder, the backup
// page, a click on its row and Start Scan, then the Messages of the finished scan.
#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTest>

#include <cstdio>

#include "demo/demo_backup.h"
#include "tests/ui/flow_support.h"
#include "toolkit/list_ex.h"
#include "ui/backup_list_page.h"
#include "ui/controls/file_tree.h"
#include "ui/main_window.h"
#include "ui/scan_page.h"

namespace vesmar::test {
namespace {

void Save(QWidget* window, const QString& path) {
  QCoreApplication::processEvents();
  QTest::qWait(150);
  window->grab().save(path);
  std::printf("%s\n", qPrintable(path));
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QTest::qWait(20);
  }
  return true;
}

}  // namespace

int SaveScreenshots(const char* folderText) {
  const QString folder = QString::fromLocal8Bit(folderText);
  QDir().mkpath(folder);
  if (!demo::WriteDemoBackup(CatalogueFolder() / "0000000000000000000000000000000000000001").ok()) return 1;

  MainWindow w;
  if (!w.ShowCentered() || !QTest::qWaitForWindowExposed(&w)) return 1;
  QTest::mouseClick(w.Control<QAbstractButton>(QStringLiteral("OptBackupFile")), Qt::LeftButton);
  auto* backups = w.BackupList().Control<ListEx>(QStringLiteral("BackupFileList"));
  ClickRow(backups, 0);
  Save(&w, folder + QStringLiteral("/backup-list.png"));

  QTest::mouseClick(w.BackupList().Control<QAbstractButton>(QStringLiteral("BtnScan")), Qt::LeftButton);
  auto* pages = w.Control<QStackedWidget>(QStringLiteral("MainTabPage"));
  if (!WaitFor([&] { return pages->currentIndex() == 1 && !w.Scan().IsScanning(); }, 60000)) return 1;
  auto* tree = w.Scan().Control<FileTree>(QStringLiteral("NodeTree"));
  ClickNode(tree, w.Scan().CategoryNode(RecoveryCategory::Messages));
  Save(&w, folder + QStringLiteral("/scan-results.png"));
  return 0;
}

}  // namespace vesmar::test
