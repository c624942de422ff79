// Any bytes as a settings store file: parsing keeps what it understands, and
// what it writes back reads back the same.
#include "platform/registry_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using orx::platform::RegistryText;
    const std::string once = RegistryText::Parse(std::string(reinterpret_cast<const char *>(data), size)).Serialize();
    if (RegistryText::Parse(once).Serialize() != once)
        std::abort();
    return 0;
}
