// orxutil: the command-line tool for orxio data files. Records are read and
// written only through the library's public API; the tool links the static
// archive besides, to print the texts of errors from opens that produced no
// handle, and to write the header of a new indexed file (the library has no
// create call).
#include "args.h"
#include "commands.h"

#include <cstdio>
#include <cstring>

namespace orxutil {

// The table is built once, on first use. Its order is the order in which PrintUsage lists the
// commands, and Find returns the first entry whose name matches.
const std::vector<Command> &AllCommands() {
    static const std::vector<Command> commands = {
        {"info", "open FILE and show its type, the open's result and the environment's modes", &RunInfo},
        {"create", "make a new, empty keyed file (format 1 or 2) from a JSON schema", &RunCreate},
        {"create-indexed", "write a new, empty indexed file", &RunCreateIndexed},
        {"stat", "show a file's type, header fields and record count", &RunStat},
        {"dump", "print every record, one per line, in the order of a key", &RunDump},
        {"load", "add the records of standard input (lines, JSON lines or CSV) to a file", &RunLoad},
        {"copy", "rebuild a keyed file through the library, in either format", &RunCopy},
        {"check", "walk every key tree and record of a keyed file and report what is wrong", &RunCheck},
        {"describe", "show a file and its keys as the catalog describes them", &RunDescribe},
        {"tables", "list the tables of a dictionary (INI file or orvalle.ddf)", &RunTables},
        {"columns", "list the columns of a dictionary's table and where they lie", &RunColumns},
        {"export", "print a dictionary table's records split into columns (CSV or JSON)", &RunExport},
    };
    return commands;
}

namespace {

void PrintUsage(std::FILE *to) {
    std::fputs("usage: orxutil COMMAND [ARGS]\n\ncommands:\n", to);
    for (const Command &command : AllCommands())
        std::fprintf(to, "  %-15s %s\n", command.name, command.summary);
    std::fputs("  help [COMMAND]  show this text, or a command's own help\n"
               "\n"
               "Run 'orxutil COMMAND --help' for a command's own help. Exit status:\n"
               "0 success, 1 the operation failed, 2 bad arguments.\n",
               to);
}

// Returns a pointer into the static table, valid for the whole run, or nullptr for an unknown
// name.
const Command *Find(const std::string &name) {
    for (const Command &command : AllCommands())
        if (name == command.name)
            return &command;
    return nullptr;
}

} // namespace
} // namespace orxutil

int main(int argc, char **argv) {
    using namespace orxutil;
    // Without a command name, the usage goes to standard error with the bad-arguments status.
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    // Everything after the command name is passed on to the command.
    Arguments args(argv + 2, argv + argc);
    // help with no argument prints the usage to standard output and succeeds. With one command
    // name, it runs that command with --help, so each command prints its own help.
    if (name == "help" || name == "--help" || name == "-h") {
        if (args.empty()) {
            PrintUsage(stdout);
            return kExitOk;
        }
        const Command *command = Find(args[0]);
        // An unknown name, or more than one argument after help, is treated as bad arguments.
        if (!command || args.size() > 1) {
            std::fprintf(stderr, "orxutil help: %s\n\n", command ? "too many arguments" : "no such command");
            PrintUsage(stderr);
            return kExitUsage;
        }
        return command->run({"--help"});
    }
    if (const Command *command = Find(name))
        return command->run(args);
    // Any other first argument is an unknown command and exits with the bad-arguments status.
    std::fprintf(stderr, "orxutil: unknown command '%s'\n\n", name.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}
