#include "../service_control.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace orx::service {

namespace {

constexpr const char *kUnitName = "orxiosvr.service";

// Makes every folder of the path before its last "/".
void MakeFoldersOf(const std::string &path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
}

// Gives path the text as its whole contents, written under another name
// first so that no reader (systemd, -stopsvr) ever sees half of it.
bool WriteWhole(const std::string &path, const std::string &text) {
    MakeFoldersOf(path);
    const std::string temporary = path + ".new";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Runs a program found on PATH with the words and waits; its exit code, or
// -1 when it could not run.
int Run(const std::vector<std::string> &words) {
    std::vector<char *> argv;
    for (const std::string &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Systemctl(const char *verb) { return Run({"systemctl", verb, kUnitName}); }

std::string UnitText(const std::string &program) {
    std::ostringstream unit;
    unit << "# Written by orxiosvr -i; removed by orxiosvr -u.\n"
         << "[Unit]\nDescription=" << kDisplayName << ": " << kDescription << "\n"
         << "After=network.target\n\n"
         << "[Service]\nType=simple\nExecStart=\"" << program << "\" -console\nRestart=on-failure\n";
    // The service reads the settings this installation was made with.
    if (const char *store = std::getenv("ORX_REGISTRY_FILE"))
        unit << "Environment=\"ORX_REGISTRY_FILE=" << store << "\"\n";
    unit << "\n[Install]\nWantedBy=multi-user.target\n";
    return unit.str();
}

// The program the installed unit runs, else the server beside this program.
std::string InstalledProgram() {
    std::ifstream unit(UnitPath());
    std::string line;
    const std::string exec = "ExecStart=\"";
    while (std::getline(unit, line))
        if (line.rfind(exec, 0) == 0)
            return line.substr(exec.size(), line.find('"', exec.size()) - exec.size());
    return ServerBeside();
}

// The daemon's process id from its pid file, 0 when there is none or it is
// not running.
pid_t RunningDaemon() {
    std::ifstream file(PidFilePath());
    long pid = 0;
    if (!(file >> pid) || pid <= 0)
        return 0;
    if (kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return 0;
    // A daemon that ended but was not yet reaped is no longer running.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string ignored, state;
    if (stat >> ignored >> ignored >> state && state == "Z")
        return 0;
    return pid_t(pid);
}

} // namespace

std::string ServiceRoot() {
    const char *root = std::getenv("ORX_SERVICE_ROOT");
    std::string folder = root && *root ? root : "/";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string UnitPath() { return ServiceRoot() + "etc/systemd/system/" + kUnitName; }

std::string PidFilePath() { return ServiceRoot() + "run/orxiosvr.pid"; }

bool UsesSystemd() {
    const char *root = std::getenv("ORX_SERVICE_ROOT");
    return !(root && *root) && access("/run/systemd/system", F_OK) == 0;
}

std::string ProgramPath() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string(path.data(), size_t(length)) : std::string();
}

std::string ServerBeside() {
    const std::string self = ProgramPath();
    return self.substr(0, self.rfind('/') + 1) + "orxiosvr";
}

bool WritePidFile(long pid) {
    return WriteWhole(PidFilePath(), std::to_string(pid) + "\n");
}

void RemovePidFile() { std::remove(PidFilePath().c_str()); }

bool InstallServer(const std::string &program, bool) {
    const std::string path = UnitPath();
    if (access(path.c_str(), F_OK) == 0)
        return false;
    if (!WriteWhole(path, UnitText(program)))
        return false;
    if (UsesSystemd()) {
        Run({"systemctl", "daemon-reload"});
        return Systemctl("enable") == 0;
    }
    return true;
}

bool UninstallServer() {
    const std::string path = UnitPath();
    if (access(path.c_str(), F_OK) != 0)
        return false;
    if (UsesSystemd())
        Systemctl("disable");
    const bool removed = std::remove(path.c_str()) == 0;
    if (UsesSystemd())
        Run({"systemctl", "daemon-reload"});
    return removed;
}

bool ServerInstalled() { return access(UnitPath().c_str(), F_OK) == 0; }

bool StartServer() {
    if (UsesSystemd())
        return Systemctl("start") == 0;
    if (RunningDaemon())
        return false;
    // The daemon's first process returns once the server listens (0) or
    // could not (1).
    return Run({InstalledProgram(), "--daemon"}) == 0;
}

bool StopServer() {
    if (UsesSystemd())
        return Systemctl("stop") == 0;
    const pid_t pid = RunningDaemon();
    if (!pid || kill(pid, SIGTERM) != 0)
        return false;
    // The daemon removes its pid file as the last thing it does.
    for (int i = 0; i < 300 && RunningDaemon() == pid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return RunningDaemon() != pid;
}

bool QueryServer(State *state) {
    if (UsesSystemd()) {
        if (!ServerInstalled())
            return false;
        FILE *answer = popen("systemctl is-active orxiosvr.service 2>/dev/null", "r");
        char word[64] = {};
        if (!answer)
            return false;
        const bool read = std::fgets(word, sizeof word, answer) != nullptr;
        pclose(answer);
        const std::string active = read ? std::string(word, std::strcspn(word, "\n")) : std::string();
        *state = active == "active"         ? State::Running
                 : active == "activating"   ? State::StartPending
                 : active == "deactivating" ? State::StopPending
                 : active == "inactive" || active == "failed" ? State::Stopped
                                                              : State::Unknown;
        return true;
    }
    if (RunningDaemon()) {
        *state = State::Running;
        return true;
    }
    if (!ServerInstalled())
        return false;
    *state = State::Stopped;
    return true;
}

} // namespace orx::service
