/*
 * Gives the line of text shown for each service state; any other value, such as a paused state,
 * gets the unknown text.
 */
#include "service_control.h"

namespace orx::service {

const char *StateText(State state) {
    switch (state) {
    case State::Stopped:
        return "orxiosvr server is stopped\n";
    case State::StartPending:
        return "orxiosvr server pending start\n";
    case State::StopPending:
        return "orxiosvr server pending stop\n";
    case State::Running:
        return "orxiosvr server is running\n";
    default:
        return "orxiosvr status unknown";
    }
}

} // namespace orx::service
