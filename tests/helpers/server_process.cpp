#include "server_process.h"

#include "temp_dir.h"

#include "platform/sockets.h"

#ifndef _WIN32
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orx::test {

int FreePort() {
    platform::StartSockets();
    uint16_t port = 0;
    const platform::Socket probe = platform::ListenTcp(0, 1, &port);
    platform::CloseSocket(probe);
    return port;
}

#ifndef _WIN32

namespace {

bool PortGiven(const std::vector<std::string> &arguments) {
    for (const std::string &argument : arguments)
        if (argument.rfind("-P:", 0) == 0)
            return true;
    return false;
}

} // namespace

ServerProcess::ServerProcess(const std::vector<std::string> &arguments, const std::string &registryFile)
    : errorFile_(registryFile + ".stderr") {
    // Everything the child needs is made before the fork: between fork and
    // exec a child of a threaded program may only make system calls.
    std::vector<std::string> words = {"./orxiosvr"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    if (!PortGiven(arguments))
        words.push_back("-P:" + std::to_string(FreePort()));
    std::vector<std::string> settings = {"ORX_REGISTRY_FILE=" + registryFile};
    for (char **variable = environ; *variable; ++variable)
        if (std::string(*variable).rfind("ORX_REGISTRY_FILE=", 0) != 0)
            settings.push_back(*variable);
    std::vector<char *> argv, envp;
    for (std::string &word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    for (std::string &setting : settings)
        envp.push_back(&setting[0]);
    envp.push_back(nullptr);
    const int err = open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int out[2];
    if (err < 0 || pipe(out) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(err, 2);
        close(out[0]);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err);
    FILE *said = fdopen(out[0], "r");
    char line[128];
    const std::string listening = "listening on port ";
    if (said && std::fgets(line, sizeof line, said)) {
        const size_t at = std::string(line).find(listening);
        if (at != std::string::npos)
            port_ = std::atoi(line + at + listening.size());
    }
    output_ = said; // kept open: a closed pipe would end the server at its next line
}

void ServerProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (output_)
        std::fclose(static_cast<FILE *>(output_));
    output_ = nullptr;
}

#else

// Starting the server from a Windows test program is not written yet.
ServerProcess::ServerProcess(const std::vector<std::string> &, const std::string &) {}
void ServerProcess::Stop() {}

#endif

ServerProcess::~ServerProcess() { Stop(); }

std::string ServerProcess::ErrorOutput() const { return FileContents(errorFile_); }

} // namespace orx::test
