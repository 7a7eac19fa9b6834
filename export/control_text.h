// Control characters of record text, made visible in exported documents.
//
// A message can hold terminal escape sequences (ESC [ ...), other C0 and C1 controls, or the
// bidirectional overrides that make "gpj.exe" read as "exe.jpg". In a text, CSV or HTML
// document they are written as "[U+XXXX]", so an examiner sees them and no viewer acts on them.
// Tab and line breaks stay.
#pragma once

#include <string>
#include <string_view>

namespace vesmar {

// True for C0 controls (but tab, LF and CR), DEL, C1 controls and the bidirectional embedding,
// override and isolate characters (U+202A to U+202E, U+2066 to U+2069).
bool IsHiddenControl(char16_t c);

std::u16string VisibleControls(std::u16string_view text);
// The same over UTF-8.
std::string VisibleControlsUtf8(std::string_view utf8);

}  // namespace vesmar
