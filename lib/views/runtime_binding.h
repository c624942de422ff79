// The views runtime, loaded once per process and kept for its life.
#pragma once

#include <orxio/views_runtime.h>

#include <cstdint>
#include <string>

namespace orx {

// The runtime's file name on this platform.
const char *RuntimeFileName();

// Loads the runtime unless it is loaded: from the folder of environment
// mode 8 when it is set, then each folder of the comma-separated mode-7
// list, then by the plain name through the system's search. A runtime that
// lacks an entry point is freed again. True when the runtime is bound.
bool BindRuntime(const std::string &loadFolder, const std::string &folderList);

// What a command gave back. A text result is copied; the runtime's block
// is released whether or not the command succeeded.
struct CommandResult {
    bool ok = false;    // OrxCommand returned 1
    int32_t type = 0;   // of the result
    int64_t number = 0; // an integer (or a floating-point result cut to one)
    bool hasText = false;
    bool badText = false; // a text whose length cannot be true
    std::string text;
};

// Runs one command inside the views section. Without a bound runtime the
// command fails.
CommandResult RunCommand(ORX_VIEWS_COMMAND &block);

// Views open in the process (ORGetEnvMode's record count for views).
void CountOpenViews(int delta);
int32_t OpenViewCount();

// For tests: forgets the runtime so that the next open loads it again.
void UnbindRuntime();

} // namespace orx
