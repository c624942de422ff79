// What a driver's open routine receives, and the routine chosen by type number.
#pragma once

#include "core.h"

#include <string>

namespace orx {

// What ORK_OpenExt hands a driver's open routine.
struct OpenRequest {
    Environment *env;
    std::string resolvedName;
    int fd; // open descriptor of a local file; the routine owns it
    const char *password;
    int32_t passwordLength;
    int32_t openFlags;
    bool openedForWriting;
    bool allLowFlags; // the low 16 bits of the open flags are 0xFFFF
};

// Builds a handle registered in its environment, or raises the open error
// (RaiseOpenError) after closing the descriptor.
using OpenRoutine = Handle *(*)(const OpenRequest &request);

// The routine that opens files of a type; null when no driver serves it.
OpenRoutine OpenRoutineFor(int32_t type);

// Installs another routine for a type and returns the one it replaces. For
// tests that stand in for a driver.
OpenRoutine ReplaceOpenRoutine(int32_t type, OpenRoutine routine);

} // namespace orx
