/*
 * Tests media-type detection. DetectMediaType reads the head of a file and answers a numbered name
 * such as 7.jpg, DetectMediaTypeCode classifies a byte buffer into a media_type code, and
 * ExtensionOfType and AnswerExtension turn codes and answers back into extensions. Samples come
 * from demo::MediaBytes, and the expected extension is the lower-cased ListedExtension of each
 * sample.
 */
#include "recovery/media_type.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "demo/media_samples.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using demo::MediaBytes;
using demo::MediaSample;

// The cast to unsigned char comes first because std::tolower on a negative char, as bytes above
// 0x7F can be, is undefined behaviour.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

TEST(MediaTypeTest, EverySampleIsRecognisedWithItsExtension) {
  fixtures::TempDir dir;
  // The counter becomes the answer's prefix, so the fourth sample is expected as 3. followed by
  // its extension.
  std::int64_t counter = 0;
  for (const auto kind : demo::AllMediaSamples()) {
    const fs::path file = dir / "sample";
    // 700 bytes is above the 512 that DetectMediaType needs, as the truncated-file test shows.
    demo::WriteSample(file, MediaBytes(kind, 700));
    std::string answer;
    ASSERT_THAT(DetectMediaType(file, counter, answer), IsOk());
    EXPECT_EQ(answer, std::to_string(counter) + "." + Lower(demo::ListedExtension(kind)))
        << "sample " << static_cast<int>(kind);
    ++counter;
  }
}

TEST(MediaTypeTest, NearMissesAreNotRecognised) {
  using namespace std::string_view_literals;
  struct Case {
    const char* what;
    std::string head;
  };
  std::string icoGap = MediaBytes(MediaSample::Ico, 64);
  icoGap[18 + 16] = '\x8F';  // second image no longer follows the first
  std::string bmpCore = MediaBytes(MediaSample::Bmp, 64);
  bmpCore[14] = 12;  // an OS/2 core header is not the 40-byte header looked for
  std::string midiLength = MediaBytes(MediaSample::Midi, 64);
  midiLength[7] = 7;
  std::string mp3Flags = MediaBytes(MediaSample::Mp3, 64);
  mp3Flags[5] = 0x01;  // undefined flag bits
  std::string mp3Size = MediaBytes(MediaSample::Mp3, 64);
  mp3Size[9] = '\x80';  // not a syncsafe size
  const Case cases[] = {
      {"GIF followed by a letter", "GIFxxa"},
      {"GIF with an upper-case variant letter", "GIF89A"},
      {"JPEG without an APP0/APP1 marker", std::string("\xFF\xD8\xFF\xDB\x00\x43\x00\x08\x06\x06\x07\x06\x05\x08", 14)},
      {"JPEG APP1 that is not Exif", std::string("\xFF\xD8\xFF\xE1\x00\x22http:", 11)},
      {"MP4 of another brand", std::string("\x00\x00\x00\x20"
                                           "ftypavc1\x00\x00\x00\x00",
                                           16)},
      {"AVIF still image", std::string("\x00\x00\x00\x20"
                                       "ftypavif\x00\x00\x00\x00",
                                       16)},
      {"RIFF of another kind", std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16)},
      {"ICO with a gap between images", icoGap},
      {"BMP with a core header", bmpCore},
      {"MIDI header of length 7", midiLength},
      {"ID3 with undefined flags", mp3Flags},
      {"ID3 with a size byte above 7F", mp3Size},
      {"SQLite database", "SQLite format 3"},
      {"text", "Hello, this is a note and not a picture."},
  };
  for (const auto& c : cases) {
    std::string head = c.head;
    // Padding with zeros to kMediaHeadSize means each rejection comes from the altered content,
    // not from a buffer too short to test.
    head.resize(kMediaHeadSize, '\0');
    EXPECT_EQ(DetectMediaTypeCode(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()),
              media_type::kNotRecognised)
        << c.what;
  }
}

// Each detector needs a minimum number of bytes; one fewer must not be read past.
TEST(MediaTypeTest, DetectorsNeedTheirMinimumByteCount) {
  const std::pair<MediaSample, std::size_t> cases[] = {
      {MediaSample::MpegProgram, 18}, {MediaSample::MpegVideo, 16},     {MediaSample::Mp4Isom, 32},
      {MediaSample::RealMedia, 4},    {MediaSample::Asf, 24},           {MediaSample::Avi, 16},
      {MediaSample::ThreeGp, 32},     {MediaSample::Mp3, 10},           {MediaSample::Midi, 18},
      {MediaSample::Wav, 16},         {MediaSample::QuickTimeFtyp, 16}, {MediaSample::Gif89a, 8},
      {MediaSample::Bmp, 40},         {MediaSample::JpegExif, 16},      {MediaSample::Png, 8},
      {MediaSample::Ico, 38},         {MediaSample::HeicBrand, 16},
  };
  for (const auto& [kind, minimum] : cases) {
    // Exactly `count` bytes on the heap, so a read past them is caught by the address sanitizer.
    const std::string bytes = MediaBytes(kind, 64);
    // One byte below the minimum, the detector must answer no extension; at the minimum, it must
    // give the sample's extension.
    for (const std::size_t count : {minimum - 1, minimum}) {
      auto head = std::make_unique<std::uint8_t[]>(count);
      std::copy_n(bytes.data(), count, head.get());
      // The code goes through ExtensionOfType, so an unrecognised result compares as an empty
      // string.
      const int code = DetectMediaTypeCode(head.get(), count);
      EXPECT_EQ(std::string(ExtensionOfType(code)), count == minimum ? Lower(demo::ListedExtension(kind)) : "")
          << static_cast<int>(kind) << " with " << count << " bytes";
    }
  }
}

// A 400-byte JPEG is Truncated while 512 bytes succeed, so a full 512-byte head is needed.
// Unrecognised content is Ok with an empty answer, and only the IoError carries an errno. The
// answer starts as stale, and every case shows it overwritten.
TEST(MediaTypeTest, FilesThatCannotBeDetected) {
  fixtures::TempDir dir;
  demo::WriteSample(dir / "short.jpg", MediaBytes(MediaSample::JpegJfif, 400));
  demo::WriteSample(dir / "exact.jpg", MediaBytes(MediaSample::JpegJfif, 512));
  demo::WriteSample(dir / "text.txt", std::string(4096, 'x'));
  fs::create_directories(dir / "folder");
  struct Case {
    fs::path file;
    Status::Kind kind;
    int errorNumber;
    std::string answer;
  };
  const Case cases[] = {
      {dir / "short.jpg", Status::Kind::Truncated, 0, ""},
      {dir / "exact.jpg", Status::Kind::Ok, 0, "7.jpg"},
      {dir / "text.txt", Status::Kind::Ok, 0, ""},
      {dir / "missing", Status::Kind::IoError, ENOENT, ""},
      {dir / "folder", Status::Kind::InvalidArgument, 0, ""},
  };
  for (const auto& c : cases) {
    std::string answer = "stale";
    const Status status = DetectMediaType(c.file, 7, answer);
    EXPECT_THAT(status, HasKind(c.kind)) << c.file;
    EXPECT_EQ(status.errorNumber(), c.errorNumber) << c.file;
    EXPECT_EQ(answer, c.answer) << c.file;
  }
}

// AnswerExtension takes what follows the dot in an answer such as 12.jpeg.
TEST(MediaTypeTest, FirstRowOfATypeNamesTheExtension) {
  EXPECT_EQ(ExtensionOfType(media_type::kJpeg), "jpg");
  EXPECT_EQ(ExtensionOfType(media_type::kMpeg), "mpeg");
  EXPECT_EQ(ExtensionOfType(media_type::kAsf), "wmv");
  EXPECT_EQ(ExtensionOfType(media_type::kNotRecognised), "");
  EXPECT_EQ(AnswerExtension("12.jpeg"), "jpeg");
  EXPECT_EQ(AnswerExtension(""), "");
}

}  // namespace
}  // namespace vesmar
