// Loading the views runtime and running its commands.
//
// Text results: on Windows the runtime hands over a global memory block,
// which is copied (never more than the block holds) and released with
// GlobalFree. Elsewhere the runtime exports "OrxFreeText" beside its three
// entry points, and the library hands each text back to it after copying:
// memory goes back to the allocator that gave it. There the stated length
// is all the library knows of the block; lengths beyond kLongestText are
// refused as untrue.
#include "runtime_binding.h"
#include "command_block.h"
#include "views_section.h"

#include "platform/dynamic_library.h"

#include <atomic>

namespace orx {
namespace {

#ifdef _WIN32
constexpr char kRuntimeName[] = "ZAZIVU32.DLL";
constexpr char kFolderSeparator = '\\';
constexpr bool kTextsInGlobalMemory = true;
#else
constexpr char kRuntimeName[] = "libzazivu32.so";
constexpr char kFolderSeparator = '/';
constexpr bool kTextsInGlobalMemory = false;
#endif

constexpr int32_t kLongestText = 64 << 20;

// Set and read inside the views section.
struct Binding {
    platform::Library *library = nullptr;
    ORX_VIEWS_INIT *initialize = nullptr;
    ORX_VIEWS_COMMAND_FN *command = nullptr;
    ORX_VIEWS_FREE_TEXT *freeText = nullptr;
};

Binding &TheBinding() {
    static Binding *binding = new Binding;
    return *binding;
}

std::atomic<int32_t> openViews{0};

std::string InFolder(const std::string &folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += kFolderSeparator;
    return path + kRuntimeName;
}

// Binds the runtime at path when it loads and has every entry point.
bool TryLoad(const std::string &path) {
    platform::Library *library = platform::LoadLibraryFile(path);
    if (!library)
        return false;
    Binding bound;
    bound.library = library;
    bound.initialize = reinterpret_cast<ORX_VIEWS_INIT *>(platform::FindLibrarySymbol(library, "OrxInitializeViews"));
    bound.command = reinterpret_cast<ORX_VIEWS_COMMAND_FN *>(platform::FindLibrarySymbol(library, "OrxCommand"));
    void *uninitialize = platform::FindLibrarySymbol(library, "OrxUnInitialize");
    if (!kTextsInGlobalMemory)
        bound.freeText = reinterpret_cast<ORX_VIEWS_FREE_TEXT *>(platform::FindLibrarySymbol(library, "OrxFreeText"));
    if (!bound.initialize || !bound.command || !uninitialize || (!kTextsInGlobalMemory && !bound.freeText)) {
        platform::FreeLibraryFile(library);
        return false;
    }
    TheBinding() = bound;
    return true;
}

void ReleaseText(void *text) {
    if (kTextsInGlobalMemory)
        platform::FreeGlobalBlock(text);
    else if (TheBinding().freeText)
        TheBinding().freeText(text);
}

void TakeText(const ORX_VIEWS_COMMAND &block, CommandResult &result) {
    void *text = reinterpret_cast<void *>(block.resultValue);
    if (!text)
        return;
    int64_t length = block.resultLength;
    if (kTextsInGlobalMemory) {
        const size_t size = platform::GlobalBlockSize(text);
        if (static_cast<uint64_t>(length) > size)
            length = -1;
    }
    if (length < 0 || length > kLongestText) {
        result.badText = true;
    } else {
        result.hasText = true;
        result.text.assign(static_cast<const char *>(text), static_cast<size_t>(length));
    }
    ReleaseText(text);
}

} // namespace

const char *RuntimeFileName() { return kRuntimeName; }

bool BindRuntime(const std::string &loadFolder, const std::string &folderList) {
    ViewsScope inside;
    if (TheBinding().library)
        return true;
    bool loaded = !loadFolder.empty() && TryLoad(InFolder(loadFolder));
    size_t start = 0;
    while (!loaded && start <= folderList.size()) {
        size_t comma = folderList.find(',', start);
        if (comma == std::string::npos)
            comma = folderList.size();
        const std::string folder = folderList.substr(start, comma - start);
        loaded = !folder.empty() && TryLoad(InFolder(folder));
        start = comma + 1;
    }
    if (!loaded)
        loaded = TryLoad(kRuntimeName);
    if (!loaded) {
        platform::DropPendingQuitMessage();
        return false;
    }
    TheBinding().initialize();
    return true;
}

CommandResult RunCommand(ORX_VIEWS_COMMAND &block) {
    CommandResult result;
    ViewsScope inside;
    const Binding &bound = TheBinding();
    if (!bound.command)
        return result;
    result.ok = bound.command(&block) == ORX_VIEWS_OK;
    result.type = block.resultType;
    switch (block.resultType) {
    case ORX_VIEWS_TEXT:
        TakeText(block, result);
        break;
    case ORX_VIEWS_FLOAT: {
        const double value = FloatResult(block);
        result.number = value > -9e18 && value < 9e18 ? static_cast<int64_t>(value) : 0;
        break;
    }
    default:
        result.number = block.resultValue;
        break;
    }
    return result;
}

void CountOpenViews(int delta) { openViews.fetch_add(delta); }

int32_t OpenViewCount() { return openViews.load(); }

void UnbindRuntime() {
    ViewsScope inside;
    platform::FreeLibraryFile(TheBinding().library);
    TheBinding() = Binding{};
}

} // namespace orx
