// The commands of orxutil. Each takes the arguments after its name and
// returns the exit status (args.h).
#pragma once

#include <string>
#include <vector>

namespace orxutil {

using Arguments = std::vector<std::string>;

int RunInfo(const Arguments &args);
int RunCreateIndexed(const Arguments &args);
int RunStat(const Arguments &args);
int RunDump(const Arguments &args);
int RunLoad(const Arguments &args);
int RunCheck(const Arguments &args);
int RunCreate(const Arguments &args);
int RunCopy(const Arguments &args);
int RunTables(const Arguments &args);
int RunColumns(const Arguments &args);
int RunDescribe(const Arguments &args);
int RunExport(const Arguments &args);

struct Command {
    const char *name;
    const char *summary;
    int (*run)(const Arguments &args);
};

// Every command, in the order the help lists them.
const std::vector<Command> &AllCommands();

} // namespace orxutil
