// The command texts every view open sends the runtime before it creates the
// view object.
#pragma once

#include "view_name.h"

#include <string>
#include <vector>

namespace orx {

struct OpenSettings {
    std::string prefixFolders; // environment mode 6
    std::string folderList;    // environment mode 7
    bool fastRead = false;     // environment mode 2
};

// "prefix" with the folders, the SET_PARAM texts, and the company and user
// when the name has a company.
std::vector<std::string> OpenCommandTexts(const OpenSettings &settings, const ViewName &name);

} // namespace orx
