// A second process for the crash tests: opens FILE alone (exclusive open),
// inserts COUNT records K0000000.. and then ends at once, as if killed: no
// close, no exit handlers, nothing flushed on the way out.
//   exclusive_writer FILE COUNT
#include <orxio/orxio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: exclusive_writer FILE COUNT\n");
        return 2;
    }
    int32_t error = 0;
    ORK_HANDLE h = ORK_OpenExt(ORK_AllocEnv(), argv[1], nullptr, 0, ORK_OPEN_EXCLUSIVE, &error);
    if (h == -1) {
        std::fprintf(stderr, "exclusive_writer: open failed with %d\n", static_cast<int>(error));
        return 1;
    }
    const int count = std::atoi(argv[2]);
    for (int n = 0; n < count; ++n) {
        char key[16], data[64];
        std::snprintf(key, sizeof key, "K%07d", n);
        const int length = std::snprintf(data, sizeof data, "U%05dG%03d whole record %d", n, n % 17, n);
        if (ORK_insert(h, data, length, key, 8) != 0) {
            std::fprintf(stderr, "exclusive_writer: insert %d failed with %d\n", n, ORK_geterrno(h));
            return 1;
        }
    }
    std::fflush(stdout);
    std::_Exit(0); // killed: the library gets no chance to write what it holds
}
