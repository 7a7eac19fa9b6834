// The body of a note of the modern Notes database (NoteStore.sqlite): ZICNOTEDATA.ZDATA holds a
// gzip-compressed protocol buffer. Its path to the text is
//
//   root { 2: document { 3: note { 2: note_text (string), 5: attribute_run (repeated) } } }
//
// and each attribute run { 1: length (in UTF-16 units of the text), 12: attachment_info
// { 1: attachment_identifier, 2: type_uti } } styles the next `length` characters; a run with
// attachment info covers the U+FFFC that stands for an attachment in the text. The identifier is
// the ZIDENTIFIER of the attachment's row in ZICCLOUDSYNCINGOBJECT, which names it.
//
// Why a small reader and not libprotobuf: we read five fields along one fixed path and ignore the
// rest (the CRDT substrings, replica clocks, styles). libprotobuf would need a .proto of Apple's
// undocumented format, protoc and generated code in the build, and its parser would still accept
// whatever the file says (lengths, nesting) before we could check anything. The wire format
// itself is four encodings; a bounded reader of it (protobuf_wire.h) is shorter than the build
// glue, has no recursion, and checks every length against the bytes that are there.
//
// Locked notes keep ZDATA encrypted (not compressed): they are reported as kNotCompressed.
// Nothing here throws; a damaged body gives a problem, never a crash or a read past the blob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vesmar {

enum class NoteDataProblem {
  kNone,
  kNotCompressed,       // neither gzip nor zlib (a locked note's encrypted body, or no body)
  kDamagedCompression,  // the compressed stream is damaged or cut short
  kTooLarge,            // inflates beyond the cap
  kMalformed,           // the protocol buffer is damaged or cut short
  kNoNote,              // a sound protocol buffer without a note text
};

struct NoteAttachmentRef {
  std::string identifier;      // ZICCLOUDSYNCINGOBJECT.ZIDENTIFIER of the attachment
  std::string typeUti;         // for example "public.jpeg", "com.apple.notes.table"
  std::uint64_t position = 0;  // where its run starts, in UTF-16 units of the text
};

struct NoteDocument {
  std::string text;  // UTF-8; the first line is the note's title
  std::vector<NoteAttachmentRef> attachments;
  // Sum of all attribute run lengths: in a sound note, the text's length in UTF-16 units.
  std::uint64_t runLength = 0;
  bool repaired = false;  // ill-formed UTF-8 in the stored text was replaced by U+FFFD
};

struct NoteDataResult {
  std::optional<NoteDocument> document;
  NoteDataProblem problem = NoteDataProblem::kNone;
  std::string message;
};

inline constexpr std::size_t kMaxInflatedNote = 64 * 1024 * 1024;

// Inflates a gzip (or zlib) stream, refusing output beyond `limit` bytes.
struct InflateResult {
  std::optional<std::string> bytes;
  NoteDataProblem problem = NoteDataProblem::kNone;
  std::string message;
};
InflateResult InflateNoteData(std::span<const std::uint8_t> compressed, std::size_t limit = kMaxInflatedNote);

// The note document of an inflated protocol buffer.
NoteDataResult ParseNoteDocument(std::span<const std::uint8_t> protobuf);

// Both steps over ZDATA as stored.
NoteDataResult DecodeNoteData(std::span<const std::uint8_t> zdata, std::size_t limit = kMaxInflatedNote);

}  // namespace vesmar
