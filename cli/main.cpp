// vesmar-cli: the recovery engine without windows, for scripts, examiners and servers.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/version.h"
#include "cli/command_help.h"
#include "cli/commands.h"

namespace {

// Pairs a subcommand word with the function that runs it; run gets the arguments after the
// subcommand and returns the exit status.
struct Command {
  const char* name;
  int (*run)(const vesmar::cli::Args&);
};

// Searched in order by main; a word that is not listed here gets the unknown-command message.
constexpr Command kCommands[] = {
    {"scan", &vesmar::cli::ScanCommand},     {"demo", &vesmar::cli::DemoCommand},
    {"list", &vesmar::cli::ListCommand},     {"devices", &vesmar::cli::DevicesCommand},
    {"export", &vesmar::cli::ExportCommand}, {"carve", &vesmar::cli::CarveCommand},
    {"verify", &vesmar::cli::VerifyCommand},
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vesmar::cli;
  // With no subcommand, the overview goes to stderr with the usage status, unlike --help, which
  // prints to stdout with success.
  if (argc < 2) {
    PrintOverview(stderr);
    return vesmar::kExitUsage;
  }
  const std::string first = argv[1];
  // args starts at argv[2], so it leaves out both the program name and the subcommand word.
  const Args args(argv + 2, argv + argc);
  if (first == "--help" || first == "-h") {
    PrintOverview(stdout);
    return vesmar::kExitOk;
  }
  if (first == "--version" || first == "-V") {
    std::printf("vesmar-cli %.*s\n", static_cast<int>(vesmar::ProgramVersion().size()),
                vesmar::ProgramVersion().data());
    return vesmar::kExitOk;
  }
  // "help" alone prints the overview, "help scan" prints that command's help, and an unknown name
  // is a usage error.
  if (first == "help") {
    if (args.empty()) {
      PrintOverview(stdout);
      return vesmar::kExitOk;
    }
    if (PrintCommandHelp(args[0], stdout)) return vesmar::kExitOk;
    std::fprintf(stderr, "vesmar-cli: unknown command '%s'; run 'vesmar-cli --help' for the commands\n",
                 args[0].c_str());
    return vesmar::kExitUsage;
  }
  for (const auto& command : kCommands)
    if (first == command.name) {
      // When AsksForHelp finds a help request in the arguments, the command's help is printed and
      // the command is not run.
      if (AsksForHelp(args)) {
        PrintCommandHelp(first, stdout);
        return vesmar::kExitOk;
      }
      return command.run(args);
    }
  std::fprintf(stderr, "vesmar-cli: unknown command '%s'; run 'vesmar-cli --help' for the commands\n", argv[1]);
  return vesmar::kExitUsage;
}
