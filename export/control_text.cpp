/*
 * Replaces hidden controls in text with "[U+XXXX]" and keeps every other character as it is.
 */
#include "export/control_text.h"

#include <cstdio>

#include "platform/text.h"

namespace vesmar {

bool IsHiddenControl(char16_t c) {
  if (c == u'\t' || c == u'\n' || c == u'\r') return false;
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::u16string VisibleControls(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    if (!IsHiddenControl(c)) {
      out += c;
      continue;
    }
    char code[16];
    // A char16_t always gives four hex digits, so ESC becomes "[U+001B]".
    std::snprintf(code, sizeof code, "[U+%04X]", static_cast<unsigned>(c));
    for (const char* p = code; *p; ++p) out += static_cast<char16_t>(*p);
  }
  return out;
}

std::string VisibleControlsUtf8(std::string_view utf8) {
  // Most text holds none: spare the two conversions.
  bool any = false;
  for (std::size_t i = 0; i < utf8.size() && !any; ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // These are the lead bytes of every hidden control: C0 and DEL are single bytes, C1 controls
    // begin with 0xC2, and the bidirectional marks begin with 0xE2. Other characters sharing those
    // lead bytes only cost the conversion and leave the result unchanged.
    any = b < 0x20 || b == 0x7F || b == 0xC2 || b == 0xE2;
  }
  if (!any) return std::string(utf8);
  return Utf16ToUtf8(VisibleControls(Utf8ToUtf16(utf8)));
}

}  // namespace vesmar
