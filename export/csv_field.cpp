#include "export/csv_field.h"

#include "export/control_text.h"

namespace vesmar {

bool StartsLikeFormula(std::string_view utf8) {
  if (utf8.empty()) return false;
  switch (utf8.front()) {
    case '=':
    case '@':
    case '\t':
    case '\r': return true;
    case '+':
    case '-':
      // A phone number ("+1 555 0100") or a negative number stays as it is: digits, blanks and
      // + - ( ) . can do no more than arithmetic. Anything else after the sign can call a function.
      return utf8.find_first_not_of("0123456789 +-().") != std::string_view::npos;
    default: return false;
  }
}

std::string CsvField(std::string_view utf8) {
  std::string value = StartsLikeFormula(utf8) ? "'" + std::string(utf8) : std::string(utf8);
  value = VisibleControlsUtf8(value);
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace vesmar
