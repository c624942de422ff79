#include "server_events.h"

namespace orx::server {

const char *EventText(ServerEvent event) {
    // Kept in step with the message table (win32/server_messages.mc).
    return event == ServerEvent::VersionDifferent
               ? "Orvalle  Server Error: Vizer library and Server version different\r\n"
               : "Orvalle  Server Error: Unable to open socket Another process may be using it\r\n";
}

} // namespace orx::server
