// The server's service, one interface with two sides: on Windows the service
// "ORXIOSVR" of the service control manager (with the event source the
// server reports to); on Linux the systemd unit orxiosvr.service, or where
// systemd does not run (or ORX_SERVICE_ROOT points elsewhere, as tests do)
// the daemon's pid file. orxiosvr's service options, the orxiocpl service
// commands and the control panel's NT Service page all act through it.
#pragma once

#include <string>

namespace orx::service {

constexpr const char *kServiceName = "ORXIOSVR";
constexpr const char *kDisplayName = "Orvalle IO Service";
constexpr const char *kDescription = "Provides access to Orvalle data sources.";

// The states a query reports, numbered as the service manager numbers them.
enum class State { Unknown = 0, Stopped = 1, StartPending = 2, StopPending = 3, Running = 4, Paused = 7 };

// The text a query shows for a state; each ends with a newline except the
// unknown state's.
const char *StateText(State state);

// The full path of the running program.
std::string ProgramPath();
// The orxiosvr program beside the running program.
std::string ServerBeside();

// Registers the service that runs program; withEventSource also registers
// the event source the server reports to. False when it could not be made
// (it exists already, or the manager refused).
bool InstallServer(const std::string &program, bool withEventSource);
// Removes the service. False when it is not there or could not be removed.
bool UninstallServer();
bool ServerInstalled();
bool StartServer();
bool StopServer();
// False when the service cannot be queried (it is not installed).
bool QueryServer(State *state);

#ifndef _WIN32
// Linux: the folder every path of the service is taken below ("/" unless
// ORX_SERVICE_ROOT names another), the unit file and the daemon's pid file.
std::string ServiceRoot();
std::string UnitPath();
std::string PidFilePath();
// Whether systemctl is used: systemd runs and the root is the machine's.
bool UsesSystemd();
// The daemon's own: its pid file, written whole (folders made as needed),
// and removed as the last thing it does.
bool WritePidFile(long pid);
void RemovePidFile();
#endif

} // namespace orx::service
