/*
 * Tests CheckPlist, the check run on a plist before libplist parses it. Real plists and the keyed
 * archives in a real Manifest.db must pass. XML and binary plists crafted here must fail with a
 * specific PlistProblem and a non-empty message: too deep, too large through shared objects,
 * cyclic, or damaged in size fields and the trailer. BinaryPlist writes binary plists byte by
 * byte, so each field can be set wrong on purpose. LibplistParses confirms that the sound sample
 * really is a plist libplist reads.
 */
#include "platform/plist_guard.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/deleted_rows_fixture.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

// Wraps the string's bytes as an unsigned byte range with the default limits unless a test narrows
// them.
PlistCheck Check(const std::string& bytes, const PlistLimits& limits = {}) {
  return CheckPlist({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, limits);
}

bool LibplistParses(const std::string& bytes) {
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  // Parsing counts as successful only when libplist set the root, which starts out null.
  const bool parsed = root != nullptr;
  plist_free(root);
  return parsed;
}

// A binary plist written out here: objects in order, one-byte references and two-byte offsets.
std::string BinaryPlist(const std::vector<std::string>& objects, std::uint64_t top = 0, int refSize = 1) {
  std::string out = "bplist00";
  std::vector<std::size_t> offsets;
  for (const auto& o : objects) {
    offsets.push_back(out.size());
    out += o;
  }
  const std::size_t table = out.size();
  // Each offset is written as two big-endian bytes, so all objects together must stay below 65536
  // bytes.
  for (const auto off : offsets) out += {static_cast<char>(off >> 8), static_cast<char>(off)};
  // In the 32-byte trailer, byte 6 is the offset size (2), byte 7 the reference size, and bytes 8,
  // 16 and 24 start the big-endian object count, top object and offset-table position. For the
  // sound sample, objects sit at 8, 12 and 18, the table at 19, and the file is 57 bytes.
  std::string trailer(32, '\0');
  trailer[6] = 2;
  trailer[7] = static_cast<char>(refSize);
  auto put = [&](int at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) trailer[at + i] = static_cast<char>(v >> (56 - 8 * i));
  };
  put(8, objects.size());
  put(16, top);
  put(24, table);
  return out + trailer;
}
std::string Array(std::initializer_list<int> refs) {
  // The count is ORed into the marker's low four bits, and each reference is one byte, so this
  // suits only short arrays written with refSize 1.
  std::string a(1, static_cast<char>(0xA0 | refs.size()));
  for (const int r : refs) a += static_cast<char>(r);
  return a;
}
const std::string kString = "\x55hello";  // ASCII string of five

TEST(PlistGuardTest, RealPlistsPass) {
  const fs::path anchors = VESMAR_ANCHORS_DIR;
  // Skipped rather than failed when the sample tree is absent.
  if (!fs::exists(anchors)) GTEST_SKIP() << "anchors not present";
  int plists = 0;
  for (const auto& entry : fs::recursive_directory_iterator(anchors)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".plist") continue;
    const std::string bytes = fixtures::ReadFileBytes(entry.path());
    const PlistCheck c = Check(bytes);
    EXPECT_TRUE(c.ok()) << entry.path() << ": " << c.message;
    EXPECT_TRUE(LibplistParses(bytes)) << entry.path();
    ++plists;
  }
  EXPECT_GE(plists, 12);  // Info, Manifest and Status plists of the plain and encrypted backups

  // The keyed archives (binary plists of many shared objects) in a real Manifest.db.
  const fs::path manifest = anchors / "mvt/tests/artifacts/ios_backup/Manifest.db";
  sqlite3* db = nullptr;
  // immutable=1 tells SQLite the file cannot change, so it is read without locks or a journal.
  const std::string uri = "file:" + manifest.string() + "?immutable=1";
  ASSERT_EQ(sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT file FROM Files WHERE file IS NOT NULL", -1, &st, nullptr), SQLITE_OK);
  int archives = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const std::string blob(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
    const PlistCheck c = Check(blob);
    EXPECT_TRUE(c.ok()) << c.message;
    ++archives;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  // The exact row count pins every archive in that fixture as checked.
  EXPECT_EQ(archives, 3721);
}

TEST(PlistGuardTest, DeepXmlIsRefusedBeforeLibplistSeesIt) {
  // 200,000 nested arrays, about 3 MB: what made libplist overflow its stack.
  std::string deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  for (int i = 0; i < 200000; ++i) deep += "<array>";
  for (int i = 0; i < 200000; ++i) deep += "</array>";
  deep += "</plist>";
  // Each level adds 7 bytes opening and 8 closing: 200,000 × 15 is 3,000,000, plus the header.
  EXPECT_GT(deep.size(), 3'000'000u);
  const PlistCheck c = Check(deep);
  EXPECT_EQ(c.problem, PlistProblem::kTooDeep);
  EXPECT_FALSE(c.message.empty());

  // Exactly at the limit passes, one more does not.
  auto nested = [](int n) {
    std::string x;
    for (int i = 0; i < n; ++i) x += "<array>";
    for (int i = 0; i < n; ++i) x += "</array>";
    return x;
  };
  PlistLimits limits;
  limits.maxDepth = 10;
  // The limit is inclusive: ten levels pass at maxDepth 10, and eleven fail. These bare arrays
  // have no plist element around them.
  EXPECT_TRUE(Check(nested(10), limits).ok());
  EXPECT_EQ(Check(nested(11), limits).problem, PlistProblem::kTooDeep);
}

TEST(PlistGuardTest, XmlTokensThatAreNotElementsDoNotCount) {
  PlistLimits limits;
  limits.maxDepth = 3;
  // A byte-order mark, leading spaces and a DOCTYPE whose internal subset quotes "<a>" must all be
  // skipped before the first element.
  const std::string head =
      "\xEF\xBB\xBF  <?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\" [ <!ENTITY x \"<a>\"> ]>\n";
  struct Case {
    const char* name;
    std::string xml;
    PlistProblem problem;
  };
  // With maxDepth 3, plist, dict and string reach exactly 3 in the first case and pass. In "too
  // deep", plist plus three arrays reaches 4, so the plist element itself counts as a level.
  const Case cases[] = {
      {"comments, CDATA, self-closing",
       head + "<plist><dict><!-- <array><array><array> --><key>k</key><string><![CDATA[<array><array>]]></string>"
              "<true/><data/></dict></plist>",
       PlistProblem::kNone},
      {"quoted >", head + "<plist version=\"1>0\"><array a='>'></array></plist>", PlistProblem::kNone},
      {"too deep", head + "<plist><array><array><array></array></array></array></plist>", PlistProblem::kTooDeep},
      {"unclosed", head + "<plist><array>", PlistProblem::kMalformed},
      {"extra closing", "<plist></plist></plist>", PlistProblem::kMalformed},
      {"open comment", "<plist><!-- ", PlistProblem::kMalformed},
      {"open CDATA", "<plist><string><![CDATA[ x", PlistProblem::kMalformed},
      {"open tag", "<plist><array attr=\">", PlistProblem::kMalformed},
      {"open instruction", "<?xml ", PlistProblem::kMalformed},
      {"no element", "<?xml version=\"1.0\"?>", PlistProblem::kMalformed},
      {"JSON", "{\"a\": [1]}", PlistProblem::kUnknownFormat},
      {"empty", "", PlistProblem::kUnknownFormat},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Check(c.xml, limits).problem, c.problem) << c.name << ": " << Check(c.xml, limits).message;
}

TEST(PlistGuardTest, BinaryPlistsAreWalkedWithoutTrustingThem) {
  // A sound one first, to show the writer above is right.
  const std::string sound = BinaryPlist({Array({1, 2, 1}), kString, "\x09"});
  ASSERT_TRUE(LibplistParses(sound));
  EXPECT_TRUE(Check(sound).ok());

  // Deep: arrays each holding the next; 300 levels against a limit of 256.
  std::vector<std::string> chain;
  // 299 one-element arrays, each holding the next, then a string: 300 objects in all. Object
  // numbers past 255 need the two-byte references passed below.
  for (int i = 0; i < 299; ++i) {
    std::string a = "\xA1";
    a += static_cast<char>((i + 1) >> 8);
    a += static_cast<char>(i + 1);
    chain.push_back(a);
  }
  chain.push_back(kString);
  const std::string deep = BinaryPlist(chain, 0, 2);
  EXPECT_EQ(Check(deep).problem, PlistProblem::kTooDeep);
  PlistLimits roomy;
  roomy.maxDepth = 400;
  EXPECT_TRUE(Check(deep, roomy).ok());

  // Shared objects: 40 arrays each holding the next twice expand to 2^40 nodes.
  std::vector<std::string> doubling;
  // The file holds only 41 small objects, so kTooLarge has to come from counting the expanded
  // nodes and not the bytes.
  for (int i = 0; i < 40; ++i) doubling.push_back(Array({i + 1, i + 1}));
  doubling.push_back(kString);
  EXPECT_EQ(Check(BinaryPlist(doubling)).problem, PlistProblem::kTooLarge);

  std::string withBadOffset = sound;
  // Size minus 33 is the last byte before the trailer, the low byte of the last object's two-byte
  // offset.
  withBadOffset[withBadOffset.size() - 32 - 1] = '\x7f';  // the last object's offset points into the table
  // Dropping five bytes leaves the trailer incomplete.
  std::string cutTrailer = sound.substr(0, sound.size() - 5);
  struct Case {
    const char* name;
    std::string bytes;
    PlistProblem problem;
  };
  const Case cases[] = {
      {"a cycle", BinaryPlist({Array({1}), Array({2}), Array({0})}), PlistProblem::kCycle},
      {"an array holding itself", BinaryPlist({Array({0})}), PlistProblem::kCycle},
      {"a dictionary holding itself as a value", BinaryPlist({std::string("\xD1\x01\x00", 3), kString}),
       PlistProblem::kCycle},
      {"trailer cut", cutTrailer, PlistProblem::kMalformed},
      {"header only", "bplist00", PlistProblem::kMalformed},
      {"reference past the objects", BinaryPlist({Array({5}), kString}), PlistProblem::kMalformed},
      {"top past the objects", BinaryPlist({kString}, 3), PlistProblem::kMalformed},
      {"offset outside", withBadOffset, PlistProblem::kMalformed},
      {"string past the objects", BinaryPlist({"\x5F\x10\xFFshort"}), PlistProblem::kMalformed},
      {"array length beyond", BinaryPlist({"\xAF\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", kString}),
       PlistProblem::kMalformed},
      {"damaged length marker", BinaryPlist({"\x5F\x44xx"}), PlistProblem::kMalformed},
      {"unknown type", BinaryPlist({"\xF0"}), PlistProblem::kMalformed},
  };
  for (const auto& c : cases) {
    const PlistCheck r = Check(c.bytes);
    EXPECT_EQ(r.problem, c.problem) << c.name << ": " << r.message;
    EXPECT_FALSE(r.message.empty()) << c.name;
  }

  // Trailers that claim more than the file holds.
  auto withTrailer = [&](int at, std::uint64_t v, int bytes = 8) {
    // Overwrites the given number of bytes at trailer offset "at", in big-endian order, in a copy
    // of the sound sample.
    std::string b = sound;
    const std::size_t t = b.size() - 32;
    for (int i = 0; i < bytes; ++i) b[t + at + i] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
    return b;
  };
  EXPECT_EQ(Check(withTrailer(8, 1ull << 62)).problem, PlistProblem::kTooLarge);  // objects
  // With 1000 objects the table needs 2000 bytes from position 19, running far past the trailer at
  // 25.
  EXPECT_EQ(Check(withTrailer(8, 1000)).problem, PlistProblem::kMalformed);       // table past the trailer
  EXPECT_EQ(Check(withTrailer(24, ~0ull)).problem, PlistProblem::kMalformed);     // table offset
  EXPECT_EQ(Check(withTrailer(6, 0, 1)).problem, PlistProblem::kMalformed);       // offset size 0
  // References wider than eight bytes are refused, as are offsets of size zero.
  EXPECT_EQ(Check(withTrailer(7, 9, 1)).problem, PlistProblem::kMalformed);       // reference size 9

  PlistLimits small;
  small.maxBytes = 10;
  // The sound sample is 57 bytes, over the 10 allowed.
  EXPECT_EQ(Check(sound, small).problem, PlistProblem::kTooLarge);
}

}  // namespace
}  // namespace vesmar
