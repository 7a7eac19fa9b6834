/*
 * Tests the Notes body decoder. DecodeNoteData inflates a gzip or zlib stream and parses the
 * protocol buffer inside into a NoteDocument with text, attribute-run length and attachments;
 * InflateNoteData and ParseNoteDocument are also tested directly. Real NoteStore.sqlite samples
 * are read through SQLite, and their decoded text is compared with the stored titles and snippets.
 * Hand-encoded protocol buffers built by the helpers here cover attachments and damaged input, and
 * each refusal is checked by its NoteDataProblem value.
 */
#include "drivers/note_document.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drivers/protobuf_wire.h"
#include "platform/text.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

// The span views the string's buffer without owning it, so the string must outlive every use of
// the span.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Protocol buffer encoding, for documents the samples do not have (attachments).
std::string Varint(std::uint64_t v) {
  std::string out;
  do {
    out += static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
    v >>= 7;
  } while (v);
  return out;
}
// The field key is the number shifted left by 3 with wire type 0 (varint). A length-delimited
// field uses wire type 2, followed by the byte count and the bytes.
std::string VarintField(int number, std::uint64_t v) { return Varint(std::uint64_t(number) << 3) + Varint(v); }
std::string BytesField(int number, const std::string& bytes) {
  return Varint((std::uint64_t(number) << 3) | 2) + Varint(bytes.size()) + bytes;
}
// Wraps the note as field 3 inside field 2, after a field 1 of 0. Inputs that lack field 2 or its
// field 3 are refused as kNoNote.
std::string NoteProto(const std::string& note) { return VarintField(1, 0) + BytesField(2, BytesField(3, note)); }

// zlib's own deflate: windowBits 15 + 16 writes a gzip header, 15 a zlib one.
std::string Compress(const std::string& raw, bool gzip = true) {
  // Compression level 9 with memLevel 8. With windowBits 15, deflate writes a zlib header; adding
  // 16 makes it write a gzip header and trailer instead.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound plus a margin is large enough for the single Z_FINISH call to finish the stream.
  // The string is then cut to total_out.
  std::string out(deflateBound(&z, raw.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Turns each run of spaces, tabs and line breaks into one space and drops leading and trailing
// ones. For example, "a\n\n b " becomes "a b".
std::string CollapseSpaces(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct NoteRow {
  std::string data;
  // A NULL column becomes nullopt, so a missing title or snippet skips its check.
  std::optional<std::string> title, snippet;
  bool locked = false;
};

// Notes with a body row, read through SQLite with the file marked immutable: the sample is
// never written, and its -wal is not applied.
std::vector<NoteRow> ReadNotes(const fs::path& path) {
  std::vector<NoteRow> rows;
  sqlite3* db = nullptr;
  const std::string uri = "file:" + path.string() + "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  const char* sql =
      "SELECT d.ZDATA, o.ZTITLE1, o.ZSNIPPET, o.ZISPASSWORDPROTECTED FROM ZICNOTEDATA d "
      "JOIN ZICCLOUDSYNCINGOBJECT o ON o.Z_PK = d.ZNOTE WHERE d.ZDATA IS NOT NULL ORDER BY d.Z_PK";
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  auto text = [&](int i) -> std::optional<std::string> {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
  };
  // Checking st first stops the loop if prepare failed and left the statement null.
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    NoteRow row;
    row.data.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
    row.title = text(1);
    row.snippet = text(2);
    // ZISPASSWORDPROTECTED counts as locked when its value is non-zero.
    row.locked = sqlite3_column_int(st, 3) != 0;
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// Returns the first AppGroup subfolder, in iteration order, that holds NoteStore.sqlite. It
// returns an empty path when the anchors are absent.
fs::path IleappNoteStore() {
  const fs::path group =
      fs::path(VESMAR_ANCHORS_DIR) / "ileapp/admin/test/cases/data/notes/" /
      "testdata.notes.notes.josh_ios17_ffs/filesystem1/private/var/mobile/Containers/Shared/AppGroup";
  if (!fs::exists(group)) return {};
  for (const auto& entry : fs::directory_iterator(group))
    if (fs::exists(entry.path() / "NoteStore.sqlite")) return entry.path() / "NoteStore.sqlite";
  return {};
}

// Real NoteStore.sqlite files: each unlocked body decodes, its first line is the note's title,
// its text continues with the snippet Notes stored, and its attribute runs cover it exactly.
TEST(NoteDocumentTest, RealNoteStoresGiveTitlesAndTexts) {
  struct Sample {
    const char* name;
    fs::path path;
    int readable;
    int locked;
  };
  // The expected counts of unlocked and locked bodies for each sample.
  const Sample samples[] = {
      {"iOS 17 (ileapp)", IleappNoteStore(), 7, 6},
      {"iOS 15 (plaso)", fs::path(VESMAR_ANCHORS_DIR) / "plaso/test_data/ios/NoteStore.sqlite", 4, 4},
  };
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    // GTEST_SKIP ends the whole test, so a missing first sample also leaves the second one
    // unchecked.
    if (sample.path.empty() || !fs::exists(sample.path)) GTEST_SKIP() << "anchor not present";
    int readable = 0, locked = 0, titled = 0;
    for (const auto& row : ReadNotes(sample.path)) {
      const NoteDataResult r = DecodeNoteData(Bytes(row.data));
      if (row.locked) {
        // A locked body is neither gzip nor zlib, so it is refused before any parsing.
        EXPECT_EQ(r.problem, NoteDataProblem::kNotCompressed);
        ++locked;
        continue;
      }
      ASSERT_TRUE(r.document) << r.message;
      ++readable;
      const NoteDocument& doc = *r.document;
      EXPECT_FALSE(doc.repaired);
      EXPECT_TRUE(doc.attachments.empty());
      // runLength counts UTF-16 units, so it must equal the text's length once converted to
      // UTF-16.
      EXPECT_EQ(doc.runLength, Utf8ToUtf16(doc.text).size());
      if (row.title) {
        // When the text has no newline, find returns npos and the whole text is compared with the
        // title.
        EXPECT_EQ(doc.text.substr(0, doc.text.find('\n')), *row.title);
        ++titled;
      }
      if (row.snippet) {
        const std::string rest = doc.text.substr(doc.text.find('\n') + 1);
        // rfind(x, 0) == 0 is a starts-with test. After collapsing whitespace, the body after the
        // title must begin with the stored snippet.
        EXPECT_EQ(CollapseSpaces(rest).rfind(CollapseSpaces(*row.snippet), 0), 0u) << *row.snippet;
      }
    }
    EXPECT_EQ(readable, sample.readable);
    EXPECT_EQ(locked, sample.locked);
    // Each sample has one untitled note, so exactly one readable body lacks a title.
    EXPECT_EQ(titled, sample.readable - 1);  // each sample has one empty, untitled note
  }
}

TEST(NoteDocumentTest, AttachmentsAreNamedByTheirRuns) {
  // U+FFFC takes three bytes in UTF-8 but is a single UTF-16 unit.
  const std::string fffc = "\xEF\xBF\xBC";
  // "Trip\nsee " is 9 units, so the first U+FFFC is at 9. " and " takes units 10 to 14, the second
  // U+FFFC is at 15, and the total is 16.
  const std::string text = "Trip\nsee " + fffc + " and " + fffc;  // 9 + 1 + 5 + 1 UTF-16 units
  // Four runs of lengths 9, 1, 5 and 1. An attachment's position is the sum of the runs before it,
  // giving 9 and 15. The second attachment writes its type before its identifier, so field order
  // inside field 12 must not matter.
  const std::string note =
      BytesField(2, text) + BytesField(5, VarintField(1, 9)) +
      BytesField(5, VarintField(1, 1) + BytesField(12, BytesField(1, "6A1B-PHOTO") + BytesField(2, "public.jpeg"))) +
      BytesField(5, VarintField(1, 5)) +
      BytesField(
          5, VarintField(1, 1) + BytesField(12, BytesField(2, "com.apple.notes.table") + BytesField(1, "77C0-TABLE")));
  // The same note is decoded from a gzip header and from a zlib header.
  for (const bool gzip : {true, false}) {
    const NoteDataResult r = DecodeNoteData(Bytes(Compress(NoteProto(note), gzip)));
    ASSERT_TRUE(r.document) << r.message;
    EXPECT_EQ(r.document->text, text);
    EXPECT_EQ(r.document->runLength, 16u);
    ASSERT_EQ(r.document->attachments.size(), 2u);
    EXPECT_EQ(r.document->attachments[0].identifier, "6A1B-PHOTO");
    EXPECT_EQ(r.document->attachments[0].typeUti, "public.jpeg");
    EXPECT_EQ(r.document->attachments[0].position, 9u);
    EXPECT_EQ(r.document->attachments[1].identifier, "77C0-TABLE");
    EXPECT_EQ(r.document->attachments[1].typeUti, "com.apple.notes.table");
    EXPECT_EQ(r.document->attachments[1].position, 15u);
  }
}

TEST(NoteDocumentTest, DamagedCompressionIsRefused) {
  const std::string proto = NoteProto(BytesField(2, "Shopping\nmilk, bread, eggs and more text to compress"));
  const std::string gz = Compress(proto);
  ASSERT_TRUE(DecodeNoteData(Bytes(gz)).document);
  // Every cut of the stream, and a changed byte in its data (the CRC and the deflate codes catch it).
  for (std::size_t cut = 0; cut < gz.size(); ++cut) {
    const NoteDataResult r = DecodeNoteData(Bytes(gz.substr(0, cut)));
    EXPECT_FALSE(r.document) << cut;
    // A cut shorter than two bytes is refused as not compressed. Any longer cut is refused as
    // damaged compression.
    EXPECT_EQ(r.problem, cut < 2 ? NoteDataProblem::kNotCompressed : NoteDataProblem::kDamagedCompression) << cut;
  }
  // Offsets from 10 onward lie past zlib's default 10-byte gzip header, so each change hits the
  // deflate data or the CRC and size trailer. XOR with 0x55 always changes the byte.
  for (std::size_t at = 10; at < gz.size(); ++at) {
    std::string bad = gz;
    bad[at] = static_cast<char>(bad[at] ^ 0x55);
    const NoteDataResult r = DecodeNoteData(Bytes(bad));
    EXPECT_FALSE(r.document) << at;
    EXPECT_EQ(r.problem, NoteDataProblem::kDamagedCompression) << at;
  }
  // Neither gzip nor zlib: a locked note's encrypted body, a plist, nothing.
  for (const std::string& other :
       {std::string("bplist00abcdefgh"), std::string("\x25\xff\x27\x6b\x01", 5), std::string()})
    EXPECT_EQ(DecodeNoteData(Bytes(other)).problem, NoteDataProblem::kNotCompressed);

  // A small stream that inflates far beyond the cap stops at the cap.
  const std::string bomb = Compress(std::string(8 * 1024 * 1024, 'a'));
  // 8 MiB of one repeated byte compresses to under 64 KiB, which gives a high expansion ratio.
  ASSERT_LT(bomb.size(), 64u * 1024);
  // With a 1 MiB cap, no bytes are returned and the problem is kTooLarge. The default cap lets the
  // full 8 MiB through.
  const InflateResult capped = InflateNoteData(Bytes(bomb), 1024 * 1024);
  EXPECT_FALSE(capped.bytes);
  EXPECT_EQ(capped.problem, NoteDataProblem::kTooLarge);
  EXPECT_EQ(InflateNoteData(Bytes(bomb)).bytes->size(), 8u * 1024 * 1024);
}

TEST(NoteDocumentTest, DamagedProtocolBuffersAreRefused) {
  // The run length 10 matches the 10 units of "Title\nbody".
  const std::string note = BytesField(2, "Title\nbody") + BytesField(5, VarintField(1, 10));
  const std::string proto = NoteProto(note);
  ASSERT_TRUE(ParseNoteDocument(Bytes(proto)).document);
  // Every cut: a sound prefix without the note, or a damaged field; never a text from beyond it.
  for (std::size_t cut = 0; cut < proto.size(); ++cut) {
    // Every truncation must be refused, either as malformed or as missing the note.
    const NoteDataResult r = ParseNoteDocument(Bytes(proto.substr(0, cut)));
    EXPECT_FALSE(r.document) << cut;
    EXPECT_TRUE(r.problem == NoteDataProblem::kMalformed || r.problem == NoteDataProblem::kNoNote) << cut;
  }
  struct Case {
    const char* name;
    std::string proto;
    NoteDataProblem problem;
  };
  // In order: a length of 1000 with only five bytes left; ten 0xff bytes then 0x01, one byte past
  // the longest varint; field number 0; wire type 3 (group start); a fixed64 with only three
  // bytes; a run whose field 1 claims 50 bytes that are missing; and an attachment field claiming
  // 9 bytes but holding 2. The last three cases lack the document, the note or the text.
  const Case cases[] = {
      {"length beyond the message", NoteProto(Varint(2 << 3 | 2) + Varint(1000) + "short"),
       NoteDataProblem::kMalformed},
      {"eleven-byte varint", NoteProto(note) + std::string(10, '\xff') + "\x01", NoteDataProblem::kMalformed},
      {"field number 0", NoteProto(note + Varint(0 << 3) + Varint(1)), NoteDataProblem::kMalformed},
      {"group wire type", NoteProto(note + Varint(7 << 3 | 3)), NoteDataProblem::kMalformed},
      {"fixed64 cut", BytesField(2, BytesField(3, note + Varint(9 << 3 | 1) + "abc")), NoteDataProblem::kMalformed},
      {"run damaged", NoteProto(BytesField(2, "x") + BytesField(5, Varint(1 << 3 | 2) + Varint(50))),
       NoteDataProblem::kMalformed},
      {"attachment damaged",
       NoteProto(BytesField(2, "x") + BytesField(5, BytesField(12, Varint(1 << 3 | 2) + Varint(9) + "ab"))),
       NoteDataProblem::kMalformed},
      {"no document", VarintField(1, 0), NoteDataProblem::kNoNote},
      {"no note", BytesField(2, VarintField(1, 0)), NoteDataProblem::kNoNote},
      {"no text", NoteProto(BytesField(5, VarintField(1, 3))), NoteDataProblem::kNoNote},
  };
  for (const auto& c : cases) {
    const NoteDataResult r = ParseNoteDocument(Bytes(c.proto));
    EXPECT_FALSE(r.document) << c.name;
    EXPECT_EQ(r.problem, c.problem) << c.name;
    // Every refusal also carries a non-empty message.
    EXPECT_FALSE(r.message.empty()) << c.name;
  }
  // A hostile run length saturates instead of wrapping the sum.
  const NoteDataResult huge = ParseNoteDocument(
      Bytes(NoteProto(BytesField(2, "x") + BytesField(5, VarintField(1, ~0ull)) + BytesField(5, VarintField(1, 5)))));
  ASSERT_TRUE(huge.document);
  EXPECT_EQ(huge.document->runLength, ~0ull);
}

}  // namespace
}  // namespace vesmar
