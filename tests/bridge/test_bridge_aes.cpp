// Our AES-128 CBC decryption against the published FIPS-197 and SP 800-38A
// vectors and against OpenSSL, and the key file it takes its key from.
#include "bridge_sandbox.h"
#include "encrypt_aes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Takes two digits per byte; an odd last digit is ignored.
std::vector<uint8_t> unhex(const std::string &s)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// All three are lower-case hex, because the result is compared as text with what hexOf() produces.
struct BlockVector {
    const char *key, *plain, *cipher;
};
class AesBlock : public ::testing::TestWithParam<BlockVector> {};

TEST_P(AesBlock, DecryptsThePublishedVector)
{
    const auto key = unhex(GetParam().key);
    const auto cipher = unhex(GetParam().cipher);
    uint8_t w[AES128_ROUND_KEYS];
    aes128_key_expansion(key.data(), w);
    uint8_t out[16];
    aes128_decrypt_block(w, cipher.data(), out);
    EXPECT_EQ(hexOf(out, 16), GetParam().plain);
}
INSTANTIATE_TEST_SUITE_P(
    Fips197, AesBlock,
    ::testing::Values(
        // Appendix B
        BlockVector{"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
                    "3925841d02dc09fbdc118597196a0b32"},
        // Appendix C.1
        BlockVector{"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
                    "69c4e0d86a7b0430d8cdb78070b4c55a"}));

// Checks both ends of the key schedule. Round keys are 16 bytes each, so offset 160 is round key
// 10, the last one, and offset 16 is the first word derived from the key rather than copied from
// it.
TEST(AesKeyExpansion, LastRoundKeyOfFips197AppendixA1)
{
    const auto key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    uint8_t w[AES128_ROUND_KEYS];
    aes128_key_expansion(key.data(), w);
    EXPECT_EQ(hexOf(w + 160, 16), "d014f9a8c9ee2589e13f0cc8b6630ca6");
    EXPECT_EQ(hexOf(w + 16, 4), "a0fafe17");
}

// Input and output are the same buffer. CBC combines each decrypted block with the ciphertext
// block before it, which by then has been overwritten, so this fails if the decryption does not
// keep that block aside. Four blocks are enough to show it.
TEST(AesCbc, Sp80038aF22DecryptInPlace)
{
    const auto key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    const auto iv = unhex("000102030405060708090a0b0c0d0e0f");
    auto data = unhex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    uint8_t w[AES128_ROUND_KEYS];
    aes128_key_expansion(key.data(), w);
    aes128_cbc_decrypt(w, iv.data(), data.data(), data.data(), 4);
    EXPECT_EQ(hexOf(data.data(), data.size()),
              "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
              "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
}

// Covers the size encipherChunk() uses: 256 bytes, passed to our decryption as 16 blocks. Random
// keys and vectors reach values the published examples do not, and the round number is printed at
// the first mismatch.
TEST(AesCbc, AgreesWithOpenSslOnRandomChunks)
{
    for (int round = 0; round < 200; ++round) {
        uint8_t key[16], iv[16], plain[256], cipher[256 + 16];
        RAND_bytes(key, sizeof key);
        RAND_bytes(iv, sizeof iv);
        RAND_bytes(plain, sizeof plain);
        int len = 0;
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        ASSERT_EQ(EVP_EncryptUpdate(ctx, cipher, &len, plain, 256), 1);
        EVP_CIPHER_CTX_free(ctx);
        ASSERT_EQ(len, 256);
        uint8_t w[AES128_ROUND_KEYS], out[256];
        aes128_key_expansion(key, w);
        aes128_cbc_decrypt(w, iv, cipher, out, 16);
        ASSERT_EQ(std::memcmp(out, plain, 256), 0) << "round " << round;
    }
}

TEST(EncryptKeyFile, ChunksDecipherFromTheSameVectorEveryTime)
{
    // Must come before ENCRYPT_Init(): building the sandbox writes the key file and sets
    // LINKRELAY_KEYFILE to it.
    Sandbox &box = Sandbox::instance();
    testing::internal::CaptureStdout();
    ASSERT_EQ(ENCRYPT_Init(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(ENCRYPT_Ready());
    uint8_t plain[256];
    RAND_bytes(plain, sizeof plain);
    const auto cipher = box.encipherChunk(plain);
    uint8_t out[256];
    ENCRYPT_Decode(cipher.data(), out);
    EXPECT_EQ(std::memcmp(out, plain, 256), 0);
    // A second time (another chunk index) gives the same bytes: no chaining across chunks.
    std::vector<uint8_t> again = cipher;
    // This call also deciphers in place. If the vector were carried over from the first call, the
    // first block would come out different.
    ENCRYPT_Decode(again.data(), again.data());
    EXPECT_EQ(std::memcmp(again.data(), plain, 256), 0);
}

// An empty text stands for a file that does not exist, not for an empty one.
struct KeyFileCase {
    const char *name;
    std::string text;
    int mode;
};
class EncryptKeyFileRefused : public ::testing::TestWithParam<KeyFileCase> {};

// Each case must leave no usable key, even if an earlier test loaded a good one, and must say that
// updates are refused without showing any of the key.
TEST_P(EncryptKeyFileRefused, NoKeyNoDecryptionAndNothingPrinted)
{
    Sandbox &box = Sandbox::instance();
    const std::string path = box.root + "/key-case";
    if (!GetParam().text.empty())
        box.writeFile(path, GetParam().text, GetParam().mode);
    else
        unlink(path.c_str());
    setenv("LINKRELAY_KEYFILE", path.c_str(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ENCRYPT_Init(), -1);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ENCRYPT_Ready());
    EXPECT_NE(text.find("enciphered updates are refused"), std::string::npos);
    // These digits occur in each key file used here, so finding them in the output would mean that
    // part of the key or vector was printed.
    EXPECT_EQ(text.find("00112233"), std::string::npos) << "key material printed";
    // Puts the sandbox's own key back for the tests that follow, and shows that a refusal does not
    // prevent a later load.
    setenv("LINKRELAY_KEYFILE", box.keyFile.c_str(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ENCRYPT_Init(), 0);
    testing::internal::GetCapturedStdout();
}
// Well formed in itself, so where it is used below only the file's mode can be the reason for
// refusal.
const std::string kGoodKey = "key=00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n"
                             "iv=00112233445566778899aabbccddeeff\n";
// Each case breaks one thing: the file is absent, its mode is too open, the key has 4 bytes
// instead of 32, the iv line is absent, or the key starts with two characters that are not hex.
// The case names become part of the test names, so they may contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncryptKeyFileRefused,
    ::testing::Values(KeyFileCase{"missing", "", 0600}, KeyFileCase{"readable_by_others", kGoodKey, 0644},
                      KeyFileCase{"readable_by_group", kGoodKey, 0640},
                      KeyFileCase{"short_key", "key=00112233\niv=00112233445566778899aabbccddeeff\n", 0600},
                      KeyFileCase{"no_iv", "key=00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n", 0600},
                      KeyFileCase{"not_hex", "key=zz112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n"
                                             "iv=00112233445566778899aabbccddeeff\n",
                                  0600}),
    [](const ::testing::TestParamInfo<KeyFileCase> &i) { return std::string(i.param.name); });

} // namespace
