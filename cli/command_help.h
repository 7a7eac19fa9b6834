// What `vesmar-cli --help`, `vesmar-cli help <command>` and `<command> --help` print, and the
// usage error every command gives for arguments it cannot take.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/commands.h"

namespace vesmar::cli {

// The overview: every command in one line or two, and where to read more.
void PrintOverview(std::FILE* out);

// The help of one command: what it does, its options, its exit statuses. False for a name that
// is no command.
bool PrintCommandHelp(std::string_view command, std::FILE* out);

// "vesmar-cli <command>: <problem>", the command's usage lines and where its help is, on standard
// error; returns kExitUsage for the command to return.
int UsageError(std::string_view command, std::string_view problem = {});

// The problem with argument `a` that a parser could not take: a value missing after an option
// that needs one, an unknown option, or one argument too many.
std::string ArgumentProblem(const std::string& a, bool atEnd);

// Whether the arguments ask for help (-h or --help, not as the value of --password).
bool AsksForHelp(const Args& args);

}  // namespace vesmar::cli
