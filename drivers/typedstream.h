// The text of a message kept only in message.attributedBody: an NSAttributedString archived as a
// "typedstream" (the archive format of NSArchiver). Recent Messages versions leave `text` NULL and
// store the body only there.
//
// A typedstream is a header (version 4, "streamtyped", system version) and then values, each
// introduced by its type encoding ("@" an object, "+" bytes, "i" an integer, ...). Type strings
// and class names are written once and later referenced by index, and so are objects and
// classes. The attributed string archives its plain string first: the root object (class
// NSAttributedString or a subclass) holds as its first value an NSString or NSMutableString
// object, whose own first value is its UTF-8 bytes ("+"). Only that much is decoded: the
// attribute runs that follow (links, mentions, attachments, formatting) carry no text.
//
// Integers in the stream are one signed byte, or 0x81 + 16 bits, or 0x82 + 32 bits (little-endian);
// bytes 0x84 (new), 0x85 (nil), 0x86 (end of object) and 0x92 and up (references) are tags. Every
// length and reference is checked against the blob and the tables read so far, nesting is
// bounded, and nothing is read past the blob: a damaged blob gives "no text", never a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vesmar {

enum class TypedstreamProblem {
  kNone,
  kNotTypedstream,  // the header is missing or of another version
  kTruncated,       // the blob ends before the text does
  kMalformed,       // a tag, reference, type or length that cannot be right
  kTooDeep,         // objects nested beyond any real message
  kNoString,        // a sound stream whose root is not an attributed string with a string
};

struct AttributedBodyText {
  // The message text in UTF-8 (may be empty: a message of attachments only still has a string,
  // of object-replacement characters U+FFFC, one per attachment). Absent when the blob gives none.
  std::optional<std::string> text;
  // Whether ill-formed UTF-8 in the stored bytes was replaced by U+FFFD.
  bool repaired = false;
  TypedstreamProblem problem = TypedstreamProblem::kNone;
  std::string message;  // why there is no text, for a log line
};

AttributedBodyText DecodeAttributedBody(std::span<const std::uint8_t> blob);

}  // namespace vesmar
