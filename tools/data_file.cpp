/*
 * Wraps the library's environment and file handle for the commands, and gathers the helpers they
 * share: pointing an environment at its view folders, reading a file's leading magic and naming
 * its type, formatting separators and errors, and reading records from the first one on. A
 * DataFile allocates its environment and sets its view folders in the constructor, so Open only
 * has to open the path in it. The destructor closes the handle before it frees the environment.
 * Remote names never touch the local file system: their magic comes from a short-lived DataFile
 * whose server describes the file.
 */
#include "data_file.h"

#include "args.h"

#include "core/face.h"

#include <cstdio>
#include <cstdlib>

namespace orxutil {

void SetViewFolders(ORK_ENV env) {
    const char *definitions = std::getenv("ORXIO_VIEWS");
    const char *runtime = std::getenv("ORXIO_VIEWS_RUNTIME");
    // The definitions folder is set on every call and falls back to the current folder. The
    // runtime folder mode is left as the library has it when its variable is unset.
    ORSetEnvMode(env, ORK_ENV_TEXT_6, reinterpret_cast<intptr_t>(definitions ? definitions : "."));
    if (runtime)
        ORSetEnvMode(env, ORK_ENV_TEXT_8, reinterpret_cast<intptr_t>(runtime));
}

DataFile::DataFile() : env_(ORK_AllocEnv()) {
    // A failed allocation leaves env_ at 0, and Open reports it then rather than the constructor.
    if (env_)
        SetViewFolders(env_);
}

DataFile::~DataFile() {
    // handle_ stays -1 unless Open succeeded, so only an opened file is closed, and it is closed
    // before its environment is freed.
    if (handle_ != -1)
        ORK_close(handle_);
    if (env_)
        ORK_DeAllocEnv(env_);
}

bool DataFile::Open(const char *command, const std::string &path, int32_t openFlags) {
    if (!env_) {
        std::fprintf(stderr, "orxutil %s: no environment could be allocated\n", command);
        return false;
    }
    // openError_ receives the library's error number, so openError() can report it after a failed
    // open.
    handle_ = ORK_OpenExt(env_, path.c_str(), nullptr, 0, openFlags, &openError_);
    if (handle_ == -1) {
        std::fprintf(stderr, "orxutil %s: cannot open %s: error %d: %s\n", command, path.c_str(),
                     static_cast<int>(openError_), ErrorTextOf(openError_));
        return false;
    }
    return true;
}

long long DataFile::Fact(int32_t query) const { return static_cast<long long>(ORGetEnvMode(handle_, query)); }

namespace {

// A server's file: its bytes are out of reach, but its server describes it;
// the format it names stands for the magic its files begin with.
std::string MagicOfRemoteFile(const std::string &path) {
    DataFile file;
    const ORK_ENV env = file.env();
    const ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, nullptr);
    OR_FILE_INFO info{};
    // Only a handle above zero is described and closed. Otherwise described stays 0, so a name
    // that cannot be opened gives an empty magic.
    const int32_t described = h > 0 ? ORDescribeFile(h, &info) : 0;
    if (h > 0)
        ORK_close(h);
    if (described != 1)
        return {};
    // Each described format maps back to a magic that TypeOfMagic recognises, so local and remote
    // files take the same path from here.
    switch (info.format) {
    case OR_FORMAT_KEYED: return "[Orxkey]";
    case OR_FORMAT_KEYED2: return "[Orxky2]";
    case OR_FORMAT_INDEXED: return "[Orxind]";
    default: return {};
    }
}

} // namespace

// rfind from position 0 matches only a prefix: "[rmt:h;1]/f" is remote, and "x[rmt:" is not.
bool IsRemoteName(const std::string &path) { return path.rfind("[rmt:", 0) == 0; }

std::string ReadMagic(const std::string &path) {
    if (IsRemoteName(path))
        return MagicOfRemoteFile(path);
    char magic[8] = {};
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    // A file shorter than eight bytes gives a shorter string, which matches no magic in
    // TypeOfMagic.
    size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    return std::string(magic, got);
}

const char *TypeOfMagic(const std::string &magic, int *typeNumber) {
    int type = 0;
    const char *name = "not a keyed file";
    // Two magics lead to the format-1 keyed type and two to the indexed type. Any other text keeps
    // type 0 and the "not a keyed file" name.
    if (magic == "[Orxkey]" || magic == "[Divudi]") {
        type = ORK_TYPE_KEYED;
        name = "format-1 keyed file";
    } else if (magic == "[Orxky2]") {
        type = ORK_TYPE_KEYED2;
        name = "format-2 keyed file";
    } else if (magic == "[Orxind]" || magic == "[Lemind]") {
        type = ORK_TYPE_INDEXED;
        name = "indexed file";
    }
    if (typeNumber)
        *typeNumber = type;
    return name;
}

std::string DescribeSeparator(int32_t separator) {
    if (separator < 0)
        return "none";
    char text[32];
    // Only printable, non-space ASCII also shows its character: 0x7C gives "0x7C '|'", while 0x20
    // and 0x8A give the number alone.
    if (separator >= 0x21 && separator < 0x7F)
        std::snprintf(text, sizeof text, "0x%02X '%c'", static_cast<unsigned>(separator), static_cast<char>(separator));
    else
        std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(separator));
    return text;
}

const char *ErrorTextOf(int32_t number) { return orx::ErrorText(number); }

int FileError(const char *command, const std::string &path, int32_t error) {
    std::fprintf(stderr, "orxutil %s: %s: error %d: %s\n", command, path.c_str(), static_cast<int>(error),
                 ErrorTextOf(error));
    return kExitFailed;
}

int32_t ReadRecord(ORK_HANDLE h, std::vector<uint8_t> &buffer, int32_t mode) {
    int32_t got = ORK_read(h, buffer.data(), static_cast<int32_t>(buffer.size()), mode);
    if (got == -2) { // longer than the buffer: read it again whole
        // A read with a null buffer and ORK_READ_SAME is taken as the current record's length.
        // That length sizes the buffer before the same record is read a second time.
        buffer.resize(static_cast<size_t>(ORK_read(h, nullptr, 0, ORK_READ_SAME)));
        got = ORK_read(h, buffer.data(), static_cast<int32_t>(buffer.size()), ORK_READ_SAME);
    }
    return got;
}

int32_t SeekFirst(ORK_HANDLE h, int32_t key, int type) {
    // Only a format-2 file seeking by a real key leaves the handle standing on the first record,
    // which must then be read with ORK_READ_SAME rather than skipped.
    const bool standsOnIt = type == ORK_TYPE_KEYED2 && key != ORK_SEEK_RAW;
    // Seeking the empty key may fail with ORK_ERR_INVALID_KEY as an expected outcome. Only other
    // errors count as a failed seek.
    if (ORK_seek(h, "", 0, key) != 0 && ORK_geterrno(h) != ORK_ERR_INVALID_KEY)
        return -1;
    return standsOnIt ? ORK_READ_SAME : ORK_READ_NEXT;
}

} // namespace orxutil
