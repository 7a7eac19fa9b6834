// A check of a property list's bytes before libplist parses them.
//
// libplist parses nested containers by recursion (200,000 nested <array> elements, 3 MB, overflow
// its stack) and parses a binary plist's shared objects again at every reference (a chain of
// arrays each holding its successor twice builds 2^n nodes from n objects). The guard refuses what
// would do either, in one bounded pass without recursion:
//
// - XML: a tokenizer over the tags that counts element depth; comments, CDATA sections,
//   processing instructions, the DOCTYPE and self-closing tags are passed over; quoted attribute
//   values may hold ">". Text between tags is not examined.
// - Binary ("bplist00"): the trailer, the offset table and every object offset and length are
//   checked against the bytes there; the object graph is walked from the top object with an
//   explicit stack (depth limited), a container reachable from itself is a cycle, and the number
//   of nodes the graph expands to (shared objects counted at each reference) is limited.
//
// Anything else is refused: Debian's libplist reads only those two formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vesmar {

struct PlistLimits {
  std::size_t maxBytes = 64 * 1024 * 1024;
  // Nesting of containers (XML: of elements, the <plist> element counting as one). Real
  // manifests and archives stay below 20.
  int maxDepth = 256;
  // Binary: objects in the offset table, and nodes after shared objects are expanded.
  std::uint64_t maxObjects = 4'000'000;
  std::uint64_t maxExpandedNodes = 8'000'000;
};

enum class PlistProblem {
  kNone,
  kTooLarge,       // beyond maxBytes, maxObjects or maxExpandedNodes
  kTooDeep,        // nesting beyond maxDepth
  kCycle,          // binary: a container that contains itself
  kMalformed,      // a structure that cannot be right (cut short, offsets outside, unclosed tags)
  kUnknownFormat,  // neither XML nor bplist00
};

struct PlistCheck {
  PlistProblem problem = PlistProblem::kNone;
  std::string message;
  bool ok() const { return problem == PlistProblem::kNone; }
};

PlistCheck CheckPlist(std::span<const std::uint8_t> bytes, const PlistLimits& limits = {});

}  // namespace vesmar
