/*
 * Creates one uniquely named directory per test object under the system's temporary directory, and
 * offers whole-file binary writes and reads plus small builders for keys and padded file images.
 * The destructor first gives the owner full permissions on the directory and everything below it,
 * so files and folders a test made read-only or unreadable can still be removed. Every cleanup
 * error is collected in an ignored error code rather than thrown, so a failed removal never ends
 * the test run.
 */
#include "temp_dir.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace orx::test {

TempDir::TempDir() {
    // The shared counter makes two directories created in the same clock tick, or from different
    // threads, still get different names.
    static std::atomic<int> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path dir = fs::temp_directory_path() /
                   ("orxio-test-" + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1)));
    fs::create_directories(dir);
    path_ = dir.string();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The root gets write and search permission first, so the recursive walk can enter it and
    // remove_all can delete its entries.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto &entry : fs::recursive_directory_iterator(path_, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string &name) const { return (fs::path(path_) / name).string(); }

std::string TempDir::Write(const std::string &name, const std::string &bytes) const {
    std::string full = File(name);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

std::string FileContents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string NumberedKey(int n) {
    char text[16];
    // Seven zero-padded digits after "K": 42 gives "K0000042", 1234567 gives "K1234567"; snprintf
    // keeps the result within 15 characters.
    std::snprintf(text, sizeof text, "K%07d", n);
    return text;
}

std::string FileWithMagic(const std::string &magic, size_t size) {
    std::string image = magic;
    // A size below the magic's length never cuts it: FileWithMagic("[Orxind]", 4) is still the
    // eight magic bytes.
    image.resize(size < magic.size() ? magic.size() : size, '\0');
    return image;
}

std::string TestDataDir() { return std::string(ORXIO_TEST_DATA_DIR) + "/data"; }

} // namespace orx::test
