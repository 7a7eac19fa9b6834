#include "drivers/contacts_driver.h"

#include <algorithm>
#include <numeric>

#include "platform/text.h"
#include "drivers/contact_parser.h"
#include "sqlite_recovery/page_reader.h"

namespace vesmar {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Another spelling of a number: digits, perhaps after a plus, and long enough to be a whole
// number rather than a group of one ("+1", "919").
bool IsSpelling(std::u16string_view token) {
  constexpr std::size_t kMinLength = 7;
  if (token.size() < kMinLength) return false;
  const std::size_t start = token.front() == u'+' ? 1 : 0;
  return std::all_of(token.begin() + static_cast<std::ptrdiff_t>(start), token.end(), IsDigit);
}

std::u16string_view LastFour(std::u16string_view text) {
  constexpr std::size_t kEnding = 4;
  return text.size() < kEnding ? text : text.substr(text.size() - kEnding);
}

}  // namespace

std::u16string CleanPhoneList(std::u16string_view phones) {
  std::u16string out;
  std::u16string shown;        // the number as the person wrote it, its groups joined by spaces
  std::u16string shownDigits;  // its digits
  std::u16string_view ending;  // the last four characters of its spellings, once they began
  const auto finish = [&] {
    if (!shown.empty()) {
      if (!out.empty()) out += u'\n';
      out += shown;
    }
    shown.clear();
    shownDigits.clear();
    ending = {};
  };
  std::size_t start = 0;
  for (std::size_t space; (space = phones.find(u' ', start)) != std::u16string_view::npos; start = space + 1) {
    const std::u16string_view token = phones.substr(start, space - start);
    if (token.empty()) continue;
    const bool spelling = IsSpelling(token);
    if (!ending.empty()) {
      if (spelling && LastFour(token) == ending) continue;  // one more spelling of the same number
      finish();                                             // the next number begins
    }
    if (spelling && !shown.empty() && (token.front() == u'+' || LastFour(token) == LastFour(shownDigits))) {
      ending = LastFour(token);  // the spellings of the number just shown
      continue;
    }
    if (!shown.empty()) shown += u' ';
    shown += token;
    for (const char16_t c : token)
      if (IsDigit(c)) shownDigits += c;
    // A number written as one spelling ("+19195551234") has its spellings follow at once.
    if (spelling && shown.size() == token.size()) ending = LastFour(token);
  }
  finish();
  return out;
}

Status RecoverContacts(const DatabaseFile& addressBook, std::vector<ContactRecord>& contacts,
                       std::uint64_t& highestContactRowid) {
  contacts.clear();
  PageReader file;
  if (Status opened = OpenDatabase(file, addressBook); !opened.ok()) return opened;

  std::vector<ContactRecord> rows;
  Status status = RecoverContactRows(file, rows);
  highestContactRowid = file.settings.highestContactRowid;

  for (auto& row : rows) {
    if (row.phones.empty()) continue;
    if (row.name.empty()) row.name = u"No Name";
    row.phones = CleanPhoneList(row.phones);
    contacts.push_back(std::move(row));
  }
  // Fold each name once rather than at every comparison.
  std::vector<std::u16string> keys;
  keys.reserve(contacts.size());
  for (const auto& c : contacts) keys.push_back(FoldCase(c.name));
  std::vector<std::size_t> order(contacts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<ContactRecord> sorted;
  sorted.reserve(contacts.size());
  for (const std::size_t i : order) sorted.push_back(std::move(contacts[i]));
  contacts = std::move(sorted);
  return status;
}

}  // namespace vesmar
