#include "drivers/typedstream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/fixtures/deleted_rows_fixture.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples =
    fs::path(VESMAR_ANCHORS_DIR) / "imessage-exporter" / "imessage-database" / "test_data" / "typedstream";

AttributedBodyText Decode(const std::string& bytes) {
  return DecodeAttributedBody({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string Sample(const std::string& name) { return fixtures::ReadFileBytes(kSamples / name); }

#define SKIP_WITHOUT_SAMPLES() \
  if (!fs::exists(kSamples)) GTEST_SKIP() << "anchor not present"

// The texts the sample's own documentation and tests give for these blobs.
TEST(TypedstreamTest, PublicSamplesGiveTheirMessageText) {
  SKIP_WITHOUT_SAMPLES();
  const std::string fffc = "\xEF\xBF\xBC";  // U+FFFC: where an attachment stands
  const std::pair<const char*, std::string> cases[] = {
      {"AttributedBodyTextOnly", "Noter test"},
      {"AttributedBodyTextOnly2", "Test 3"},
      {"Mention", "Test Dad "},
      {"EditedWithFormatting", "Test"},
      {"URL", "https://github.com/ReagentX/Logria"},
      {"Blank", ""},
      {"AttachmentI16", fffc},
      {"MultiPart", fffc + "test 1" + fffc + "test 2 " + fffc + "test 3"},
      {"MultiPartWithDeleted", "From arbitrary byte stream:\r" + fffc + "To native Rust data structures:\r"},
      {"Attachment", fffc + "This is how the notes look to me fyi, in case it helps make sense of anything"},
      // Mathematical bold fraktur letters: four bytes each in UTF-8, outside the BMP.
      {"WeirdText",
       "\U0001D58D\U0001D58A\U0001D591\U0001D591\U0001D594 \U0001D59C\U0001D594\U0001D597\U0001D591\U0001D589"},
  };
  for (const auto& [name, text] : cases) {
    const AttributedBodyText r = Decode(Sample(name));
    ASSERT_TRUE(r.text) << name << ": " << r.message;
    EXPECT_EQ(*r.text, text) << name;
    EXPECT_FALSE(r.repaired) << name;
  }
  // Long: its length needs the 16-bit form (0x81 0x37 0x09), 2359 characters of ASCII.
  const AttributedBodyText longMessage = Decode(Sample("LongMessage"));
  ASSERT_TRUE(longMessage.text);
  EXPECT_EQ(longMessage.text->size(), 2359u);
  EXPECT_EQ(longMessage.text->rfind("Sed nibh velit, sodales et facilisis ut, sodales id libero.", 0), 0u);
}

// Every sample: links, mentions, app messages, edits, effects, lyrics, codes...
TEST(TypedstreamTest, EverySampleDecodesAndEveryCutOfItIsHandled) {
  SKIP_WITHOUT_SAMPLES();
  int samples = 0;
  for (const auto& entry : fs::directory_iterator(kSamples)) {
    const std::string name = entry.path().filename().string();
    const std::string blob = fixtures::ReadFileBytes(entry.path());
    const AttributedBodyText whole = Decode(blob);
    if (name == "ExtraData") {
      // Damaged on purpose by its authors (a block of the text cut out): its string claims 157
      // bytes where 17 remain before the attributes. No text rather than the attributes as text.
      EXPECT_FALSE(whole.text);
      EXPECT_EQ(whole.problem, TypedstreamProblem::kTruncated);
      continue;
    }
    ASSERT_TRUE(whole.text) << name << ": " << whole.message;
    EXPECT_FALSE(whole.repaired) << name;
    ++samples;
    // The text's bytes in the blob: a cut before their end gives no text (never a part of it),
    // a cut after gives the whole text.
    const std::size_t at =
        whole.text->empty() ? blob.find(std::string("\x84\x01+\0", 4)) + 4 : blob.find(*whole.text, 16);
    ASSERT_NE(at, std::string::npos) << name;
    const std::size_t end = at + whole.text->size();
    for (std::size_t cut = 0; cut < blob.size(); ++cut) {
      const AttributedBodyText r = Decode(blob.substr(0, cut));
      if (cut < end) {
        EXPECT_FALSE(r.text) << name << " cut at " << cut;
        EXPECT_NE(r.problem, TypedstreamProblem::kNone) << name << " cut at " << cut;
      } else {
        ASSERT_TRUE(r.text) << name << " cut at " << cut;
        EXPECT_EQ(*r.text, *whole.text) << name << " cut at " << cut;
      }
    }
  }
  EXPECT_EQ(samples, 34);  // and ExtraData
}

TEST(TypedstreamTest, DamagedBlobsGiveNoTextWithAReason) {
  SKIP_WITHOUT_SAMPLES();
  const std::string good = Sample("AttributedBodyTextOnly");
  const std::size_t text = good.find("Noter test");
  auto with = [&](std::size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // The stream as it begins: version, "streamtyped", system version, type "@".
  const std::string header = std::string("\x04\x0bstreamtyped\x81\xe8\x03", 16);
  const std::string root = header + "\x84\x01@";
  // A class A with no superclass: new object, new class, new name "A", version 0, nil.
  const std::string objectA =
      "\x84\x84\x84\x01"
      "A" +
      std::string(1, '\0') + "\x85";
  std::string deep = root + objectA;
  // Each level: type "@" (string 0 = 0x92) and a new object of class A (object entry 1 = 0x93).
  for (int i = 0; i < 200; ++i) deep += "\x92\x84\x93";
  struct Case {
    const char* name;
    std::string blob;
    TypedstreamProblem problem;
  };
  const Case cases[] = {
      {"empty", "", TypedstreamProblem::kTruncated},
      {"other version", with(0, "\x05"), TypedstreamProblem::kNotTypedstream},
      {"other signature", with(2, "streamtypeX"), TypedstreamProblem::kNotTypedstream},
      {"a plist", "bplist00" + std::string(40, '\0'), TypedstreamProblem::kNotTypedstream},
      {"text longer than the blob", with(text - 1, "\x82\xff\xff\xff\x7f"), TypedstreamProblem::kTruncated},
      {"text length a tag", with(text - 1, "\x86"), TypedstreamProblem::kMalformed},
      {"reference to nothing", with(0x55, "\xf0"), TypedstreamProblem::kMalformed},
      {"unknown type", with(text - 2, "^"), TypedstreamProblem::kMalformed},
      {"objects nested without end", deep, TypedstreamProblem::kTooDeep},
      {"a root of another class", root + objectA + "\x86", TypedstreamProblem::kNoString},
      {"only a header", header, TypedstreamProblem::kNoString},
  };
  for (const auto& c : cases) {
    const AttributedBodyText r = Decode(c.blob);
    EXPECT_FALSE(r.text) << c.name;
    EXPECT_EQ(r.problem, c.problem) << c.name << ": " << r.message;
    EXPECT_FALSE(r.message.empty()) << c.name;
  }

  // Ill-formed UTF-8 in the stored bytes comes back repaired, never as it is.
  const AttributedBodyText repaired = Decode(with(text, "\xff"));
  ASSERT_TRUE(repaired.text);
  EXPECT_TRUE(repaired.repaired);
  EXPECT_EQ(*repaired.text, "\xEF\xBF\xBDoter test");
}

TEST(TypedstreamTest, RandomDamageNeverReadsPastTheBlob) {
  SKIP_WITHOUT_SAMPLES();
  // Run under the sanitizers, this is where a read past the blob would show.
  std::mt19937 rng(20);
  const std::string samples[] = {Sample("Mention"), Sample("MultiAttachment"), Sample("LongMessage")};
  const char tags[] = {'\x81', '\x82', '\x83', '\x84', '\x85', '\x86', '\x92', '\xff', '\0', '['};
  int texts = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string blob = samples[i % 3];
    for (int k = 0; k < 1 + i % 4; ++k) {
      const std::size_t at = rng() % blob.size();
      blob[at] = (rng() & 1) ? tags[rng() % sizeof(tags)] : static_cast<char>(rng());
    }
    if (i % 7 == 0) blob.resize(rng() % blob.size());
    const AttributedBodyText r = Decode(blob);
    EXPECT_EQ(r.text.has_value(), r.problem == TypedstreamProblem::kNone);
    texts += r.text.has_value();
  }
  EXPECT_GT(texts, 0);  // damage after the text leaves it readable
}

}  // namespace
}  // namespace vesmar
