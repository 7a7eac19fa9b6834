// The device page through its real controls: the hint when the USB multiplexer is missing and
// Retry; the simulated device found within the page's checks, its description, Start Scan and
// the scan of the backup it makes, with the engine's own counts; the password of a device that
// encrypts its backups.
#include <QAbstractButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include <atomic>
#include <memory>

#include "device/device_backup.h"
#include "tests/device/fake/fake_device.h"
#include "demo/demo_backup.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/ui/flow_support.h"
#include "tests/ui/gui_test_support.h"
#include "tests/ui/test_registry.h"
#include "toolkit/control_text.h"
#include "ui/decryption_window.h"
#include "ui/device_page.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/scan_page.h"
#include "ui/settings.h"

namespace vesmar {

using test::WhenShown;

namespace {

constexpr int kDeviceTimeoutMs = 60000;

// A driver that is never asked for anything while the multiplexer is missing.
struct AbsentDriver final : IDeviceDriver {
  bool HasDevice() const override { return false; }
  bool IsDevicePresent() override { return false; }
  bool Finished() const override { return true; }
  Status Connect(bool& willEncrypt) override {
    willEncrypt = false;
    return Status::DeviceUnavailable("no multiplexer");
  }
  void Disconnect() override {}
  Status GetDeviceName(std::string&) override { return Status::DeviceUnavailable("no device"); }
  Status GetDeviceClass(std::string&) override { return Status::DeviceUnavailable("no device"); }
  Status GetProductVersion(std::string&) override { return Status::DeviceUnavailable("no device"); }
  Status ChangePassword(const std::string&) override { return Status::DeviceUnavailable("no device"); }
};

int Tab(QWidget* page) { return FindControl<QStackedWidget>(page, QStringLiteral("TabIosDevice"))->currentIndex(); }

}  // namespace

class DeviceFlowTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(demo::WriteDemoBackup(phone_ / "demo").ok()); }

  void cleanup() {
    test::CancelPendingWindowActions();
    main_.reset();
    // The next test's simulated device is a new one.
    DeviceBackup::GetInstance().Disconnect();
  }

  void missingMultiplexerShowsItsHintUntilRetryFindsIt() {
    AbsentDriver driver;
    std::atomic<bool> installed = false;
    DevicePage page(
        nullptr, driver, [&installed] { return installed.load(); }, 50);
    page.resize(800, 500);
    page.show();
    QTRY_COMPARE(Tab(&page), static_cast<int>(DevicePageTab::NoSoftware));
    QTest::qWait(150);  // the checks go on and find nothing new
    QCOMPARE(Tab(&page), static_cast<int>(DevicePageTab::NoSoftware));
    auto* retry = page.Control<QAbstractButton>(QStringLiteral("BtnItunesRetry"));
    QVERIFY(retry->isVisible());
    installed = true;
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_COMPARE(Tab(&page), static_cast<int>(DevicePageTab::WaitingForDevice));
  }

  void simulatedDeviceIsFoundAndScanned() {
    fake::FakeDeviceConfig config;
    config.onBackup = fake::FullBackupFrom(phone_ / "demo");
    fake::FakeDevice device(config);
    // What the engine finds on the device, without a window (the device source files WhatsApp
    // media among the app files, so its counts are its own).
    const test::EngineCounts engine = test::CountDeviceWithEngine();
    QVERIFY(engine.records.at(RecoveryCategory::Messages) > 0);
    OpenMainWindow();
    QTRY_COMPARE_WITH_TIMEOUT(Tab(&main_->Device()), static_cast<int>(DevicePageTab::DeviceConnected),
                              kDeviceTimeoutMs);
    QCOMPARE(ControlText(main_->Device().Control(QStringLiteral("IphoneInfo"))),
             QStringLiteral("Test iPhone(iPhone 14.3)"));
    QSignalSpy ended(&main_->Scan(), &ScanPage::scanEnded);
    QTest::mouseClick(main_->Device().Control<QAbstractButton>(QStringLiteral("BtnDeviceScan")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kDeviceTimeoutMs);
    QCOMPARE(main_->Scan().Source(), ScanSource::Device);
    QCOMPARE(main_->Control<QStackedWidget>(QStringLiteral("MainTabPage"))->currentIndex(), 1);
    for (const auto& [category, records] : engine.records) {
      const QString node = main_->Scan().CategoryNode(category)->text(0);
      QVERIFY2(test::NodeCount(node) == static_cast<long>(records), qPrintable(node + QString::number(records)));
    }
    QCOMPARE(device.log().requests, (std::vector<std::string>{"Backup", "Backup"}));
  }

  void encryptingDeviceAsksItsPasswordUntilItFits() {
    fake::FakeDeviceConfig config;
    config.willEncrypt = true;
    config.backupPassword = "right";
    config.onBackup = fake::FullBackupFrom(phone_ / "demo");
    fake::FakeDevice device(config);
    OpenMainWindow();
    QTRY_COMPARE_WITH_TIMEOUT(Tab(&main_->Device()), static_cast<int>(DevicePageTab::DeviceConnected),
                              kDeviceTimeoutMs);
    auto* scan = main_->Device().Control<QAbstractButton>(QStringLiteral("BtnDeviceScan"));
    // A wrong password: MSG0302, the device keeps encrypting, no scan.
    QString said;
    Password(QStringLiteral("wrong"), [&said] {
      WhenShown<MessageBox>(
          [&said](MessageBox* box) {
            said = ControlText(box->Control(QStringLiteral("message")));
            QTest::mouseClick(box->Control<QAbstractButton>(QStringLiteral("okbtn")), Qt::LeftButton);
          },
          kDeviceTimeoutMs);
    });
    QTest::mouseClick(scan, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(said, Settings::Instance().Message(QStringLiteral("MSG0302")), kDeviceTimeoutMs);
    QVERIFY(device.willEncrypt());
    QVERIFY(!main_->Scan().IsScanning());
    // The right one switches the encryption off and scans.
    QTRY_VERIFY(scan->isEnabled());
    Password(QStringLiteral("right"));
    QSignalSpy ended(&main_->Scan(), &ScanPage::scanEnded);
    QTest::mouseClick(scan, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kDeviceTimeoutMs);
    QVERIFY(!device.willEncrypt());
    QCOMPARE(main_->Control<QStackedWidget>(QStringLiteral("MainTabPage"))->currentIndex(), 1);
  }

 private:
  void OpenMainWindow() {
    main_ = std::make_unique<MainWindow>();
    QVERIFY(main_->ShowCentered());
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
  }

  // Types the password into the device's password dialog and clicks OK; then `next`.
  static void Password(const QString& password, std::function<void()> next = {}) {
    WhenShown<DecryptionWindow>(
        [password, next](DecryptionWindow* dialog) {
          QTest::keyClicks(dialog->Control(QStringLiteral("EditPassword")), password);
          if (next) next();
          QTest::mouseClick(dialog->Control<QAbstractButton>(QStringLiteral("BtnOK")), Qt::LeftButton);
        },
        kDeviceTimeoutMs);
  }

  fixtures::TempDir phone_;
  std::unique_ptr<MainWindow> main_;
};

VESMAR_GUI_TEST(device_flow, DeviceFlowTest)

}  // namespace vesmar

#include "device_flow_test.moc"
