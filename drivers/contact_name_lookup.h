// Names beside addresses: the name of the first contact whose phones text contains an address
// (a phone number or e-mail of a message or call) as a substring, letter case counting. The
// contacts are the raw rows of RecoverContactRows, in their order.
//
// The answer is the one a scan of the contacts in order would give. A suffix array over all
// phones texts finds every place an address occurs in O(|address| log n), and a minimum tree over
// it picks the earliest place, which lies in the earliest contact. Answers are remembered per
// distinct address, so many messages over few correspondents cost one search per correspondent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sqlite_recovery/records.h"

namespace vesmar {

class ContactNameLookup {
 public:
  // Keeps a copy of the names and phones it needs; `contacts` may go away afterwards.
  explicit ContactNameLookup(const std::vector<ContactRecord>& contacts);

  // The name of the first contact whose phones text contains `address`; nullptr when none does
  // (and for an empty address, which every caller excludes).
  const std::u16string* Find(std::u16string_view address);

 private:
  void SortSuffixes();
  std::ptrdiff_t Search(std::u16string_view address) const;
  std::u16string_view SuffixUpToSeparator(std::uint32_t at) const;
  std::uint32_t EarliestIn(std::size_t from, std::size_t to) const;

  std::vector<std::u16string> names_;    // contacts with a phones text, in order
  std::vector<std::size_t> starts_;      // where each one's phones begin in all_
  std::u16string all_;                   // every phones text, each followed by kSeparator
  std::vector<std::uint32_t> suffixes_;  // starts of the suffixes of all_, in text order of each
                                         // suffix up to its separator
  std::vector<std::uint32_t> minTree_;   // minimum start over ranges of suffixes_ (bottom-up tree)
  bool separatorInPhones_ = false;       // then search each phones text on its own
  std::vector<std::u16string> phones_;   // only kept for that case
  std::unordered_map<std::u16string, std::ptrdiff_t> cache_;
};

}  // namespace vesmar
