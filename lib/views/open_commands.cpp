// The prefix text lists the folders of modes 6 and 7 (comma-separated each)
// as one quoted text whose items are quoted in doubled quotes, each folder
// ending in the platform's folder separator:
//     prefix """C:\views\"" ""D:\shared\"""
// Quotes inside the company or user are doubled, so that the runtime can
// always find where each ends.
#include "open_commands.h"

namespace orx {
namespace {

#ifdef _WIN32
constexpr char kFolderSeparator = '\\';
#else
constexpr char kFolderSeparator = '/';
#endif

std::string Quoted(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string PrefixText(const OpenSettings &settings) {
    const std::string folders = settings.prefixFolders + "," + settings.folderList;
    std::string items;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t comma = folders.find(',', start);
        if (comma == std::string::npos)
            comma = folders.size();
        std::string folder = folders.substr(start, comma - start);
        start = comma + 1;
        if (folder.empty())
            continue;
        if (folder.back() != '\\' && folder.back() != '/')
            folder += kFolderSeparator;
        if (!items.empty())
            items += ' ';
        items += "\"\"" + folder + "\"\"";
    }
    return "prefix \"" + items + "\"";
}

} // namespace

std::vector<std::string> OpenCommandTexts(const OpenSettings &settings, const ViewName &name) {
    std::vector<std::string> texts{PrefixText(settings)};
    if (settings.fastRead)
        texts.push_back("SET_PARAM 'XI'");
    texts.push_back("SET_PARAM 'IZ'=1");
    texts.push_back("SET_PARAM 'XF'=1");
    if (!name.company.empty())
        texts.push_back("%c$=" + Quoted(name.company) + ";%u$=" + Quoted(name.user));
    return texts;
}

} // namespace orx
