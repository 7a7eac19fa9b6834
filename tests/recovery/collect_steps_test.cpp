/*
 * Tests the steps that walk a backup's manifest entries and sort the files they find into camera
 * roll, photo stream, message attachment, app and WhatsApp lists. Each test builds a backup
 * through the Backup helper and reads its manifest back. It then runs a step whose session reports
 * to a recorder and compares display names, sizes and progress reports. The layout tests run once
 * for each manifest format, and the device and backup sources are run over the same entries. Stop
 * answers, sizes past 32 bits and manifest names that would leave the backup folder are tested on
 * their own.
 */
#include "recovery/collect_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "demo/backup_builder.h"
#include "demo/media_samples.h"
#include "platform/text.h"
#include "recovery/backup_reader.h"
#include "recovery/manifest.h"
#include "tests/fixtures/progress_recorder.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using demo::BackupBuilder;
using demo::ManifestFormat;
using demo::MediaBytes;
using demo::MediaSample;

using Recorder = fixtures::ProgressRecorder;

// A backup under construction, and a scan session of step width 10 reporting to a recorder.
class Backup {
 public:
  // dir_ is declared before builder_, so the temporary folder exists when the builder's path is
  // formed from it. session.user points at this object's own recorder, so a copied Backup would
  // report into the original's recorder.
  explicit Backup(ManifestFormat format) : builder_(dir_ / "backup", format) {
    session.callback = &Recorder::Callback;
    session.user = &recorder;
    // The step ends checked below (10, 20 and 30) are multiples of this width.
    session.stepWidth = 10;
  }
  BackupBuilder& builder() { return builder_; }
  // Returns where the file's bytes were stored, which tests compare with fullPath.
  fs::path Add(std::string_view domain, std::string_view path, const std::string& bytes) {
    return builder_.AddFile(domain, path, bytes);
  }
  // Writes the manifest and reads it back as the scan would.
  ManifestEntries Entries() {
    // Writes the manifest again on each call. A two-level layout is read from Manifest.db and any
    // other from Manifest.mbdb. EXPECT is used because ASSERT cannot return a value, so after a
    // failed read the test goes on with whatever entries were read.
    builder_.Write();
    ManifestEntries entries;
    if (builder_.twoLevel()) {
      EXPECT_THAT(ReadManifestDb(builder_.folder() / "Manifest.db", entries), IsOk());
    } else {
      EXPECT_THAT(ReadMbdbManifest(builder_.folder() / "Manifest.mbdb", entries), IsOk());
    }
    return entries;
  }
  // Braced in field order: device flag, folder, then whether the layout is two-level.
  CollectSource Source(bool device) const { return {device, builder_.folder(), builder_.twoLevel()}; }

  Recorder recorder;
  ScanSession session;

 private:
  fixtures::TempDir dir_;
  BackupBuilder builder_;
};

// Keeps list order, so comparing names also checks how a step sorted its list.
template <typename List>
std::vector<std::string> Names(const List& list) {
  std::vector<std::string> names;
  for (const auto& r : list) names.push_back(Utf16ToUtf8(r.displayName));
  return names;
}

class CollectLayoutTest : public ::testing::TestWithParam<ManifestFormat> {};

TEST_P(CollectLayoutTest, CameraRollAndPhotoStream) {
  Backup b(GetParam());
  // The path is kept to compare with fullPath, and the 3000 is the size checked for this entry.
  const fs::path jpeg = b.Add("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0003.JPG", demo::SampleJpeg(3000));
  // JPEG bytes under a .png name: the expected display name keeps the stem's case and takes JPG,
  // so the bytes decide the extension.
  b.Add("CameraRollDomain", "Media/DCIM/100APPLE/img_0002.png", MediaBytes(MediaSample::JpegExif));
  b.Add("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.HEIC", MediaBytes(MediaSample::HeicBrand));
  b.Add("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0004.MP4", MediaBytes(MediaSample::Mp4Isom));
  // Expected absent from the roll, as are the AAE text file, the thumbnail, and the file from
  // HomeDomain.
  b.Add("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0005.JPG", MediaBytes(MediaSample::JpegJfif, 400));
  // A file with no extension is named by its bytes, giving noext.PNG.
  b.Add("CameraRollDomain", "Media/DCIM/100APPLE/noext", MediaBytes(MediaSample::Png));
  b.Add("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0007.AAE", std::string(900, '<'));
  // This entry has no stored file, so it is left out of the lists and of the progress reports.
  b.builder().AddEntry("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0006.JPG");  // listed, not stored
  b.Add("CameraRollDomain", "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0003.JPG/5003.JPG", demo::SampleJpeg());
  b.Add("MediaDomain", "Media/PhotoStreamsData/1/100APPLE/b.JPG", demo::SampleJpeg());
  b.Add("MediaDomain", "Media/PhotoStreamsData/1/100APPLE/A.jpg", demo::SampleJpeg());
  b.Add("HomeDomain", "Library/Media/elsewhere.jpg", demo::SampleJpeg());
  const auto entries = b.Entries();

  MediaFileList roll, stream;
  ASSERT_THAT(CollectCameraRollStep(b.session, entries, b.Source(false), roll, stream), IsOk());
  // The order is by name without regard to case (IMG_0001, img_0002, IMG_0003 and so on), so index
  // 2 below is IMG_0003.
  EXPECT_EQ(Names(roll),
            (std::vector<std::string>{"IMG_0001.HEIC", "img_0002.JPG", "IMG_0003.JPG", "IMG_0004.MP4", "noext.PNG"}));
  EXPECT_EQ(Names(stream), (std::vector<std::string>{"A.JPG", "b.JPG"}));
  EXPECT_EQ(roll[2].fullPath, jpeg);
  EXPECT_EQ(roll[2].size, 3000u);
  // One report per entry but the listed one that is missing, then the step's end.
  EXPECT_EQ(b.recorder.reports.size(), entries.size() - 1 + 1);
  // The last report and the session's progressReached both end at 20.
  EXPECT_EQ(b.recorder.reports.back(), 20);
  EXPECT_EQ(b.session.progressReached, 20);

  // The device source classifies the camera roll the same way.
  MediaFileList deviceRoll, deviceStream;
  // Reuses the session and recorder of the first run. Only the names are compared here.
  ASSERT_THAT(CollectCameraRollStep(b.session, entries, b.Source(true), deviceRoll, deviceStream), IsOk());
  EXPECT_EQ(Names(deviceRoll), Names(roll));
  EXPECT_EQ(Names(deviceStream), Names(stream));
}

TEST_P(CollectLayoutTest, MessageAttachments) {
  Backup b(GetParam());
  // Only the JPEG and WAV files are expected. The vCard text, the 100-byte GIF and the Drafts file
  // outside Attachments are left out.
  b.Add("MediaDomain", "Library/SMS/Attachments/0b/11/IMG_7.jpeg", MediaBytes(MediaSample::JpegExif));
  b.Add("MediaDomain", "Library/SMS/Attachments/0c/12/Audio Message.wav", MediaBytes(MediaSample::Wav));
  b.Add("MediaDomain", "Library/SMS/Attachments/0d/13/contact.vcf", std::string(800, 'V'));
  b.Add("MediaDomain", "Library/SMS/Attachments/0e/14/tiny.gif", MediaBytes(MediaSample::Gif89a, 100));
  b.Add("MediaDomain", "Library/SMS/Drafts/x.jpg", demo::SampleJpeg());
  const auto entries = b.Entries();

  AttachmentFileList attachments;
  ASSERT_THAT(CollectMessageAttachmentsStep(b.session, entries, b.Source(false), attachments), IsOk());
  // Sorted by name, with the extension upper-cased from the bytes.
  EXPECT_EQ(Names(attachments), (std::vector<std::string>{"Audio Message.WAV", "IMG_7.JPG"}));
  for (const auto& a : attachments) {
    EXPECT_EQ(a.mark, 0);
    // Each kept sample is 2048 bytes and carries mark 0.
    EXPECT_EQ(a.size, 2048u);
    EXPECT_TRUE(fs::exists(a.fullPath));
  }
  EXPECT_EQ(b.recorder.reports.back(), 10);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CollectLayoutTest, ::testing::Values(ManifestFormat::Db, ManifestFormat::Mbdb));

// What each source makes of the same app files: listed or not, under which app and name.
TEST(CollectAppFilesTest, DeviceAndBackupRules) {
  // device and backup are each read as "app|name", where an empty string means the source does not
  // list the file.
  struct Case {
    std::string domain, path, bytes;
    std::string device;  // "app|name", "" when not listed
    std::string backup;  // "app|name", "whatsapp|name" for the WhatsApp list, "" when not listed
  };
  const std::string jpeg = demo::SampleJpeg();
  const Case cases[] = {
      {"AppDomain-com.example.app", "Documents/photo.jpg", jpeg, "example.app|photo.JPG", "example.app|photo.JPG"},
      // Upper-case extensions are as much a photo on the device as lower-case ones.
      {"AppDomain-com.example.app", "Documents/IMG_1.JPG", jpeg, "example.app|IMG_1.JPG", "example.app|IMG_1.JPG"},
      // The device trusts a media extension without reading; the backup reads every file.
      {"AppDomain-com.example.app", "Documents/fake.mov", std::string(900, 'f'), "example.app|fake.MOV", ""},
      {"AppDomain-com.example.app", "Documents/notes.txt", jpeg, "", "example.app|notes.JPG"},
      {"AppDomain-com.example.app", "Documents/empty.jpg", "", "", ""},
      {"AppDomain-com.example.app", "Documents/shot.heic", MediaBytes(MediaSample::HeicBrand), "example.app|shot.HEIC",
       "example.app|shot.HEIC"},
      {"AppDomain-net.example.tool", "Library/Caches/7f3a9c", MediaBytes(MediaSample::Png), "example.tool|7f3a9c.PNG",
       "example.tool|7f3a9c.PNG"},
      // A tail of 32 characters after the last dot is no extension: the bytes decide.
      {"AppDomain-net.example.tool", "Library/Caches/cache.0123456789abcdef0123456789abcdef",
       MediaBytes(MediaSample::Gif87a), "example.tool|cache.GIF", "example.tool|cache.GIF"},
      {"AppDomainGroup-group.com.example.shared", "Library/pic.png", MediaBytes(MediaSample::Png),
       "example.shared|pic.png", ""},
      {"AppDomain-org.example.app", "Documents/com.thing.png", MediaBytes(MediaSample::Png), "thing.png|com.thing.png",
       "other|com.thing.PNG"},
      {"AppDomain-org.example", "Documents/clip.mov", MediaBytes(MediaSample::QuickTimeFtyp), "other|clip.mov",
       "other|clip.MOV"},
      {"AppDomain-net.whatsapp.WhatsApp", "Documents/Media/p.jpg", jpeg, "whatsapp.WhatsApp|p.JPG", "whatsapp|p.JPG"},
      {"AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "Message/Media/1/2/y.mp3", MediaBytes(MediaSample::Mp3),
       "whatsapp.WhatsApp.shared|y.MP3", "whatsapp|y.MP3"},
      {"HomeDomain", "Library/photo.jpg", jpeg, "", ""},
  };
  // Device display names keep the key's own extension, upper-cased.
  auto deviceName = [](std::string expected) {
    // Upper-cases the name's extension, for example "example.shared|pic.png" becomes
    // "example.shared|pic.PNG". Because rfind finds the last dot and it must come after the bar,
    // "thing.png|com.thing.png" becomes "thing.png|com.thing.PNG", and a dot that is only in the
    // app name is left alone.
    if (const auto bar = expected.find('|'); bar != std::string::npos)
      if (const auto dot = expected.rfind('.'); dot != std::string::npos && dot > bar)
        expected = expected.substr(0, dot) + ToUpperAscii(expected.substr(dot));
    return expected;
  };

  // A fresh backup for each manifest format, with every case added to it.
  for (const auto format : {ManifestFormat::Db, ManifestFormat::Mbdb}) {
    Backup b(format);
    std::vector<std::string> device, backup;
    for (const auto& c : cases) {
      b.Add(c.domain, c.path, c.bytes);
      if (!c.device.empty()) device.push_back(deviceName(c.device));
      if (!c.backup.empty()) backup.push_back(c.backup);
    }
    // Listed but not stored, so neither source lists it.
    b.builder().AddEntry("AppDomain-com.example.app", "Documents/missing.jpg");
    const auto entries = b.Entries();
    // Takes a copy and sorts it, so the expected and found lists are compared without regard to
    // the order of the cases.
    auto sorted = [](std::vector<std::string> v) {
      std::sort(v.begin(), v.end());
      return v;
    };

    AppFileList deviceFiles;
    MediaFileList unused;
    // For the device source the WhatsApp files appear among the app files under their own app
    // names, and the second list stays empty.
    ASSERT_THAT(CollectAppFilesStep(b.session, entries, b.Source(true), deviceFiles, unused), IsOk());
    std::vector<std::string> gotDevice;
    for (const auto& f : deviceFiles) gotDevice.push_back(Utf16ToUtf8(f.appName) + "|" + Utf16ToUtf8(f.displayName));
    EXPECT_EQ(sorted(gotDevice), sorted(device));
    // The device list is sorted by display name without regard to case.
    EXPECT_TRUE(std::is_sorted(deviceFiles.begin(), deviceFiles.end(),
                               [](const auto& x, const auto& y) { return LessNoCase(x.displayName, y.displayName); }));
    EXPECT_TRUE(unused.empty());
    // The device passes over the listed file that is missing without a report.
    EXPECT_EQ(b.recorder.reports.size(), entries.size() - 1 + 1);
    EXPECT_EQ(b.recorder.reports.back(), 20);

    AppFileList backupFiles;
    // The stale entry is missing from the expected list, so the backup step replaces what the list
    // held before.
    MediaFileList whatsApp = {{1, u"stale", "stale"}};
    // Only the recorder is emptied, and the session keeps the progress it reached.
    b.recorder.reports.clear();
    ASSERT_THAT(CollectAppFilesStep(b.session, entries, b.Source(false), backupFiles, whatsApp), IsOk());
    std::vector<std::string> gotBackup;
    for (const auto& f : backupFiles) gotBackup.push_back(Utf16ToUtf8(f.appName) + "|" + Utf16ToUtf8(f.displayName));
    for (const auto& f : whatsApp) gotBackup.push_back("whatsapp|" + Utf16ToUtf8(f.displayName));
    EXPECT_EQ(sorted(gotBackup), sorted(backup));
    // The backup source reports for every entry, the missing one included, plus one closing
    // report.
    EXPECT_EQ(b.recorder.reports.size(), entries.size() + 1);
    EXPECT_EQ(b.recorder.reports.back(), 20 + 10);  // the backup source adds one step width at the end
  }
}

// On the device source the WhatsApp step walks both WhatsApp domains itself. The chat database,
// the missing gone.jpg and the other app's file are expected to be left out.
TEST(CollectWhatsAppTest, DeviceSourceMakesItsOwnPass) {
  Backup b(ManifestFormat::Db);
  b.Add("AppDomain-net.whatsapp.WhatsApp", "Documents/Media/b.jpg", demo::SampleJpeg());
  b.Add("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "Message/Media/1/2/A.mp4",
        MediaBytes(MediaSample::Mp4Mp42));
  b.Add("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite",
        "SQLite format 3" + std::string(600, '\0'));
  b.builder().AddEntry("AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "Message/Media/1/2/gone.jpg");
  b.Add("AppDomain-com.example.app", "Documents/c.jpg", demo::SampleJpeg());
  const auto entries = b.Entries();
  MediaFileList attachments;
  ASSERT_THAT(CollectWhatsAppAttachmentsStep(b.session, entries, b.Source(true), attachments), IsOk());
  EXPECT_EQ(Names(attachments), (std::vector<std::string>{"A.MP4", "b.JPG"}));
  // No report for the listed file that is missing.
  EXPECT_EQ(b.recorder.reports.size(), entries.size() - 1 + 1);
}

// The backup object hands over the WhatsApp files its app step sorted out, replacing the list.
TEST(CollectWhatsAppTest, BackupSourceReusesTheAppStepList) {
  // Goes through BackupReader over an mbdb backup, not through the step functions.
  fixtures::TempDir dir;
  BackupBuilder builder(dir / "backup", ManifestFormat::Mbdb);
  builder.AddFile("AppDomain-net.whatsapp.WhatsApp", "Documents/Media/b.jpg", demo::SampleJpeg());
  builder.AddFile("AppDomain-com.example.app", "Documents/c.jpg", demo::SampleJpeg());
  builder.Write();
  BackupReader backup;
  BackupEntry entry;
  entry.folder = builder.folder();
  backup.SetEntry(entry);
  // Open is given an empty string.
  ASSERT_THAT(backup.Open(u""), IsOk());
  AppFileList apps;
  MediaFileList attachments = {{1, u"left over", "x"}};
  for (int run = 0; run < 2; ++run) {  // a second pass must not add the files twice
    // apps is emptied before each run, so only the attachments list tests replacement.
    apps.clear();
    ASSERT_THAT(backup.CollectAppFiles(apps), IsOk());
    ASSERT_THAT(backup.CollectWhatsAppAttachments(attachments), IsOk());
    // The WhatsApp file is expected only in attachments, not among the app files.
    EXPECT_EQ(Names(apps), std::vector<std::string>{"c.JPG"});
    EXPECT_EQ(Names(attachments), std::vector<std::string>{"b.JPG"});
  }
}

TEST(CollectStepTest, StopAnswerEndsTheWalkButKeepsAndSortsWhatWasFound) {
  Backup b(ManifestFormat::Db);
  for (const char* name : {"c.jpg", "b.jpg", "a.jpg", "d.jpg"})
    b.Add("CameraRollDomain", std::string("Media/DCIM/100APPLE/") + name, demo::SampleJpeg());
  const auto entries = b.Entries();
  // The recorder answers stop from its second report onwards.
  b.recorder.stopFromReport = 2;
  MediaFileList roll, stream;
  EXPECT_THAT(CollectCameraRollStep(b.session, entries, b.Source(false), roll, stream), HasKind(Status::Kind::Stopped));
  // Only the first two files walked (c and b) are kept, and they are sorted before the step
  // returns Stopped.
  EXPECT_EQ(Names(roll), (std::vector<std::string>{"b.JPG", "c.JPG"}));
  // The closing report at 20 still comes after the stop.
  EXPECT_EQ(b.recorder.reports, (std::vector<int>{5, 10, 20}));
}

// A file of 4 GiB or more keeps its whole size.
TEST(CollectStepTest, SizesAreSixtyFourBit) {
  Backup b(ManifestFormat::Db);
  const fs::path big =
      b.Add("CameraRollDomain", "Media/DCIM/100APPLE/IMG_9999.MOV", MediaBytes(MediaSample::QuickTimeFtyp));
  // 4 GiB + 4096 needs more than 32 bits, and a size cut to 32 bits would read as 4096.
  const std::uint64_t size = (4ull << 30) + 4096;
  std::error_code ec;
  fs::resize_file(big, size, ec);  // sparse: no disk space is used
  // Skips on file systems that cannot make the file this large.
  if (ec) GTEST_SKIP() << "cannot make a sparse file here: " << ec.message();
  const auto entries = b.Entries();
  MediaFileList roll, stream;
  // Uses the device source, which reads the size from the file.
  ASSERT_THAT(CollectCameraRollStep(b.session, entries, b.Source(true), roll, stream), IsOk());
  ASSERT_EQ(roll.size(), 1u);
  EXPECT_EQ(roll[0].size, size);
}

TEST(CollectStepTest, ManifestNamesCannotLeaveTheBackupFolder) {
  // With a two-level layout a name's first two characters become its subfolder.
  const CollectSource source{false, "/backup", true};
  EXPECT_EQ(source.FileOf({"k", "3d0d7e5fb2ce288813306e4d4636395e047a3d28"}),
            fs::path("/backup/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28"));
  // Empty names, dot names, names with separators or ".." and names with a backslash all give an
  // empty path.
  for (const char* name : {"", ".", "..", "../../etc/passwd", "ab/../../x", "a\\b"})
    EXPECT_TRUE(source.FileOf({"k", name}).empty()) << name;
}

}  // namespace
}  // namespace vesmar
