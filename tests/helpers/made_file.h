// A format-1 file made from a description in a test's directory and opened
// in an environment of its own.
#pragma once

#include "temp_dir.h"

#include "format1/face.h"

#include <orxio/orxio.h>

#include <string>

namespace orx::test {

struct MadeFile {
    std::string path;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0; // 0 or below: the description was refused or the file did not open
};

inline MadeFile MakeAndOpen(const TempDir &dir, const std::string &name, const f1::FilePlan &description) {
    MadeFile made{dir.File(name)};
    if (!f1::CreateFormat1File(made.path, description).empty())
        return made;
    made.env = ORK_AllocEnv();
    made.h = ORK_OpenExt(made.env, made.path.c_str(), nullptr, 0, 0, nullptr);
    return made;
}

} // namespace orx::test
