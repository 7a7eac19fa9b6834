/*
 * Tests CopyOut and ExtractForPreview. The copy runs in chunks and reports a percent after each
 * one. Failures and stops end with one last report at 100, and a stopped or failed copy leaves no
 * destination file behind. Sizes of 4 GiB and more keep their full value. Previews of each media
 * kind go to fixed files in a private folder, and HEIC photos are converted to JPEG and decoded
 * with libjpeg to check them. The recorders store each callback call and give a chosen answer only
 * to the first report. FileSizeLimit makes writes fail with EFBIG.
 */
#include "recovery/file_copy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

#include "demo/media_samples.h"
#include "recovery/working_folders.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using demo::MediaBytes;
using demo::MediaSample;

// Reads the whole file as binary.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Report {
  int percent;
  Status::Kind kind;
  fs::path destination;
  // The defaulted comparison lets whole report vectors be compared in one check.
  bool operator==(const Report&) const = default;
};

struct ItemRecorder {
  std::vector<Report> reports;
  int answer = 0;  // answered to the first report, 0 afterwards
  static int Callback(void* user, int percent, const Status& status, const fs::path& destination) {
    auto* self = static_cast<ItemRecorder*>(user);
    self->reports.push_back({percent, status.kind(), destination});
    // Every later report gets 0. In these tests a nonzero answer ends the work with Stopped.
    return self->reports.size() == 1 ? self->answer : 0;
  }
};

// Same scheme for the percent-only callback that ExtractForPreview takes.
struct PercentRecorder {
  std::vector<int> reports;
  int answer = 0;
  static int Callback(void* user, int percent) {
    auto* self = static_cast<PercentRecorder*>(user);
    self->reports.push_back(percent);
    return self->reports.size() == 1 ? self->answer : 0;
  }
};

// Every byte different from its neighbours, so a misplaced chunk shows.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The factor 131 is odd, so neighbouring bytes differ. The i / 65536 term shifts each 64 KiB
  // block: byte 0 is 0, byte 1 is 131, and byte 65536 is 1, not 0.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 65536) % 256);
  return bytes;
}

// Lowers the file size limit of this process for a scope, so that writes fail with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Without ignoring SIGXFSZ, going past the limit would kill the process instead of the write
    // failing with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise it
    // back.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

TEST(CopyOutTest, CopiesTheWholeFileInChunks) {
  fixtures::TempDir dir;
  // 200000 bytes give 32, 65 and 98, which fits 64 KiB chunks with the percent rounded down (65536
  // * 100 / 200000 = 32.7), then a last 100.
  const std::string bytes = Pattern(200000);
  demo::WriteSample(dir / "source", bytes);
  // The parent folders do not exist yet, so CopyOut must make them.
  const fs::path destination = dir / "out" / "Camera Roll" / "IMG_0001.JPG";
  ItemRecorder rec;
  ASSERT_THAT(CopyOut(dir / "source", destination, &ItemRecorder::Callback, &rec), IsOk());
  EXPECT_EQ(Read(destination), bytes);
  constexpr auto kOk = Status::Kind::Ok;
  EXPECT_EQ(rec.reports,
            (std::vector<Report>{
                {32, kOk, destination}, {65, kOk, destination}, {98, kOk, destination}, {100, kOk, destination}}));
  // Without a callback, and onto an existing longer file, which is replaced whole.
  demo::WriteSample(dir / "small", "tiny");
  // Copies with no callback over the longer file from before, and only "tiny" may remain.
  ASSERT_THAT(CopyOut(dir / "small", destination, nullptr, nullptr), IsOk());
  EXPECT_EQ(Read(destination), "tiny");
}

TEST(CopyOutTest, FailuresMakeOneLastReport) {
  fixtures::TempDir dir;
  demo::WriteSample(dir / "source", Pattern(1000));
  demo::WriteSample(dir / "empty", "");
  demo::WriteSample(dir / "a-file", "x");
  fs::create_directories(dir / "a-folder");
  struct Case {
    const char* what;
    fs::path source, destination;
    Status::Kind result;
    bool reported;
  };
  // An empty source gives an empty file and no report. Every other case fails, with one report
  // carrying its result.
  const Case cases[] = {
      {"empty source", dir / "empty", dir / "out" / "empty", Status::Kind::Ok, false},
      {"missing source", dir / "missing", dir / "out" / "missing", Status::Kind::IoError, true},
      {"folder as source", dir / "a-folder", dir / "out" / "folder", Status::Kind::InvalidArgument, true},
      {"folder that cannot be made", dir / "source", dir / "a-file" / "sub" / "x", Status::Kind::IoError, true},
      {"destination is a folder", dir / "source", dir / "a-folder", Status::Kind::InvalidArgument, true},
      {"destination is the source", dir / "source", dir / "source", Status::Kind::InvalidArgument, true},
      {"destination is a device", dir / "source", "/dev/null", Status::Kind::InvalidArgument, true},
  };
  for (const auto& c : cases) {
    ItemRecorder rec;
    EXPECT_THAT(CopyOut(c.source, c.destination, &ItemRecorder::Callback, &rec), HasKind(c.result)) << c.what;
    if (c.reported) {
      EXPECT_EQ(rec.reports, (std::vector<Report>{{100, c.result, c.destination}})) << c.what;
    } else {
      EXPECT_TRUE(rec.reports.empty()) << c.what;
    }
  }
  EXPECT_TRUE(fs::exists(dir / "out" / "empty"));
  EXPECT_EQ(fs::file_size(dir / "out" / "empty"), 0u);
  EXPECT_FALSE(fs::exists(dir / "out" / "missing"));
  EXPECT_EQ(Read(dir / "source"), Pattern(1000));  // never truncated by a copy onto itself
}

TEST(CopyOutTest, StopAnswerEndsTheCopyAndRemovesThePart) {
  fixtures::TempDir dir;
  demo::WriteSample(dir / "source", Pattern(200000));
  ItemRecorder rec;
  // Stop is answered to the first report, after the first chunk.
  rec.answer = 5;
  EXPECT_THAT(CopyOut(dir / "source", dir / "dest", &ItemRecorder::Callback, &rec), HasKind(Status::Kind::Stopped));
  EXPECT_EQ(rec.reports,
            (std::vector<Report>{{32, Status::Kind::Ok, dir / "dest"}, {100, Status::Kind::Stopped, dir / "dest"}}));
  // The part already written is removed.
  EXPECT_FALSE(fs::exists(dir / "dest"));
}

// The size is not taken modulo 4 GiB: the first chunk of a 4 GiB + 64 KiB file is 0 %, not 100 %.
TEST(CopyOutTest, FilesOfFourGiBAndMoreAreNotCutShort) {
  fixtures::TempDir dir;
  demo::WriteSample(dir / "big", Pattern(100));
  std::error_code ec;
  // For a size of 4 GiB + 64 KiB, the first chunk is 65536 * 100 / (4 GiB + 65536), which rounds
  // down to 0. A size taken modulo 4 GiB would be 65536 and give 100.
  fs::resize_file(dir / "big", (4ull << 30) + 65536, ec);  // sparse
  if (ec) GTEST_SKIP() << "cannot make a sparse file here: " << ec.message();
  ItemRecorder rec;
  // Stopping at once keeps the test from copying 4 GiB.
  rec.answer = 9;
  EXPECT_THAT(CopyOut(dir / "big", dir / "dest", &ItemRecorder::Callback, &rec), HasKind(Status::Kind::Stopped));
  ASSERT_FALSE(rec.reports.empty());
  EXPECT_EQ(rec.reports[0].percent, 0);
}

TEST(CopyOutTest, FailedWriteIsTheResult) {
  fixtures::TempDir dir;
  demo::WriteSample(dir / "source", Pattern(200000));
  ItemRecorder rec;
  Status copied;
  {
    // The first 64 KiB chunk fits under 100000 bytes, but the second would reach 131072, so its
    // write fails.
    FileSizeLimit limit(100000);
    copied = CopyOut(dir / "source", dir / "dest", &ItemRecorder::Callback, &rec);
  }
  EXPECT_THAT(copied, IsIoError(EFBIG));
  ASSERT_FALSE(rec.reports.empty());
  // The failure still makes the last report.
  EXPECT_EQ(rec.reports.back(), (Report{100, Status::Kind::IoError, dir / "dest"}));
  EXPECT_FALSE(fs::exists(dir / "dest"));
}

TEST(ExtractForPreviewTest, EachKindGoesToItsPreviewFile) {
  fixtures::TempDir dir;
  // Pictures go to tmp.jpg, sounds (MIDI included) to tmp.wav, and videos to tmp.avi.
  const std::pair<MediaSample, const char*> cases[] = {
      {MediaSample::JpegExif, "tmp.jpg"}, {MediaSample::Png, "tmp.jpg"},     {MediaSample::Wav, "tmp.wav"},
      {MediaSample::Midi, "tmp.wav"},     {MediaSample::Mp4Isom, "tmp.avi"}, {MediaSample::QuickTimeFtyp, "tmp.avi"},
  };
  // This process's own private folder in the app folder, never the app folder that other
  // windows share.
  const fs::path folder = PreviewFile(PreviewKind::Picture).parent_path();
  ASSERT_FALSE(folder.empty());
  // The folder's parent carries the run prefix, sits directly in AppFolder and is readable only by
  // its owner.
  EXPECT_TRUE(folder.parent_path().filename().string().starts_with(kPreviewRunPrefix)) << folder;
  EXPECT_EQ(folder.parent_path().parent_path(), AppFolder());
  EXPECT_EQ(fs::status(folder.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  for (const auto& [kind, name] : cases) {
    // 70000 bytes give 93 after the first chunk (65536 * 100 / 70000 = 93.6) and 100 after the
    // second, then the last report.
    const std::string bytes = MediaBytes(kind, 70000);
    demo::WriteSample(dir / "source", bytes);
    // Preset so the test shows that out is overwritten.
    fs::path out = "stale";
    PercentRecorder rec;
    ASSERT_THAT(ExtractForPreview(dir / "source", out, &PercentRecorder::Callback, &rec), IsOk()) << name;
    EXPECT_EQ(out, folder / name);
    EXPECT_EQ(Read(out), bytes) << name;
    EXPECT_EQ(rec.reports, (std::vector<int>{93, 100, 100})) << name;  // two chunks, then the last report
  }
}

TEST(ExtractForPreviewTest, ShorterFileReplacesTheWholeEarlierPreview) {
  fixtures::TempDir dir;
  // The earlier preview is longer than the new file, and none of its tail may remain.
  demo::WriteSample(PreviewFile(PreviewKind::Picture), std::string(100000, 'z'));
  const std::string bytes = MediaBytes(MediaSample::JpegJfif, 2048);
  demo::WriteSample(dir / "small.jpg", bytes);
  fs::path out;
  ASSERT_THAT(ExtractForPreview(dir / "small.jpg", out, nullptr, nullptr), IsOk());
  EXPECT_EQ(Read(out), bytes);
}

TEST(ExtractForPreviewTest, FailuresStillReportTheEnd) {
  fixtures::TempDir dir;
  demo::WriteSample(dir / "small.jpg", MediaBytes(MediaSample::JpegJfif, 300));
  demo::WriteSample(dir / "text", std::string(2000, 't'));
  demo::WriteSample(dir / "long.wav", MediaBytes(MediaSample::Wav, 200000));
  struct Case {
    fs::path source;
    int answer;
    Status::Kind result;
    std::vector<int> reports;
  };
  // Too small, not media, or missing: each is InvalidData with a single report. The long WAV stops
  // at 32 %, since 65536 * 100 / 200000 is 32.7.
  const Case cases[] = {
      {dir / "small.jpg", 0, Status::Kind::InvalidData, {100}},
      {dir / "text", 0, Status::Kind::InvalidData, {100}},
      {dir / "missing", 0, Status::Kind::InvalidData, {100}},
      {dir / "long.wav", 3, Status::Kind::Stopped, {32, 100}},  // stopped after the first chunk
  };
  for (const auto& c : cases) {
    fs::path out;
    PercentRecorder rec;
    rec.answer = c.answer;
    EXPECT_THAT(ExtractForPreview(c.source, out, &PercentRecorder::Callback, &rec), HasKind(c.result)) << c.source;
    EXPECT_EQ(rec.reports, c.reports) << c.source;
    if (c.result == Status::Kind::InvalidData) {
      // On InvalidData the output path is emptied.
      EXPECT_TRUE(out.empty()) << c.source;
    }
  }
  {
    // The 200000-byte WAV is larger than the limit, so the write fails with EFBIG.
    FileSizeLimit limit(100000);
    fs::path out;
    EXPECT_THAT(ExtractForPreview(dir / "long.wav", out, nullptr, nullptr), IsIoError(EFBIG));
  }
}

struct DecodedJpeg {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Uses libjpeg's standard error manager and asks for RGB output, three bytes a pixel. Each
// scanline is decoded straight into rgb at scanline * width * 3.
DecodedJpeg DecodeJpeg(const std::string& bytes) {
  DecodedJpeg image;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  const auto width = static_cast<std::size_t>(image.width);
  image.rgb.resize(width * static_cast<std::size_t>(image.height) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.rgb.data() + static_cast<std::size_t>(info.output_scanline) * width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

TEST(ExtractForPreviewTest, HeicPhotoBecomesAJpegPreview) {
  const std::string heic = demo::EncodedHeic(320, 240);
  // The sample cannot be made without an HEVC encoder.
  if (heic.empty()) GTEST_SKIP() << "no HEVC encoder to make the sample";
  fixtures::TempDir dir;
  demo::WriteSample(dir / "IMG_0001.HEIC", heic);
  fs::path out;
  PercentRecorder rec;
  ASSERT_THAT(ExtractForPreview(dir / "IMG_0001.HEIC", out, &PercentRecorder::Callback, &rec), IsOk());
  EXPECT_EQ(out, PreviewFile(PreviewKind::Picture));
  // The conversion makes a single report of 100, not one per chunk.
  EXPECT_EQ(rec.reports, std::vector<int>{100});
  const std::string jpeg = Read(out);
  ASSERT_GT(jpeg.size(), 2u);
  // A JPEG starts with the FF D8 start-of-image marker.
  ASSERT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  const DecodedJpeg image = DecodeJpeg(jpeg);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 240);
  auto pixel = [&](std::size_t x, std::size_t y) {
    return &image.rgb[(y * static_cast<std::size_t>(image.width) + x) * 3];
  };
  // One point in each half of the 320 by 240 sample: the left half should decode red and the right
  // half blue.
  const std::uint8_t* left = pixel(60, 120);
  const std::uint8_t* right = pixel(260, 120);
  EXPECT_GT(left[0], 150);  // red half
  EXPECT_LT(left[2], 100);
  EXPECT_LT(right[0], 100);  // blue half
  EXPECT_GT(right[2], 150);

  // A file that only looks like HEIC, or one cut short, has nothing to decode.
  demo::WriteSample(dir / "fake.heic", MediaBytes(MediaSample::HeicBrand));
  // Half of a real HEIC file.
  demo::WriteSample(dir / "cut.heic", heic.substr(0, heic.size() / 2));
  for (const char* name : {"fake.heic", "cut.heic"}) {
    rec.reports.clear();
    EXPECT_THAT(ExtractForPreview(dir / name, out, &PercentRecorder::Callback, &rec),
                HasKind(Status::Kind::InvalidData))
        << name;
    EXPECT_EQ(rec.reports, std::vector<int>{100}) << name;
  }
}

}  // namespace
}  // namespace vesmar
