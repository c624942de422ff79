// The JSON test vectors kept in tests/data/vectors.
#pragma once

#include "helpers/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace orx::test {

inline nlohmann::json Vectors(const std::string &name) {
    std::ifstream in(TestDataDir() + "/vectors/" + name);
    EXPECT_TRUE(in) << name;
    return in ? nlohmann::json::parse(in) : nlohmann::json::array();
}

} // namespace orx::test
