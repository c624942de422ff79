// The state texts a service query shows: each ends with a newline except the
// one of a state the query does not name (paused among them).
#include "service_control.h"

#include <gtest/gtest.h>

namespace orx::service {
namespace {

TEST(ServiceTexts, EachStateHasItsText) {
    const struct {
        State state;
        const char *text;
    } cases[] = {
        {State::Stopped, "orxiosvr server is stopped\n"},   {State::StartPending, "orxiosvr server pending start\n"},
        {State::StopPending, "orxiosvr server pending stop\n"}, {State::Running, "orxiosvr server is running\n"},
        {State::Paused, "orxiosvr status unknown"},         {State::Unknown, "orxiosvr status unknown"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c.text, StateText(c.state)) << int(c.state);
}

} // namespace
} // namespace orx::service
