#include "drivers/contact_name_lookup.h"

#include <algorithm>
#include <limits>

namespace vesmar {

namespace {

// Parsed phones texts hold no control character, so a match never runs across this separator.
constexpr char16_t kSeparator = u'\x01';

}  // namespace

ContactNameLookup::ContactNameLookup(const std::vector<ContactRecord>& contacts) {
  for (const auto& c : contacts) {
    if (c.phones.empty()) continue;  // contains no non-empty address
    names_.push_back(c.name);
    starts_.push_back(all_.size());
    all_ += c.phones;
    all_ += kSeparator;
    if (c.phones.find(kSeparator) != std::u16string::npos) separatorInPhones_ = true;
  }
  if (separatorInPhones_) {
    for (const auto& c : contacts)
      if (!c.phones.empty()) phones_.push_back(c.phones);
    return;
  }
  // Texts far beyond any address book fall back to the plain search rather than overflow 32 bits.
  if (all_.size() >= std::numeric_limits<std::uint32_t>::max()) return;

  SortSuffixes();
  const std::size_t n = suffixes_.size();
  minTree_.assign(2 * n, 0);
  std::copy(suffixes_.begin(), suffixes_.end(), minTree_.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t i = n; i-- > 1;) minTree_[i] = std::min(minTree_[2 * i], minTree_[2 * i + 1]);
}

// Suffix sorting by prefix doubling (two counting sorts per round, O(n log n) in all): ranks of
// the first k characters give those of the first 2k. The separator ranks below every character,
// so a phones text that is a prefix of another sorts first and the order of the suffixes equals
// the order of their parts before the separator, which is all a search compares. Rounds stop once
// k passes the longest phones text: equal parts may then stay tied, in any order (the minimum
// tree picks the earliest of a run).
void ContactNameLookup::SortSuffixes() {
  const std::size_t n = all_.size();
  if (n == 0) return;
  std::uint32_t longest = 0;
  for (std::size_t i = 0, run = 0; i < n; ++i) {
    run = all_[i] == kSeparator ? 0 : run + 1;
    longest = std::max(longest, static_cast<std::uint32_t>(run));
  }
  std::vector<std::uint32_t> order(n), rank(n), next(n), count;
  // Rank 0 stands for "past the end"; the separator is 1, a character c is c + 2.
  std::uint32_t ranks = 0x10000 + 2;
  for (std::size_t i = 0; i < n; ++i) rank[i] = all_[i] == kSeparator ? 1 : std::uint32_t{all_[i]} + 2;
  auto second = [&](std::uint32_t i, std::size_t k) { return i + k < n ? rank[i + k] : 0u; };
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  for (std::size_t k = 1;; k *= 2) {
    // Stable counting sorts: by the rank k characters on, then by the own rank.
    count.assign(ranks + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++count[second(static_cast<std::uint32_t>(i), k)];
    for (std::size_t r = 1; r <= ranks; ++r) count[r] += count[r - 1];
    for (std::size_t i = n; i-- > 0;)
      next[--count[second(static_cast<std::uint32_t>(i), k)]] = static_cast<std::uint32_t>(i);
    count.assign(ranks + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++count[rank[i]];
    for (std::size_t r = 1; r <= ranks; ++r) count[r] += count[r - 1];
    for (std::size_t i = n; i-- > 0;) order[--count[rank[next[i]]]] = next[i];
    // New ranks from 1: equal pairs share one.
    std::uint32_t r = 1;
    next[order[0]] = r;
    for (std::size_t i = 1; i < n; ++i) {
      const std::uint32_t a = order[i - 1], b = order[i];
      if (rank[a] != rank[b] || second(a, k) != second(b, k)) ++r;
      next[b] = r;
    }
    rank.swap(next);
    ranks = r;
    if (ranks == n || k > longest) break;
  }
  suffixes_.reserve(n);
  for (const std::uint32_t at : order)
    if (all_[at] != kSeparator) suffixes_.push_back(at);
}

std::u16string_view ContactNameLookup::SuffixUpToSeparator(std::uint32_t at) const {
  const std::u16string_view rest = std::u16string_view(all_).substr(at);
  return rest.substr(0, rest.find(kSeparator));
}

// Minimum of suffixes_[from, to), to > from.
std::uint32_t ContactNameLookup::EarliestIn(std::size_t from, std::size_t to) const {
  std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
  const std::size_t n = suffixes_.size();
  for (from += n, to += n; from < to; from /= 2, to /= 2) {
    if (from & 1) best = std::min(best, minTree_[from++]);
    if (to & 1) best = std::min(best, minTree_[--to]);
  }
  return best;
}

std::ptrdiff_t ContactNameLookup::Search(std::u16string_view address) const {
  if (separatorInPhones_) {
    for (std::size_t i = 0; i < phones_.size(); ++i)
      if (std::u16string_view(phones_[i]).find(address) != std::u16string_view::npos)
        return static_cast<std::ptrdiff_t>(i);
    return -1;
  }
  if (address.find(kSeparator) != std::u16string_view::npos) return -1;

  std::size_t offset = std::u16string_view::npos;
  if (suffixes_.empty() && !all_.empty()) {
    offset = std::u16string_view(all_).find(address);
  } else {
    // The suffixes that begin with `address` form one run of the sorted array.
    const auto first = std::partition_point(suffixes_.begin(), suffixes_.end(),
                                            [&](std::uint32_t s) { return SuffixUpToSeparator(s) < address; });
    const auto last = std::partition_point(first, suffixes_.end(), [&](std::uint32_t s) {
      return SuffixUpToSeparator(s).substr(0, address.size()) == address;
    });
    if (first != last)
      offset = EarliestIn(static_cast<std::size_t>(first - suffixes_.begin()),
                          static_cast<std::size_t>(last - suffixes_.begin()));
  }
  if (offset == std::u16string_view::npos) return -1;
  // The contact whose phones start at or before the hit.
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::ptrdiff_t>(it - starts_.begin()) - 1;
}

const std::u16string* ContactNameLookup::Find(std::u16string_view address) {
  if (address.empty() || names_.empty()) return nullptr;
  auto [it, fresh] = cache_.try_emplace(std::u16string(address), -1);
  if (fresh) it->second = Search(address);
  return it->second < 0 ? nullptr : &names_[static_cast<std::size_t>(it->second)];
}

}  // namespace vesmar
