#include "server_process.h"

#include "temp_dir.h"

#include "platform/sockets.h"

#include <algorithm>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orx::test {

namespace {

bool PortGiven(const std::vector<std::string> &arguments) {
    for (const std::string &argument : arguments)
        if (argument.rfind("-P:", 0) == 0)
            return true;
    return false;
}

// The port of the server's "listening on port N" line, or 0.
int PortOfLine(const std::string &line) {
    const std::string listening = "listening on port ";
    const size_t at = line.find(listening);
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + listening.size());
}

std::string Variable(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int FreePort() {
    platform::StartSockets();
    uint16_t port = 0;
    const platform::Socket probe = platform::ListenTcp(0, 1, &port);
    platform::CloseSocket(probe);
    return port;
}

#ifndef _WIN32

RunOutcome RunServer(const std::string &arguments, const std::string &environment) {
    RunOutcome outcome;
    FILE *pipe = popen((environment + " ./orxiosvr " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return outcome;
    char buffer[256];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        outcome.output.append(buffer, got);
    const int status = pclose(pipe);
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

namespace {

bool EndsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A program name as the shell finds it: along PATH when it has no "/".
std::string FoundProgram(const std::string &name) {
    if (name.find('/') != std::string::npos)
        return name;
    const std::string path = Variable("PATH");
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string candidate = path.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

} // namespace

ServerProcess::ServerProcess(const std::vector<std::string> &arguments, const std::string &registryFile)
    : errorFile_(registryFile + ".stderr") {
    const std::string program = Variable("ORXIO_TEST_SERVER").empty() ? "./orxiosvr" : Variable("ORXIO_TEST_SERVER");
    driveNames_ = EndsWith(program, ".exe");
    if (const int given = std::atoi(Variable("ORXIO_TEST_SERVER_PORT").c_str()); given > 0) {
        external_ = true;
        port_ = given;
        return;
    }
    // Everything the child needs is made before the fork: between fork and
    // exec a child of a threaded program may only make system calls.
    std::vector<std::string> words = {program};
    if (driveNames_) {
        const std::string runner = Variable("ORXIO_TEST_SERVER_RUNNER");
        words = {FoundProgram(runner.empty() ? "wine" : runner), program, "-console"};
    }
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
    if (said && std::fgets(line, sizeof line, said))
        port_ = PortOfLine(line);
    output_ = said; // kept open: a closed pipe would end the server at its next line
}

bool ServerProcess::OtherSystem() const { return driveNames_; }

std::string ServerProcess::RemoteName(const std::string &path) const {
    std::string name = path;
    if (driveNames_ && !name.empty() && name[0] == '/') {
        std::replace(name.begin(), name.end(), '/', '\\');
        name = "Z:" + name;
    }
    return "[rmt:127.0.0.1;" + std::to_string(port_) + "]" + name;
}

void ServerProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
            exitCode_ = WEXITSTATUS(status);
        pid_ = -1;
    }
    if (output_)
        std::fclose(static_cast<FILE *>(output_));
    output_ = nullptr;
}

#else

namespace {

// Starts the command with its standard output into a pipe (*readOut) and
// its standard error into error (null: the same pipe).
bool StartWithOutput(std::string command, HANDLE error, DWORD flags, PROCESS_INFORMATION *started, HANDLE *readOut) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE writeOut = nullptr;
    if (!CreatePipe(readOut, &writeOut, &inherited, 0))
        return false;
    SetHandleInformation(*readOut, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = writeOut;
    start.hStdError = error ? error : writeOut;
    const BOOL made =
        CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr, &start, started);
    CloseHandle(writeOut);
    if (!made)
        CloseHandle(*readOut);
    return made;
}

} // namespace

RunOutcome RunServer(const std::string &arguments, const std::string &) {
    RunOutcome outcome;
    HANDLE readOut = nullptr;
    PROCESS_INFORMATION started{};
    if (!StartWithOutput("orxiosvr.exe " + arguments, nullptr, 0, &started, &readOut))
        return outcome;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(readOut, buffer, sizeof buffer, &got, nullptr) && got > 0)
        outcome.output.append(buffer, got);
    CloseHandle(readOut);
    // Its text-mode streams end lines with "\r\n": compared as "\n".
    for (size_t at = outcome.output.find("\r\n"); at != std::string::npos; at = outcome.output.find("\r\n", at))
        outcome.output.erase(at, 1);
    DWORD code = 0;
    if (WaitForSingleObject(started.hProcess, 60000) == WAIT_OBJECT_0 && GetExitCodeProcess(started.hProcess, &code))
        outcome.code = int(code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return outcome;
}

namespace {

// Wine's routine that tells the Linux name of a Windows one; null on Windows itself.
using UnixName = char *(CDECL *)(const WCHAR *);
UnixName UnixNameRoutine() {
    return reinterpret_cast<UnixName>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
}

} // namespace

// On Windows the server keeps its settings in the system's registry: the
// registry file is not used, and its name only places the error output.
ServerProcess::ServerProcess(const std::vector<std::string> &arguments, const std::string &registryFile)
    : errorFile_(registryFile + ".stderr") {
    if (const int given = std::atoi(Variable("ORXIO_TEST_SERVER_PORT").c_str()); given > 0) {
        external_ = true;
        port_ = given;
        return;
    }
    const std::string program =
        Variable("ORXIO_TEST_SERVER").empty() ? "orxiosvr.exe" : Variable("ORXIO_TEST_SERVER");
    std::string command = "\"" + program + "\" -console";
    for (const std::string &argument : arguments)
        command += " \"" + argument + "\"";
    if (!PortGiven(arguments))
        command += " -P:" + std::to_string(FreePort());
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE error = CreateFileA(errorFile_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE readOut = nullptr;
    PROCESS_INFORMATION started{};
    const bool made = StartWithOutput(command, error, CREATE_NEW_PROCESS_GROUP, &started, &readOut);
    if (error != INVALID_HANDLE_VALUE)
        CloseHandle(error);
    if (!made)
        return;
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    pid_ = int(started.dwProcessId);
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (line.size() < 128 && ReadFile(readOut, &c, 1, &got, nullptr) && got == 1 && c != '\n')
        line += c;
    port_ = PortOfLine(line);
    output_ = readOut; // kept open: a closed pipe would end the server at its next line
}

bool ServerProcess::OtherSystem() const { return external_ && UnixNameRoutine(); }

// A server the run started on this machine's Linux side reaches the file by
// its Linux name, which wine tells; elsewhere the name is the same.
std::string ServerProcess::RemoteName(const std::string &path) const {
    std::string name = path;
    const UnixName unixName = UnixNameRoutine();
    // The folder is translated and the last part kept: it may be a search
    // pattern, which wine does not translate.
    const size_t last = path.find_last_of("\\/");
    if (external_ && unixName && last != std::string::npos) {
        const std::wstring folder(path.begin(), path.begin() + std::ptrdiff_t(last));
        if (char *translated = unixName(folder.c_str())) {
            name = std::string(translated) + "/" + path.substr(last + 1);
            HeapFree(GetProcessHeap(), 0, translated);
        }
    }
    return "[rmt:127.0.0.1;" + std::to_string(port_) + "]" + name;
}

void ServerProcess::Stop() {
    if (process_) {
        // Its stop event, as a program without its console stops it; a
        // server that does not end on it is ended by force.
        const std::string name = "orxiosvr-stop-" + std::to_string(pid_);
        if (HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str())) {
            SetEvent(event);
            CloseHandle(event);
        }
        if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) {
            TerminateProcess(process_, 99);
            WaitForSingleObject(process_, INFINITE);
        }
        DWORD code = 0;
        if (GetExitCodeProcess(process_, &code))
            exitCode_ = int(code);
        CloseHandle(process_);
        process_ = nullptr;
        pid_ = -1;
    }
    if (output_)
        CloseHandle(output_);
    output_ = nullptr;
}

#endif

ServerProcess::~ServerProcess() { Stop(); }

std::string ServerProcess::ErrorOutput() const { return FileContents(errorFile_); }

} // namespace orx::test
