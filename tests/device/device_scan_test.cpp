// A scan of the simulated device from start to end: the backup through the real device
// library, the working copies, then the scan steps over the device backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "demo/address_book_db.h"
#include "demo/backup_builder.h"
#include "demo/sms_db.h"
#include "device/device_backup.h"
#include "recovery/device_recovery.h"
#include "recovery/parser_factory.h"
#include "recovery/scan_run.h"
#include "recovery/working_folders.h"
#include "tests/device/fake/fake_device.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The phone's message database: one conversation with Ada, one of its messages deleted.
std::string MessagesDatabase(const fs::path& path) {
  {
    demo::SmsDatabase sms(path, demo::MessageLayout::Columns74);
    const long long ada = sms.AddHandle("+15550101234");
    sms.AddMessage({ada, "see you at eight", 600'000'000});
    const long long gone = sms.AddMessage({ada, "delete me before anyone reads this", 600'000'060, true});
    sms.AddMessage({ada, "the train is late", 600'000'120});
    sms.DeleteMessage(gone);
  }
  return Read(path);
}

std::string AddressBook(const fs::path& path) {
  {
    demo::AddressBookDatabase book(path, demo::AddressBookLayout::Ios15);
    demo::PersonEntry ada;
    ada.first = "Ada";
    ada.last = "Lovelace";
    ada.phones = {"(555) 010-1234"};
    book.AddPerson(ada);
  }
  return Read(path);
}

// What the phone holds: photos, a message database, an address book, an app's picture and a
// message attachment.
void WritePhoneBackup(const fs::path& folder, const fs::path& scratch) {
  demo::BackupBuilder b(folder, demo::ManifestFormat::Db);
  b.info().productVersion = "14.3";
  b.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", demo::SampleJpeg(40000));
  b.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0002.PNG", demo::SamplePng(9000));
  b.AddFile("MediaDomain", "Media/PhotoStreamsData/1/100APPLE/IMG_0100.JPG", demo::SampleJpeg(3000));
  b.AddFile("HomeDomain", "Library/SMS/sms.db", MessagesDatabase(scratch / "sms.db"));
  b.AddFile("HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", AddressBook(scratch / "ab.db"));
  b.AddFile("MediaDomain", "Library/SMS/Attachments/ab/01/photo.jpg", demo::SampleJpeg(5000));
  b.AddFile("AppDomain-com.example.camera", "Documents/shot.jpg", demo::SampleJpeg(7000));
  b.Write();
}

struct Recorder {
  std::vector<int> reports;
  int stopFrom = 1000;  // answers 2 from the first report at or above this value
  static int Callback(void* user, int percent) {
    auto* self = static_cast<Recorder*>(user);
    self->reports.push_back(percent);
    return percent >= self->stopFrom ? 2 : 0;
  }
};

class DeviceScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(temp / "scratch");
    WritePhoneBackup(temp / "phone", temp / "scratch");
    config.onBackup = fake::FullBackupFrom(temp / "phone");
    DeviceTimings t;
    t.link = LinkTimings{50, 2000, 50, 3, 5000};
    DeviceBackup::GetInstance().SetTimings(t);
  }
  void TearDown() override { DeviceBackup::GetInstance().Disconnect(); }

  fixtures::TempDir temp;
  fake::FakeDeviceConfig config;
};

TEST_F(DeviceScanTest, FullBackupOfTheDeviceIsScanned) {
  fake::FakeDevice device(config);
  bool willEncrypt = false;
  ASSERT_THAT(DeviceBackup::GetInstance().Connect(willEncrypt), IsOk());

  auto parser = CreateParser(ScanSource::Device, nullptr);
  Recorder rec;
  parser->SetProgressCallback(&Recorder::Callback, &rec);
  ASSERT_THAT(parser->Open(u""), IsOk());

  // Every file the device sent is in the device backup, byte for byte, inside the run's own
  // private folder.
  const fs::path work = dynamic_cast<DeviceRecovery&>(*parser).WorkingFolder();
  ASSERT_FALSE(work.empty());
  const fs::path runFolder = work.parent_path();
  EXPECT_EQ(runFolder.parent_path(), TempBackupRoot());
  EXPECT_EQ(fs::status(runFolder).permissions() & fs::perms::all, fs::perms::owner_all);
  const fs::path backup = work / config.udid;
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(temp / "phone")) {
    if (!e.is_regular_file() || e.path().filename() == "Info.plist") continue;
    ++files;
    EXPECT_EQ(Read(backup / fs::relative(e.path(), temp / "phone")), Read(e.path())) << e.path();
  }
  EXPECT_EQ(files, 8u);  // seven hashed files and Manifest.db
  EXPECT_TRUE(fs::exists(backup / "Info.plist"));
  EXPECT_TRUE(fs::exists(backup / "Status.plist"));

  // Working copies of the key databases; those the phone lacks are absent.
  EXPECT_EQ(Read(work / "sms"), Read(temp / "scratch/sms.db"));
  EXPECT_EQ(Read(work / "AddressBook"), Read(temp / "scratch/ab.db"));
  for (const char* absent : {"notes", "history", "ChatStorage"}) EXPECT_FALSE(fs::exists(work / absent));

  // The backup filled 0 to 20 of the scan's scale, never going back.
  ASSERT_GE(rec.reports.size(), 3u);
  EXPECT_EQ(rec.reports.front(), 1);
  EXPECT_EQ(rec.reports.back(), 20);
  EXPECT_TRUE(std::is_sorted(rec.reports.begin() + 1, rec.reports.end()));

  ScanResults results;
  const std::size_t reportsBeforeSteps = rec.reports.size();
  EXPECT_THAT(RunCategorySteps(*parser, results), IsOk());
  EXPECT_EQ(rec.reports.back(), 110);

  // The camera-roll step walked the device backup's manifest: one report per entry (the seven
  // files the phone holds), then its final report at 40.
  const auto stepsBegin = rec.reports.begin() + static_cast<std::ptrdiff_t>(reportsBeforeSteps);
  const auto stepEnd = std::find(stepsBegin, rec.reports.end(), 40);
  EXPECT_EQ(stepEnd - stepsBegin, 6);  // 22 .. 37, then 40 twice
  EXPECT_EQ(std::count(rec.reports.begin(), rec.reports.end(), 40), 2);

  // What the phone held comes back: its photos, attachment and app picture, found inside the
  // device backup, and its conversation with the deleted message and the contact's name.
  auto inBackup = [&backup](const fs::path& p) { return p.string().rfind(backup.string(), 0) == 0 && fs::exists(p); };
  EXPECT_EQ(results.cameraRoll.size(), 2u);
  EXPECT_EQ(results.photoStream.size(), 1u);
  EXPECT_EQ(results.messageAttachments.size(), 1u);
  EXPECT_EQ(results.appFiles.size(), 1u);
  for (const auto& r : results.cameraRoll) EXPECT_TRUE(inBackup(r.fullPath)) << r.fullPath;
  for (const auto& r : results.photoStream) EXPECT_TRUE(inBackup(r.fullPath)) << r.fullPath;
  for (const auto& r : results.messageAttachments) EXPECT_TRUE(inBackup(r.fullPath)) << r.fullPath;
  for (const auto& r : results.appFiles) EXPECT_TRUE(inBackup(r.fullPath)) << r.fullPath;
  std::map<std::u16string, RecordStatus> messages;
  for (const auto& [handle, conversation] : results.messages)
    for (const auto& m : conversation) {
      messages[m.text] = m.status;
      EXPECT_EQ(m.contactName, u"Ada Lovelace") << m.rowid;
    }
  EXPECT_EQ(messages,
            (std::map<std::u16string, RecordStatus>{{u"see you at eight", RecordStatus::Live},
                                                    {u"delete me before anyone reads this", RecordStatus::Deleted},
                                                    {u"the train is late", RecordStatus::Live}}));
  ASSERT_EQ(results.contacts.size(), 1u);
  EXPECT_EQ(results.contacts[0].name, u"Ada Lovelace");

  // Made for this scan, removed with it: the run's folder with the device backup and the copies.
  parser.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(runFolder)));
}

TEST_F(DeviceScanTest, StopDuringTheDeviceBackupMakesNoWorkingCopies) {
  fake::FakeDevice device(config);
  bool willEncrypt = false;
  ASSERT_THAT(DeviceBackup::GetInstance().Connect(willEncrypt), IsOk());
  auto parser = CreateParser(ScanSource::Device, nullptr);
  Recorder rec;
  rec.stopFrom = 2;  // the first report of the backup's own progress above the start
  parser->SetProgressCallback(&Recorder::Callback, &rec);
  EXPECT_THAT(parser->Open(u""), HasKind(Status::Kind::Stopped));
  const fs::path work = dynamic_cast<DeviceRecovery&>(*parser).WorkingFolder();
  for (const char* name : {"AddressBook", "sms", "notes", "history", "ChatStorage"})
    EXPECT_FALSE(fs::exists(work / name)) << name;
  EXPECT_TRUE(DeviceBackup::GetInstance().Finished());
  parser.reset();
  EXPECT_FALSE(fs::exists(work.parent_path()));
}

// Two scans alive at once (two windows, or a window and the command line) each back up and copy
// into a folder of their own: the second neither replaces nor deletes the first one's files, and
// links planted in the shared root under the names earlier versions used are never followed.
TEST_F(DeviceScanTest, TwoRunsKeepApartAndPlantedLinksAreNotFollowed) {
  const fs::path root = TempBackupRoot();
  fs::create_directories(temp / "elsewhere/device");
  std::ofstream(temp / "elsewhere/precious") << "not ours";
  std::ofstream(temp / "elsewhere/device/Manifest.db") << "not ours either";
  fs::create_symlink(temp / "elsewhere/precious", root / "sms");
  fs::create_symlink(temp / "elsewhere/device", root / config.udid);

  fake::FakeDevice device(config);
  bool willEncrypt = false;
  ASSERT_THAT(DeviceBackup::GetInstance().Connect(willEncrypt), IsOk());
  auto first = CreateParser(ScanSource::Device, nullptr);
  auto second = CreateParser(ScanSource::Device, nullptr);
  const fs::path workA = dynamic_cast<DeviceRecovery&>(*first).WorkingFolder();
  const fs::path workB = dynamic_cast<DeviceRecovery&>(*second).WorkingFolder();
  ASSERT_FALSE(workA.empty());
  ASSERT_FALSE(workB.empty());
  EXPECT_NE(workA.parent_path(), workB.parent_path());
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "sms")));  // the planted link went, not its target

  ASSERT_THAT(first->Open(u""), IsOk());
  const std::string sms = Read(temp / "scratch/sms.db");
  EXPECT_EQ(Read(workA / "sms"), sms);
  ASSERT_THAT(second->Open(u""), IsOk());
  EXPECT_EQ(Read(workB / "sms"), sms);
  // The second backup did not touch the first one's folder.
  EXPECT_EQ(Read(workA / "sms"), sms);
  EXPECT_EQ(Read(workA / config.udid / "Manifest.db"), Read(temp / "phone/Manifest.db"));

  second.reset();
  EXPECT_FALSE(fs::exists(workB.parent_path()));
  EXPECT_EQ(Read(workA / "sms"), sms);
  MessageMap messages;
  EXPECT_THAT(first->ParseMessages(messages), IsOk());
  EXPECT_FALSE(messages.empty());
  first.reset();
  EXPECT_FALSE(fs::exists(workA.parent_path()));

  EXPECT_EQ(Read(temp / "elsewhere/precious"), "not ours");
  EXPECT_EQ(Read(temp / "elsewhere/device/Manifest.db"), "not ours either");
  EXPECT_EQ(fs::status(temp / "elsewhere/device").permissions() & fs::perms::others_read, fs::perms::others_read);
}

}  // namespace
}  // namespace vesmar
