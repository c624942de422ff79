/*
 * Writes a start-up failure to the Windows event log under the source orxiosvr, as an error of
 * category 1.
 */
#include "../server_events.h"

#include <windows.h>

namespace orx::server {

void ReportServerEvent(ServerEvent event) {
    HANDLE source = RegisterEventSourceA(nullptr, "orxiosvr");
    if (!source)
        return;
    ReportEventA(source, EVENTLOG_ERROR_TYPE, 1, static_cast<DWORD>(event), nullptr, 0, 0, nullptr, nullptr);
    DeregisterEventSource(source);
}

} // namespace orx::server
