/*
 * Keeps the help of every command in one constant table and prints it three ways: the overview
 * lists each command with its summary, a command's help gives its usage lines, details and exit
 * statuses, and a usage error puts the problem and the usage lines on standard error and returns
 * the usage exit status. ArgumentProblem and AsksForHelp are helpers for the command parsers, to
 * word a bad argument and to find a request for help.
 */
#include "cli/command_help.h"

#include <string>

#include "base/version.h"

namespace vesmar::cli {

namespace {

// The views point at string literals, so the table needs no allocation and can be constexpr.
struct CommandHelp {
  std::string_view name;
  std::string_view usage;    // one or more "vesmar-cli ..." lines
  std::string_view summary;  // the line of the overview
  std::string_view details;  // what it does and its options
};

// Printed after the overview and after each command's help.
constexpr std::string_view kExitStatuses =
    "exit status:\n"
    "  0   done (export: every selected item and document was written)\n"
    "  1   the backup, database or device could not be read (the message says why), or an\n"
    "      export had failures or was cancelled\n"
    "  3   wrong password\n"
    "  64  wrong usage: an unknown option or a missing argument\n";

// The order of this array is the order of the commands in the overview.
constexpr CommandHelp kHelp[] = {
    {"scan",
     "vesmar-cli scan <backup-folder> [--password TEXT] [--json] [--utc]\n"
     "vesmar-cli scan --device [--password TEXT] [--json] [--utc]\n",
     "scan a backup folder (or back the connected device up first) and count what it holds",
     "Scans an iPhone or iPad backup folder, plain or encrypted, and prints per category how many\n"
     "live and how many deleted items it holds. The backup is only read.\n"
     "\n"
     "options:\n"
     "  --device         make a full backup of the connected device first, then scan it; the device\n"
     "                   must be unlocked and trust this computer\n"
     "  --password TEXT  the password of an encrypted backup (or of the device's backups);\n"
     "                   --password - reads it from the first line of standard input\n"
     "  --json           print one JSON document with every record instead of the table\n"
     "  --utc            give every date in UTC instead of this computer's time zone\n"},
    {"export",
     "vesmar-cli export <backup-folder> <output-folder> [--password TEXT] [--only-deleted]\n"
     "                  [--category NAME ...] [--format json] [--utc]\n",
     "recover everything, the deleted records or some categories into a folder",
     "Scans the backup and recovers the selected items into <output-folder> as files, HTML, CSV and\n"
     "text, in one folder per category, with report.json and report.html: the program's version, the\n"
     "source, the options, the times and their zone, the counts per category, and every file written\n"
     "with its size and SHA-256 (check them later with vesmar-cli verify). Nothing is ever\n"
     "overwritten: a name that is taken gets \"(1)\", \"(2)\", ... added. Ctrl-C stops after the\n"
     "current item.\n"
     "\n"
     "options:\n"
     "  --password TEXT  the password of an encrypted backup; --password - reads it from the\n"
     "                   first line of standard input\n"
     "  --only-deleted   recover only deleted records\n"
     "  --utc            write every date (documents and report) in UTC\n"
     "  --format json    also write the selected records of each category as one JSON document\n"
     "                   (JSON/<category>.json, the record fields of scan --json), for timeline tools\n"
     "  --category NAME  recover only this category; may be given more than once. Names: \"Camera\n"
     "                   Roll\", \"Photo Stream\", \"App Photos\", \"App Videos\", Messages, \"Messages\n"
     "                   Attachments\", Contacts, \"Call History\", Notes, WhatsApp, \"WhatsApp\n"
     "                   Attachments\" (case does not matter; - or _ may stand for blanks)\n"},
    {"list", "vesmar-cli list [--json]\n", "list the backups kept for the current user, newest first",
     "Lists the backups in the current user's backup folder, newest first: name, date of the last\n"
     "backup, serial number, whether encrypted, and folder.\n"
     "\n"
     "options:\n"
     "  --json  print one JSON document instead of the table\n"},
    {"devices", "vesmar-cli devices [--json]\n", "list the connected iPhones and iPads",
     "Lists the connected devices: name, class, system version and whether their backups are\n"
     "encrypted. Needs the usbmuxd service (or USBMUXD_SOCKET_ADDRESS).\n"
     "\n"
     "options:\n"
     "  --json  print one JSON document instead of the table\n"},
    {"demo", "vesmar-cli demo <folder>\n", "write a small demo backup to try the program on",
     "Writes a small demo backup, deleted records included, into <folder>, which must be new or\n"
     "empty. Then: vesmar-cli scan <folder>\n"},
    {"verify", "vesmar-cli verify <output-folder | report.json>\n",
     "check a recovery's files against the SHA-256 of its report",
     "Reads the report.json of a recovery (every report*.json in the folder) and checks every file\n"
     "it lists: unchanged, changed (other size or SHA-256) or missing. Paths that would leave the\n"
     "folder are refused, never opened. Exit status 0 when every file is unchanged, 1 otherwise.\n"},
    {"carve", "vesmar-cli carve <database> <table> [--columns N] [--json]\n",
     "print the live and deleted rows of one table of any SQLite database",
     "Prints every live and deleted row of one table of an SQLite database, every column decoded,\n"
     "with where it was found (live cell, freeblock, freelist page, ...). The database is opened\n"
     "read-only.\n"
     "\n"
     "options:\n"
     "  --columns N  take the table to have N columns (1 to 32767), e.g. for a dropped table whose\n"
     "               pages are on the freelist\n"
     "  --json       print one JSON document instead of the table\n"},
};

// A linear search; null for an unknown command.
const CommandHelp* Find(std::string_view command) {
  for (const auto& help : kHelp)
    if (help.name == command) return &help;
  return nullptr;
}

// fwrite writes the view's bytes as they are, with no need for a terminating null.
void Put(std::string_view text, std::FILE* out) { std::fwrite(text.data(), 1, text.size(), out); }

// The usage lines, each after "usage: " or the same width of blanks.
void PutUsage(const CommandHelp& help, std::FILE* out) {
  std::string_view lines = help.usage;
  bool first = true;
  while (!lines.empty()) {
    // Each usage line is written with its newline: the first after "usage: ", the rest after seven
    // blanks, so the two lines of scan line up.
    const std::size_t end = lines.find('\n');
    Put(first ? "usage: " : "       ", out);
    Put(lines.substr(0, end + 1), out);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    first = false;
  }
}

}  // namespace

void PrintOverview(std::FILE* out) {
  // %.*s with the size prints the version view, which need not end in a null.
  std::fprintf(out, "Vesmar iPhone Data Recovery %.*s, command line\n\nusage: vesmar-cli <command> [arguments]\n",
               static_cast<int>(ProgramVersion().size()), ProgramVersion().data());
  Put("       vesmar-cli <command> --help\n       vesmar-cli --version\n\ncommands:\n", out);
  for (const auto& help : kHelp)
    std::fprintf(out, "  %-8.*s %.*s\n", static_cast<int>(help.name.size()), help.name.data(),
                 static_cast<int>(help.summary.size()), help.summary.data());
  Put("\n", out);
  Put(kExitStatuses, out);
  Put("\nRun 'vesmar-cli <command> --help' for a command's options, or read 'man vesmar-cli'.\n", out);
}

// False for an unknown command, leaving the caller to report it.
bool PrintCommandHelp(std::string_view command, std::FILE* out) {
  const CommandHelp* help = Find(command);
  if (!help) return false;
  PutUsage(*help, out);
  Put("\n", out);
  Put(help->details, out);
  Put("\n", out);
  Put(kExitStatuses, out);
  return true;
}

int UsageError(std::string_view command, std::string_view problem) {
  // An empty problem prints only the usage lines and the hint.
  if (!problem.empty())
    std::fprintf(stderr, "vesmar-cli %.*s: %.*s\n", static_cast<int>(command.size()), command.data(),
                 static_cast<int>(problem.size()), problem.data());
  // An unknown command gets no usage lines, only the hint.
  if (const CommandHelp* help = Find(command)) PutUsage(*help, stderr);
  std::fprintf(stderr, "Run 'vesmar-cli %.*s --help' for its options.\n", static_cast<int>(command.size()),
               command.data());
  return kExitUsage;
}

std::string ArgumentProblem(const std::string& a, bool atEnd) {
  // An option that takes a value, given last, is missing its value, e.g. "--columns needs a
  // value"; elsewhere a leading dash means an unknown option and anything else an unexpected
  // argument.
  if (atEnd && (a == "--password" || a == "--category" || a == "--columns" || a == "--format"))
    return a + " needs a value";
  if (!a.empty() && a[0] == '-') return "unknown option '" + a + "'";
  return "unexpected argument '" + a + "'";
}

bool AsksForHelp(const Args& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The value after --password is skipped, so a password of "--help" is not taken as asking for
    // help; a --password given last skips past the end and ends the loop.
    if (args[i] == "--password") {
      ++i;  // a password may be any text
      continue;
    }
    if (args[i] == "--help" || args[i] == "-h") return true;
  }
  return false;
}

}  // namespace vesmar::cli
