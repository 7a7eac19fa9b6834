#include "platform/plist_guard.h"

#include <string_view>
#include <vector>

namespace vesmar {

namespace {

PlistCheck Refuse(PlistProblem problem, std::string message) {
  PlistCheck c;
  c.problem = problem;
  c.message = std::move(message);
  return c;
}

// --- XML -------------------------------------------------------------------------------------

// The end of a tag that starts at `from` (just after "<"): the ">" outside quotes, or npos.
std::size_t TagEnd(std::string_view text, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// A declaration such as <!DOCTYPE ... [ ... ]>: brackets and quotes may hold ">".
std::size_t DeclarationEnd(std::string_view text, std::size_t from) {
  char quote = 0;
  int brackets = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '>' && brackets <= 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

PlistCheck CheckXml(std::string_view text, std::size_t start, const PlistLimits& limits) {
  int depth = 0;
  bool sawElement = false;
  std::size_t pos = start;
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    const std::string_view rest = text.substr(pos);
    std::size_t end;
    if (rest.starts_with("<?")) {
      end = text.find("?>", pos + 2);
      if (end == std::string_view::npos) return Refuse(PlistProblem::kMalformed, "unterminated processing instruction");
      pos = end + 2;
    } else if (rest.starts_with("<!--")) {
      end = text.find("-->", pos + 4);
      if (end == std::string_view::npos) return Refuse(PlistProblem::kMalformed, "unterminated comment");
      pos = end + 3;
    } else if (rest.starts_with("<![CDATA[")) {
      end = text.find("]]>", pos + 9);
      if (end == std::string_view::npos) return Refuse(PlistProblem::kMalformed, "unterminated CDATA section");
      pos = end + 3;
    } else if (rest.starts_with("<!")) {
      end = DeclarationEnd(text, pos + 2);
      if (end == std::string_view::npos) return Refuse(PlistProblem::kMalformed, "unterminated declaration");
      pos = end + 1;
    } else if (rest.starts_with("</")) {
      end = TagEnd(text, pos + 2);
      if (end == std::string_view::npos) return Refuse(PlistProblem::kMalformed, "unterminated closing tag");
      if (--depth < 0) return Refuse(PlistProblem::kMalformed, "a closing tag without its opening tag");
      pos = end + 1;
    } else {
      end = TagEnd(text, pos + 1);
      if (end == std::string_view::npos) return Refuse(PlistProblem::kMalformed, "unterminated tag");
      sawElement = true;
      if (text[end - 1] != '/' && ++depth > limits.maxDepth)
        return Refuse(PlistProblem::kTooDeep, "elements nested deeper than " + std::to_string(limits.maxDepth));
      pos = end + 1;
    }
  }
  if (!sawElement) return Refuse(PlistProblem::kMalformed, "no element");
  if (depth != 0) return Refuse(PlistProblem::kMalformed, "elements left open at the end");
  return {};
}

// --- binary ----------------------------------------------------------------------------------

std::uint64_t BigEndian(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

class BinaryPlist {
 public:
  BinaryPlist(std::span<const std::uint8_t> b, const PlistLimits& limits) : b_(b), limits_(limits) {}

  PlistCheck Check() {
    if (b_.size() < 8 + 1 + 1 + 32) return Refuse(PlistProblem::kMalformed, "too short for a binary plist");
    const std::uint8_t* t = b_.data() + b_.size() - 32;
    offsetSize_ = t[6];
    refSize_ = t[7];
    count_ = BigEndian(t + 8, 8);
    const std::uint64_t top = BigEndian(t + 16, 8);
    table_ = BigEndian(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
      return Refuse(PlistProblem::kMalformed, "impossible integer sizes in the trailer");
    if (count_ == 0 || top >= count_) return Refuse(PlistProblem::kMalformed, "no top object");
    if (count_ > limits_.maxObjects) return Refuse(PlistProblem::kTooLarge, std::to_string(count_) + " objects");
    const std::uint64_t trailer = b_.size() - 32;
    if (table_ < 9 || table_ > trailer || count_ * offsetSize_ > trailer - table_)
      return Refuse(PlistProblem::kMalformed, "the offset table lies outside the file");
    return Walk(top);
  }

 private:
  struct Object {
    bool container = false;
    std::uint64_t refs = 0;      // children (dictionaries: keys and values)
    std::uint64_t firstRef = 0;  // offset of the first reference
  };
  struct Frame {
    std::uint64_t index;
    Object object;
    std::uint64_t next = 0;
    std::uint64_t nodes = 1;  // this container and what its children expand to so far
  };

  bool Read(std::uint64_t index, Object& out, std::string& why) {
    const std::uint64_t offset = BigEndian(b_.data() + table_ + index * offsetSize_, offsetSize_);
    if (offset < 8 || offset >= table_) {
      why = "object " + std::to_string(index) + " lies outside the object area";
      return false;
    }
    const std::uint64_t end = table_;
    const std::uint8_t marker = b_[offset];
    const unsigned type = marker >> 4;
    const unsigned info = marker & 0x0F;
    std::uint64_t length = info;
    std::uint64_t content = offset + 1;
    auto need = [&](std::uint64_t unit, std::uint64_t n) {
      // n units of `unit` bytes from `content`, within the object area.
      if (content > end || n > (end - content) / unit) {
        why = "object " + std::to_string(index) + " runs past the object area";
        return false;
      }
      return true;
    };
    const bool sized = type == 0x4 || type == 0x5 || type == 0x6 || type == 0x7 || type == 0xA || type == 0xB ||
                       type == 0xC || type == 0xD;
    if (sized && info == 0x0F) {
      // The length follows as an integer object.
      if (offset + 2 > end) return need(1, 1);
      const std::uint8_t m = b_[offset + 1];
      if ((m >> 4) != 0x1 || (m & 0x0F) > 3) {
        why = "object " + std::to_string(index) + " has a damaged length";
        return false;
      }
      const std::uint64_t bytes = 1u << (m & 0x0F);
      content = offset + 2;
      if (!need(1, bytes)) return false;
      length = BigEndian(b_.data() + content, static_cast<std::size_t>(bytes));
      content += bytes;
    }
    out = Object{};
    switch (type) {
      case 0x0: return true;                                // null, booleans, fill
      case 0x1: return info <= 4 && need(1, 1ull << info);  // integers of up to 16 bytes
      case 0x2: return info <= 3 && need(1, 1ull << info);  // reals
      case 0x3: return info == 3 && need(1, 8);             // dates
      case 0x4:                                             // data
      case 0x5:                                             // ASCII strings
      case 0x7: return need(1, length);                     // UTF-8 strings
      case 0x6: return need(2, length);                     // UTF-16 strings
      case 0x8: return need(1, info + 1ull);                // UIDs
      case 0xA:
      case 0xB:
      case 0xC:
      case 0xD: {
        const std::uint64_t refs = type == 0xD ? 2 * length : length;
        if (type == 0xD && length > UINT64_MAX / 2) return need(1, UINT64_MAX);
        if (!need(refSize_, refs)) return false;
        out.container = true;
        out.refs = refs;
        out.firstRef = content;
        return true;
      }
      default: why = "object " + std::to_string(index) + " is of an unknown type"; return false;
    }
  }

  PlistCheck Walk(std::uint64_t top) {
    // Colours: 0 not met, 1 on the current path, 2 done; nodes: what a done container expands to.
    std::vector<std::uint8_t> colour(static_cast<std::size_t>(count_), 0);
    std::vector<std::uint64_t> nodes(static_cast<std::size_t>(count_), 1);
    std::vector<Frame> stack;
    std::string why;
    Object root;
    if (!Read(top, root, why)) return Refuse(PlistProblem::kMalformed, why);
    if (!root.container) return {};
    colour[top] = 1;
    stack.push_back({top, root});
    const std::uint64_t cap = limits_.maxExpandedNodes;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next == f.object.refs) {
        const std::uint64_t done = f.nodes;
        colour[f.index] = 2;
        nodes[f.index] = done;
        stack.pop_back();
        if (!stack.empty()) stack.back().nodes = std::min(cap + 1, stack.back().nodes + done);
        if (done > cap)
          return Refuse(PlistProblem::kTooLarge, "shared objects expand beyond " + std::to_string(cap) + " nodes");
        continue;
      }
      const std::uint64_t child = BigEndian(b_.data() + f.object.firstRef + f.next * refSize_, refSize_);
      ++f.next;
      if (child >= count_) return Refuse(PlistProblem::kMalformed, "a reference to an object that is not there");
      if (colour[child] == 1) return Refuse(PlistProblem::kCycle, "a container that contains itself");
      if (colour[child] == 2) {
        f.nodes = std::min(cap + 1, f.nodes + nodes[child]);
        if (f.nodes > cap)
          return Refuse(PlistProblem::kTooLarge, "shared objects expand beyond " + std::to_string(cap) + " nodes");
        continue;
      }
      Object o;
      if (!Read(child, o, why)) return Refuse(PlistProblem::kMalformed, why);
      if (!o.container) {
        colour[child] = 2;
        f.nodes = std::min(cap + 1, f.nodes + 1);
        continue;
      }
      if (stack.size() >= static_cast<std::size_t>(limits_.maxDepth))
        return Refuse(PlistProblem::kTooDeep, "containers nested deeper than " + std::to_string(limits_.maxDepth));
      colour[child] = 1;
      stack.push_back({child, o});  // `f` may dangle from here on
    }
    return {};
  }

  std::span<const std::uint8_t> b_;
  const PlistLimits& limits_;
  unsigned offsetSize_ = 0;
  unsigned refSize_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t table_ = 0;
};

}  // namespace

PlistCheck CheckPlist(std::span<const std::uint8_t> bytes, const PlistLimits& limits) {
  if (bytes.size() > limits.maxBytes)
    return Refuse(PlistProblem::kTooLarge, std::to_string(bytes.size()) + " bytes, more than a property list may have");
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("bplist00")) return BinaryPlist(bytes, limits).Check();
  std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (start < text.size() &&
         (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n'))
    ++start;
  if (start < text.size() && text[start] == '<') return CheckXml(text, start, limits);
  return Refuse(PlistProblem::kUnknownFormat, "neither an XML nor a binary property list");
}

}  // namespace vesmar
