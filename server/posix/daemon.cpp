// The Linux daemon: the first process returns once the detached server
// listens (0) or could not (1), so that a script or -startsvr knows how the
// start went. The daemon writes its pid file only once it listens and
// removes it as the last thing it does after a SIGTERM.
#include "../run_modes.h"

#include "../server_core.h"
#include "../server_events.h"
#include "../stop_signal.h"
#include "service_control.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

namespace orx::server {

namespace {

// The first process waits for the daemon's one-byte answer (0: listening).
int AwaitDaemon(pid_t middle, int answerPipe) {
    char answer = 1;
    const bool said = read(answerPipe, &answer, 1) == 1;
    close(answerPipe);
    int status = 0;
    waitpid(middle, &status, 0);
    return said && answer == 0 ? 0 : 1;
}

void Answer(int answerPipe, char answer) {
    if (write(answerPipe, &answer, 1) != 1) {
        // The first process is gone: nobody is left to tell.
    }
    close(answerPipe);
}

void DetachStandardStreams() {
    const int nothing = open("/dev/null", O_RDWR);
    if (nothing < 0)
        return;
    for (int stream = 0; stream < 3; ++stream)
        dup2(nothing, stream);
    if (nothing > 2)
        close(nothing);
}

} // namespace

int RunDaemon(const Options &options, const security::SecurityKeys &keys) {
    int answer[2];
    if (pipe(answer) != 0) {
        std::perror("orxiosvr: --daemon");
        return 1;
    }
    std::fflush(nullptr);
    const pid_t middle = fork();
    if (middle < 0) {
        std::perror("orxiosvr: --daemon");
        return 1;
    }
    if (middle > 0) {
        close(answer[1]);
        return AwaitDaemon(middle, answer[0]);
    }
    // The middle process leaves the session; its child can never get a
    // controlling terminal again.
    close(answer[0]);
    setsid();
    if (fork() != 0)
        _exit(0);
    umask(022);
    if (chdir("/") != 0) {
        // Paths are absolute from here on; a failed change keeps the old folder.
    }
    DetachStandardStreams();

    static ServerCore *const core = new ServerCore(options, keys);
    WatchStopSignal([] { core->Stop(); });
    openlog("orxiosvr", LOG_PID, LOG_DAEMON);
    const uint16_t port = core->ChosenPort();
    const StartFailure failure = core->Start(port);
    if (failure != StartFailure::None) {
        ReportServerEvent(failure == StartFailure::Version ? ServerEvent::VersionDifferent : ServerEvent::SocketInUse);
        Answer(answer[1], 1);
        return 1;
    }
    if (!service::WritePidFile(long(getpid()))) {
        syslog(LOG_ERR, "cannot write the pid file %s", service::PidFilePath().c_str());
        Answer(answer[1], 1);
        return 1;
    }
    syslog(LOG_INFO, "listening on port %u", unsigned(core->port()));
    Answer(answer[1], 0);
    core->Serve();
    syslog(LOG_INFO, "stopped");
    service::RemovePidFile();
    return 0;
}

} // namespace orx::server
