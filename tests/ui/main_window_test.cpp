// The main window: built from the embedded skin with its pages in place, choosing the source,
// keys, what the scan page tells it, closing, and the single running instance.
#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include "platform/single_instance.h"
#include "tests/ui/gui_test_support.h"
#include "tests/ui/test_registry.h"
#include "toolkit/control_text.h"
#include "ui/backup_list_page.h"
#include "ui/device_page.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/scan_page.h"
#include "ui/settings.h"
#include "ui/start_up.h"

namespace vesmar {
namespace {

// Counts the key presses that reach a control.
struct KeyCounter : QObject {
  // Key codes in the order they arrived.
  QList<int> keys;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys << static_cast<QKeyEvent*>(event)->key();
    // Returning false lets each key go on to the control, so counting does not change what the
    // control does.
    return false;
  }
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // A fresh window for each test, shown and exposed before any click, so clicks land on mapped
  // widgets and no state carries over between tests.
  void init() {
    main_ = std::make_unique<MainWindow>();
    QVERIFY(main_->ShowCentered());
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
  }
  void cleanup() { main_.reset(); }

  void buildsFromTheEmbeddedSkin() {
    QCOMPARE(main_->windowTitle(), QStringLiteral("Vesmar iPhone Data Recovery"));
    QCOMPARE(main_->size(), QSize(1000, 650));
    QCOMPARE(main_->minimumSize(), QSize(1000, 650));
    QCOMPARE(main_->Chrome().CaptionRect(), QRect(0, 0, 1000, 90));
    QCOMPARE(main_->Chrome().SizeBox(), QMargins(4, 4, 4, 4));
    // The scan driver plugin finds the program's main window by this object name.
    QCOMPARE(main_->objectName(), QStringLiteral("FileRecoveryWnd"));
    // The product name is compared with QTRY, which polls until the label shows the MSG1209 text
    // or the wait times out.
    QTRY_COMPARE(ControlText(main_->Control(QStringLiteral("LblProductName"))),
                 Settings::Instance().Message(QStringLiteral("MSG1209")));
    QCOMPARE(main_->Control<QStackedWidget>(QStringLiteral("MainTabPage"))->currentIndex(), 0);
  }

  void pagesSitInTheirPlacesWithTheirTexts() {
    const std::pair<const char*, QWidget*> pages[] = {{"DevicePageHost", &main_->Device()},
                                                      {"BackupPageHost", &main_->BackupList()},
                                                      {"ScanPageHost", &main_->Scan()}};
    // Each page must be parented to the host widget of the same name in the main layout.
    for (const auto& [host, page] : pages) QCOMPARE(page->parentWidget(), main_->Control(QLatin1String(host)));
    // Each page built its own layout and took the texts of its section.
    QVERIFY(main_->Device().Control(QStringLiteral("TabIosDevice")));
    QCOMPARE(ControlText(main_->BackupList().Control(QStringLiteral("BtnSelDir"))), QStringLiteral("Select Folder"));
    QVERIFY(main_->Scan().Control(QStringLiteral("NodeTree")));
  }

  void choosingASourceSwitchesPageAndColours() {
    auto* tabs = main_->Control<QStackedWidget>(QStringLiteral("TabPage"));
    auto color = [this](const char* name) { return TextColor(main_->Control(QLatin1String(name))); };
    QCOMPARE(tabs->currentIndex(), 0);
    // Stack index 0 is the device page and 1 the backup page. The chosen source's two texts read
    // 0xFFFFFFFF and the other's 0xFF000000; each click swaps both the page and the colours.
    QCOMPARE(color("TxtIosDevice1"), 0xFFFFFFFFu);
    QCOMPARE(color("TxtBackupFile2"), 0xFF000000u);

    QTest::mouseClick(main_->Control<QAbstractButton>(QStringLiteral("OptBackupFile")), Qt::LeftButton);
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(!main_->Control<QAbstractButton>(QStringLiteral("OptIosDevice"))->isChecked());
    for (const char* name : {"TxtBackupFile1", "TxtBackupFile2"}) QCOMPARE(color(name), 0xFFFFFFFFu);
    for (const char* name : {"TxtIosDevice1", "TxtIosDevice2"}) QCOMPARE(color(name), 0xFF000000u);

    QTest::mouseClick(main_->Control<QAbstractButton>(QStringLiteral("OptIosDevice")), Qt::LeftButton);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(color("TxtIosDevice2"), 0xFFFFFFFFu);
    QCOMPARE(color("TxtBackupFile1"), 0xFF000000u);
  }

  void enterAndEscapeNeverReachTheControls() {
    QWidget* button = main_->Control(QStringLiteral("BtnScan"));
    main_->activateWindow();
    button->setFocus();
    KeyCounter counter;
    button->installEventFilter(&counter);
    // Escape, Return and Enter are all stopped before they reach the button's filter, while an
    // ordinary key gets through, and Escape does not close the window either.
    QTest::keyClick(button, Qt::Key_Escape);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter);
    QTest::keyClick(button, Qt::Key_A);
    QCOMPARE(counter.keys, QList<int>{Qt::Key_A});
    QVERIFY(main_->isVisible());
  }

  void scanPageEventsSwitchPagesAndShowErrors() {
    // Emitting the signal directly stands in for a real scan; a started scan moves the main stack
    // to its second page.
    emit main_->Scan().scanStarted(ScanSource::Device);
    QCOMPARE(main_->Control<QStackedWidget>(QStringLiteral("MainTabPage"))->currentIndex(), 1);

    QString title;
    QString text;
    QSize size;
    // The action is registered before the failure is emitted because the error box is modal: emit
    // returns only once the box closes, and the polling timer runs inside that modal loop to read
    // the box and close it.
    test::WhenShown<MessageBox>([&](MessageBox* box) {
      title = ControlText(box->Control(QStringLiteral("title")));
      text = ControlText(box->Control(QStringLiteral("message")));
      size = box->size();
      box->done(1);
    });
    emit main_->Scan().scanFailed();
    QTRY_VERIFY(!text.isEmpty());
    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(size, QSize(600, 200));
    // The message must carry a real line break, not the two characters of a written escape.
    QVERIFY(text.contains(QLatin1Char('\n')));
    QVERIFY(!text.contains(QStringLiteral("\\n")));
  }

  void maximizingSwapsTheTitleButtons() {
    QWidget* max = main_->Control(QStringLiteral("maxbtn"));
    QWidget* restore = main_->Control(QStringLiteral("restorebtn"));
    QVERIFY(max->isVisible() && !restore->isVisible());
    QTest::mouseClick(qobject_cast<QAbstractButton*>(max), Qt::LeftButton);
    // Maximizing and restoring go through the window system, so the state and the swapped buttons
    // are polled, not checked at once.
    QTRY_VERIFY(main_->isMaximized());
    QTRY_VERIFY(!max->isVisible() && restore->isVisible());
    QTest::mouseClick(qobject_cast<QAbstractButton*>(restore), Qt::LeftButton);
    QTRY_VERIFY(max->isVisible() && !restore->isVisible());
  }

  void closesWhenNoScanHoldsIt() {
    QSignalSpy closed(main_.get(), &MainWindow::closed);
    QTest::mouseClick(main_->Control<QAbstractButton>(QStringLiteral("closebtn")), Qt::LeftButton);
    // With no scan running, one click closes the window at once and emits closed exactly once.
    QCOMPARE(closed.size(), 1);
    QVERIFY(!main_->isVisible());
  }

  void secondStartShowsTheRunningWindow() {
    QTemporaryDir dir;
    SingleInstance first("vesmar-test", dir.path().toStdString());
    QVERIFY(first.Acquire());
    QVERIFY(ServeShowRequests(first, main_.get(), main_.get()));
    main_->showMinimized();
    QTRY_VERIFY(main_->isMinimized());

    std::atomic<bool> done = false;
    bool secondIsFirst = true;
    SingleInstance::Answer answer = SingleInstance::Answer::NoWindow;
    // The second start must run on its own thread. It blocks for up to 3000 ms waiting for its
    // answer, while this thread keeps processing events through QTRY_VERIFY, so the first instance
    // can show the window.
    std::thread second([&] {
      SingleInstance later("vesmar-test", dir.path().toStdString());
      secondIsFirst = later.Acquire();
      if (!secondIsFirst) answer = later.AskRunningToShow(3000);
      // done is atomic because this thread polls it while the other sets it; secondIsFirst and
      // answer are read only after join.
      done = true;
    });
    QTRY_VERIFY(done.load());
    second.join();
    QVERIFY(!secondIsFirst);
    QCOMPARE(answer, SingleInstance::Answer::Shown);
    QVERIFY(!main_->isMinimized());
  }

  void secondStartWhileTheFirstHasNoWindowGetsNoAnswer() {
    QTemporaryDir dir;
    // This first instance never calls ServeShowRequests, so the request finds no window, and it
    // waits only 200 ms before answering NoWindow.
    SingleInstance first("vesmar-test", dir.path().toStdString());
    QVERIFY(first.Acquire());
    SingleInstance later("vesmar-test", dir.path().toStdString());
    QVERIFY(!later.Acquire());
    QCOMPARE(later.AskRunningToShow(200), SingleInstance::Answer::NoWindow);
  }

 private:
  std::unique_ptr<MainWindow> main_;
};

VESMAR_GUI_TEST(main_window, MainWindowTest)

}  // namespace vesmar

#include "main_window_test.moc"
