/*
 * Drives the DeviceBackup singleton against a FakeDevice, a simulated phone that logs the
 * notifications, lock operations and requests it receives. Each test builds the device, then calls
 * Connect, which reads the device's facts and takes the sync lock. It then calls Backup, whose
 * file messages come from the config's onBackup handler through a BackupPeer. Because the driver
 * is one shared instance, SetUp installs short timings and TearDown disconnects and clears the
 * progress callback, so nothing carries into the next test. Stops go through the process-wide
 * StopRequests counter.
 */
#include "device/device_backup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "device/plist_ptr.h"
#include "tests/device/fake/fake_device.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using fake::BackupPeer;
using fake::FakeDevice;
using fake::FakeDeviceConfig;

// A missing file reads as an empty string.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Short waits keep the tests fast. The sync lock is tried three times, 10 ms apart, before Connect
// goes on without it.
DeviceTimings QuickTimings() {
  DeviceTimings t;
  t.link = LinkTimings{50, 1000, 50, 3, 3000};
  t.syncLockTries = 3;
  t.syncLockRetryMs = 10;
  return t;
}

class DeviceBackupTest : public ::testing::Test {
 protected:
  void SetUp() override { driver.SetTimings(QuickTimings()); }
  // Disconnect ends any session the test left open. Clearing the progress callback keeps it from
  // writing into a vector that belonged to a finished test.
  void TearDown() override {
    driver.Disconnect();
    driver.SetProgress(nullptr, nullptr, 0);
  }
  DeviceBackup& driver = DeviceBackup::GetInstance();
  fixtures::TempDir temp;
};

TEST_F(DeviceBackupTest, ConnectReadsTheDeviceAndHoldsTheSyncLock) {
  // A plain session and a TLS session must give the same answers.
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS session" : "plain session");
    FakeDeviceConfig config;
    config.sessionTls = tls;
    config.productVersion = "12.1";
    FakeDevice device(config);
    // The flag starts true so the test sees Connect overwrite it with the device's setting.
    bool willEncrypt = true;
    ASSERT_THAT(driver.Connect(willEncrypt), IsOk());
    EXPECT_FALSE(willEncrypt);
    EXPECT_TRUE(driver.HasDevice());
    EXPECT_TRUE(driver.IsDevicePresent());
    std::string name, cls, version;
    EXPECT_THAT(driver.GetDeviceName(name), IsOk());  // answered from the cache
    EXPECT_THAT(driver.GetDeviceClass(cls), IsOk());
    EXPECT_THAT(driver.GetProductVersion(version), IsOk());
    EXPECT_EQ(name, "Test iPhone");
    EXPECT_EQ(cls, "iPhone");
    EXPECT_EQ(version, "12.1");
    // For a device reporting version 12.1 both layout flags are on. After Disconnect they read
    // false again.
    EXPECT_TRUE(driver.TwoLevelLayout());
    EXPECT_TRUE(driver.NewSchema());
    EXPECT_EQ(driver.Udid(), config.udid);

    auto log = device.log();
    // Connect subscribes to these five notifications and posts the three start messages in this
    // order, with the lock request between will-start and did-start.
    EXPECT_EQ(log.observed,
              (std::vector<std::string>{
                  "com.apple.itunes-client.syncCancelRequest", "com.apple.itunes-client.syncSuspendRequest",
                  "com.apple.itunes-client.syncResumeRequest", "com.apple.mobile.lockdown.host_attached",
                  "com.apple.mobile.lockdown.host_detached"}));
    EXPECT_EQ(log.posted, (std::vector<std::string>{"com.apple.itunes-mobdev.syncWillStart",
                                                    "com.apple.itunes-mobdev.syncLockRequest",
                                                    "com.apple.itunes-mobdev.syncDidStart"}));
    EXPECT_EQ(log.lockOps, std::vector<std::string>{"lock"});
    EXPECT_TRUE(log.escrowBagSent);
    EXPECT_GT(log.sessions, 0);

    // Disconnect posts did-finish and gives the lock back.
    driver.Disconnect();
    EXPECT_FALSE(driver.HasDevice());
    EXPECT_FALSE(driver.TwoLevelLayout());
    log = device.log();
    EXPECT_EQ(log.posted.back(), "com.apple.itunes-mobdev.syncDidFinish");
    EXPECT_EQ(log.lockOps.back(), "unlock");
  }
}

TEST_F(DeviceBackupTest, BackupWritesInfoPlistAndTheDevicesFiles) {
  FakeDeviceConfig config;
  // Without a phone number, Info.plist must leave the key out rather than write an empty value.
  config.phoneNumber.reset();
  config.files["/iTunes_Control/iTunes/iTunesPrefs"] = "prefs";
  config.onBackup = [](BackupPeer& peer) {
    // The request names the device's UDID as its target, and every uploaded name begins with that
    // UDID, which is the backup folder's name.
    const std::string udid = PlistText(plist_dict_get_item(peer.request(), "TargetIdentifier")).value_or("");
    EXPECT_EQ(PlistText(plist_dict_get_item(peer.request(), "SourceIdentifier")), udid);
    // A zero status means the request was answered without error.
    EXPECT_EQ(peer.FreeDiskSpace(), 0);
    // No folder is created first: the host makes the parents itself.
    EXPECT_EQ(peer.Upload({{udid + "/ab/ab12", "hashed file"}, {udid + "/Manifest.db", "manifest"}}, 40.0), 0);
    peer.Finish(0);
  };
  FakeDevice device(config);
  bool willEncrypt = false;
  ASSERT_THAT(driver.Connect(willEncrypt), IsOk());
  std::vector<int> reports;
  // The callback records each percent and returns 0, so it never asks to stop.
  driver.SetProgress(
      [](void* user, int percent) {
        static_cast<std::vector<int>*>(user)->push_back(percent);
        return 0;
      },
      &reports, 20);
  // Backup writes under root/UDID and creates root itself.
  ASSERT_THAT(driver.Backup(temp / "root", ""), IsOk());
  EXPECT_TRUE(driver.Finished());
  const fs::path folder = temp / "root" / config.udid;
  EXPECT_EQ(driver.GetBackupFolder(), folder);
  EXPECT_EQ(Read(folder / "ab/ab12"), "hashed file");
  EXPECT_EQ(Read(folder / "Manifest.db"), "manifest");
  // With weight 20, the device's 40% progress maps to 40 × 20 / 100 = 8, after the first report of
  // 0.
  EXPECT_EQ(reports, (std::vector<int>{0, 8}));

  const std::string info = Read(folder / "Info.plist");
  PlistPtr plist = PlistFromBytes(info.data(), info.size());
  ASSERT_TRUE(plist);
  EXPECT_EQ(PlistText(plist_dict_get_item(plist.get(), "Device Name")), "Test iPhone");
  EXPECT_EQ(PlistText(plist_dict_get_item(plist.get(), "Product Version")), "14.3");
  EXPECT_EQ(PlistText(plist_dict_get_item(plist.get(), "Unique Identifier")),
            "0123456789ABCDEF0123456789ABCDEF01234567");
  EXPECT_EQ(plist_dict_get_item(plist.get(), "Phone Number"), nullptr);
  EXPECT_EQ(plist_dict_get_item(plist.get(), "IMEI"), nullptr);
  plist_t files = plist_dict_get_item(plist.get(), "iTunes Files");
  // Only the one configured file under iTunes_Control appears, keyed by the last part of its path.
  EXPECT_EQ(plist_dict_get_size(files), 1u);
  EXPECT_NE(plist_dict_get_item(files, "iTunesPrefs"), nullptr);
  EXPECT_EQ(device.log().requests, std::vector<std::string>{"Backup"});
  // The exchange released the sync lock it held.
  EXPECT_EQ(device.log().lockOps, (std::vector<std::string>{"lock", "unlock"}));
}

TEST_F(DeviceBackupTest, DeviceErrorEndsTheBackupAndCleansTheFolder) {
  FakeDeviceConfig config;
  config.onBackup = [](BackupPeer& peer) {
    const std::string udid = PlistText(plist_dict_get_item(peer.request(), "TargetIdentifier")).value_or("");
    peer.Upload({{udid + "/Status.plist", "x"}, {udid + "/aa/aa11", "kept: only top-level files go"}});
    peer.Finish(105, "Backup refused");
  };
  FakeDevice device(config);
  bool willEncrypt = false;
  ASSERT_THAT(driver.Connect(willEncrypt), IsOk());
  // Backing up straight into temp makes the device folder temp/UDID.
  const Status refused = driver.Backup(temp.path(), "");
  EXPECT_THAT(refused, HasKind(Status::Kind::DeviceError));
  EXPECT_EQ(refused.errorNumber(), 105);
  const fs::path folder = temp / config.udid;
  // After the device's error, the driver removes the top-level files, Status.plist and Info.plist,
  // but leaves hashed files in subfolders. The device's error number 105 is passed through
  // unchanged.
  EXPECT_FALSE(fs::exists(folder / "Info.plist"));
  EXPECT_FALSE(fs::exists(folder / "Status.plist"));
  EXPECT_TRUE(fs::exists(folder / "aa/aa11"));
}

TEST_F(DeviceBackupTest, EncryptedDeviceIsSwitchedOffOnlyWithTheRightPassword) {
  FakeDeviceConfig config;
  config.willEncrypt = true;
  config.backupPassword = "right";
  config.onBackup = [](BackupPeer& peer) { peer.Finish(0); };
  FakeDevice device(config);
  bool willEncrypt = false;
  ASSERT_THAT(driver.Connect(willEncrypt), IsOk());
  // Connect reports the device's encryption setting through its argument.
  EXPECT_TRUE(willEncrypt);
  // Neither an empty nor a wrong password turns encryption off. No Info.plist appears, so no
  // backup started.
  EXPECT_THAT(driver.Backup(temp.path(), ""), HasKind(Status::Kind::WrongPassword));
  EXPECT_THAT(driver.Backup(temp.path(), "wrong"), HasKind(Status::Kind::WrongPassword));
  EXPECT_TRUE(driver.WillEncrypt());
  EXPECT_TRUE(device.willEncrypt());
  EXPECT_FALSE(fs::exists(temp / config.udid / "Info.plist"));

  // Each exchange gives the sync lock back; a new connection takes it again.
  driver.Disconnect();
  ASSERT_THAT(driver.Connect(willEncrypt), IsOk());
  // With the right password the driver turns encryption off on the device and then backs up.
  EXPECT_THAT(driver.Backup(temp.path(), "right"), IsOk());
  EXPECT_FALSE(driver.WillEncrypt());
  EXPECT_FALSE(device.willEncrypt());
  // The three Backup calls leave two password-change requests and one backup request in the log.
  EXPECT_EQ(device.log().requests, (std::vector<std::string>{"ChangePassword", "ChangePassword", "Backup"}));
}

TEST_F(DeviceBackupTest, SyncLockHeldElsewhere) {
  struct Case {
    int refusals;
    bool locked;
  };
  // With two refusals, the third try, still within syncLockTries, gets the lock. The -1 case ends
  // without it, so did-start is never posted and no lock operation is logged.
  for (const Case c : {Case{-1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.refusals);
    FakeDeviceConfig config;
    config.lockRefusals = c.refusals;
    FakeDevice device(config);
    bool willEncrypt = false;
    ASSERT_THAT(driver.Connect(willEncrypt), IsOk());  // goes on without the lock after the last try
    const auto log = device.log();
    const bool didStart =
        std::find(log.posted.begin(), log.posted.end(), "com.apple.itunes-mobdev.syncDidStart") != log.posted.end();
    EXPECT_EQ(didStart, c.locked);
    EXPECT_EQ(log.lockOps.size(), c.locked ? 1u : 0u);
    driver.Disconnect();
  }
}

TEST_F(DeviceBackupTest, DeviceVanishingMidFileEndsTheBackup) {
  FakeDeviceConfig config;
  config.onBackup = [](BackupPeer& peer) {
    const std::string udid = PlistText(plist_dict_get_item(peer.request(), "TargetIdentifier")).value_or("");
    // The stream carries a small complete file and a 70000-byte one. Cutting 40000 bytes off the
    // end leaves "cut" unfinished.
    const std::string stream =
        fake::UploadBytes({{udid + "/done", "complete"}, {udid + "/cut", std::string(70000, 'c')}});
    peer.UploadStream(stream.substr(0, stream.size() - 40000));  // no answer comes: the device is gone first
  };
  FakeDevice device(config);
  bool willEncrypt = false;
  ASSERT_THAT(driver.Connect(willEncrypt), IsOk());
  // The unplug comes after 300 ms, while the driver is still waiting for the rest of the file.
  std::thread unplug([&device] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    device.Unplug();
  });
  EXPECT_THAT(driver.Backup(temp.path(), ""), HasKind(Status::Kind::DeviceUnavailable));
  unplug.join();
  // The half-written file is removed, and the exchange still counts as finished.
  EXPECT_FALSE(fs::exists(temp / config.udid / "cut"));
  EXPECT_TRUE(driver.Finished());
}

TEST_F(DeviceBackupTest, HostileNameFromTheDeviceIsRefused) {
  std::optional<std::int64_t> hostileStatus, cleanStatus;
  FakeDeviceConfig config;
  config.onBackup = [&](BackupPeer& peer) {
    const std::string udid = PlistText(plist_dict_get_item(peer.request(), "TargetIdentifier")).value_or("");
    // The upload with the escaping name is answered -13, yet the valid second file is still
    // written. The folder outside the UDID folder is refused with -EACCES.
    hostileStatus = peer.Upload({{"../escaped", "evil"}, {udid + "/after", "fine"}});
    cleanStatus = peer.CreateDirectory(udid + "/../../escaped-folder");
    peer.Finish(0);
  };
  FakeDevice device(config);
  bool willEncrypt = false;
  ASSERT_THAT(driver.Connect(willEncrypt), IsOk());
  const fs::path root = temp / "root";
  EXPECT_THAT(driver.Backup(root, ""), IsOk());
  EXPECT_EQ(hostileStatus, -13);
  EXPECT_EQ(cleanStatus, -EACCES);
  EXPECT_EQ(Read(root / config.udid / "after"), "fine");
  EXPECT_FALSE(fs::exists(temp / "escaped"));
  EXPECT_FALSE(fs::exists(temp / "escaped-folder"));
}

TEST_F(DeviceBackupTest, IdentifierThatIsNoPlainNameIsRefused) {
  // The identifier names the backup folder, and a failed backup clears that folder's files.
  const fs::path root = temp / "deep" / "root";
  const fs::path outside = temp / "deep" / "keep.txt";
  fs::create_directories(root);
  std::ofstream(outside) << "not the device's";
  // The absolute one points into this test's own folder, so the unmended driver only harms that.
  for (const std::string& udid :
       {std::string("../"), std::string(".."), (temp / "deep").string(), std::string("a/b"), std::string("name\n")}) {
    SCOPED_TRACE(udid);
    FakeDeviceConfig config;
    config.udid = udid;
    config.onBackup = [](BackupPeer& peer) { peer.Finish(105, "refused"); };
    FakeDevice device(config);
    bool willEncrypt = false;
    EXPECT_THAT(driver.Connect(willEncrypt), HasKind(Status::Kind::InvalidData));
    EXPECT_FALSE(driver.HasDevice());
    // With no device held, Backup fails too, and the file beside root keeps its contents.
    EXPECT_THAT(driver.Backup(root, ""), ::testing::Not(IsOk()));
    EXPECT_TRUE(device.log().requests.empty());
    EXPECT_EQ(Read(outside), "not the device's");
  }
}

TEST_F(DeviceBackupTest, StopRequestsEndASilentExchange) {
  // From the device (a cancel notification) and from the program (the counter), while the
  // device says nothing: the library's own 30-second waits must not hold the stop back.
  for (const bool fromDevice : {true, false}) {
    SCOPED_TRACE(fromDevice ? "device cancels" : "program stops");
    // release holds the fake's handler in its wait. Setting it after the checks lets the device
    // side finish, so Disconnect can complete.
    std::atomic<bool> release{false};
    FakeDeviceConfig config;
    config.onBackup = [&release](BackupPeer&) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    auto device = std::make_unique<FakeDevice>(config);
    DeviceTimings patient = QuickTimings();
    // With a ten-minute message wait, only the stop request can end the backup within the test.
    patient.link.messageWaitMs = 600000;  // never gives up by itself
    driver.SetTimings(patient);
    bool willEncrypt = false;
    ASSERT_THAT(driver.Connect(willEncrypt), IsOk());
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (fromDevice) {
        device->RelayNotification("com.apple.itunes-client.syncCancelRequest");
      } else {
        StopRequests.fetch_add(1);
      }
    });
    // Either kind of stop is reported as DeviceUnavailable.
    EXPECT_THAT(driver.Backup(temp.path(), ""), HasKind(Status::Kind::DeviceUnavailable));
    stopper.join();
    release = true;
    driver.Disconnect();
  }
}

TEST_F(DeviceBackupTest, StopEndsAMessageTheDeviceTrickles) {
  // A message whose bytes come one by one, each well within the wait for the next, never ends
  // by itself; a stop request must still end the exchange.
  std::atomic<bool> release{false}, trickled{false};
  FakeDeviceConfig config;
  config.onBackup = [&](BackupPeer& peer) {
    // Four header bytes announce a 1024-byte body. The loop below then sends one byte every 250
    // ms, 40 bytes over about ten seconds, far short of 1024.
    peer.SendRaw(std::string("\0\0\x04\0", 4));  // a 1024-byte message follows
    for (int i = 0; i < 40 && !release; ++i) {
      peer.SendRaw("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // trickled becomes true only if all 40 sends ran before release was set, that is, if the
    // driver sat through the whole trickle.
    trickled = !release;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  FakeDevice device(config);
  DeviceTimings patient = QuickTimings();
  patient.link.messageWaitMs = 600000;
  driver.SetTimings(patient);
  bool willEncrypt = false;
  ASSERT_THAT(driver.Connect(willEncrypt), IsOk());
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The stop comes after 500 ms, while the message is still arriving byte by byte.
    StopRequests.fetch_add(1);
  });
  EXPECT_THAT(driver.Backup(temp.path(), ""), HasKind(Status::Kind::DeviceUnavailable));
  stopper.join();
  EXPECT_FALSE(trickled);  // ended while the device was still sending
  release = true;
  driver.Disconnect();
}

// The one slow test: a device that never answers is given up after the idle limit.
TEST_F(DeviceBackupTest, SilentDeviceIsGivenUp) {
  std::atomic<bool> release{false};
  FakeDeviceConfig config;
  config.onBackup = [&release](BackupPeer&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  FakeDevice device(config);
  DeviceTimings t = QuickTimings();
  t.link = LinkTimings{250, 1000, 200, 2, 5000};
  driver.SetTimings(t);
  bool willEncrypt = false;
  // The device never answers, so the run lasts until the link timings above give up. The driver
  // then raises the shared StopRequests counter itself, as the check after it shows.
  ASSERT_THAT(driver.Connect(willEncrypt), IsOk());
  EXPECT_THAT(driver.Backup(temp.path(), ""), HasKind(Status::Kind::DeviceUnavailable));
  EXPECT_GT(StopRequests.load(), 0);
  release = true;
}

}  // namespace
}  // namespace vesmar
