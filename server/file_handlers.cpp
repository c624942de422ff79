// Requests about the server's own files: profile strings, directory
// searches and file status. Each name passes the data roots first.
#include "handlers.h"

#include "platform/profile.h"

#include <sys/stat.h>

namespace orx::server {

using namespace wire;

namespace {

// The handlers' rooms: profile texts of 128 bytes, a result of 65504,
// paths and patterns of 256.
constexpr size_t kProfileTextRoom = 128;
// Both the size of the result buffer and the limit passed to the profile reader.
constexpr uint32_t kProfileResultRoom = 65504;
constexpr size_t kSearchPathRoom = 256;

// An empty field becomes nullptr, so the profile reader gets no section or key.
const char *OrNone(const std::string &text) { return text.empty() ? nullptr : text.c_str(); }

} // namespace

void Handlers::ProfileString() {
    const auto request = DecodeRequest<ProfileStringRequest>(kProfileString, in_);
    for (const std::string *text : {&request.section, &request.key, &request.fallback})
        if (text->size() >= kProfileTextRoom)
            return Result(0);
    // The file must also pass MayReach, which applies the identification rule and the data roots.
    if (request.file.size() >= kSearchPathRoom || !MayReach(request.file))
        return Result(0);
    std::vector<char> result(kProfileResultRoom);
    // An empty section or key lists the names.
    const uint32_t count =
        platform::ReadProfileString(OrNone(request.section), OrNone(request.key), request.fallback.c_str(),
                                    result.data(), kProfileResultRoom, request.file);
    // The count is always written, and only a nonzero count is followed by its bytes.
    Result(int32_t(count));
    if (count != 0)
        out_.Counted(result.data(), count);
}

void Handlers::FindFirst() {
    const auto request = DecodeRequest<PathRequest>(kFindFirst, in_);
    std::string first;
    // The pattern is checked twice: MayReach treats it as a file name, and AllowsPattern checks
    // the folder it searches; any failed check or a pattern with no match replies -1 with no name.
    const std::optional<int32_t> search =
        request.path.size() < kSearchPathRoom && MayReach(request.path) && session_.settings.dataRoots.AllowsPattern(request.path)
            ? session_.searches.Start(request.path, &first)
            : std::nullopt;
    Result(search.value_or(kRefused));
    if (search)
        out_.String(first);
}

void Handlers::FindNext() {
    const auto request = DecodeRequest<NumbersRequest>(kFindNext, in_);
    std::string name;
    // Another connection's number, an ended search and an exhausted one all reply 0.
    const bool found = session_.searches.Next(request.numbers[0], &name);
    Result(found ? 1 : 0);
    if (found)
        out_.String(name);
}

void Handlers::FindClose() {
    const auto request = DecodeRequest<NumbersRequest>(kFindClose, in_);
    // 1 when an owned search ends, -1 otherwise.
    Result(session_.searches.End(request.numbers[0]) ? 1 : kRefused);
}

void Handlers::FileMode() {
    const auto request = DecodeRequest<PathRequest>(kFileMode, in_);
    struct stat status {};
    // stat runs only after the length and reach checks.
    if (request.path.size() >= kSearchPathRoom || !MayReach(request.path) || stat(request.path.c_str(), &status) != 0)
        return Result(kRefused);
    Result(0);
    // Only the low 16 bits of st_mode go back.
    out_.Int16(int16_t(status.st_mode));
}

} // namespace orx::server
