// The program's version, from the one number in the top CMakeLists.txt.
#pragma once

#include <string_view>

namespace vesmar {

std::string_view ProgramVersion();

}  // namespace vesmar
