// ORK_OpenExt: detection, then the open routine of the detected type.
#include "open.h"

#include "detect.h"
#include "driver_registry.h"
#include "errors.h"

#include <orxio/orxio.h>

#include <new>

namespace orx {

// Looks the type up in the driver registry; a null result means no driver serves that type.
OpenRoutine OpenRoutineFor(int32_t type) { return Drivers().OpenRoutineFor(type); }

OpenRoutine ReplaceOpenRoutine(int32_t type, OpenRoutine routine) {
    return Drivers().ReplaceOpenRoutine(type, routine);
}

} // namespace orx

using namespace orx;

extern "C" {

ORXIO_API ORK_HANDLE ORXIO_CALL ORK_OpenExt(ORK_ENV envNumber, const char *name, const char *password,
                                            int32_t passwordLength, int32_t openFlags, int32_t *errorSlot) {
    int32_t ignored;
    // Without an error slot the error goes to a local and is dropped; the slot is zeroed first, so
    // a successful open reports 0.
    int32_t &error = errorSlot ? *errorSlot : ignored;
    error = 0;
    try {
        // The default environment is never released; any other stays pinned
        // until the open is over.
        Pinned<Environment> pinned = PinEnvironment(envNumber);
        // Environment 0 is the default one whatever the pin holds; any other number that names no
        // environment leaves env null.
        Environment *env = envNumber == 0 ? &DefaultEnvironment() : pinned.get();
        if (!env)
            RaiseOpenError(kErrBadHandle);
        if (!name || !*name)
            RaiseOpenError(kErrNoFile);
        Detection detected = DetectFileType(*env, name, openFlags);
        OpenRoutine routine = OpenRoutineFor(detected.type);
        // With no routine, nothing takes ownership of the descriptor, so it is closed here before
        // the error is raised.
        if (!routine) {
            if (detected.fd >= 0)
                platform::CloseDataFile(detected.fd);
            RaiseOpenError(kErrBadFileType);
        }
        // A null password or a length of 0 or below reaches the routine as length 0; allLowFlags
        // holds for flags such as 0x1FFFF.
        OpenRequest request{env,
                            detected.resolvedName,
                            detected.fd,
                            password,
                            password && passwordLength > 0 ? passwordLength : 0,
                            openFlags,
                            detected.openedForWriting,
                            (openFlags & 0xFFFF) == 0xFFFF};
        Handle *h = routine(request);
        // The file control block's self pointer is set while the environment section is held.
        EnvSection section(*env);
        h->fcb->self = h->fcb;
        return h->number;
    } catch (const RaisedError &raised) {
        error = raised.number;
    } catch (const std::bad_alloc &) {
        error = kErrNoMemory;
    }
    return -1;
}

ORXIO_API ORK_HANDLE ORXIO_CALL ORK_open(const char *name) { return ORK_OpenExt(0, name, nullptr, 0, 0, nullptr); }

} // extern "C"
