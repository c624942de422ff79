// Access grants: the rights one grant's text gives, the best-fitting grant
// by user ID and company code, and the import of earlier settings at start.
#include "helpers/temp_dir.h"

#include "grants.h"
#include "security.h"

#include "platform/registry_store.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

namespace orx::test {
namespace {

using namespace security;
using platform::RegistryRoot;

TEST(AccessGrants, RightsOfOneGrant) {
    const struct {
        const char *grant, *dictionary, *ini;
        int32_t rights;
    } cases[] = {
        {"[A][R][*][*]", "c:\\d\\orvalle.ddf", "c:\\app.ini", 0x101},
        {"[A][RW][*][*]", "x", "y", 0x303},
        {"[A][rw][*][*]", "x", "", 0x003},     // no INI asked for: bits 8 and 9 stay clear
        {"[A][R][*][*]", "", "", 0},
        {"[D][RW][*][*]", "x", "y", 0},       // denied, whatever the lists say
        {"[d][RW][*][*]", "x", "y", 0},
        {"[Y][R][a;C:\\Data\\B.DDF][]", "c:\\data\\b.ddf", "y", 0x001}, // case differs only
        {"[A][R][;a;b][b]", "b", "b", 0x101},  // a leading ";" is skipped
        {"[A][R][c:\\data\\b.ddf][]", "c:\\data\\b", "", 0}, // a prefix is not the item
        {"[A][R][c:\\data][]", "c:\\data\\b.ddf", "", 0},
        {"no brackets", "x", "y", 0},
        {"", "x", "y", 0},
        {"[A][RW][x", "x", "x", 0x003}, // cut short: as far as the brackets go
        {"junk[A]junk[RW]junk[x]junk[y]", "x", "y", 0x303},
        {"[A][R]", "x", "y", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rights, RightsOfGrant(c.grant, c.dictionary, c.ini)) << c.grant;
}

// Grants and settings in a place of their own: a key below the current
// user's that no other test uses, and on Linux a store file of its own.
class SecuritySettings : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef _WIN32
        setenv(platform::kRegistryFileVariable, dir_.File("registry.reg").c_str(), 1);
#endif
        const std::string base =
            "Software\\orxio-grants-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        keys_.root = RegistryRoot::CurrentUser;
        keys_.server = base + "\\Fennick";
        keys_.earlierServer = base + "\\Morrow";
    }
#ifndef _WIN32
    void TearDown() override { unsetenv(platform::kRegistryFileVariable); }
#endif
    void Put(const std::string &key, const std::string &name, const std::string &text) {
        ASSERT_EQ(1, platform::CreateRegistryPath(keys_.root, (key + "\\").c_str()));
        ASSERT_EQ(1, platform::WriteRegistryText(keys_.root, (key + "\\" + name).c_str(), text.c_str()));
    }
    std::string Get(const std::string &key, const std::string &name) {
        char text[64] = {};
        platform::ReadRegistryValue(keys_.root, (key + "\\" + name).c_str(), text, sizeof text - 1);
        return text;
    }

    TempDir dir_;
    SecurityKeys keys_;
};

TEST_F(SecuritySettings, TheBestFittingGrantAnswers) {
    EXPECT_EQ(kNoGrant, LookUpAccess(keys_, "ann", "01", "x", "y")); // no Security key
    Put(keys_.Security(), "ann/01", "[A][RW][*][*]");
    Put(keys_.Security(), "ann/*", "[A][R][*][]");
    Put(keys_.Security(), "*/02", "[D][RW][*][*]");
    const struct {
        const char *user, *company;
        int32_t rights;
    } cases[] = {
        {"ann", "01", 0x303},   // exact
        {"ann", "02", 0x001},   // the user's own grant before any user's for the company
        {"bob", "02", 0},       // any user of company 02: denied
        {"bob", "03", kNoGrant}, // nothing fits yet
        {"", "", kNoGrant},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rights, LookUpAccess(keys_, c.user, c.company, "x", "y")) << c.user << "/" << c.company;

    Put(keys_.Security(), "*/*", "[A][R][*][*]");
    EXPECT_EQ(0x101, LookUpAccess(keys_, "bob", "03", "x", "y"));
    EXPECT_EQ(0x101, LookUpAccess(keys_, "", "", "x", "y")); // empty names stand for "*"
    EXPECT_EQ(0x001, LookUpAccess(keys_, "ann", "09", "x", "y")); // "ann/*" even though "*/*" exists

    // Names and grants beyond the server's buffers are refused.
    EXPECT_EQ(kNoGrant, LookUpAccess(keys_, std::string(kMaxGrantName, 'u'), "01", "x", "y"));
    Put(keys_.Security(), "long/*", "[A][R][*][" + std::string(kMaxGrantData, 'p') + "]");
    EXPECT_EQ(kNoGrant, LookUpAccess(keys_, "long", "01", "x", "y"));
}

TEST_F(SecuritySettings, StartUpImportsTheEarlierHomeOnceAndOnRequest) {
    Put(keys_.EarlierSecurity(), "*/*", "[A][R][*][*]");
    Put(keys_.earlierServer, "Port", "4100");

    PrepareSecuritySettings(keys_); // no Security key yet: made and filled
    EXPECT_EQ("[A][R][*][*]", Get(keys_.Security(), "*/*"));
    EXPECT_EQ("4100", Get(keys_.server, "Port"));
    EXPECT_EQ("FALSE", Get(keys_.Security(), "SecurityDefault"));

    // Later starts leave the grants alone while SecurityDefault is FALSE...
    Put(keys_.EarlierSecurity(), "*/*", "[D][R][*][*]");
    PrepareSecuritySettings(keys_);
    EXPECT_EQ("[A][R][*][*]", Get(keys_.Security(), "*/*"));
    // ...and import them again when it says TRUE, in any case.
    Put(keys_.Security(), "SecurityDefault", "true");
    PrepareSecuritySettings(keys_);
    EXPECT_EQ("[D][R][*][*]", Get(keys_.Security(), "*/*"));
    EXPECT_EQ("FALSE", Get(keys_.Security(), "SecurityDefault"));
}

TEST_F(SecuritySettings, StartUpWithoutAnEarlierHomeMakesAnEmptySecurityKey) {
    PrepareSecuritySettings(keys_);
    EXPECT_TRUE(platform::RegistryKeyExists(keys_.root, keys_.Security().c_str()));
    EXPECT_EQ("FALSE", Get(keys_.Security(), "SecurityDefault"));
    EXPECT_EQ(kNoGrant, LookUpAccess(keys_, "ann", "01", "x", "y"));
}

// What the control panel and orxiocpl do with grants: list (settings that
// are not grants left out), add and update, remove with "*" for an empty part.
TEST_F(SecuritySettings, GrantsAreListedWrittenAndRemoved) {
    std::vector<Grant> grants;
    EXPECT_FALSE(ReadGrants(keys_, &grants)); // no Security key
    PrepareSecuritySettings(keys_);
    Grant jo{"jo", "ACME", false, true, "c:\\dd\\orvalle.ddf;d:\\x", "*"};
    EXPECT_EQ(GrantChange::Done, WriteGrant(keys_, jo));
    EXPECT_EQ(GrantChange::Done, WriteGrant(keys_, Grant{"*", "*", false, false, "*", "*"}));
    EXPECT_EQ(GrantChange::EmptyName, WriteGrant(keys_, Grant{"bob", "", false, false, "*", "*"}));
    EXPECT_EQ("[A][R][c:\\dd\\orvalle.ddf;d:\\x][*]", Get(keys_.Security(), "jo/ACME"));
    EXPECT_EQ(0x101, LookUpAccess(keys_, "jo", "ACME", "D:\\X", "a.ini")); // what was written is what grants

    ASSERT_TRUE(ReadGrants(keys_, &grants));
    ASSERT_EQ(2u, grants.size()); // "SecurityDefault" is no grant
    const Grant &listed = grants[0].user == "jo" ? grants[0] : grants[1];
    EXPECT_EQ("ACME", listed.company);
    EXPECT_TRUE(listed.readOnly);
    EXPECT_FALSE(listed.denied);
    EXPECT_EQ(jo.dictionaries, listed.dictionaries);
    EXPECT_EQ("*", listed.iniFiles);
    EXPECT_TRUE(GrantExists(keys_, "JO", "acme")); // names compare without case

    jo.denied = true;
    EXPECT_EQ(GrantChange::Done, WriteGrant(keys_, jo)); // update replaces
    EXPECT_EQ(0, LookUpAccess(keys_, "jo", "ACME", "d:\\x", ""));

    EXPECT_EQ(GrantChange::Done, RemoveGrant(keys_, "", "")); // "*/*"
    EXPECT_EQ(GrantChange::Failed, RemoveGrant(keys_, "", ""));
    EXPECT_FALSE(GrantExists(keys_, "*", "*"));
    ASSERT_TRUE(ReadGrants(keys_, &grants));
    EXPECT_EQ(1u, grants.size());
    EXPECT_EQ("FALSE", Get(keys_.Security(), "SecurityDefault"));

    EXPECT_TRUE(WritePortSetting(keys_, "7000"));
    EXPECT_EQ("7000", ReadPortSetting(keys_));
}

} // namespace
} // namespace orx::test
