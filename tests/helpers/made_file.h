// A format-1 or format-2 file made from a description in a test's directory
// and opened in an environment of its own.
#pragma once

#include "temp_dir.h"

#include "format1/face.h"
#include "format2/face.h"

#include <orxio/orxio.h>

#include <string>

namespace orx::test {

struct MadeFile {
    std::string path;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0; // 0 or below: the description was refused or the file did not open
};

// Opens the file that `refusal` (empty: none) says was made.
inline MadeFile OpenMade(const std::string &path, const std::string &refusal) {
    MadeFile made{path};
    if (!refusal.empty())
        return made;
    made.env = ORK_AllocEnv();
    made.h = ORK_OpenExt(made.env, made.path.c_str(), nullptr, 0, 0, nullptr);
    return made;
}

inline MadeFile MakeAndOpen(const TempDir &dir, const std::string &name, const f1::FilePlan &description) {
    const std::string path = dir.File(name);
    return OpenMade(path, f1::CreateFormat1File(path, description));
}

inline MadeFile MakeAndOpen(const TempDir &dir, const std::string &name, const f2::FilePlan &description) {
    const std::string path = dir.File(name);
    return OpenMade(path, f2::CreateFormat2File(path, description));
}

} // namespace orx::test
