/*
 * Writes a start-up failure to syslog as an error under the name orxiosvr.
 */
#include "../server_events.h"

#include <string>
#include <syslog.h>

namespace orx::server {

void ReportServerEvent(ServerEvent event) {
    std::string text = EventText(event);
    // Drops the table text's trailing "\r\n".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    openlog("orxiosvr", LOG_PID, LOG_DAEMON);
    syslog(LOG_ERR, "%s", text.c_str());
    closelog();
}

} // namespace orx::server
