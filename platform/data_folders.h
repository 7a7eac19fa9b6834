// Where the program finds its data files and helper programs, in a build folder and installed.
//
// A build keeps everything beside the executable. An installed program lives in <prefix>/bin and
// keeps its data in <prefix>/share/vesmar and its helper programs in <prefix>/libexec/vesmar; the
// prefix is found from the executable's own location, so an unpacked package works wherever it
// was unpacked. Which of the two layouts applies is decided by the program folder alone: an
// installed program never takes a file from its bin folder, where an unrelated program called
// "tool" would otherwise be run with the backup password.
#pragma once

#include <filesystem>
#include <string_view>

namespace vesmar {

// The path of a data item of the program: "template", "Languages", "help", "config.ini".
std::filesystem::path ProgramDataPath(std::string_view name);

// The path of a helper program: "tool", "Player", "Player1".
std::filesystem::path HelperProgramPath(std::string_view name);

// The same for a program living in `programFolder`.
std::filesystem::path ProgramDataPath(const std::filesystem::path& programFolder, std::string_view name);
std::filesystem::path HelperProgramPath(const std::filesystem::path& programFolder, std::string_view name);

}  // namespace vesmar
