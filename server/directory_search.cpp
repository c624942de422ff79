/*
 * Runs the directory searches of one connection. FindNames reads the pattern's folder once, keeps
 * the entries MatchesPattern accepts and sorts them. Start stores that whole list under a fresh
 * number and hands back its first name. Next then walks the stored list by its cursor and End
 * drops it, so a search keeps seeing the folder as it was at Start. The number counter is shared
 * by every DirectorySearches object in the process, while each object keeps its own map of running
 * searches.
 */
#include "directory_search.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace orx::server {

namespace {

// Numbers are never reused within a process, and never 0 or -1.
std::atomic<int32_t> nextSearchNumber{1};

// Converts through unsigned char, since std::tolower is undefined for negative char values other
// than EOF; both sides of each comparison are folded, so "A" matches "a".
char Folded(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

} // namespace

bool MatchesPattern(const std::string &pattern, const std::string &name) {
    // Greedy matching with one point to go back to after the last "*".
    size_t p = 0, n = 0, star = std::string::npos, afterStar = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Folded(pattern[p]) == Folded(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // Remembers where the star stands and first lets it match nothing; afterStar is the
            // name position to retry from.
            star = p++;
            afterStar = n;
        } else if (star != std::string::npos) {
            // After a mismatch the last star swallows one more name character and matching resumes
            // just after the star. Example: "*.c" against "a.c": the star first matches nothing,
            // "." fails against "a", so the star takes "a" and ".c" then matches.
            p = star + 1;
            n = ++afterStar;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<std::string> FindNames(const std::string &pattern) {
    const size_t slash = pattern.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string wanted = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::vector<std::string> names;
    std::error_code failed;
    // An error opening or stepping the iterator ends the loop quietly and keeps the names gathered
    // so far; directory_iterator skips "." and "..".
    for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
        const std::string name = it->path().filename().string();
        if (MatchesPattern(wanted, name))
            names.push_back(name);
    }
    // Plain byte order, so upper-case names sort before lower-case ones.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<int32_t> DirectorySearches::Start(const std::string &pattern, std::string *first) {
    // The limit is checked before the folder is read.
    if (searches_.size() >= kMostSearches)
        return std::nullopt;
    std::vector<std::string> names = FindNames(pattern);
    // With no match no number is used and nothing is stored, so there is no search to close.
    if (names.empty())
        return std::nullopt;
    int32_t number = nextSearchNumber++;
    if (number <= 0) { // wrapped after two thousand million searches
        nextSearchNumber = 1;
        number = nextSearchNumber++;
    }
    *first = names[0];
    // The cursor starts at 1 because names[0] already went back through first.
    searches_[number] = Search{std::move(names), 1};
    return number;
}

bool DirectorySearches::Next(int32_t number, std::string *name) {
    const auto it = searches_.find(number);
    if (it == searches_.end() || it->second.next >= it->second.names.size())
        return false;
    *name = it->second.names[it->second.next++];
    return true;
}

bool DirectorySearches::End(int32_t number) { return searches_.erase(number) != 0; }

} // namespace orx::server
