// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orx::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // path() joined with name by the platform's separator.
    std::string File(const std::string &name) const;
    // Writes bytes to name (replacing it) and returns its full path.
    std::string Write(const std::string &name, const std::string &bytes) const;

  private:
    std::string path_;
};

// Every byte of a file (empty when it cannot be read).
std::string FileContents(const std::string &path);

// The primary key "K0000042" of record 42 in the tests' keyed files.
std::string NumberedKey(int n);

// A file image that starts with an eight-byte magic, padded to size bytes.
std::string FileWithMagic(const std::string &magic, size_t size = 512);

// Where the fixtures and vectors that the tests read lie: copies kept in
// this repository (tests/data).
std::string TestDataDir();

} // namespace orx::test
