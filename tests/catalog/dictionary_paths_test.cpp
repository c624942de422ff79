/*
 * Checks the dictionary path helpers: JoinToDirectory puts a name under a directory,
 * ResolveTableFile turns a table's file specification into a path, and DirectoryOf drops a file's
 * last component.
 */
#include "catalog/dictionary_paths.h"

#include <gtest/gtest.h>

namespace orx::catalog {
namespace {

TEST(DictionaryPaths, JoinsNamesToTheDictionaryDirectory) {
    struct Case {
        const char *directory, *name, *joined;
    };
    // A trailing separator is not doubled, and the directory's own separator style is used.
    // Absolute names pass through unchanged, while a rooted name without a drive, or an empty
    // name, yields an empty string.
    const Case cases[] = {
        {"C:\\dict", "cols.ini", "C:\\dict\\cols.ini"},
        {"C:\\dict\\", "cols.ini", "C:\\dict\\cols.ini"},
        {"/srv/dict", "cols.ini", "/srv/dict/cols.ini"},
        {"/srv/dict/", "cols.ini", "/srv/dict/cols.ini"},
        {"/srv/dict", "sub\\cols.ini", "/srv/dict/sub\\cols.ini"},
        {"C:\\dict", "D:\\other\\cols.ini", "D:\\other\\cols.ini"},
        {"C:\\dict", "\\\\server\\share\\cols.ini", "\\\\server\\share\\cols.ini"},
        {"C:\\dict", "/abs/cols.ini", "/abs/cols.ini"},
        {"C:\\dict", "\\rooted.ini", ""},
        {"C:\\dict", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.joined, JoinToDirectory(c.directory, c.name)) << c.directory << " + " << c.name;
}

TEST(DictionaryPaths, ResolvesFileSpecifications) {
    // A leading ".\" or "./" is dropped before joining.
    EXPECT_EQ("/srv/dict/data.dat", ResolveTableFile("/srv/dict", ".\\data.dat"));
    EXPECT_EQ("/srv/dict/data.dat", ResolveTableFile("/srv/dict", "./data.dat"));
    EXPECT_EQ("C:\\dict\\data.dat", ResolveTableFile("C:\\dict", "data.dat"));
    // Drive-relative and rooted specifications are kept as written.
    EXPECT_EQ("E:data.dat", ResolveTableFile("C:\\dict", "E:data.dat"));
    EXPECT_EQ("\\data.dat", ResolveTableFile("C:\\dict", "\\data.dat"));
    EXPECT_EQ("orders@ACME/jo", ResolveTableFile("/srv/dict", "orders@ACME/jo")); // a view: no file
    EXPECT_EQ("/srv/dict", DirectoryOf("/srv/dict/sales.ini"));
    EXPECT_EQ("C:\\dict", DirectoryOf("C:\\dict\\sales.ini"));
}

} // namespace
} // namespace orx::catalog
