// The way a user takes through the window, through its real controls: the start page lists the
// catalogue (the demo backup and an encrypted copy of it), a row and Start Scan, the scan, the
// tree's counts against what the engine itself finds, the lists with their filter and check
// boxes, the statistics line; the password of the encrypted backup (wrong, then right); pause,
// stop, Home and closing while a scan runs; a folder chosen anywhere.
#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "demo/demo_backup.h"
#include "recovery/well_known_files.h"
#include "tests/ui/flow_support.h"
#include "tests/ui/gui_test_support.h"
#include "tests/ui/test_registry.h"
#include "toolkit/control_text.h"
#include "toolkit/list_ex.h"
#include "ui/backup_list_page.h"
#include "ui/controls/file_tree.h"
#include "ui/decrypt_progress_window.h"
#include "ui/decryption_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/scan_page.h"
#include "ui/settings.h"

namespace vesmar {

namespace fs = std::filesystem;
using C = RecoveryCategory;
using test::ClickNode;
using test::ClickRow;
using test::NodeCount;
using test::WhenShown;

namespace {

constexpr int kScanTimeoutMs = 60000;
const QString kDemoName = QStringLiteral("Demo iPhone");
const QString kLockedName = QStringLiteral("Locked iPhone");
const QString kSlowName = QStringLiteral("Slow iPhone");
const char* kPassword = "fixture password";

// Answers the next message box with OK or Cancel, remembering its text; then `next`.
void AnswerBox(bool ok, QString* text = nullptr, std::function<void()> next = {}) {
  WhenShown<MessageBox>(
      [ok, text, next](MessageBox* box) {
        if (text) *text = ControlText(box->Control(QStringLiteral("message")));
        if (next) next();
        QTest::mouseClick(box->Control<QAbstractButton>(ok ? QStringLiteral("okbtn") : QStringLiteral("cancelbtn")),
                          Qt::LeftButton);
      },
      kScanTimeoutMs);
}

// Types `password` into the next password dialog and clicks OK; then `next`.
void TypePassword(const QString& password, std::function<void()> next = {}) {
  WhenShown<DecryptionWindow>(
      [password, next](DecryptionWindow* dialog) {
        QTest::keyClicks(dialog->Control(QStringLiteral("EditPassword")), password);
        if (next) next();
        QTest::mouseClick(dialog->Control<QAbstractButton>(QStringLiteral("BtnOK")), Qt::LeftButton);
      },
      kScanTimeoutMs);
}

}  // namespace

class ScanFlowTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    const fs::path catalogue = test::CatalogueFolder();
    demo_ = catalogue / "0000000000000000000000000000000000000001";
    QVERIFY(demo::WriteDemoBackup(demo_).ok());
    test::WriteEncryptedCopy(demo_, catalogue / "0000000000000000000000000000000000000002", kLockedName.toStdString(),
                             kPassword);
    // One whose key derivation takes a while, so that its decryption can be stopped.
    test::WriteEncryptedCopy(demo_, catalogue / "0000000000000000000000000000000000000003", kSlowName.toStdString(),
                             kPassword, 1'500'000);
    // What the engine finds, before any window scans (a decryption would share its folder).
    engine_ = test::CountWithEngine(demo_);
    QVERIFY(engine_.records.at(C::Messages) > engine_.conversations);  // counts messages, lists conversations
    QVERIFY(engine_.deletedConversations > 0);
  }

  void init() {
    main_ = std::make_unique<MainWindow>();
    QVERIFY(main_->ShowCentered());
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
  }
  void cleanup() {
    test::CancelPendingWindowActions();
    // A scan still running is stopped without asking; the window goes.
    main_.reset();
  }

  void backupPageListsTheCatalogueWithLockAndColumns() {
    ChooseBackupSource();
    ListEx* list = BackupList();
    QCOMPARE(list->model()->rowCount(), 3);
    const int locked = test::RowWithText(list, kLockedName);
    const int demo = test::RowWithText(list, kDemoName);
    QVERIFY(locked >= 0 && demo >= 0);
    // The lock marks the encrypted one (the two pictures differ).
    const QIcon lockedIcon = list->model()->index(locked, 0).data(Qt::DecorationRole).value<QIcon>();
    const QIcon openIcon = list->model()->index(demo, 0).data(Qt::DecorationRole).value<QIcon>();
    QVERIFY(!lockedIcon.isNull() && !openIcon.isNull());
    QVERIFY(lockedIcon.pixmap(48, 26).toImage() != openIcon.pixmap(48, 26).toImage());
    QCOMPARE(list->model()->index(demo, 1).data().toString(), QStringLiteral("2020-11-22 08:05:09"));
    // Every column is wide enough for its title.
    for (int column = 0; column < 3; ++column) {
      const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
      QVERIFY2(list->columnWidth(column) >= list->header()->fontMetrics().horizontalAdvance(title), qPrintable(title));
    }
    // Start Scan needs a selected row.
    auto* scan = Page().Control<QAbstractButton>(QStringLiteral("BtnScan"));
    QVERIFY(scan->isEnabled());
    list->clearSelection();
    QVERIFY(!scan->isEnabled());
    ClickRow(list, demo);
    QVERIFY(scan->isEnabled());
  }

  void demoBackupScanShowsTheEnginesCounts() {
    QSignalSpy started(&Scan(), &ScanPage::scanStarted);
    ScanRow(kDemoName);
    QTRY_VERIFY_WITH_TIMEOUT(!Scan().IsScanning(), kScanTimeoutMs);
    QCOMPARE(started.size(), 1);
    QCOMPARE(MainPage(), 1);
    // Every category node reads the engine's own count; filled ones are checked and clickable.
    for (const auto& [category, records] : engine_.records) {
      QTreeWidgetItem* node = Scan().CategoryNode(category);
      QVERIFY(node);
      QCOMPARE(NodeCount(node->text(0)), static_cast<long>(records));
      QCOMPARE(bool(node->flags() & Qt::ItemIsEnabled), records > 0);
      if (records > 0) QCOMPARE(node->checkState(0), Qt::Checked);
    }
    // The first filled category is selected and listed; the tool bars of a finished scan show.
    QCOMPARE(Tree()->currentItem(), Scan().CategoryNode(C::CameraRoll));
    QCOMPARE(DataList()->model()->rowCount(), static_cast<int>(engine_.records.at(C::CameraRoll)));
    QVERIFY(Scan().Control(QStringLiteral("ReocveryToolBar"))->isVisible());
    QVERIFY(!Scan().Control(QStringLiteral("ScanToolBar"))->isVisible());
    QVERIFY(Scan().Control<QAbstractButton>(QStringLiteral("BtnRecovery"))->isEnabled());
    QCOMPARE(ControlText(Scan().Control(QStringLiteral("LblStatistics"))),
             QString::fromStdU16String(engine_.statisticsLine));
  }

  void listsFilterAndCheckBoxesFollowTheSelection() {
    ScanRow(kDemoName);
    QTRY_VERIFY_WITH_TIMEOUT(!Scan().IsScanning(), kScanTimeoutMs);
    ClickNode(Tree(), Scan().CategoryNode(C::Messages));
    QAbstractItemModel* rows = DataList()->model();
    QCOMPARE(rows->rowCount(), static_cast<int>(engine_.conversations));
    QCOMPARE(ControlText(Scan().Control(QStringLiteral("Col1"))), QStringLiteral("User Name"));
    // Deleted conversations first, in their colour, also when selected.
    const QColor deleted(0xF3, 0x73, 0x02);
    QCOMPARE(rows->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), deleted);
    QCOMPARE(DataList()->currentIndex().row(), 0);
    QVERIFY(DataList()->selectionModel()->isRowSelected(0, {}));
    QVERIFY(OrangePixels(0) > 20);
    ClickRow(DataList(), static_cast<int>(engine_.conversations) - 1);  // a live row: no orange
    QCOMPARE(OrangePixels(static_cast<int>(engine_.conversations) - 1), 0);

    // Only the deleted items: the live rows leave the list and the selected count.
    const long total = SelectedItems();
    auto* filter = Scan().Control<QAbstractButton>(QStringLiteral("OptOnOffFilter"));
    QVERIFY(filter->isVisible());
    QCOMPARE(filter->accessibleName(), QStringLiteral("Only display deleted items"));
    QTest::mouseClick(filter, Qt::LeftButton);
    const auto live = static_cast<long>(engine_.conversations - engine_.deletedConversations);
    QCOMPARE(rows->rowCount(), static_cast<int>(engine_.deletedConversations));
    QVERIFY(Scan().Control(QStringLiteral("LblFilterCount"))->isVisible());
    QCOMPARE(ControlText(Scan().Control(QStringLiteral("LblFilterCount"))),
             QStringLiteral("Files Filtered: %1 item(s)").arg(engine_.deletedConversations));
    QCOMPARE(SelectedItems(), total - live);
    // Kept per category: another category and back.
    ClickNode(Tree(), Scan().CategoryNode(C::Notes));
    QVERIFY(!filter->isChecked());
    ClickNode(Tree(), Scan().CategoryNode(C::Messages));
    QVERIFY(filter->isChecked());
    QTest::mouseClick(filter, Qt::LeftButton);
    QCOMPARE(rows->rowCount(), static_cast<int>(engine_.conversations));
    QCOMPARE(SelectedItems(), total);

    // One row unchecked with Space: the category is partly checked, in the tree and the header.
    DataList()->setFocus();
    QTest::keyClick(DataList(), Qt::Key_Home);
    QTest::keyClick(DataList(), Qt::Key_Space);
    QCOMPARE(rows->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(SelectedItems(), total - 1);
    QCOMPARE(Scan().CategoryNode(C::Messages)->checkState(0), Qt::PartiallyChecked);
    auto* all = Scan().Control<QCheckBox>(QStringLiteral("CheckAll"));
    QCOMPARE(all->checkState(), Qt::PartiallyChecked);
    QCOMPARE(all->accessibleName(), QStringLiteral("Select all"));
    // The header's box selects the whole category again, the tree node's box unselects it.
    QTest::mouseClick(all, Qt::LeftButton);
    QCOMPARE(SelectedItems(), total);
    QCOMPARE(rows->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Space);
    QCOMPARE(Scan().CategoryNode(C::Messages)->checkState(0), Qt::Unchecked);
    QCOMPARE(SelectedItems(), total - static_cast<long>(engine_.conversations));
    QCOMPARE(all->checkState(), Qt::Unchecked);
    QVERIFY(!Scan().Control(QStringLiteral("BtnPrint"))->isEnabled());    // nothing of Messages chosen
    QVERIFY(Scan().Control(QStringLiteral("BtnRecovery"))->isEnabled());  // other categories are
  }

  void appFoldersOpenAndGoBack() {
    ScanRow(kDemoName);
    QTRY_VERIFY_WITH_TIMEOUT(!Scan().IsScanning(), kScanTimeoutMs);
    ClickNode(Tree(), Scan().CategoryNode(C::AppPhotos));
    QAbstractItemModel* rows = DataList()->model();
    QVERIFY(rows->rowCount() > 0);
    QCOMPARE(rows->index(0, 1).data().toString(), QStringLiteral("Folder"));
    const QRect first = DataList()->visualRect(rows->index(0, 1));
    // A double click as a user makes it: a click, then the second press.
    QTest::mouseClick(DataList()->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(DataList()->viewport(), Qt::LeftButton, {}, first.center());
    auto* back = Scan().Control<QAbstractButton>(QStringLiteral("BtnBackAppDir"));
    QVERIFY(back->isVisible());
    QCOMPARE(ControlText(Scan().Control(QStringLiteral("Col2"))), QStringLiteral("App Name"));
    QVERIFY(rows->rowCount() > 0);
    QTest::mouseClick(back, Qt::LeftButton);
    QVERIFY(!back->isVisible());
    QCOMPARE(rows->index(0, 1).data().toString(), QStringLiteral("Folder"));
  }

  void encryptedBackupAsksAgainAfterAWrongPassword() {
    ChooseBackupSource();
    // Wrong password: the decryption window shows while the tool runs, then MSG0302 and the
    // password dialog again; the right one scans.
    QString information;
    bool decrypting = false;
    TypePassword(QStringLiteral("not the password"), [&] {
      WhenShown<DecryptProgressWindow>([&](DecryptProgressWindow*) { decrypting = true; }, kScanTimeoutMs);
      AnswerBox(true, &information, [] { TypePassword(QString::fromLatin1(kPassword)); });
    });
    ClickRow(BackupList(), test::RowWithText(BackupList(), kLockedName));
    QTest::mouseClick(Page().Control<QAbstractButton>(QStringLiteral("BtnScan")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(MainPage() == 1 && !Scan().IsScanning(), kScanTimeoutMs);
    QCOMPARE(information, Settings::Instance().Message(QStringLiteral("MSG0302")));
    QVERIFY(decrypting);
    QVERIFY(!test::VisibleWindow<DecryptProgressWindow>());
    for (const auto& [category, records] : engine_.records) {
      QCOMPARE(NodeCount(Scan().CategoryNode(category)->text(0)), static_cast<long>(records));
    }
  }

  void stopDuringTheDecryptionGoesBackToTheStartPage() {
    ChooseBackupSource();
    TypePassword(QString::fromLatin1(kPassword));
    ClickRow(BackupList(), test::RowWithText(BackupList(), kSlowName));
    AnswerBox(true);  // the stop question
    QTest::mouseClick(Page().Control<QAbstractButton>(QStringLiteral("BtnScan")), Qt::LeftButton);
    DecryptProgressWindow* window = nullptr;
    QTRY_VERIFY((window = test::VisibleWindow<DecryptProgressWindow>()) != nullptr);
    QTest::mouseClick(window->Control<QAbstractButton>(QStringLiteral("BtnStop")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Scan().IsScanning(), kScanTimeoutMs);
    QTRY_VERIFY(!test::VisibleWindow<DecryptProgressWindow>());
    // The start page can start again.
    QVERIFY(Page().Control(QStringLiteral("BtnScan"))->isEnabled());
  }

  void pauseHoldsTheScanAndStopEndsIt() {
    const fs::path large = test::CatalogueFolder().parent_path() / "large";
    test::WriteLargeCameraRoll(large, 3000);
    ChooseFolder(large);
    // As soon as the scan page shows, pause.
    QTRY_VERIFY_WITH_TIMEOUT(MainPage() == 1, kScanTimeoutMs);
    auto* pause = Scan().Control<QAbstractButton>(QStringLiteral("BtnScanPause"));
    QVERIFY(pause->isVisible());
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(Scan().IsPaused());
    QCOMPARE(pause->text(), Settings::Instance().Message(QStringLiteral("MSG0506")));
    QTest::qWait(100);  // the reports made before the pause arrive
    const int held = Scan().Control<QProgressBar>(QStringLiteral("ProgressScan"))->value();
    QTest::qWait(300);
    QVERIFY2(Scan().IsScanning(), "the scan ended while paused");
    QCOMPARE(Scan().Control<QProgressBar>(QStringLiteral("ProgressScan"))->value(), held);
    // Stop asks; Cancel keeps it paused.
    AnswerBox(false);
    QTest::mouseClick(Scan().Control<QAbstractButton>(QStringLiteral("BtnScanStop")), Qt::LeftButton);
    QVERIFY(Scan().IsPaused() && Scan().IsScanning());
    AnswerBox(true);
    QTest::mouseClick(Scan().Control<QAbstractButton>(QStringLiteral("BtnScanStop")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Scan().IsScanning(), kScanTimeoutMs);
    QVERIFY(Scan().Control<QProgressBar>(QStringLiteral("ProgressScan"))->value() < 99);
    QVERIFY(Scan().Control<QAbstractButton>(QStringLiteral("BtnHome"))->isVisible());
    // Stopped in its first step: nothing was found, and the page says it was stopped.
    QCOMPARE(ControlText(Scan().Control(QStringLiteral("LblScanInfoTitle"))),
             Settings::Instance().Message(QStringLiteral("MSG0517")));
    fs::remove_all(large);
  }

  void homeAndCloseAskWhileThereAreResults() {
    ScanRow(kDemoName);
    QTRY_VERIFY_WITH_TIMEOUT(!Scan().IsScanning(), kScanTimeoutMs);
    auto* home = Scan().Control<QAbstractButton>(QStringLiteral("BtnHome"));
    QString asked;
    AnswerBox(false, &asked);
    QTest::mouseClick(home, Qt::LeftButton);
    QCOMPARE(asked, Settings::Instance().Message(QStringLiteral("MSG0510")));
    QCOMPARE(MainPage(), 1);
    QSignalSpy closed(main_.get(), &MainWindow::closed);
    AnswerBox(false, &asked);
    QTest::mouseClick(main_->Control<QAbstractButton>(QStringLiteral("closebtn")), Qt::LeftButton);
    QCOMPARE(asked, Settings::Instance().Message(QStringLiteral("MSG0511")));
    QVERIFY(main_->isVisible());
    QCOMPARE(closed.size(), 0);
    AnswerBox(true);
    QTest::mouseClick(home, Qt::LeftButton);
    QCOMPARE(MainPage(), 0);
    QCOMPARE(NodeCount(Scan().CategoryNode(C::Messages)->text(0)), 0L);
    // With nothing found any more, closing asks nothing.
    QTest::mouseClick(main_->Control<QAbstractButton>(QStringLiteral("closebtn")), Qt::LeftButton);
    QCOMPARE(closed.size(), 1);
  }

  void closingDuringAScanStopsItFirst() {
    const fs::path large = test::CatalogueFolder().parent_path() / "large";
    test::WriteLargeCameraRoll(large, 3000);
    ChooseFolder(large);
    QTRY_VERIFY_WITH_TIMEOUT(MainPage() == 1, kScanTimeoutMs);
    QSignalSpy closed(main_.get(), &MainWindow::closed);
    AnswerBox(true);
    QTest::mouseClick(main_->Control<QAbstractButton>(QStringLiteral("closebtn")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, kScanTimeoutMs);
    QVERIFY(!Scan().IsScanning());
    fs::remove_all(large);
  }

  // A database that cannot be read is said on the tool bar and named in its tooltip; the rest of
  // the backup is still shown.
  void anUnreadableDatabaseIsToldNotCountedAsEmpty() {
    const fs::path damaged = test::CatalogueFolder().parent_path() / "damaged-messages";
    fs::remove_all(damaged);
    QVERIFY(demo::WriteDemoBackup(damaged).ok());
    bool replaced = false;
    for (const auto& item : fs::recursive_directory_iterator(damaged)) {
      if (item.path().filename() != std::string(well_known::kMessages)) continue;
      fs::remove(item.path());
      std::ofstream(item.path(), std::ios::binary) << std::string(8192, 'q');
      replaced = true;
    }
    QVERIFY(replaced);
    ChooseFolder(damaged);
    QTRY_VERIFY_WITH_TIMEOUT(MainPage() == 1 && !Scan().IsScanning(), kScanTimeoutMs);
    QWidget* label = Scan().Control(QStringLiteral("LblScanWarnings"));
    QVERIFY(label);
    QTRY_VERIFY(label->isVisible());
    QVERIFY2(ControlText(label).startsWith(QStringLiteral("1 file(s)")), qPrintable(ControlText(label)));
    QVERIFY2(label->toolTip().contains(QString::fromLatin1(well_known::kMessages.data(), well_known::kMessages.size())),
             qPrintable(label->toolTip()));
    QCOMPARE(NodeCount(Scan().CategoryNode(C::CameraRoll)->text(0)),
             static_cast<long>(engine_.records.at(C::CameraRoll)));
    // Home and the demo scan again: the warning goes.
    AnswerBox(true);
    QTest::mouseClick(Scan().Control<QAbstractButton>(QStringLiteral("BtnHome")), Qt::LeftButton);
    ScanRow(kDemoName);
    QTRY_VERIFY_WITH_TIMEOUT(!Scan().IsScanning(), kScanTimeoutMs);
    QVERIFY(!label->isVisible());
  }

  void aFolderWithoutBackupIsRefusedAndAskedAgain() {
    const fs::path empty = test::CatalogueFolder().parent_path() / "not-a-backup";
    fs::create_directories(empty);
    ChooseBackupSource();
    QString asked;
    AnswerBox(false, &asked);
    ChooseFolder(empty);
    QTRY_VERIFY(!asked.isEmpty());
    QCOMPARE(asked, QStringLiteral("Can not found the backup file, do you want to try again?"));
    QVERIFY(!Scan().IsScanning());
    QCOMPARE(MainPage(), 0);
  }

  void everyControlAUserActsOnHasAName() {
    ScanRow(kDemoName);
    QTRY_VERIFY_WITH_TIMEOUT(!Scan().IsScanning(), kScanTimeoutMs);
    // On every page: the start page's two sources, and the scan page with its results.
    for (QWidget* w : main_->findChildren<QWidget*>()) {
      const bool acted = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                         qobject_cast<QLineEdit*>(w) || qobject_cast<QProgressBar*>(w);
      // A list's header row is announced through its columns' titles.
      if (!acted || qobject_cast<QHeaderView*>(w)) continue;
      // What a screen reader announces.
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
      QVERIFY(accessible);
      QVERIFY2(!accessible->text(QAccessible::Name).trimmed().isEmpty(),
               qPrintable(w->objectName() + QLatin1Char(' ') + w->metaObject()->className()));
    }
    QCOMPARE(main_->Control(QStringLiteral("OptBackupFile"))->accessibleName(), QStringLiteral("iTunes Backup"));
    QCOMPARE(main_->Control(QStringLiteral("closebtn"))->accessibleName(), QStringLiteral("Close"));
  }

 private:
  ScanPage& Scan() { return main_->Scan(); }
  BackupListPage& Page() { return main_->BackupList(); }
  ListEx* BackupList() { return Page().Control<ListEx>(QStringLiteral("BackupFileList")); }
  ListEx* DataList() { return Scan().Control<ListEx>(QStringLiteral("DataList")); }
  FileTree* Tree() { return Scan().Control<FileTree>(QStringLiteral("NodeTree")); }
  int MainPage() { return main_->Control<QStackedWidget>(QStringLiteral("MainTabPage"))->currentIndex(); }

  void ChooseBackupSource() {
    QTest::mouseClick(main_->Control<QAbstractButton>(QStringLiteral("OptBackupFile")), Qt::LeftButton);
    QCOMPARE(main_->Control<QStackedWidget>(QStringLiteral("TabPage"))->currentIndex(), 1);
  }

  void ScanRow(const QString& name) {
    ChooseBackupSource();
    const int row = test::RowWithText(BackupList(), name);
    QVERIFY(row >= 0);
    ClickRow(BackupList(), row);
    QTest::mouseClick(Page().Control<QAbstractButton>(QStringLiteral("BtnScan")), Qt::LeftButton);
  }

  // Select Folder, and the folder chosen in the folder dialog.
  void ChooseFolder(const fs::path& folder) {
    ChooseBackupSource();
    const QString path = QString::fromStdString(folder.string());
    WhenShown<QFileDialog>([path](QFileDialog* dialog) {
      dialog->setDirectory(path);
      dialog->selectFile(path);
      static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(Page().Control<QAbstractButton>(QStringLiteral("BtnSelDir")), Qt::LeftButton);
  }

  // The selected item count of the statistics line ("You select 1.00 KB in 7 item(s) of ...").
  long SelectedItems() {
    const QString line = ControlText(Scan().Control(QStringLiteral("LblStatistics")));
    static const QRegularExpression number(QStringLiteral("in (\\d+) item"));
    const auto match = number.match(line);
    return match.hasMatch() ? match.captured(1).toLong() : -1;
  }

  // Pixels in the deleted colour drawn in a row of the data list.
  int OrangePixels(int row) {
    QCoreApplication::processEvents();
    const QImage image = DataList()->viewport()->grab().toImage();
    const QRect rect = DataList()->visualRect(DataList()->model()->index(row, 1)) & image.rect();
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        count += c.red() > 200 && c.green() > 80 && c.green() < 160 && c.blue() < 80;
      }
    }
    return count;
  }

  std::unique_ptr<MainWindow> main_;
  fs::path demo_;
  test::EngineCounts engine_;
};

VESMAR_GUI_TEST(scan_flow, ScanFlowTest)

}  // namespace vesmar

#include "scan_flow_test.moc"
