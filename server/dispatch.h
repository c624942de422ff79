// One request in, one reply out: each handler reads its fields with the
// codec, makes one library call on the connection's own objects and writes
// the reply. Fields that lie throw MalformedFrame (the connection ends);
// fields too long for their handler throw FieldTooLong.
#pragma once

#include "connection_objects.h"
#include "connection_settings.h"
#include "directory_search.h"

#include "security.h"
#include "wire/wire.h"

#include <climits>
#include <string>

namespace orx::server {

// A client's rights before it has identified itself.
constexpr int32_t kNotIdentified = INT32_MIN;

struct Session {
    explicit Session(const ConnectionSettings &settings) : settings(settings) {}
    ConnectionObjects objects;
    DirectorySearches searches;
    std::string clientName; // from opcode 66
    int32_t rights = kNotIdentified;
    const ConnectionSettings &settings;
};

// The payload holds the whole request, opcode first; `in` stands after the
// opcode. Unknown opcodes get the int16 3 and a line on standard error.
void Dispatch(wire::Opcode opcode, const uint8_t *payload, size_t length, wire::FrameReader &in,
              wire::FrameWriter &out, Session &session);

// The reply to a request refused for a field longer than its handler's room:
// result -1, and error 7 on the handle when the request names one of ours.
void ReplyFieldTooLong(wire::Opcode opcode, const uint8_t *payload, size_t length, wire::FrameWriter &out,
                       Session &session);

} // namespace orx::server
