// Pictures of the program for the documentation: gui_tests --screenshots <folder>. They come
// from the real flow: the demo backup of `vesmar-cli demo` in the catalogue folder, the backup
// page, a click on its row and Start Scan, the Messages of the finished scan, the preview of a
// contact and a picture, the recovery window at the end of a recovery, and the print window.
#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include "demo/demo_backup.h"
#include "tests/ui/flow_support.h"
#include "tests/ui/gui_test_support.h"
#include "toolkit/list_ex.h"
#include "ui/backup_list_page.h"
#include "ui/controls/file_tree.h"
#include "ui/main_window.h"
#include "ui/preview_pane.h"
#include "ui/print_window.h"
#include "ui/recover_window.h"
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
  auto* list = w.Scan().Control<ListEx>(QStringLiteral("DataList"));
  ClickNode(tree, w.Scan().CategoryNode(RecoveryCategory::Messages));
  Save(&w, folder + QStringLiteral("/scan-results.png"));

  // The preview: a contact's card, a picture.
  ClickNode(tree, w.Scan().CategoryNode(RecoveryCategory::Contacts));
  Save(&w, folder + QStringLiteral("/preview-contact.png"));
  ClickNode(tree, w.Scan().CategoryNode(RecoveryCategory::CameraRoll));
  // The demo's HEIC photo is a real picture (its JPEG and PNG are headers only).
  ClickRow(list, std::max(0, RowWithText(list, QStringLiteral("IMG_0004.HEIC"))));
  WaitFor([&] { return !w.Scan().Preview()->ShownPicture().isNull(); }, 10000);
  Save(&w, folder + QStringLiteral("/preview-picture.png"));

  // Recover into a folder: the recovery window at its end.
  const QString out = QDir::temp().filePath(QStringLiteral("vesmar-screenshots-recovered"));
  QDir(out).removeRecursively();
  QDir().mkpath(out);
  bool recovered = false;
  WhenShown<QFileDialog>([out](QFileDialog* dialog) {
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(out);
    static_cast<QDialog*>(dialog)->accept();
  });
  WhenShown<RecoverWindow>(
      [&](RecoverWindow* window) {
        WaitFor([&] { return window->IsFinished(); }, 60000);
        QTest::mouseClick(window->Control<QAbstractButton>(QStringLiteral("DetailBtn")), Qt::LeftButton);
        Save(window, folder + QStringLiteral("/recover-window.png"));
        recovered = true;
        QTest::mouseClick(window->Control<QAbstractButton>(QStringLiteral("FinishBtn")), Qt::LeftButton);
      },
      60000);
  QTest::mouseClick(w.Scan().Control<QAbstractButton>(QStringLiteral("BtnRecovery")), Qt::LeftButton);
  QDir(out).removeRecursively();

  // The print page of the notes.
  ClickNode(tree, w.Scan().CategoryNode(RecoveryCategory::Notes));
  bool printed = false;
  WhenShown<PrintWindow>(
      [&](PrintWindow* window) {
        WaitFor([&] { return window->PageShown(); }, 60000);
        Save(window, folder + QStringLiteral("/print-window.png"));
        printed = true;
        QTest::mouseClick(window->Control<QAbstractButton>(QStringLiteral("closebtn")), Qt::LeftButton);
      },
      60000);
  QTest::mouseClick(w.Scan().Control<QAbstractButton>(QStringLiteral("BtnPrint")), Qt::LeftButton);
  return recovered && printed ? 0 : 1;
}

}  // namespace vesmar::test
