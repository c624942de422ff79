// The remote run: one orxiosvr on a free port for the whole run, started by
// the first name asked for and stopped when the run ends.
#include "api_names.h"

#include "environment.h"
#include "server_process.h"
#include "temp_dir.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace orx::test {

namespace {

// Files are read through the server, never held whole: the whole-file cache
// answers positions of its own and has tests of its own.
struct SharedServer {
    SharedServer() : server({}, settings.File("settings.reg")) {
        SetVariable("ORK_CACHE_ALL_FILE_RECS", "0");
        if (!server.Listening())
            throw std::runtime_error("orxiosvr did not start");
    }
    TempDir settings;
    ServerProcess server;
};

} // namespace

std::string ApiName(const std::string &path) {
    static SharedServer run;
    return run.server.RemoteName(path);
}

bool RemoteRun() { return true; }

} // namespace orx::test
