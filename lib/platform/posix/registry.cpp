// The registry routines over the REGEDIT4 text store. Readers read the file
// as it stands; a writer holds the lock file, reads, changes the settings in
// memory, writes them to a new file, flushes it and puts it in place of the
// old one, so that a writer killed at any moment leaves the old or the new
// settings, never a mix, and two writers never lose each other's changes.
#include "../files.h"
#include "../paths.h"
#include "../registry.h"
#include "../registry_store.h"
#include "../registry_text.h"
#include "../sync.h"

#include <algorithm>
#include <cstring>

namespace orx::platform {

namespace {

constexpr uint32_t kLockWaitMs = 10000;

std::string RootName(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// The full path of the keys in components [0, count); empty components are
// skipped, as the registry opens an empty subkey as the key itself.
std::string KeyPath(RegistryRoot root, const std::vector<std::string> &components, size_t count) {
    std::string path = RootName(root);
    for (size_t i = 0; i < count; ++i)
        if (!components[i].empty())
            path += "\\" + components[i];
    return path;
}

bool ReadWholeFile(const std::string &name, std::string *text) {
    OpenFailure why;
    const int fd = OpenDataFile(name, false, false, &why);
    if (fd < 0)
        return why == OpenFailure::NotFound; // no store yet: no settings
    const int64_t size = FileSize(fd);
    bool ok = size >= 0;
    if (ok) {
        text->resize(static_cast<size_t>(size));
        ok = size == 0 || ReadAt(fd, 0, &(*text)[0], text->size()) == size;
    }
    CloseDataFile(fd);
    return ok;
}

bool WriteNewFile(const std::string &name, const std::string &text) {
    const int fd = CreateDataFile(name);
    if (fd < 0)
        return false;
    const bool ok = WriteAt(fd, 0, text.data(), text.size()) == int64_t(text.size()) && FlushFile(fd);
    CloseDataFile(fd);
    return ok;
}

// The store's lock, held while one writer reads, changes and replaces it.
class StoreLock {
  public:
    explicit StoreLock(const std::string &store) : fd_(CreateDataFile(store + ".lock")) {
        for (uint32_t waited = 0; fd_ >= 0 && waited < kLockWaitMs; ++waited) {
            if (TryLockRange(fd_, 0, 1)) {
                held_ = true;
                return;
            }
            SleepMilliseconds(1);
        }
    }
    ~StoreLock() {
        if (held_)
            UnlockRange(fd_, 0, 1);
        if (fd_ >= 0)
            CloseDataFile(fd_);
    }
    bool Held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

enum class Outcome { Store, Nothing, Fail };

// Runs change on the settings under the store's lock and stores them when
// it asks for it. False when the change fails or the store cannot be read,
// locked or written.
template <class Change> bool ChangeStore(Change change) {
    const std::string store = RegistryStoreFile();
    StoreLock lock(store);
    std::string text;
    if (!lock.Held() || !ReadWholeFile(store, &text))
        return false;
    RegistryText settings = RegistryText::Parse(text);
    const Outcome outcome = change(settings);
    if (outcome != Outcome::Store)
        return outcome == Outcome::Nothing;
    const std::string fresh = store + ".new";
    if (!WriteNewFile(fresh, settings.Serialize()) || !ReplaceFileWith(fresh, store)) {
        RemoveFile(fresh);
        return false;
    }
    return true;
}

bool ReadSettings(RegistryText *settings) {
    std::string text;
    if (!ReadWholeFile(RegistryStoreFile(), &text))
        return false;
    *settings = RegistryText::Parse(text);
    return true;
}

bool KeyExists(const RegistryText &settings, RegistryRoot root, const std::string &path) {
    return path == RootName(root) || settings.Exists(path);
}

} // namespace

std::string RegistryStoreFile() {
    const auto named = GetEnvironmentVariable(kRegistryFileVariable);
    return named && !named->empty() ? *named : kDefaultRegistryFile;
}

std::string RegistryStoreName() { return RegistryStoreFile(); }

uint32_t ReadRegistryValue(RegistryRoot root, const char *path, void *buffer, uint32_t size) {
    const auto components = RegistryPathComponents(path);
    RegistryText settings;
    if (!ReadSettings(&settings))
        return 0;
    RegistryKey *key = settings.Find(KeyPath(root, components, components.size() - 1));
    const RegistryValue *value = key ? key->Value(components.back()) : nullptr;
    if (!value || value->data.size() > size)
        return 0;
    if (!value->data.empty())
        std::memcpy(buffer, value->data.data(), value->data.size());
    return static_cast<uint32_t>(value->data.size());
}

namespace {

// Stores value under the path's keys, which must exist.
int WriteRegistryData(RegistryRoot root, const char *path, RegistryValue value) {
    const auto components = RegistryPathComponents(path);
    if (!StorableRegistryName(components.back()))
        return 0;
    const std::string keyPath = KeyPath(root, components, components.size() - 1);
    value.name = components.back();
    return ChangeStore([&](RegistryText &settings) {
        if (!KeyExists(settings, root, keyPath))
            return Outcome::Fail;
        settings.Create(keyPath).Set(value);
        return Outcome::Store;
    }) ? 1 : 0;
}

} // namespace

int WriteRegistryText(RegistryRoot root, const char *path, const char *text) {
    RegistryValue value{"", kRegistryText, {}};
    value.data.assign(text, text + std::strlen(text) + 1);
    return WriteRegistryData(root, path, value);
}

int WriteRegistryNumber(RegistryRoot root, const char *path, uint32_t number) {
    RegistryValue value{"", kRegistryNumber, {}};
    for (int shift = 0; shift < 32; shift += 8) // little-endian, as the registry keeps it
        value.data.push_back(static_cast<uint8_t>(number >> shift));
    return WriteRegistryData(root, path, value);
}

int CreateRegistryPath(RegistryRoot root, const char *path) {
    const auto components = RegistryPathComponents(path);
    if (components.size() == 1)
        return 1; // a last component is never created
    for (const std::string &component : components)
        if (!StorableRegistryName(component))
            return 0;
    const std::string keyPath = KeyPath(root, components, components.size() - 1);
    return ChangeStore([&](RegistryText &settings) {
        if (KeyExists(settings, root, keyPath))
            return Outcome::Nothing;
        settings.Create(keyPath);
        return Outcome::Store;
    }) ? 1 : 0;
}

bool RegistryKeyExists(RegistryRoot root, const char *path) {
    const auto components = RegistryPathComponents(path);
    RegistryText settings;
    return ReadSettings(&settings) && KeyExists(settings, root, KeyPath(root, components, components.size()));
}

bool ListRegistryValues(RegistryRoot root, const char *keyPath, std::vector<RegistryEntry> *values) {
    const auto components = RegistryPathComponents(keyPath);
    const std::string path = KeyPath(root, components, components.size());
    RegistryText settings;
    if (!ReadSettings(&settings) || !KeyExists(settings, root, path))
        return false;
    values->clear();
    if (const RegistryKey *key = settings.Find(path))
        for (const RegistryValue &value : key->values) {
            const auto end = std::find(value.data.begin(), value.data.end(), 0);
            values->push_back({value.name, std::string(value.data.begin(), end)});
        }
    return true;
}

int DeleteRegistryValue(RegistryRoot root, const char *path) {
    const auto components = RegistryPathComponents(path);
    const std::string keyPath = KeyPath(root, components, components.size() - 1);
    return ChangeStore([&](RegistryText &settings) {
        RegistryKey *key = settings.Find(keyPath);
        return key && key->Remove(components.back()) ? Outcome::Store : Outcome::Fail;
    }) ? 1 : 0;
}

int CopyRegistryValues(RegistryRoot root, const char *source, const char *target) {
    const auto from = RegistryPathComponents(source), to = RegistryPathComponents(target);
    const std::string sourcePath = KeyPath(root, from, from.size()), targetPath = KeyPath(root, to, to.size());
    bool everyValue = true;
    const bool stored = ChangeStore([&](RegistryText &settings) {
        if (!KeyExists(settings, root, sourcePath) || !KeyExists(settings, root, targetPath))
            return Outcome::Fail;
        const RegistryKey *key = settings.Find(sourcePath);
        const std::vector<RegistryValue> values = key ? key->values : std::vector<RegistryValue>();
        Outcome outcome = Outcome::Nothing;
        for (RegistryValue value : values) {
            if (value.name.size() >= kRegistryCopyRoom || value.data.size() > kRegistryCopyRoom) {
                everyValue = false;
                continue;
            }
            value.type = kRegistryText;
            settings.Create(targetPath).Set(value);
            outcome = Outcome::Store;
        }
        return outcome;
    });
    return stored && everyValue ? 0 : -1;
}

} // namespace orx::platform
