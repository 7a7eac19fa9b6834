// One value of a CSV line: quoted when it holds a comma, a quote or a line break, with quotes
// doubled, so every line keeps its columns whatever the message says. A value a spreadsheet
// would take for a formula (beginning with = or @, a tab or a carriage return, or with + or -
// followed by more than digits, blanks and + - ( ) .) gets a leading apostrophe, and hidden
// control characters are written as "[U+XXXX]" (control_text.h).
#pragma once

#include <string>
#include <string_view>

namespace vesmar {

std::string CsvField(std::string_view utf8);

// True when a spreadsheet program would evaluate a cell beginning like `utf8`.
bool StartsLikeFormula(std::string_view utf8);

}  // namespace vesmar
