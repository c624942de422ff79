#include "password.h"

#include "cipher.h"
#include "crc16.h"
#include "errors.h"

#include "keyed/keyed.h"

#include <orxio/orxio.h>

#include <algorithm>
#include <cstring>

namespace orx {
namespace {

constexpr uint8_t kPasswordMask = 0x6B;
constexpr int32_t kMaxPassword = 8;
constexpr int32_t kPasswordAlreadySet = 50;

// Reads dictionary record n through the driver's Dict slot. Returns the
// number of content bytes in out, or -1 when the records have run out
// (error 3); other errors propagate.
int32_t ReadDictionaryRecord(Handle &h, int32_t n, uint8_t *out, int32_t size) {
    int32_t saved = h.error;
    try {
        int32_t total = h.driver->Dict(h, n, out, size);
        return total < 0 ? -1 : (total < size ? total : size);
    } catch (const RaisedError &raised) {
        if (raised.number != kErrInvalidKey)
            throw;
        h.error = saved;
        return -1;
    }
}

// Walks the length-prefixed items of a dictionary record. Item 1 is the name.
class ItemWalker {
  public:
    ItemWalker(const uint8_t *record, int32_t length) : record_(record), length_(length) {}

    // Finds item k (1-based); false when the record ends before it.
    bool Find(int k, const uint8_t **bytes, int32_t *itemLength) const {
        int32_t position = 0;
        for (int i = 1; position < length_; ++i) {
            int32_t n = record_[position];
            if (position + 1 + n > length_)
                return false; // an item running past the record is not there
            if (i == k) {
                *bytes = record_ + position + 1;
                *itemLength = n;
                return true;
            }
            position += 1 + n;
        }
        return false;
    }

    // Number of whole items and the offset just after the last of them.
    int Count(int32_t *end) const {
        int32_t position = 0;
        int count = 0;
        while (position < length_ && position + 1 + record_[position] <= length_) {
            position += 1 + record_[position];
            ++count;
        }
        *end = position;
        return count;
    }

  private:
    const uint8_t *record_;
    int32_t length_;
};

void ReadAccessBits(Handle &h) {
    uint8_t access[2];
    int32_t length = LookupDictionaryItem(h, "EXT", 2, access, sizeof access);
    if (length >= 2 || length == -2)
        h.passwordAccess = keyed::Get16(access);
}

} // namespace

int32_t LookupDictionaryItem(Handle &h, const char *name, int item, uint8_t *out, int32_t size) {
    const int32_t nameLength = static_cast<int32_t>(std::strlen(name));
    uint8_t record[512];
    // A damaged chain that never ends is cut off after this many records.
    for (int32_t n = 1; n <= 0xFFFF; ++n) {
        int32_t length = ReadDictionaryRecord(h, n, record, sizeof record);
        if (length < 0)
            return -1;
        ItemWalker walker(record, length);
        const uint8_t *bytes;
        int32_t itemLength;
        if (!walker.Find(1, &bytes, &itemLength) || itemLength != nameLength ||
            std::memcmp(bytes, name, nameLength) != 0)
            continue;
        if (!walker.Find(item, &bytes, &itemLength))
            return -1;
        if (itemLength > size) {
            std::memcpy(out, bytes, size);
            return -2;
        }
        std::memcpy(out, bytes, itemLength);
        return itemLength;
    }
    return -1;
}

uint16_t PasswordChecksum(const uint8_t *item, uint8_t itemLength, const uint8_t identity[4]) {
    uint16_t crc = Crc16(0x4D17, &itemLength, 1);
    crc = Crc16(crc, item, itemLength);
    return Crc16(crc, identity, 4);
}

std::unique_ptr<CipherState> CipherOfEntry(const uint8_t *record, int32_t length, const uint8_t identity[4]) {
    const ItemWalker walker(record, length);
    const uint8_t *name, *item, *stored;
    int32_t nameLength, itemLength, storedLength;
    if (!walker.Find(1, &name, &nameLength) || nameLength != 3 || std::memcmp(name, "EXT", 3) != 0 ||
        !walker.Find(3, &item, &itemLength) || !walker.Find(4, &stored, &storedLength))
        return nullptr;
    itemLength = std::min<int32_t>(itemLength, 1 + kMaxPassword); // as the check at open reads it
    const bool enciphered = itemLength >= 2 && (item[0] == 2 || item[0] == 3);
    if (!enciphered || storedLength != 2 ||
        PasswordChecksum(item, static_cast<uint8_t>(itemLength), identity) != keyed::Get16(stored))
        return nullptr;
    auto cipher = std::make_unique<CipherState>();
    SetUpCipher(*cipher, item + 1, static_cast<size_t>(itemLength - 1));
    return cipher->startIndex >= 0 ? std::move(cipher) : nullptr;
}

int32_t CheckFilePassword(Handle &h, const char *password, int32_t length, const uint8_t identity[4]) {
    uint8_t item[10];
    int32_t itemLength = LookupDictionaryItem(h, "EXT", 3, item, sizeof item);
    if (itemLength == -2)
        itemLength = 9;
    if (itemLength <= 0) { // no password entry, or an empty one
        ReadAccessBits(h);
        return 0;
    }

    uint8_t stored[2];
    if (LookupDictionaryItem(h, "EXT", 4, stored, sizeof stored) != 2 ||
        PasswordChecksum(item, static_cast<uint8_t>(itemLength), identity) != keyed::Get16(stored))
        return kErrPassword;

    const uint8_t mode = item[0];
    const uint8_t *storedPassword = item + 1;
    const int32_t storedLength = itemLength - 1;
    uint8_t given[kMaxPassword];
    int32_t givenLength = length < kMaxPassword ? length : kMaxPassword;
    for (int32_t i = 0; i < givenLength; ++i)
        given[i] = static_cast<uint8_t>(password[i]) ^ kPasswordMask;

    const bool enciphered = mode == 2 || mode == 3;
    const bool right = givenLength > 0 && givenLength == storedLength &&
                       std::memcmp(given, storedPassword, givenLength) == 0;
    if (!right) {
        if (mode != 1 && mode != 3)
            return kErrPassword;
        h.mode |= kModeReadOnly;
    }
    if (enciphered) {
        h.fcb->cipher = std::make_unique<CipherState>();
        SetUpCipher(*h.fcb->cipher, storedPassword, storedLength);
    }
    ReadAccessBits(h);
    return 0;
}

} // namespace orx

using namespace orx;

namespace {

using Items = std::vector<std::vector<uint8_t>>;

Items SplitItems(const uint8_t *record, int32_t length) {
    Items items;
    for (int32_t at = 0; at < length && at + 1 + record[at] <= length; at += 1 + record[at])
        items.emplace_back(record + at + 1, record + at + 1 + record[at]);
    return items;
}

std::vector<uint8_t> JoinItems(const Items &items) {
    std::vector<uint8_t> record;
    for (const auto &item : items) {
        record.push_back(static_cast<uint8_t>(item.size()));
        record.insert(record.end(), item.begin(), item.end());
    }
    return record;
}

// The dictionary record n, or false when the records end there.
bool ReadRecordItems(Handle &h, int32_t n, Items *items) {
    uint8_t record[512];
    int32_t length = ReadDictionaryRecord(h, n, record, sizeof record);
    if (length < 0)
        return false;
    *items = SplitItems(record, length);
    return true;
}

// Writes the password into the "EXT" entry that the open-time check reads,
// with the checksum that check expects; the header lock is held. The entry
// is made when the file has none (after an empty first record when the
// dictionary is empty, since the check starts at record 1).
int32_t StorePasswordItem(Handle &h, const uint8_t *newItem, int32_t newLength) {
    Items items;
    int32_t index = 1;
    bool found = false;
    for (; index <= 0xFFFF && ReadRecordItems(h, index, &items); ++index)
        if (!items.empty() && items[0] == std::vector<uint8_t>{'E', 'X', 'T'}) {
            found = true;
            break;
        }
    if (!found) {
        Items first;
        if (!ReadRecordItems(h, 0, &first))
            h.driver->DictAdd(h, 0, "", 0);
        items = {{'E', 'X', 'T'}};
    }
    if (items.size() < 2)
        items.push_back({0, 0}); // no access bits
    if (items.size() >= 3 && !items[2].empty())
        return kPasswordAlreadySet;
    items.resize(std::max<size_t>(items.size(), 3));
    items[2].assign(newItem, newItem + newLength);
    uint8_t identity[4];
    if (h.driver->PasswordIdentity(h, identity)) {
        items.resize(std::max<size_t>(items.size(), 4));
        const uint16_t sum = PasswordChecksum(newItem, static_cast<uint8_t>(newLength), identity);
        items[3].assign(2, 0);
        keyed::Put16(items[3].data(), sum);
    }
    const std::vector<uint8_t> record = JoinItems(items);
    h.driver->PasswordWillBeSet(h, newItem, newLength);
    h.driver->DictAdd(h, index, record.data(), static_cast<int32_t>(record.size()));
    h.driver->PasswordSet(h, newItem, newLength);
    return 0;
}

} // namespace

extern "C" {

ORXIO_API int32_t ORXIO_CALL ORK_SetPswd(ORK_HANDLE number, char *password, int32_t length, int32_t modeByte) {
    Pinned<Handle> h = PinHandle(number);
    if (!h)
        return -1;
    try {
        // A stored password has 1 to 8 characters: a longer one could never
        // be given again at open.
        if (!password || length < 1 || length > kMaxPassword)
            RaiseError(*h, kErrLength);
        uint8_t item[1 + kMaxPassword];
        item[0] = static_cast<uint8_t>(modeByte);
        for (int32_t i = 0; i < length; ++i) {
            password[i] = static_cast<char>(password[i] ^ kPasswordMask);
            item[1 + i] = static_cast<uint8_t>(password[i]);
        }
        h->driver->LockHeader(*h);
        int32_t result;
        try {
            result = StorePasswordItem(*h, item, 1 + length);
        } catch (const RaisedError &) {
            result = -1;
        }
        h->driver->UnlockHeader(*h, 0, 0);
        return result;
    } catch (const RaisedError &) {
        return -1;
    }
}

} // extern "C"
