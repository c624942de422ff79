// The two start-up failures the server reports to the system's log when it
// runs unattended (Windows service: the event log, with the texts of the
// message table compiled into the program; Linux daemon: syslog errors with
// the same texts).
#pragma once

#include <cstdint>

namespace orx::server {

enum class ServerEvent : uint32_t {
    VersionDifferent = 0xC0000002,
    SocketInUse = 0xC0000003,
};

// The event's text as the message table holds it (with its "\r\n").
const char *EventText(ServerEvent event);

// Reports the event as an error, category 1, without insertion strings.
void ReportServerEvent(ServerEvent event);

} // namespace orx::server
