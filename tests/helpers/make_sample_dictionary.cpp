// Writes the sample dictionary set into a folder: make_sample_dictionary DIR.
// samples/dictionary was made by it.
#include "sample_dictionary.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_dictionary DIR\n");
        return 2;
    }
    const std::string problem = orx::test::WriteSampleDictionary(argv[1]);
    if (!problem.empty()) {
        std::fprintf(stderr, "make_sample_dictionary: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
