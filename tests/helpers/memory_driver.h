// An in-memory keyed-file driver for testing restricted reads: it takes the
// place of the format-1 open routine and serves the records a test puts into
// the file control block, in key order by their primary key areas.
#pragma once

#include "core/core.h"
#include "core/open.h"

#include <map>
#include <string>

namespace orx::test {

struct MemoryFile : FileControlBlock {
    size_t keyAreaLength = 4;
    int32_t maxDataLength = 256; // 0: the records hold only their key area
    intptr_t separator = 0x8A;   // what the file reports as its field separator
    std::map<std::string, std::string> records; // key area -> data
    int reads = 0;                              // Read calls

    // Adds a record; the key is padded with spaces to the key area's length.
    void Put(std::string key, const std::string &data);
};

// Installs the memory driver as the format-1 open routine for its lifetime.
// Files opened meanwhile (any file beginning "[Orxkey]") start empty.
class MemoryDriver {
  public:
    MemoryDriver();
    ~MemoryDriver();
    MemoryDriver(const MemoryDriver &) = delete;
    MemoryDriver &operator=(const MemoryDriver &) = delete;

  private:
    OpenRoutine previous_;
};

// The memory file behind a handle number.
MemoryFile &MemoryFileOf(int32_t handleNumber);

} // namespace orx::test
