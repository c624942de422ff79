// CRC-16 against the shared vectors, and the block cipher's round trips.
#include "helpers/hex.h"
#include "helpers/temp_dir.h"

#include "core/cipher.h"
#include "core/crc16.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

namespace orx::test {
namespace {


// Each vector gives the input bytes in hex, a start value and the expected CRC; its note labels a
// failure.
TEST(Crc16, SharedVectors) {
    std::ifstream in(TestDataDir() + "/vectors/vizer_crc16.json");
    ASSERT_TRUE(in) << "vectors not found under " << TestDataDir();
    nlohmann::json vectors = nlohmann::json::parse(in);
    ASSERT_FALSE(vectors.empty());
    for (const auto &vector : vectors) {
        std::vector<uint8_t> data = BytesFromHex(vector["input"]["hex"].get<std::string>());
        uint16_t start = vector["input"]["start"].get<uint16_t>();
        EXPECT_EQ(vector["expect"].get<uint16_t>(), Crc16(start, data.data(), data.size()))
            << vector["note"].get<std::string>();
    }
}

// Each password byte is XORed with 0x6B to form the stored bytes that SetUpCipher is given.
CipherState CipherFor(const std::string &password) {
    std::vector<uint8_t> stored;
    for (char c : password)
        stored.push_back(static_cast<uint8_t>(c) ^ 0x6B);
    CipherState cipher;
    SetUpCipher(cipher, stored.data(), stored.size());
    return cipher;
}

TEST(BlockCipher, RoundTripsOverRandomRanges) {
    // A fixed seed makes every run use the same 200 lengths, from 0 to 4095, and the same bytes.
    std::mt19937 random(20261212);
    CipherState cipher = CipherFor("tiger42");
    // The start index of a usable cipher lies in 0..7.
    ASSERT_GE(cipher.startIndex, 0);
    ASSERT_LT(cipher.startIndex, 8);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> plain(random() % 4096);
        for (uint8_t &byte : plain)
            byte = static_cast<uint8_t>(random());
        std::vector<uint8_t> data = plain;
        Encipher(cipher, data.data(), data.size());
        // Only ranges of 16 bytes or more are required to change.
        if (data.size() >= 16) {
            EXPECT_NE(plain, data) << "enciphering changes the bytes";
        }
        Decipher(cipher, data.data(), data.size());
        ASSERT_EQ(plain, data) << "round " << round;
    }
}

// Enciphering does not advance the state, so two equal inputs give equal outputs.
TEST(BlockCipher, EveryRangeStartsFromTheStoredState) {
    CipherState cipher = CipherFor("secret");
    std::vector<uint8_t> first(64, 'a'), second(64, 'a');
    Encipher(cipher, first.data(), first.size());
    Encipher(cipher, second.data(), second.size());
    EXPECT_EQ(first, second);
    // The substitution is a permutation and its inverse undoes it.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(i, cipher.inverse[cipher.substitution[i]]);
}

TEST(BlockCipher, StoredFirstByteZeroMeansNoCipher) {
    CipherState cipher = CipherFor("k123"); // 'k' ^ 0x6B == 0
    // A start index of -1 makes Encipher leave the data as it was.
    EXPECT_EQ(-1, cipher.startIndex);
    std::vector<uint8_t> data = {1, 2, 3};
    Encipher(cipher, data.data(), data.size());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), data);
}

} // namespace
} // namespace orx::test
