// One table of profile-string cases, run against the system's reader on
// Windows and the project's own reader elsewhere; on Windows the own reader
// is held to the system's answers as well.
#include "helpers/temp_dir.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace orx::platform {
namespace {

const std::string kIni = std::string("top=1\n"
                                     "[one]\n"
                                     " a = 1 2 \n"
                                     "b=\n"
                                     "noeq\n"
                                     "; c=3\n"
                                     "# x=5\n"
                                     "q1=\"quoted  \"\n"
                                     "q2='single'\n"
                                     "q3=\"half\n"
                                     "sp  =  x  \n"
                                     "crlf=yes\r\n"
                                     "nul=ab") +
                         std::string(1, '\0') +
                         "cd\n"
                         "=e\n"
                         "long=abcdefgh\n"
                         "\t[Two]  trailing\r\n"
                         "late=t1\n"
                         "[ONE]\n"
                         "late=l\n"
                         "a=second\n"
                         "[empty]\n"
                         "[ spaced ]\n"
                         "k=v\n"
                         "[nobracket\n"
                         "k=w\n";

struct Case {
    const char *section; // null: the section list
    const char *key;     // null: the key list
    const char *defaultValue;
    uint32_t size;
    uint32_t result;
    std::string text; // the first result + 1 bytes of the buffer
};

const std::vector<Case> &Cases() {
    using namespace std::string_literals;
    static const std::vector<Case> cases = {
        // Lists: sections named once per header, keys of the first section of a name;
        // lines without "=" and comments are not keys, an empty name is.
        {nullptr, nullptr, "", 300, 25, "one\0Two\0ONE\0empty\0spaced\0\0"s},
        {"one", nullptr, "", 300, 35, "a\0b\0# x\0q1\0q2\0q3\0sp\0crlf\0nul\0\0long\0\0"s},
        {"TWO", nullptr, "", 300, 5, "late\0\0"s},
        // Lists cut by the buffer end in a cut name and two NULs.
        {"one", nullptr, "", 6, 4, "a\0b\0\0"s},
        {"one", nullptr, "", 8, 6, "a\0b\0# \0"s},
        {nullptr, nullptr, "", 7, 5, "one\0T\0"s},
        {nullptr, nullptr, "", 5, 3, "one\0"s},
        {"one", nullptr, "", 2, 0, "\0"s},
        // A missing or empty section's list is the default.
        {"none", nullptr, "def", 300, 3, "def\0"s},
        {"empty", nullptr, "", 300, 0, "\0"s},
        // Values: trimmed, one pair of matching quotes dropped, case-free names.
        {"one", "a", "", 300, 3, "1 2\0"s},
        {"ONE", " A ", "", 300, 3, "1 2\0"s},
        {"one", "b", "d", 300, 0, "\0"s},
        {"one", "q1", "", 300, 8, "quoted  \0"s},
        {"one", "q2", "", 300, 6, "single\0"s},
        {"one", "q3", "", 300, 5, "\"half\0"s},
        {"one", "sp", "", 300, 1, "x\0"s},
        {"one", "crlf", "", 300, 3, "yes\0"s},
        {"one", "nul", "", 300, 2, "ab\0"s},
        {"one", "", "", 300, 1, "e\0"s},
        {"spaced", "k", "", 300, 1, "v\0"s},
        {"two", "late", "", 300, 2, "t1\0"s},
        // Missing keys give the default without its trailing spaces; a line
        // without "=" has no value; only the first section of a name counts.
        {"one", "noeq", "  def  ", 300, 5, "  def\0"s},
        {"one", "late", "def", 300, 3, "def\0"s},
        {"one", "c", "def", 300, 3, "def\0"s},
        {"nobracket", "k", "def", 300, 3, "def\0"s},
        // Values cut to the buffer, after the quotes are dropped.
        {"one", "long", "", 3, 2, "ab\0"s},
        {"one", "q2", "", 2, 1, "s\0"s},
        {"one", "a", "", 1, 0, "\0"s},
        {"missing", "k", "abc", 2, 1, "a\0"s},
    };
    return cases;
}

std::string Label(const Case &c) {
    return std::string(c.section ? c.section : "(sections)") + " / " + (c.key ? c.key : "(keys)") + " / " +
           std::to_string(c.size);
}

TEST(ProfileStrings, ReaderAnswersTheTable) {
    test::TempDir dir;
    const std::string file = dir.Write("table.ini", kIni);
    for (const Case &c : Cases()) {
        std::vector<char> out(c.size + 8, 'Z');
        const uint32_t got = ReadProfileString(c.section, c.key, c.defaultValue, out.data(), c.size, file);
        EXPECT_EQ(c.result, got) << Label(c);
        EXPECT_EQ(c.text, std::string(out.data(), got + 1)) << Label(c);
        EXPECT_EQ('Z', out[c.size]) << Label(c) << ": written past the buffer";
#ifdef _WIN32
        std::vector<char> own(c.size + 8, 'Z');
        EXPECT_EQ(got, ReadProfileText(c.section, c.key, c.defaultValue, own.data(), c.size, kIni)) << Label(c);
        EXPECT_EQ(std::string(out.data(), got + 1), std::string(own.data(), got + 1)) << Label(c);
#endif
    }
}

TEST(ProfileStrings, MissingFileGivesTheDefault) {
    char out[16];
    EXPECT_EQ(3u, ReadProfileString("s", "k", "def", out, sizeof out, test::TempDir().File("none.ini")));
    EXPECT_STREQ("def", out);
}

} // namespace
} // namespace orx::platform
