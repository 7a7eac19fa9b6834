#include "platform/data_folders.h"

#include <system_error>

#include "platform/folders.h"

// The build passes the installed folders relative to the installed program folder, so the lookup
// follows the install rules when they are configured differently.
#ifndef VESMAR_DATA_FROM_PROGRAM
#define VESMAR_DATA_FROM_PROGRAM "../share/vesmar"
#endif
#ifndef VESMAR_HELPERS_FROM_PROGRAM
#define VESMAR_HELPERS_FROM_PROGRAM "../libexec/vesmar"
#endif

namespace vesmar {

namespace {

namespace fs = std::filesystem;

// The installed data folder of a program in `programFolder`, or empty for a build folder.
fs::path InstalledDataFolder(const fs::path& programFolder) {
  const fs::path data = (programFolder / VESMAR_DATA_FROM_PROGRAM).lexically_normal();
  std::error_code ec;
  return fs::is_directory(data, ec) ? data : fs::path();
}

}  // namespace

fs::path ProgramDataPath(const fs::path& programFolder, std::string_view name) {
  const fs::path installed = InstalledDataFolder(programFolder);
  return (installed.empty() ? programFolder : installed) / name;
}

fs::path HelperProgramPath(const fs::path& programFolder, std::string_view name) {
  if (InstalledDataFolder(programFolder).empty()) return programFolder / name;
  return (programFolder / VESMAR_HELPERS_FROM_PROGRAM).lexically_normal() / name;
}

fs::path ProgramDataPath(std::string_view name) { return ProgramDataPath(ProgramFolder(), name); }

fs::path HelperProgramPath(std::string_view name) { return HelperProgramPath(ProgramFolder(), name); }

}  // namespace vesmar
