/*
 * Builds, on the first call only, three 256-entry byte maps: to upper case, to lower case, and to
 * a base letter without its accent. Every code not named below maps to itself. The tables live in
 * a function-local static, so later calls return the same tables.
 */
#include "collation.h"

namespace orx::keyed {
namespace {

CollationTables Build() {
    CollationTables t;
    for (int i = 0; i < 256; ++i)
        t.upper[i] = t.lower[i] = t.accent[i] = static_cast<uint8_t>(i);
    // ASCII capitals lie 32 below their small letters.
    for (int c = 'a'; c <= 'z'; ++c) {
        t.upper[c] = static_cast<uint8_t>(c - 32);
        t.lower[c - 32] = static_cast<uint8_t>(c);
    }
    // Each small letter in this range pairs with a capital 32 below it. Because 0xF7 is skipped,
    // lower[0xD7] also keeps its identity.
    for (int c = 0xE0; c <= 0xFE; ++c) {
        if (c == 0xF7)
            continue; // the division sign has no capital
        t.upper[c] = static_cast<uint8_t>(c - 32);
        t.lower[c - 32] = static_cast<uint8_t>(c);
    }
    // These three pairs fall outside the 32-apart pattern and are set after it.
    const uint8_t pairs[][2] = {{0x9A, 0x8A}, {0x9C, 0x8C}, {0xFF, 0x9F}}; // lower, upper
    for (const auto &pair : pairs) {
        t.upper[pair[0]] = pair[1];
        t.lower[pair[1]] = pair[0];
    }
    struct Range {
        int first, last;
        char base;
    };
    const Range accents[] = {
        {0x8A, 0x8A, 'S'}, {0x9A, 0x9A, 's'}, {0x9F, 0x9F, 'Y'}, {0xC0, 0xC6, 'A'}, {0xC7, 0xC7, 'C'},
        {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'}, {0xD1, 0xD1, 'N'}, {0xD2, 0xD6, 'O'}, {0xD9, 0xDC, 'U'},
        {0xDD, 0xDD, 'Y'}, {0xE0, 0xE6, 'a'}, {0xE7, 0xE7, 'c'}, {0xE8, 0xEB, 'e'}, {0xEC, 0xEF, 'i'},
        {0xF1, 0xF1, 'n'}, {0xF2, 0xF6, 'o'}, {0xF9, 0xFC, 'u'}, {0xFD, 0xFD, 'y'}, {0xFF, 0xFF, 'y'},
    };
    // Codes in no range, such as 0xD0 and 0xD7, keep themselves as their base.
    for (const Range &range : accents)
        for (int c = range.first; c <= range.last; ++c)
            t.accent[c] = static_cast<uint8_t>(range.base);
    return t;
}

} // namespace

const CollationTables &Collation() {
    static const CollationTables tables = Build();
    return tables;
}

} // namespace orx::keyed
