/*
 * Parses INI-style profile text into named sections of key/value pairs. ReadProfile reads the file
 * through ReadWholeFile with kProfileSizeLimit, and ParseProfile first converts the bytes to UTF-8
 * with ToUtf8 and then walks them line by line. ReadProfileString looks the key up in that result
 * and cuts the value by characters.
 */
#include "platform/profile.h"

#include "platform/file_ops.h"
#include "platform/text.h"

namespace vesmar {
namespace {

// Only spaces and tabs are dropped; a line made only of them becomes empty and is skipped.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// UTF-16 LE files are what a Windows editor saves as "Unicode"; everything else is taken as UTF-8.
std::string ToUtf8(std::string_view raw) {
  // Bytes are paired low byte first from offset 2. A trailing odd byte is dropped by the i + 1 <
  // size test. Example: FF FE 41 00 gives u"A".
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
    std::u16string wide;
    wide.reserve(raw.size() / 2);
    for (std::size_t i = 2; i + 1 < raw.size(); i += 2) {
      wide.push_back(
          static_cast<char16_t>(static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8)));
    }
    return Utf16ToUtf8(wide);
  }
  // Without this the mark would stick to the first line.
  if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  return std::string(raw);
}

}  // namespace

std::vector<ProfileSection> ParseProfile(std::string_view raw) {
  const std::string content = ToUtf8(raw);
  std::vector<ProfileSection> sections;
  ProfileSection* current = nullptr;
  std::string_view rest(content);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // With the CR removed, CRLF files give the same lines as LF files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      // A header missing its ']' takes the rest of the line as the name: "[Main" and "[Main]" both
      // name "Main".
      const std::string name(Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)));
      current = nullptr;
      // current is looked up afresh at every header because emplace_back may move earlier
      // sections. A name seen before sends the lines that follow to its first section.
      for (auto& s : sections) {
        if (s.name == name) current = &s;
      }
      if (!current) current = &sections.emplace_back(ProfileSection{name, {}});
      continue;
    }
    if (!current) continue;  // lines before the first section belong to none
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      current->lines.emplace_back(std::string(line), std::string(line));
    } else {
      // The split is at the first '=': "a = b=c" gives key "a" and value "b=c".
      current->lines.emplace_back(std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))));
    }
  }
  return sections;
}

std::vector<ProfileSection> ReadProfile(const std::filesystem::path& file) {
  const auto content = ReadWholeFile(file, kProfileSizeLimit);
  if (!content) return {};
  return ParseProfile(*content);
}

std::string ReadProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                              std::string_view fallback, std::size_t maxChars) {
  std::string value(fallback);
  bool found = false;
  // The file is read again on every call, and the first matching key wins.
  for (const auto& s : ReadProfile(file)) {
    if (s.name != section) continue;
    for (const auto& [k, v] : s.lines) {
      if (k == key) {
        value = v;
        found = true;
        break;
      }
    }
    if (found) break;
  }
  // Cut by characters, never inside a UTF-8 sequence.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
    // Only lead bytes are counted, and the value is cut just before the lead byte of character
    // maxChars+1. Example: "héllo" with maxChars 2 counts h and é, skips é's continuation byte,
    // and cuts before 'l', giving "hé". A maxChars of 0 gives an empty value.
    if (chars++ == maxChars) {
      value.resize(i);
      break;
    }
  }
  return value;
}

}  // namespace vesmar
