// The number parser of numeric field conditions: a table of texts, and the
// shared vectors.
#include "helpers/temp_dir.h"

#include "core/number_parser.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace orx::test {
namespace {

std::optional<double> Parse(const std::string &text) { return ParseNumber(text.data(), text.size()); }

struct NumberCase {
    std::string text;
    std::optional<double> expect; // nothing: not a number
};

void ExpectParse(const NumberCase &c) {
    std::optional<double> got = Parse(c.text);
    if (!c.expect) {
        EXPECT_FALSE(got) << '"' << c.text << "\" gave " << got.value_or(0);
        return;
    }
    ASSERT_TRUE(got) << '"' << c.text << "\" is not a number";
    EXPECT_DOUBLE_EQ(*c.expect, *got) << '"' << c.text << '"';
}

TEST(NumberParser, Table) {
    const std::optional<double> no;
    const NumberCase cases[] = {
        // Leading part: spaces, one "$" and one sign in either order.
        {"7", 7},
        {"  - $ 12", -12},
        {"$+3", 3},
        {"+-3", no},
        {"-$-3", no},
        {"$ $3", no},
        // Digits: commas skipped anywhere among them, one point.
        {",5", 5},
        {"1,2,3", 123},
        {"1,2.5,0", 12.5},
        {".25", 0.25},
        {"0.5.", no},
        {"007", 7},
        // Trailing part: spaces, one sign when none came before, an exponent.
        {"12 ", 12},
        {"12 + ", 12},
        {"12-  ", -12},
        {"12--", no},
        {"-12+", no},
        {"2E-0", 2},
        {"2e+10", 2e10},
        {"2- E+1", -20},
        {"2E+1 ", no},
        {"2E", no},
        {"2E 1", no},
        {"2.5E+", 2.5},
        {"3x", no},
        {"3\x7f", no},
        {"3\xe9", no},
        {"3\n", no},
        // No digit: not a number when a "$" or sign came, else 0.
        {"", 0},
        {" ", 0},
        {"$ ", no},
        {" +", no},
        {".", 0},
        {",", 0},
    };
    for (const NumberCase &c : cases)
        ExpectParse(c);
}

TEST(NumberParser, ReadsOnlyTheGivenLength) {
    const char text[] = "12x";
    EXPECT_EQ(12.0, ParseNumber(text, 2));
    EXPECT_EQ(0.0, ParseNumber(text, 0));
    EXPECT_FALSE(ParseNumber(text, 3));
}

TEST(NumberParser, OutOfRangeTextsStayNumbers) {
    EXPECT_EQ(HUGE_VAL, Parse("1E+999999999999"));
    EXPECT_EQ(0.0, Parse("1E-999999999999"));
    EXPECT_EQ(0.0, Parse("0E+999"));
    // Hundreds of digits over hundreds of decimals: infinity over infinity
    // where doubles overflow (x87 registers of the 32-bit build hold it).
    // Never NaN: that would compare as neither equal, less nor greater.
    std::optional<double> huge = Parse(std::string(400, '9') + "." + std::string(400, '9'));
    EXPECT_TRUE(!huge || !std::isnan(*huge));
}

TEST(NumberParser, Decimals) {
    EXPECT_DOUBLE_EQ(123.45, ScaleByDecimals(12345, 2));
    EXPECT_DOUBLE_EQ(12345, ScaleByDecimals(12345, 0));
    EXPECT_DOUBLE_EQ(-1.5, ScaleByDecimals(-15, 1));
    EXPECT_DOUBLE_EQ(1500, ScaleByDecimals(15, -2));
    EXPECT_EQ(0.0, ScaleByDecimals(0, 2));
}

TEST(NumberParser, SharedVectors) {
    std::ifstream in(TestDataDir() + "/vectors/vizer_number_parser.json");
    ASSERT_TRUE(in) << "vectors not found under " << TestDataDir();
    nlohmann::json vectors = nlohmann::json::parse(in);
    ASSERT_FALSE(vectors.empty());
    for (const auto &vector : vectors) {
        std::string text = vector["input"]["text"].get<std::string>();
        int32_t decimals = vector["input"]["decimals"].get<int32_t>();
        std::string note = vector["note"].get<std::string>();
        std::optional<double> got = Parse(text);
        if (vector["expect"].is_null()) {
            EXPECT_FALSE(got) << '"' << text << "\": " << note;
            continue;
        }
        ASSERT_TRUE(got) << '"' << text << "\": " << note;
        EXPECT_DOUBLE_EQ(vector["expect"].get<double>(), ScaleByDecimals(*got, decimals))
            << '"' << text << "\": " << note;
    }
}

} // namespace
} // namespace orx::test
