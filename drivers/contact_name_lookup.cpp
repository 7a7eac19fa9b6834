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

  // An address holds no separator, so only the part of a suffix before its separator can match:
  // the sort compares those parts, whose ends are noted once.
  std::vector<std::uint32_t> endOf(all_.size());
  for (std::size_t i = all_.size(), end = all_.size(); i-- > 0;) {
    if (all_[i] == kSeparator) end = i;
    endOf[i] = static_cast<std::uint32_t>(end);
  }
  suffixes_.reserve(all_.size());
  for (std::size_t i = 0; i < all_.size(); ++i)
    if (all_[i] != kSeparator) suffixes_.push_back(static_cast<std::uint32_t>(i));
  const std::u16string_view text(all_);
  std::sort(suffixes_.begin(), suffixes_.end(), [&](std::uint32_t a, std::uint32_t b) {
    const auto ka = text.substr(a, endOf[a] - a), kb = text.substr(b, endOf[b] - b);
    const int order = ka.compare(kb);
    return order != 0 ? order < 0 : a < b;
  });
  const std::size_t n = suffixes_.size();
  minTree_.assign(2 * n, 0);
  std::copy(suffixes_.begin(), suffixes_.end(), minTree_.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t i = n; i-- > 1;) minTree_[i] = std::min(minTree_[2 * i], minTree_[2 * i + 1]);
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
