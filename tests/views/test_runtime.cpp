// A views runtime for the driver's tests. It writes every command block it
// receives, one line each, to the file named by ORX_VIEWS_TEST_LOG:
//     init <the file it was loaded from>
//     <code>|<object>|<name>|<arguments: #integer or the text>...
// and misbehaves as ORX_VIEWS_TEST_FAIL says (read at every command):
//     create, version0, open, empty, method, lying, longtext, badlength,
//     slow (each ReadBlock$ waits and notes "overlap" when another call is
//     inside at the same time).
// It serves ORX_VIEWS_TEST_RECORDS records (5 when unset) "rec1", "rec2", ...,
// three to a block, then a record of length 0. Restrict with operator 1 keeps
// only the record equal to the value.
#include <orxio/views_runtime.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// The driver finds the entry points by name, so they are exported unmangled and visible outside
// the library.
#define RUNTIME_EXPORT extern "C" __declspec(dllexport)
#else
#include <dlfcn.h>
#define RUNTIME_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

std::mutex logMutex;
// The number of OrxCommand calls running right now; "slow" reads it to notice two calls
// overlapping.
std::atomic<int> inside{0};
// Objects are numbered from 100 in creation order for the life of the loaded library, which is why
// the tests expect 100, 101 and so on.
std::atomic<int> nextObject{100};

struct ViewState {
    int object = 0;
    // Starts at 1, so rec1 is the first record served.
    int nextRecord = 1; // the record the next block starts with
    std::string only;   // Restrict: only this record
};
std::vector<ViewState> views;

std::string Setting(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The variable is read on every call, so a test can change the failure mode between commands
// without reloading the runtime.
bool Failing(const char *how) { return Setting("ORX_VIEWS_TEST_FAIL") == how; }

// The file is opened, appended to and closed for each line, so a test can read it between
// commands; the mutex keeps lines from concurrent commands from interleaving.
void Log(const std::string &line) {
    const std::string path = Setting("ORX_VIEWS_TEST_LOG");
    if (path.empty())
        return;
    std::lock_guard<std::mutex> lock(logMutex);
    if (FILE *file = std::fopen(path.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// Looks up the library holding this very function, so the "init" line names the copy that was
// actually loaded.
std::string OwnPath() {
#ifdef _WIN32
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnPath), &module);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, sizeof path);
    return path;
#else
    Dl_info info{};
    dladdr(reinterpret_cast<void *>(&OwnPath), &info);
    return info.dli_fname ? info.dli_fname : "";
#endif
}

// The text is copied with its terminating zero into memory the driver takes over: a movable global
// block on Windows, malloc elsewhere, matching OrxFreeText. statedLength may differ from the
// text's size, as "longtext" and "badlength" need.
void ReturnText(ORX_VIEWS_COMMAND *c, const std::string &text, int32_t statedLength) {
#ifdef _WIN32
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    char *block = static_cast<char *>(GlobalLock(handle));
#else
    char *block = static_cast<char *>(std::malloc(text.size() + 1));
#endif
    std::memcpy(block, text.c_str(), text.size() + 1);
    c->resultType = ORX_VIEWS_TEXT;
    c->resultLength = statedLength;
    c->resultValue = reinterpret_cast<intptr_t>(block);
}

void ReturnText(ORX_VIEWS_COMMAND *c, const std::string &text) {
    ReturnText(c, text, static_cast<int32_t>(text.size()));
}

// A text argument is taken at its stated length, so it may hold zero bytes; any other type is
// written as "#" and its integer value.
std::string Argument(const ORX_VIEWS_ARGUMENT &a) {
    if (a.type == ORX_VIEWS_TEXT)
        return std::string(reinterpret_cast<const char *>(a.value), static_cast<size_t>(a.length));
    return "#" + std::to_string(a.value);
}

ViewState *Find(int object) {
    for (ViewState &v : views)
        if (v.object == object)
            return &v;
    return nullptr;
}

// Writes the low bytes of value, most significant first; for example, 0x0102 in 2 bytes gives 0x01
// then 0x02.
void PutBigEndian(std::string &out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A block is a 2-byte count, then for each record a 4-byte length and its text. With 5 records,
// the first call gives rec1 to rec3, the second rec4 and rec5, and the third a single record of
// length 0. A Restrict value still advances nextRecord past skipped records, so a block may hold
// fewer than three. "lying" adds 1000 to each stated length.
std::string RecordBlock(ViewState &view) {
    const std::string records = Setting("ORX_VIEWS_TEST_RECORDS");
    const int count = records.empty() ? 5 : std::atoi(records.c_str());
    std::vector<std::string> texts;
    while (texts.size() < 3 && view.nextRecord <= count) {
        std::string text = "rec" + std::to_string(view.nextRecord++);
        if (view.only.empty() || view.only == text)
            texts.push_back(text);
    }
    if (texts.empty())
        texts.push_back(""); // the end
    std::string block;
    PutBigEndian(block, static_cast<uint32_t>(texts.size()), 2);
    for (const std::string &text : texts) {
        PutBigEndian(block, static_cast<uint32_t>(text.size()) + (Failing("lying") ? 1000 : 0), 4);
        block += text;
    }
    return block;
}

// The checks run in this order: "method" refuses every method, Open included; "open" refuses only
// Open; "empty" answers every other method with empty text before it is looked at.
int32_t Method(ORX_VIEWS_COMMAND *c, ViewState &view) {
    const std::string name = c->name;
    if (Failing("method"))
        return 0;
    if (name == "Open")
        return Failing("open") ? 0 : ORX_VIEWS_OK;
    if (Failing("empty")) {
        ReturnText(c, "");
        return ORX_VIEWS_OK;
    }
    if (name == "ReadBlock$") {
        // inside counts this call as well, so a value above 1 means another command entered the
        // runtime at the same time.
        if (Failing("slow")) {
            if (inside.load() > 1)
                Log("overlap");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ReturnText(c, RecordBlock(view));
    } else if (name == "ReadFirst$") {
        // A key starting with "rec" is echoed and the next block starts after it; for example,
        // "rec2" sets nextRecord to 3. Any other key gives empty text.
        const std::string key = Argument(c->arguments[0]);
        ReturnText(c, key.rfind("rec", 0) == 0 ? key : "");
        if (!key.empty() && key.rfind("rec", 0) == 0)
            view.nextRecord = std::atoi(key.c_str() + 3) + 1;
    } else if (name == "GetKey$") {
        // The key names the last record served; before any read nextRecord is 1, which gives
        // "key0".
        if (Failing("longtext"))
            ReturnText(c, "key-and-more-than-it-says", 3);
        else if (Failing("badlength"))
            ReturnText(c, "key", -5);
        else
            ReturnText(c, "key" + std::to_string(view.nextRecord - 1));
    } else if (name == "GetFakeDictEntry$") {
        // Indexes up to 2, negative ones included, give "entry" and the number; larger ones give
        // empty text.
        const intptr_t n = c->arguments[0].value;
        ReturnText(c, n <= 2 ? "entry" + std::to_string(n) : "");
    } else if (name == "Restrict") {
        // The second argument is the operator; only operator 1 stores the third argument as the
        // one record to keep.
        if (c->arguments[1].value == 1)
            view.only = Argument(c->arguments[2]);
    } else if (name == "ClearRestrict") {
        view.only.clear();
    } else {
        return 0;
    }
    return ORX_VIEWS_OK;
}

int32_t Serve(ORX_VIEWS_COMMAND *c) {
    switch (c->code) {
    case ORX_VIEWS_EXECUTE:
        return ORX_VIEWS_OK;
    case ORX_VIEWS_CREATE_OBJECT:
        // Only this object name can be created; anything else returns 0.
        if (Failing("create") || std::strcmp(c->name, "*views/view") != 0)
            return 0;
        views.emplace_back();
        views.back().object = nextObject++;
        c->resultType = ORX_VIEWS_INTEGER;
        c->resultValue = views.back().object;
        return ORX_VIEWS_OK;
    case ORX_VIEWS_GET_PROPERTY:
        // Version is a double written into the bytes of resultValue, not converted to an integer.
        if (std::strcmp(c->name, "Version") != 0)
            return 0;
        {
            const double version = Failing("version0") ? 0.0 : 1.0;
            c->resultType = ORX_VIEWS_FLOAT;
            std::memcpy(reinterpret_cast<char *>(c) + offsetof(ORX_VIEWS_COMMAND, resultValue), &version,
                        sizeof version);
        }
        return ORX_VIEWS_OK;
    case ORX_VIEWS_DROP_OBJECT:
        // Every view with the dropped object's number is removed; an unknown number still returns
        // OK.
        for (size_t i = 0; i < views.size(); ++i)
            if (views[i].object == c->object)
                views.erase(views.begin() + static_cast<long>(i));
        return ORX_VIEWS_OK;
    case ORX_VIEWS_CALL_METHOD: {
        ViewState *view = Find(c->object);
        // A method call on an object this runtime never created returns 0.
        return view ? Method(c, *view) : 0;
    }
    default:
        return 0;
    }
}

} // namespace

// The first line each load writes; the tests use it to count loads and to see which copy was
// loaded.
RUNTIME_EXPORT int32_t OrxInitializeViews(void) {
    Log("init " + OwnPath());
    return ORX_VIEWS_OK;
}

// inside goes up before logging and serving and down after, so it covers the whole command. At
// most ORX_VIEWS_MAX_ARGUMENTS arguments are logged, whatever argumentCount says.
RUNTIME_EXPORT int32_t OrxCommand(ORX_VIEWS_COMMAND *c) {
    ++inside;
    std::string line = std::to_string(c->code) + "|" + std::to_string(c->object) + "|" + (c->name ? c->name : "");
    for (int i = 0; i < c->argumentCount && i < ORX_VIEWS_MAX_ARGUMENTS; ++i)
        line += "|" + Argument(c->arguments[i]);
    Log(line);
    const int32_t result = Serve(c);
    --inside;
    return result;
}

#ifndef TEST_RUNTIME_PARTIAL
// Built without this entry point when TEST_RUNTIME_PARTIAL is defined; that build is the partial
// runtime the driver must skip.
RUNTIME_EXPORT int32_t OrxUnInitialize(void) { return ORX_VIEWS_OK; }
#endif

#ifndef _WIN32
// Frees the text ReturnText allocated with malloc.
RUNTIME_EXPORT void OrxFreeText(void *text) { std::free(text); }
#endif
