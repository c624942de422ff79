// The I/O server as a real process for one test: started on a free port,
// waited for until it says it listens, stopped by its process id.
//
// The server of the other system: ORXIO_TEST_SERVER names the server program
// to start instead of the orxiosvr beside the tests; on Linux a program
// whose name ends in ".exe" runs under ORXIO_TEST_SERVER_RUNNER (default
// "wine") and is given names of its drive Z:. ORXIO_TEST_SERVER_PORT names
// the port of a server the run started outside the tests (a Windows test
// under wine cannot start and stop a Linux program): it is used as it is,
// never stopped, and given this machine's Linux names.
#pragma once

#include <string>
#include <vector>

namespace orx::test {

class ServerProcess {
  public:
    // Runs the orxiosvr beside the test programs with these arguments and
    // a free port; registryFile is its settings store.
    ServerProcess(const std::vector<std::string> &arguments, const std::string &registryFile);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    bool Listening() const { return port_ != 0; }
    // A server the run started: the tests neither start nor stop it.
    bool External() const { return external_; }
    // A server of the other system: Windows under wine for a Linux test, the
    // Linux one for a Windows test under wine.
    bool OtherSystem() const;
    // The remote name of a file of this machine as the server reaches it.
    std::string RemoteName(const std::string &path) const;
    int port() const { return port_; }
    int pid() const { return pid_; }
    // Everything it wrote on standard error so far (after Stop: all of it).
    std::string ErrorOutput() const;
    // Sends the stop signal and waits for the process to end.
    void Stop();
    // How it ended: its exit code, or -1 when a signal ended it or it has
    // not been stopped.
    int ExitCode() const { return exitCode_; }

  private:
    int pid_ = -1;
    int port_ = 0;
    int exitCode_ = -1;
    bool external_ = false;
#ifndef _WIN32
    bool driveNames_ = false; // a Windows server under wine: names of its drive Z:
#endif
    void *output_ = nullptr;  // the pipe of its standard output
#ifdef _WIN32
    void *process_ = nullptr; // its process handle
#endif
    std::string errorFile_;
};

struct RunOutcome {
    int code = -1;      // the exit code; -1 also when it did not end by itself
    std::string output; // standard output and error together, lines ending "\n"
};

// Runs the orxiosvr beside the test programs with the arguments (one text,
// as a shell takes it) to its end; on POSIX the environment words
// ("NAME='value' ...") are set for it.
RunOutcome RunServer(const std::string &arguments, const std::string &environment = std::string());

// A port nothing listens on at the moment.
int FreePort();

} // namespace orx::test
