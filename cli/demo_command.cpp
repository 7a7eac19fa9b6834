#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "cli/command_help.h"
#include "cli/commands.h"
#include "demo/demo_backup.h"

namespace vesmar::cli {

int DemoCommand(const Args& args) {
  if (args.empty()) return UsageError("demo", "missing <folder>");
  if (args.size() > 1 || args[0].starts_with('-'))
    return UsageError("demo", ArgumentProblem(args[args.size() > 1 ? 1 : 0], false));
  const std::filesystem::path folder = args[0];
  // The demo's files would replace files of the same names: only a new or empty folder is used.
  std::error_code ec;
  if (std::filesystem::exists(folder, ec) && !std::filesystem::is_empty(folder, ec)) {
    std::fprintf(stderr, "vesmar-cli: %s is not empty; choose an empty folder\n", folder.c_str());
    return kExitFailure;
  }
  if (Status written = demo::WriteDemoBackup(folder); !written.ok()) {
    std::fprintf(stderr, "vesmar-cli: %s\n", written.ToString().c_str());
    return ExitStatusOf(written);
  }
  std::printf("Demo backup written to %s\n", folder.c_str());
  return kExitOk;
}

}  // namespace vesmar::cli
