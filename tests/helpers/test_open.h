// The open routine of a test driver: a handle of HandleType on the file
// control block another handle of the environment has for the same name, or
// on a new FileType.
#pragma once

#include "core/core.h"

namespace orx::test {

template <class HandleType, class FileType> Handle *OpenTestHandle(const OpenRequest &request, const Driver &driver) {
    auto *h = new HandleType;
    h->env = request.env;
    h->type = kTypeFormat1;
    h->driver = &driver;
    h->openedForWriting = request.openedForWriting;
    EnvSection section(*request.env);
    if (FileControlBlock *shared = FindSharedFileControlBlock(*request.env, kTypeFormat1, request.resolvedName)) {
        platform::CloseDataFile(request.fd);
        h->fcb = shared;
    } else {
        auto *fcb = new FileType;
        fcb->fd = request.fd;
        fcb->resolvedPath = request.resolvedName;
        h->fcb = fcb;
    }
    RegisterHandle(*h);
    return h;
}

} // namespace orx::test
