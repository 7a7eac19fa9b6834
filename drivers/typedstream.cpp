/*
 * Pulls the text out of a typedstream blob (version 4, signature "streamtyped") without building
 * the objects it describes. DecodeAttributedBody runs a fresh Reader over the blob once. After the
 * header, the Reader reads groups, each a type encoding followed by the values it announces, and
 * descends through objects, classes, arrays and structures. Every new shared string goes into
 * strings_ and every new class or object into objects_, in the order met, so later references can
 * index them. The first byte value of a string object directly inside the root attributed string
 * becomes the text and sets done_, which ends every loop. A fault instead keeps its kind, reason
 * and byte position and ends them too.
 */
#include "drivers/typedstream.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace vesmar {

namespace {

// Tag bytes: 0x81 and 0x82 announce a 2- or 4-byte little-endian integer, and 0x83 a raw float or
// double. Where an integer or length is expected, any byte other than these six tags is a one-byte
// value on its own.
constexpr std::uint8_t kInt16 = 0x81;
constexpr std::uint8_t kInt32 = 0x82;
constexpr std::uint8_t kReal = 0x83;
constexpr std::uint8_t kNew = 0x84;
constexpr std::uint8_t kNil = 0x85;
constexpr std::uint8_t kEndOfObject = 0x86;
constexpr std::int64_t kSmallestLabel = -110;  // references count from here: 0x92 is entry 0
// Objects within objects, and arrays or structures within type encodings. A message nests three
// deep; the bound only stops hostile blobs from exhausting the stack.
constexpr int kMaxDepth = 64;

// One parse of one blob. Reads stop at the first fault, which is kept with its reason.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> blob) : data_(blob) {}

  // Reads the header, then top-level groups with no owner object until the text is found, a fault
  // occurs or the blob ends; the result carries the text, or else the problem and its message.
  AttributedBodyText Run() {
    AttributedBodyText out;
    if (!ReadHeader()) {
      if (problem_ == TypedstreamProblem::kNone) Fail(TypedstreamProblem::kNotTypedstream, "no typedstream header");
    } else {
      while (!done_ && problem_ == TypedstreamProblem::kNone && pos_ < data_.size()) ReadGroup(kNoOwner);
      if (!done_ && problem_ == TypedstreamProblem::kNone)
        Fail(TypedstreamProblem::kNoString, "no attributed string with a string in the stream");
    }
    if (done_) {
      // The text goes through UTF-16 and back; repaired is set when that round trip changed any
      // byte of it.
      out.text = Utf16ToUtf8(Utf8ToUtf16(text_));
      out.repaired = *out.text != text_;
      return out;
    }
    out.problem = problem_;
    out.message = message_;
    return out;
  }

 private:
  // Marks no class, no superclass or no owning object; top-level groups use it as owner, so they
  // can never be taken as the text's owner.
  static constexpr std::size_t kNoOwner = static_cast<std::size_t>(-1);
  // The shared object table holds classes and objects alike; references index it.
  struct Entry {
    bool isClass = false;
    std::string name;                   // classes
    std::size_t superclass = kNoOwner;  // classes
    std::size_t cls = kNoOwner;         // objects: their class entry
  };

  // Only the first fault is recorded, so the reason and byte position reported are those of the
  // original fault, not of a later consequence.
  bool Fail(TypedstreamProblem problem, std::string message) {
    if (problem_ == TypedstreamProblem::kNone) {
      problem_ = problem;
      message_ = std::move(message) + " at byte " + std::to_string(pos_);
    }
    return false;
  }
  // Also false once the text is found, so the check that stops loops on a fault also stops them
  // after success.
  bool Ok() const { return problem_ == TypedstreamProblem::kNone && !done_; }

  bool Byte(std::uint8_t& b) {
    if (pos_ >= data_.size()) return Fail(TypedstreamProblem::kTruncated, "the blob ends early");
    b = data_[pos_++];
    return true;
  }
  bool Bytes(std::size_t n, std::string_view& out) {
    // Comparing n with the bytes left, rather than pos_ + n with the size, keeps a huge n from
    // wrapping past the end.
    if (n > data_.size() - pos_) return Fail(TypedstreamProblem::kTruncated, "a length runs past the blob");
    out = std::string_view(reinterpret_cast<const char*>(data_.data()) + pos_, n);
    pos_ += n;
    return true;
  }
  bool Peek(std::uint8_t& b) {
    if (pos_ >= data_.size()) return Fail(TypedstreamProblem::kTruncated, "the blob ends early");
    b = data_[pos_];
    return true;
  }
  // The integer whose first byte `b` was already read.
  bool IntegerAfter(std::uint8_t b, std::int64_t& v) {
    std::string_view raw;
    if (b == kInt16) {
      if (!Bytes(2, raw)) return false;
      std::int16_t x;
      std::memcpy(&x, raw.data(), 2);  // little-endian, as is every machine this runs on
      v = x;
      return true;
    }
    if (b == kInt32) {
      if (!Bytes(4, raw)) return false;
      std::int32_t x;
      std::memcpy(&x, raw.data(), 4);
      v = x;
      return true;
    }
    // The real, new, nil and end-of-object tags cannot start an integer.
    if (b >= kReal && b <= kEndOfObject) return Fail(TypedstreamProblem::kMalformed, "a tag where an integer belongs");
    // Any other byte is the value, read as signed: 0x05 gives 5 and 0xF0 gives -16.
    v = static_cast<std::int8_t>(b);
    return true;
  }
  // Lengths and unsigned values: one byte as it is, or 16 or 32 bits.
  bool Unsigned(std::uint64_t& v) {
    std::uint8_t b = 0;
    if (!Byte(b)) return false;
    std::string_view raw;
    if (b == kInt16) {
      if (!Bytes(2, raw)) return false;
      std::uint16_t x;
      std::memcpy(&x, raw.data(), 2);
      v = x;
      return true;
    }
    if (b == kInt32) {
      if (!Bytes(4, raw)) return false;
      std::uint32_t x;
      std::memcpy(&x, raw.data(), 4);
      v = x;
      return true;
    }
    if (b >= kReal && b <= kEndOfObject) return Fail(TypedstreamProblem::kMalformed, "a tag where a length belongs");
    // Unlike IntegerAfter, the byte is taken unsigned: 0xF0 gives 240 here.
    v = b;
    return true;
  }
  // Maps a label to an index into the given table as v minus -110: 0x93 reads as -109 and names
  // entry 1. An index not yet in the table fails, so a reference can only point back to something
  // already read.
  bool Reference(std::uint8_t b, std::size_t tableSize, std::size_t& index) {
    std::int64_t v = 0;
    if (!IntegerAfter(b, v)) return false;
    const std::int64_t i = v - kSmallestLabel;
    if (i < 0 || static_cast<std::uint64_t>(i) >= tableSize)
      return Fail(TypedstreamProblem::kMalformed, "a reference to nothing read yet");
    index = static_cast<std::size_t>(i);
    return true;
  }

  // Version byte 4, a length-prefixed signature, then a system version integer that is read but
  // not checked.
  bool ReadHeader() {
    std::uint8_t version = 0, length = 0;
    std::string_view signature;
    if (!Byte(version)) return false;
    if (version != 4) return Fail(TypedstreamProblem::kNotTypedstream, "not a typedstream of version 4");
    if (!Byte(length) || !Bytes(length, signature)) return false;
    if (signature != "streamtyped") return Fail(TypedstreamProblem::kNotTypedstream, "not a typedstream");
    std::uint8_t b = 0;
    std::int64_t systemVersion = 0;
    return Byte(b) && IntegerAfter(b, systemVersion);
  }

  // A shared string (type encodings, class names): new, nil or a reference.
  bool SharedString(std::string_view& out, bool& nil) {
    std::uint8_t b = 0;
    if (!Byte(b)) return false;
    // On nil, `out` is left as it was, so callers test nil before using it.
    nil = b == kNil;
    if (nil) return true;
    if (b == kNew) {
      std::uint64_t n = 0;
      if (!Unsigned(n)) return false;
      if (n > data_.size() - pos_) return Fail(TypedstreamProblem::kTruncated, "a string runs past the blob");
      if (!Bytes(static_cast<std::size_t>(n), out)) return false;
      // Only new strings enter the table, in order of appearance, and references count by that
      // order.
      strings_.push_back(out);
      return true;
    }
    std::size_t i = 0;
    if (!Reference(b, strings_.size(), i)) return false;
    out = strings_[i];
    return true;
  }

  // A class and its superclasses; `out` is the first (kNoOwner for nil).
  bool ReadClass(std::size_t& out) {
    // A new class is its name and a version integer, then its superclass in the same form: new A,
    // new B, nil gives A with superclass B. The chain ends at nil or at a reference to a class
    // already read.
    out = kNoOwner;
    std::size_t previous = kNoOwner;  // the class whose superclass comes next
    for (;;) {
      std::uint8_t b = 0;
      if (!Byte(b)) return false;
      std::size_t found = kNoOwner;
      if (b == kNil) return true;
      if (b == kNew) {
        std::string_view name;
        bool nil = false;
        std::uint8_t vb = 0;
        std::int64_t version = 0;
        if (!SharedString(name, nil) || !Byte(vb) || !IntegerAfter(vb, version)) return false;
        if (nil) return Fail(TypedstreamProblem::kMalformed, "a class without a name");
        Entry e;
        e.isClass = true;
        e.name = std::string(name);
        found = objects_.size();
        objects_.push_back(std::move(e));
      } else {
        if (!Reference(b, objects_.size(), found)) return false;
        if (!objects_[found].isClass) return Fail(TypedstreamProblem::kMalformed, "an object where a class belongs");
      }
      if (previous == kNoOwner) {
        out = found;
      } else {
        objects_[previous].superclass = found;
      }
      if (b != kNew) return true;  // a known class brings its superclasses with it
      previous = found;
    }
  }

  bool IsKindOf(std::size_t cls, std::string_view name) const {
    // Bounded by the table: a damaged chain could loop.
    for (std::size_t steps = 0; cls != kNoOwner && cls < objects_.size() && steps <= objects_.size(); ++steps) {
      if (objects_[cls].name == name) return true;
      cls = objects_[cls].superclass;
    }
    return false;
  }

  bool ReadObject() {
    std::uint8_t b = 0;
    if (!Byte(b)) return false;
    if (b == kNil) return true;
    if (b != kNew) {
      std::size_t i = 0;
      return Reference(b, objects_.size(), i);
    }
    // One counter bounds objects, arrays and structures together.
    if (++depth_ > kMaxDepth) return Fail(TypedstreamProblem::kTooDeep, "objects nested too deep");
    // The object's slot is taken before its class is read, so the object's index comes before
    // those of any classes first defined with it.
    const std::size_t self = objects_.size();
    objects_.emplace_back();
    std::size_t cls = 0;
    if (!ReadClass(cls)) return false;
    if (cls == kNoOwner) return Fail(TypedstreamProblem::kMalformed, "an object without a class");
    objects_[self].cls = cls;
    // open_ records nesting so ReadBytes can tell the root object from one directly inside it.
    open_.push_back(self);
    while (Ok()) {
      std::uint8_t next = 0;
      if (!Peek(next)) return false;
      if (next == kEndOfObject) {
        ++pos_;
        break;
      }
      // Groups read here have this object as owner until its end-of-object tag.
      if (!ReadGroup(self)) return false;
    }
    open_.pop_back();
    --depth_;
    // When the text was found, the loop leaves the end-of-object tag unread; done_ still makes
    // this a success.
    return Ok() || done_;
  }

  // One type encoding and the values it announces, inside object `owner`.
  bool ReadGroup(std::size_t owner) {
    std::string_view types;
    bool nil = false;
    if (!SharedString(types, nil)) return false;
    if (nil || types.empty()) return Fail(TypedstreamProblem::kMalformed, "a value without a type");
    // Example: the types "ii" announce two integers in this one group, and each ReadValue moves
    // `at` past one type.
    std::size_t at = 0;
    while (at < types.size() && Ok())
      if (!ReadValue(types, at, owner)) return false;
    return true;
  }

  // The value of the type starting at types[at]; `at` moves past the type.
  bool ReadValue(std::string_view types, std::size_t& at, std::size_t owner) {
    const char t = types[at++];
    std::uint8_t b = 0;
    std::int64_t v = 0;
    std::uint64_t u = 0;
    std::string_view raw;
    bool nil = false;
    switch (t) {
      case '@': return ReadObject();
      case '#': {
        std::size_t cls = 0;
        return ReadClass(cls);
      }
      // These values are shared strings, so they too enter strings_ and can be referenced later.
      case '*':
      case ':': return SharedString(raw, nil);
      case '+': return ReadBytes(owner);
      case 'c':
      case 's':
      case 'i':
      case 'l':
      case 'q': return Byte(b) && IntegerAfter(b, v);
      case 'C':
      case 'S':
      case 'I':
      case 'L':
      case 'Q': return Unsigned(u);
      case 'f':
      case 'd':
        if (!Byte(b)) return false;
        // A float or double is either the tag 0x83 and 4 or 8 raw bytes, or, without that tag, an
        // integer in the usual encoding.
        if (b == kReal) return Bytes(t == 'f' ? 4 : 8, raw);
        return IntegerAfter(b, v);
      case '[': return ReadArray(types, at, owner);
      case '{': return ReadStruct(types, at, owner);
      default: return Fail(TypedstreamProblem::kMalformed, std::string("an unknown type '") + t + "'");
    }
  }

  // Example: "[4i]" reads the count 4, then the element type 'i' four times, leaving `at` just
  // past ']'.
  bool ReadArray(std::string_view types, std::size_t& at, std::size_t owner) {
    if (++depth_ > kMaxDepth) return Fail(TypedstreamProblem::kTooDeep, "types nested too deep");
    std::uint64_t count = 0;
    // Accumulation stops once the count exceeds the blob size, which keeps it from overflowing; a
    // count that large fails below.
    while (at < types.size() && types[at] >= '0' && types[at] <= '9' && count <= data_.size())
      count = count * 10 + static_cast<std::uint64_t>(types[at++] - '0');
    if (at >= types.size()) return Fail(TypedstreamProblem::kMalformed, "an array type without its element");
    const std::size_t element = at;
    if (types[element] == 'c' || types[element] == 'C') {
      // Character arrays are stored as raw bytes.
      std::string_view raw;
      if (count > data_.size()) return Fail(TypedstreamProblem::kTruncated, "an array runs past the blob");
      if (!Bytes(static_cast<std::size_t>(count), raw)) return false;
      // Steps past the 'c', since no ReadValue moved `at`.
      ++at;
    } else {
      // Every element takes at least one byte, so the blob bounds the count.
      if (count > data_.size() - pos_) return Fail(TypedstreamProblem::kTruncated, "an array runs past the blob");
      // With no elements the loop below never moves `at`, so the element type is skipped by its
      // brackets instead.
      if (count == 0) {
        std::size_t skip = element;
        if (!SkipType(types, skip)) return false;
        at = skip;
      }
      for (std::uint64_t i = 0; i < count && Ok(); ++i) {
        // Each element re-reads the same type from its start; after the last one, `at` sits just
        // past it.
        at = element;
        if (!ReadValue(types, at, owner)) return false;
      }
    }
    if (at >= types.size() || types[at] != ']') return Fail(TypedstreamProblem::kMalformed, "an array type left open");
    ++at;
    --depth_;
    return true;
  }

  // Example: "{CGPoint=dd}" skips the name up to '=', then reads two doubles until '}'. A name
  // with no '=' stops at '}', and the structure has no members.
  bool ReadStruct(std::string_view types, std::size_t& at, std::size_t owner) {
    if (++depth_ > kMaxDepth) return Fail(TypedstreamProblem::kTooDeep, "types nested too deep");
    while (at < types.size() && types[at] != '=' && types[at] != '}') ++at;  // the structure's name
    if (at < types.size() && types[at] == '=') ++at;
    while (at < types.size() && types[at] != '}' && Ok())
      if (!ReadValue(types, at, owner)) return false;
    if (at >= types.size()) return Fail(TypedstreamProblem::kMalformed, "a structure type left open");
    ++at;
    --depth_;
    return true;
  }

  // Moves past one type without reading values (the element type of an empty array).
  bool SkipType(std::string_view types, std::size_t& at) {
    // Counts brackets so a nested type such as "{a=[2i]}" is skipped whole; a simple type ends
    // after one character.
    int open = 0;
    do {
      if (at >= types.size()) return Fail(TypedstreamProblem::kMalformed, "a type left open");
      const char c = types[at++];
      if (c == '[' || c == '{') ++open;
      if (c == ']' || c == '}') --open;
    } while (open > 0);
    return true;
  }

  // Bytes ("+"). The attributed string's text: the first such value of the first string object
  // directly inside the root attributed string.
  bool ReadBytes(std::size_t owner) {
    std::uint64_t n = 0;
    std::string_view raw;
    if (!Unsigned(n)) return false;
    if (n > data_.size() - pos_) return Fail(TypedstreamProblem::kTruncated, "a string runs past the blob");
    if (!Bytes(static_cast<std::size_t>(n), raw)) return false;
    // An open_ of size 2 means the owner sits directly inside the root object. Both class tests
    // walk superclasses, so subclasses also match.
    if (open_.size() == 2 && owner == open_[1] && IsKindOf(objects_[open_[0]].cls, "NSAttributedString") &&
        IsKindOf(objects_[owner].cls, "NSString")) {
      text_ = std::string(raw);
      // Setting done_ makes Ok() false, which unwinds every loop without reading further.
      done_ = true;
    }
    return true;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  // Views into data_, so the blob must outlive the Reader.
  std::vector<std::string_view> strings_;
  // Classes and objects share one index space, the one that object and class references count in.
  std::vector<Entry> objects_;
  std::vector<std::size_t> open_;  // objects being read, outermost first
  int depth_ = 0;
  bool done_ = false;
  std::string text_;
  TypedstreamProblem problem_ = TypedstreamProblem::kNone;
  std::string message_;
};

}  // namespace

// A new Reader for each blob, so tables, depth and results never carry over between calls.
AttributedBodyText DecodeAttributedBody(std::span<const std::uint8_t> blob) { return Reader(blob).Run(); }

}  // namespace vesmar
