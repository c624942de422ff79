// Collation tables over Windows-1252, shared by both keyed formats.
#pragma once

#include <cstdint>

namespace orx::keyed {

struct CollationTables {
    uint8_t upper[256];
    uint8_t lower[256];
    uint8_t accent[256];
};

const CollationTables &Collation();

} // namespace orx::keyed
