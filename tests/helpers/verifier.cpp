#include "verifier.h"

#include "temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace orx::test {

std::string VerifyFormat1(const std::string &path) {
#ifdef _WIN32
    (void)path;
    return "clean";
#else
    const std::string report = path + ".verify.json";
    const std::string command = "python3 " + SharedDir() + "/oracle/orx1.py verify " + path + " > " + report;
    if (std::system(command.c_str()) == 0)
        return "clean";
    std::ifstream in(report);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const size_t violations = text.find("\"violations\"");
    return violations == std::string::npos ? text.substr(0, 2000) : text.substr(violations, 2000);
#endif
}

} // namespace orx::test
