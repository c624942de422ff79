// Request payloads straight into the server's dispatch, on a connection's
// session with a real environment and a small keyed file open in a
// temporary folder, which is the only folder the session may reach. An
// input is a run of requests: a length byte, a selector byte (1: the
// request's first number becomes the open handle, 2: the environment) and
// the payload. Every request is answered or refused; nothing crashes, reads
// out of bounds or outlives the session.
#include "dispatch.h"

#include "format1/face.h"
#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace orx;

struct Place {
    Place() {
        f1::FilePlan plan;
        plan.maxDataLength = 60;
        plan.primaryKeyLength = 8;
        plan.segments.push_back({0, 0xFF, 0, 8});
        file = dir.File("fuzz.dat");
        f1::CreateFormat1File(file, plan);
        settings.dataRoots = server::DataRoots(dir.path());
    }
    test::TempDir dir;
    std::string file;
    server::ConnectionSettings settings;
    int runs = 0;
};

void PutNumber(std::vector<uint8_t> &payload, int32_t number) {
    for (int i = 0; i < 4; ++i)
        payload[size_t(1 + i)] = uint8_t(uint32_t(number) >> (24 - 8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Place place;
    if (++place.runs % 500 == 0) { // writes make the file grow: start it again
        f1::FilePlan plan;
        plan.maxDataLength = 60;
        plan.primaryKeyLength = 8;
        plan.segments.push_back({0, 0xFF, 0, 8});
        f1::CreateFormat1File(place.file, plan);
    }
    server::Session session(place.settings);
    const ORK_ENV env = ORK_AllocEnv();
    session.objects.AddEnvironment(env);
    int32_t error = 0;
    const ORK_HANDLE handle = ORK_OpenExt(env, place.file.c_str(), nullptr, 0, 0, &error);
    if (handle != -1)
        session.objects.AddHandle(handle, env);
    for (size_t at = 0; at + 2 <= size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 2);
        const uint8_t selector = data[at + 1];
        std::vector<uint8_t> payload(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        if (payload.size() >= 5 && (selector == 1 || selector == 2))
            PutNumber(payload, selector == 1 ? handle : env);
        wire::FrameWriter reply;
        try {
            wire::FrameReader in(payload.data(), payload.size());
            const auto opcode = static_cast<wire::Opcode>(in.Byte());
            try {
                server::Dispatch(opcode, payload.data(), payload.size(), in, reply, session);
            } catch (const wire::FieldTooLong &) {
                server::ReplyFieldTooLong(opcode, payload.data(), payload.size(), reply, session);
            }
        } catch (const wire::MalformedFrame &) {
            break; // the connection would end here
        }
    }
    return 0; // the session releases the environment, the handle and whatever the requests opened
}
