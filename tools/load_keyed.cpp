#include "load_keyed.h"

#include "args.h"
#include "line_reader.h"
#include "progress.h"

#include "platform/platform.h"

#include <nlohmann/json.hpp>

namespace orxutil {
namespace {

// A JSON text as bytes: every character is one byte 0..255.
bool ToBytes(const std::string &utf8, std::string &out) {
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = static_cast<uint8_t>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const uint32_t c = (b & 0x1Fu) << 6 | (static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu);
            if (c > 0xFF)
                return false;
            out += static_cast<char>(c);
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int LoadKeyedFile(const DataFile &file, const std::string &path) {
    const ORK_HANDLE h = file.handle();
    orx::platform::SetBinaryMode(0);
    LineReader reader(stdin);
    Progress progress("loading");
    std::string line, key, data;
    uint64_t loaded = 0, lineNumber = 0;
    int status = kExitOk;
    while (reader.Next(line)) {
        ++lineNumber;
        std::string problem;
        try {
            const nlohmann::json record = nlohmann::json::parse(line);
            if (!ToBytes(record.at("key").get<std::string>(), key) ||
                !ToBytes(record.value("data", std::string()), data))
                problem = "a character beyond U+00FF";
        } catch (const std::exception &error) {
            problem = error.what();
        }
        if (problem.empty() && ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), key.data(),
                                          static_cast<int32_t>(key.size())) != 0)
            problem = "error " + std::to_string(ORK_geterrno(h)) + ": " + ORK_strerr(h);
        if (!problem.empty()) {
            progress.Finish(loaded);
            std::fprintf(stderr, "orxutil load: line %llu: %s\n", static_cast<unsigned long long>(lineNumber),
                         problem.c_str());
            status = kExitFailed;
            break;
        }
        progress.Update(++loaded);
    }
    progress.Finish(loaded);
    std::printf("loaded %llu records into %s; it holds %lld records\n", static_cast<unsigned long long>(loaded),
                path.c_str(), file.Fact(-4));
    return status;
}

} // namespace orxutil
