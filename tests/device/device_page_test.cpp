/*
 * Checks what the device page's logic does on each tick and on a scan click, first against a
 * driver whose answers the test scripts, then against the real backup driver talking to the fake
 * device. The table test fixes, for each starting state, the tab shown, the number of connects and
 * disconnects, the number of stop requests counted in the shared `StopRequests` counter, and the
 * description built from the device's name, class and version. The scan test covers the password
 * prompt for a device that encrypts its backups. The last test follows a plug and an unplug from
 * start to end.
 */
#include "device/device_page_logic.h"

#include <gtest/gtest.h>

#include "device/device_backup.h"
#include "tests/device/fake/fake_device.h"

namespace vesmar {
namespace {

// A driver whose answers the test sets and whose calls it counts.
struct ScriptedDriver final : IDeviceDriver {
  // `handle` is what `HasDevice` reports, and `Connect` and `Disconnect` change it. `present` is
  // what `IsDevicePresent` reports, and `finished` is what `Finished` reports.
  bool handle = false, present = false, finished = true, encrypts = false;
  int connectResult = 0;
  std::string name = "Anna's iPhone", cls = "iPhone", version = "14.3", password = "right";
  int connects = 0, disconnects = 0;
  std::vector<std::string> passwords;

  bool HasDevice() const override { return handle; }
  bool IsDevicePresent() override { return present; }
  bool Finished() const override { return finished; }
  // Succeeds only when `connectResult` is 0. `willEncrypt` reports `encrypts` only when the
  // connect succeeded.
  Status Connect(bool& willEncrypt) override {
    ++connects;
    handle = connectResult == 0;
    willEncrypt = handle && encrypts;
    return handle ? Status() : Status::DeviceUnavailable("scripted: no device");
  }
  void Disconnect() override {
    ++disconnects;
    handle = false;
  }
  // The comma operator fills `out` first and then returns a success `Status`.
  Status GetDeviceName(std::string& out) override { return out = name, Status(); }
  Status GetDeviceClass(std::string& out) override { return out = cls, Status(); }
  Status GetProductVersion(std::string& out) override { return out = version, Status(); }
  // Records every password tried, in order. Accepting the right one clears `encrypts`, so a later
  // connect reports no encryption.
  Status ChangePassword(const std::string& p) override {
    passwords.push_back(p);
    if (p != password) return Status::WrongPassword("scripted: refused");
    encrypts = false;
    return Status();
  }
};

TEST(DevicePageTest, TicksFollowTheSoftwareAndTheDevice) {
  struct Case {
    const char* what;
    bool software, handle, present, finished;
    int connectResult;
    std::string version;
    DevicePageTab tab;
    int connects, disconnects, stops;
    const char16_t* description;
  };
  // For example, in "attached" there is no handle yet but the device is present. The tick is then
  // expected to connect once, read the name, class and version into "name(class version)",
  // disconnect, and raise one stop request. In "no version", the empty version drops the space and
  // the version, leaving "name(class)".
  const Case cases[] = {
      {"no multiplexer", false, false, true, true, 0, "14.3", DevicePageTab::NoSoftware, 0, 0, 0, u""},
      {"still connected", true, true, true, true, 0, "14.3", DevicePageTab::WaitingForDevice, 0, 0, 0, u""},
      {"attached", true, false, true, true, 0, "14.3", DevicePageTab::DeviceConnected, 1, 1, 1,
       u"Anna's iPhone(iPhone 14.3)"},
      {"no version", true, false, true, true, 0, "", DevicePageTab::DeviceConnected, 1, 1, 1, u"Anna's iPhone(iPhone)"},
      {"unplugged", true, true, false, true, -1, "14.3", DevicePageTab::WaitingForDevice, 1, 1, 1, u""},
      {"backup still ending", true, true, false, false, 0, "14.3", DevicePageTab::WaitingForDevice, 0, 0, 1, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedDriver driver;
    driver.handle = c.handle;
    driver.present = c.present;
    driver.finished = c.finished;
    driver.connectResult = c.connectResult;
    driver.version = c.version;
    const bool software = c.software;
    // Whether the multiplexer software is installed comes from the injected callable, so each case
    // can say no.
    DevicePageLogic page(driver, [software] { return software; });
    page.Initialise();
    // Reset after `Initialise`, so that only the stop requests raised by the tick itself are
    // counted.
    StopRequests = 0;
    page.Tick();
    EXPECT_EQ(page.tab(), c.tab);
    EXPECT_EQ(driver.connects, c.connects);
    EXPECT_EQ(driver.disconnects, c.disconnects);
    EXPECT_EQ(StopRequests.load(), c.stops);
    EXPECT_EQ(page.description(), c.description);
  }
  // Leaves the process-wide counter at zero for later tests.
  StopRequests = 0;
}

TEST(DevicePageTest, ScanOfAnEncryptingDeviceAsksForItsPasswordFirst) {
  ScriptedDriver driver;
  driver.present = true;
  driver.encrypts = true;
  DevicePageLogic page(driver, [] { return true; });
  // With the device present and no handle, the tick connects through the driver, which reports
  // that the backup will encrypt.
  page.Tick();
  ASSERT_TRUE(page.willEncrypt());
  std::u16string scanPassword = u"untouched";
  using Click = DevicePageLogic::ScanClick;
  EXPECT_EQ(page.OnScanClick([] { return std::nullopt; }, scanPassword), Click::Cancelled);
  // The driver refuses "wrong". The page must report the refusal, leave `scanPassword` unchanged
  // and still expect encryption.
  EXPECT_EQ(page.OnScanClick([] { return std::u16string(u"wrong"); }, scanPassword), Click::PasswordRefused);
  EXPECT_EQ(scanPassword, u"untouched");
  EXPECT_TRUE(page.willEncrypt());
  EXPECT_EQ(page.OnScanClick([] { return std::u16string(u"right"); }, scanPassword), Click::StartScan);
  EXPECT_EQ(scanPassword, u"right");
  // Each password the prompt returned was passed on to the driver, in the order the clicks were
  // made.
  EXPECT_EQ(driver.passwords, (std::vector<std::string>{"wrong", "right"}));
  // Encryption is off now: the next click starts the scan without asking.
  EXPECT_EQ(page.OnScanClick(
                []() -> std::optional<std::u16string> {
                  // Fails the test if the page prompts again once encryption is off.
                  ADD_FAILURE();
                  return std::nullopt;
                },
                scanPassword),
            Click::StartScan);
}

TEST(DevicePageTest, RealDriverFollowsPlugAndUnplug) {
  // Uses the process-wide real driver. With no fake device alive, `Initialise` is expected to show
  // the waiting tab.
  auto& driver = DeviceBackup::GetInstance();
  DevicePageLogic page(driver, [] { return true; });
  EXPECT_EQ(page.Initialise(), DevicePageTab::WaitingForDevice);
  {
    fake::FakeDeviceConfig config;
    config.deviceName = "Test iPad";
    config.deviceClass = "iPad";
    // While it lives, the fake device points the usbmux socket address at itself, so the real
    // driver finds it on the next tick. The "14.3" in the description comes from the fake's own
    // default version, because this config does not set one.
    fake::FakeDevice device(config);
    page.Tick();
    EXPECT_EQ(page.tab(), DevicePageTab::DeviceConnected);
    EXPECT_EQ(page.description(), u"Test iPad(iPad 14.3)");
    page.Tick();  // nothing changed
    EXPECT_EQ(page.tab(), DevicePageTab::DeviceConnected);
    // `Unplug` empties the device list and closes every open connection. The next tick is expected
    // to go back to waiting and drop the driver's handle.
    device.Unplug();
    page.Tick();
    EXPECT_EQ(page.tab(), DevicePageTab::WaitingForDevice);
    EXPECT_FALSE(driver.HasDevice());
  }
  // Leaves the stop counter at zero for later tests.
  StopRequests = 0;
}

}  // namespace
}  // namespace vesmar
