// The desktop program. Besides --help and --version it takes only Qt's own options.
#include <cstdio>
#include <cstring>

#include "base/version.h"
#include "ui/start_up.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::printf("vesmar %.*s\n", static_cast<int>(vesmar::ProgramVersion().size()), vesmar::ProgramVersion().data());
    return 0;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "Vesmar iPhone Data Recovery %.*s\n\n"
        "usage: vesmar\n"
        "       vesmar --version\n\n"
        "Opens the window: pick a backup or a connected device, scan it, and recover or print what\n"
        "it holds. 'vesmar-cli --help' lists the same work without windows; 'man vesmar' tells more.\n",
        static_cast<int>(vesmar::ProgramVersion().size()), vesmar::ProgramVersion().data());
    return 0;
  }
  return vesmar::RunApplication(argc, argv);
}
