/*
 * Decodes a note body in two steps. InflateNoteData inflates a gzip or zlib stream under a size
 * cap. ParseNoteDocument walks the protocol buffer through fields 2 and 3 to the note, then
 * collects its text and the attachment named in each attribute run. DecodeNoteData chains the two,
 * and every failure comes back as a problem value with a message rather than an exception.
 */
#include "drivers/note_document.h"

#include <zlib.h>

#include <algorithm>

#include "drivers/protobuf_wire.h"
#include "platform/text.h"

namespace vesmar {

namespace {

using protobuf::Field;
using protobuf::WireReader;
using protobuf::WireType;

// A zlib header has method 8 in the low nibble, a window code of at most 7, and forms a big-endian
// 16-bit number divisible by 31; for example, 0x78 0x9C gives 30876, which is 31 × 996.
bool LooksCompressed(std::span<const std::uint8_t> b) {
  if (b.size() < 2) return false;
  if (b[0] == 0x1F && b[1] == 0x8B) return true;                                   // gzip
  return (b[0] & 0x0F) == 8 && (b[0] >> 4) <= 7 && (b[0] * 256 + b[1]) % 31 == 0;  // zlib
}

NoteDataResult Problem(NoteDataProblem problem, std::string message) {
  NoteDataResult r;
  r.problem = problem;
  r.message = std::move(message);
  return r;
}

}  // namespace

// Inflates in 16 KiB chunks into a string; bytes are returned only when the stream reaches its
// end.
InflateResult InflateNoteData(std::span<const std::uint8_t> compressed, std::size_t limit) {
  InflateResult out;
  if (!LooksCompressed(compressed)) {
    out.problem = NoteDataProblem::kNotCompressed;
    out.message = "the note data is not compressed (a locked note is encrypted)";
    return out;
  }
  z_stream z{};
  // 15 + 32: the window size of either header, detected from the stream.
  if (inflateInit2(&z, 15 + 32) != Z_OK) {
    out.problem = NoteDataProblem::kDamagedCompression;
    out.message = "cannot start decompression";
    return out;
  }
  std::string bytes;
  z.next_in = const_cast<Bytef*>(compressed.data());
  // zlib counts input in 32-bit units; note bodies are far smaller, a larger blob is cut.
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), 0xFFFFFFFFu));
  int rc = Z_OK;
  char chunk[16384];
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof(chunk);
    rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = sizeof(chunk) - z.avail_out;
    // Written as produced > limit − size, which cannot wrap because `bytes` never grows past
    // `limit`; a chunk that would cross the cap is not appended, and rc is forced off Z_STREAM_END
    // so the result fails.
    if (produced > limit - bytes.size()) {
      rc = Z_MEM_ERROR;
      out.problem = NoteDataProblem::kTooLarge;
      out.message = "the note inflates beyond " + std::to_string(limit) + " bytes";
      break;
    }
    bytes.append(chunk, produced);
    // No progress possible: the input ended before the stream did.
    if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_in == 0 && produced == 0)) break;
  }
  inflateEnd(&z);
  // A stream that stops early yields no bytes, even when some output was produced.
  if (rc == Z_STREAM_END) {
    out.bytes = std::move(bytes);
    return out;
  }
  // A kTooLarge set in the loop is kept; otherwise data and dictionary errors count as damage, and
  // any other end as cut short.
  if (out.problem == NoteDataProblem::kNone) {
    out.problem = NoteDataProblem::kDamagedCompression;
    out.message = (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) ? "the compressed note is damaged"
                                                            : "the compressed note is cut short";
  }
  return out;
}

NoteDataResult ParseNoteDocument(std::span<const std::uint8_t> message) {
  // Each level along the fixed path: the last occurrence of a field wins, as protobuf merges.
  auto find = [](std::span<const std::uint8_t> bytes, std::uint64_t number, std::span<const std::uint8_t>& out,
                 bool& found) {
    WireReader r(bytes);
    Field f;
    found = false;
    while (r.Next(f)) {
      // A field with the right number but another wire type is skipped rather than treated as an
      // error.
      if (f.number == number && f.type == WireType::kLengthDelimited) {
        out = f.bytes;
        found = true;
      }
    }
    // `out` and `found` may be set even when the reader fails later, so the caller checks this
    // result first.
    return !r.failed();
  };
  std::span<const std::uint8_t> document, note;
  bool found = false;
  if (!find(message, 2, document, found)) return Problem(NoteDataProblem::kMalformed, "damaged note container");
  if (!found) return Problem(NoteDataProblem::kNoNote, "no document in the note data");
  if (!find(document, 3, note, found)) return Problem(NoteDataProblem::kMalformed, "damaged note document");
  if (!found) return Problem(NoteDataProblem::kNoNote, "no note in the document");

  NoteDocument doc;
  bool hasText = false;
  WireReader r(note);
  Field f;
  while (r.Next(f)) {
    if (f.type != WireType::kLengthDelimited) continue;
    if (f.number == 2) {
      const std::string raw(f.text());
      // Round-tripping through UTF-16 replaces ill-formed UTF-8, and `repaired` records whether
      // the bytes changed; a repeated field 2 overwrites the earlier text.
      doc.text = Utf16ToUtf8(Utf8ToUtf16(raw));
      doc.repaired = doc.text != raw;
      hasText = true;
    } else if (f.number == 5) {
      WireReader run(f.bytes);
      Field g;
      std::uint64_t length = 0;
      std::optional<NoteAttachmentRef> attachment;
      while (run.Next(g)) {
        // A repeated length field overwrites the earlier one, and only the last attachment_info of
        // a run is kept.
        if (g.number == 1 && g.type == WireType::kVarint) length = g.value;
        if (g.number != 12 || g.type != WireType::kLengthDelimited) continue;
        NoteAttachmentRef ref;
        WireReader info(g.bytes);
        Field h;
        while (info.Next(h)) {
          if (h.type != WireType::kLengthDelimited) continue;
          if (h.number == 1) ref.identifier = std::string(h.text());
          if (h.number == 2) ref.typeUti = std::string(h.text());
        }
        if (info.failed()) return Problem(NoteDataProblem::kMalformed, "damaged attachment of an attribute run");
        attachment = std::move(ref);
      }
      if (run.failed()) return Problem(NoteDataProblem::kMalformed, "damaged attribute run");
      if (attachment) {
        // The position is the sum of the earlier runs' lengths; with runs of length 5 and 1, an
        // attachment in the second run gets position 5.
        attachment->position = doc.runLength;
        doc.attachments.push_back(std::move(*attachment));
      }
      // Saturating: a hostile run length must not wrap the sum around.
      doc.runLength = length > UINT64_MAX - doc.runLength ? UINT64_MAX : doc.runLength + length;
    }
  }
  if (r.failed()) return Problem(NoteDataProblem::kMalformed, "damaged note");
  if (!hasText) return Problem(NoteDataProblem::kNoNote, "the note has no text field");
  NoteDataResult result;
  result.document = std::move(doc);
  return result;
}

NoteDataResult DecodeNoteData(std::span<const std::uint8_t> zdata, std::size_t limit) {
  InflateResult inflated = InflateNoteData(zdata, limit);
  // Any inflate problem is passed on with its message, and the document is left empty.
  if (!inflated.bytes) return Problem(inflated.problem, inflated.message);
  const auto* p = reinterpret_cast<const std::uint8_t*>(inflated.bytes->data());
  return ParseNoteDocument({p, inflated.bytes->size()});
}

}  // namespace vesmar
