// The settings store's four routines: the same cases on the real registry
// (Windows) and on the REGEDIT4 file store, then what only the file store
// has to promise: its text form, failed writes and two writers.
#include "helpers/fault_io.h"
#include "helpers/temp_dir.h"

#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/registry_text.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace orx::test {
namespace {

using namespace platform;

constexpr RegistryRoot kRoot = RegistryRoot::CurrentUser;

// Each test works below a key of its own, and on Linux in a store of its own.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef _WIN32
        setenv(kRegistryFileVariable, dir_.File("registry.reg").c_str(), 1);
#endif
        base_ = "Software\\orxio-test-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "\\";
        ASSERT_EQ(1, CreateRegistryPath(kRoot, base_.c_str()));
    }
#ifndef _WIN32
    void TearDown() override { unsetenv(kRegistryFileVariable); }
#endif
    std::string Path(const std::string &rest) const { return base_ + rest; }
    std::string Read(const std::string &rest, uint32_t size = 300) const {
        char buffer[300] = {};
        const uint32_t length = ReadRegistryValue(kRoot, Path(rest).c_str(), buffer, size);
        return std::string(buffer, length);
    }
    int Write(const std::string &rest, const std::string &text) const {
        return WriteRegistryText(kRoot, Path(rest).c_str(), text.c_str());
    }

    TempDir dir_;
    std::string base_;
};

TEST_F(Registry, PathsAreWalkedOneKeyAtATime) {
    // A value below a missing key can be neither read nor written, and the
    // path text stays as it was.
    char path[128];
    std::snprintf(path, sizeof path, "%sMissing\\Deeper\\Port", base_.c_str());
    const std::string before = path;
    char buffer[16];
    EXPECT_EQ(0u, ReadRegistryValue(kRoot, path, buffer, sizeof buffer));
    EXPECT_EQ(0, WriteRegistryText(kRoot, path, "4000"));
    EXPECT_EQ(before, path);

    // A trailing "\" creates the last key too; without it only the keys
    // before the last component are made.
    EXPECT_EQ(1, CreateRegistryPath(kRoot, Path("Settings\\").c_str()));
    EXPECT_EQ(1, CreateRegistryPath(kRoot, Path("Two\\NotMade").c_str()));
    EXPECT_EQ(1, Write("Settings\\Port", "4000"));
    EXPECT_EQ(1, Write("Two\\Port", "1"));
    EXPECT_EQ(0, Write("Two\\NotMade\\Port", "1"));

    // A text is read with its NUL; a buffer too small gives 0.
    EXPECT_EQ(std::string("4000", 5), Read("Settings\\Port"));
    EXPECT_EQ("", Read("Settings\\Port", 4));
    EXPECT_EQ("", Read("Settings\\Missing"));
    // Names compare without case; a second write replaces the value.
    EXPECT_EQ(1, Write("SETTINGS\\port", "4001"));
    EXPECT_EQ(std::string("4001", 5), Read("settings\\PORT"));

    // Numbers are four bytes, least significant first; values are listed
    // as text and deleted one by one.
    EXPECT_EQ(1, WriteRegistryNumber(kRoot, Path("Settings\\WidthColumn0").c_str(), 0x1A2));
    EXPECT_EQ(std::string("\xA2\x01\0\0", 4), Read("Settings\\WidthColumn0"));
    std::vector<RegistryEntry> values;
    ASSERT_TRUE(ListRegistryValues(kRoot, Path("Settings").c_str(), &values));
    ASSERT_EQ(2u, values.size());
    const RegistryEntry &port = SameRegistryName(values[0].name, "port") ? values[0] : values[1];
    EXPECT_EQ("4001", port.text);
    EXPECT_EQ(1, DeleteRegistryValue(kRoot, Path("Settings\\Port").c_str()));
    EXPECT_EQ(0, DeleteRegistryValue(kRoot, Path("Settings\\Port").c_str()));
    EXPECT_EQ("", Read("Settings\\Port"));
    EXPECT_FALSE(ListRegistryValues(kRoot, Path("Missing").c_str(), &values));
}

TEST_F(Registry, CopyValuesCopiesWhatFitsAndSaysWhenSomethingDidNot) {
    ASSERT_EQ(1, CreateRegistryPath(kRoot, Path("From\\").c_str()));
    ASSERT_EQ(1, CreateRegistryPath(kRoot, Path("To\\").c_str()));
    ASSERT_EQ(1, CreateRegistryPath(kRoot, Path("Empty\\").c_str()));

    // From an empty key: nothing to copy, nothing written.
    EXPECT_EQ(0, CopyRegistryValues(kRoot, Path("Empty").c_str(), Path("To").c_str()));
    EXPECT_EQ(-1, CopyRegistryValues(kRoot, Path("Missing").c_str(), Path("To").c_str()));

    ASSERT_EQ(1, Write("From\\Port", "4000"));
    ASSERT_EQ(1, Write("From\\Log", "C:\\orxio\\log.txt"));
    EXPECT_EQ(0, CopyRegistryValues(kRoot, Path("From").c_str(), Path("To").c_str()));
    EXPECT_EQ(std::string("4000", 5), Read("To\\Port"));
    EXPECT_EQ(std::string("C:\\orxio\\log.txt", 17), Read("To\\Log"));

    // A value longer than the copy's buffers is left out; the rest goes.
    ASSERT_EQ(1, Write("From\\Long", std::string(300, 'x')));
    ASSERT_EQ(1, Write("From\\Port", "4002"));
    EXPECT_EQ(-1, CopyRegistryValues(kRoot, Path("From").c_str(), Path("To").c_str()));
    EXPECT_EQ(std::string("4002", 5), Read("To\\Port"));
    EXPECT_EQ("", Read("To\\Long"));
}

#ifndef _WIN32

TEST(RegistryText, ValuesOfEveryKindReadBackAsTheyWere) {
    RegistryText settings;
    RegistryKey &key = settings.Create("HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvalle");
    const std::string tricky = "say \"hi\" C:\\dir\\";
    key.Set({"Quoted \"name\"", kRegistryText, std::vector<uint8_t>(tricky.begin(), tricky.end() + 1)});
    key.Set({"", kRegistryText, {'a', 0}});
    key.Set({"Lines", kRegistryText, {'a', '\n', 'b', 0}});
    key.Set({"NoNul", kRegistryText, {'a', 'b'}});
    key.Set({"Number", kRegistryNumber, {0x0a, 0, 0, 0x80}});
    key.Set({"Bytes", kRegistryBinary, {0, 0xff}});
    key.Set({"Typed", 7, {1, 2}});

    RegistryText back = RegistryText::Parse(settings.Serialize());
    ASSERT_EQ(1u, back.Keys().size());
    const auto &values = back.Keys()[0].values;
    ASSERT_EQ(key.values.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(key.values[i].name, values[i].name);
        EXPECT_EQ(key.values[i].type, values[i].type) << values[i].name;
        EXPECT_EQ(key.values[i].data, values[i].data) << values[i].name;
    }
}

TEST(RegistryText, DamagedLinesAreSkippedAndTheRestIsKept) {
    const std::string text = "REGEDIT4\r\n\r\n\"Before\"=\"no section\"\r\n[HKEY_CURRENT_USER\\A\\B]\r\n"
                             "\"Good\"=\"1\"\r\n\"Cut=\"2\r\nnonsense\r\n\"Bad\"=dword:xyz\r\n"
                             "\"Hex\"=hex:0g\r\n\"Long\"=dword:123456789\r\n@=\"d\"\r\n";
    RegistryText settings = RegistryText::Parse(text);
    ASSERT_EQ(1u, settings.Keys().size());
    EXPECT_TRUE(settings.Exists("hkey_current_user\\a"));
    EXPECT_FALSE(settings.Exists("HKEY_CURRENT_USER\\A\\B\\C"));
    EXPECT_FALSE(settings.Exists("HKEY_CURRENT_USER\\A\\"));
    const auto &values = settings.Keys()[0].values;
    ASSERT_EQ(2u, values.size());
    EXPECT_EQ("Good", values[0].name);
    EXPECT_EQ("", values[1].name);
}

// A write that fails part-way, at any of its writes, leaves the settings
// the store had before, and no half-written file.
TEST_F(Registry, AFailedWriteLeavesTheStoreAsItWas) {
    ASSERT_EQ(1, Write("Port", "4000"));
    const std::string before = FileContents(RegistryStoreFile());
    for (WriteFault fault : {WriteFault::Fail, WriteFault::Short}) {
        FaultyWrites faults(fault, 1);
        EXPECT_EQ(0, Write("Port", "4001"));
        EXPECT_TRUE(faults.fired());
    }
    EXPECT_EQ(before, FileContents(RegistryStoreFile()));
    EXPECT_EQ("", FileContents(RegistryStoreFile() + ".new"));
    EXPECT_EQ(std::string("4000", 5), Read("Port"));
}

TEST_F(Registry, TwoWritersLoseNothing) {
    auto writer = [this](const char *prefix) {
        for (int n = 0; n < 40; ++n)
            EXPECT_EQ(1, Write(prefix + std::to_string(n), std::to_string(n)));
    };
    std::thread a(writer, "A"), b(writer, "B");
    a.join();
    b.join();
    for (int n = 0; n < 40; ++n) {
        EXPECT_EQ(std::to_string(n) + '\0', Read("A" + std::to_string(n)));
        EXPECT_EQ(std::to_string(n) + '\0', Read("B" + std::to_string(n)));
    }
}

#endif

} // namespace
} // namespace orx::test
