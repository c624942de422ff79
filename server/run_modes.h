// The ways orxiosvr runs, chosen by its command line. Each returns the
// program's exit code.
#pragma once

#include "options.h"

#include "security.h"

namespace orx::server {

// In the foreground without a window: "listening on port N" on standard
// output once the socket listens, until a stop signal.
int RunConsole(const Options &options, const security::SecurityKeys &keys);

// -i, -u, -startsvr, -stopsvr, -qsvr through the service control.
int RunServiceAction(Action action);

#ifdef _WIN32
// The status window with its Shutdown button.
int RunWindowed(const Options &options, const security::SecurityKeys &keys);
// Under the service control manager ("-SERVICE").
int RunAsService(const Options &options, const security::SecurityKeys &keys);
#else
// Detached ("--daemon"): the pid file, syslog, a stop on SIGTERM.
int RunDaemon(const Options &options, const security::SecurityKeys &keys);
#endif

} // namespace orx::server
