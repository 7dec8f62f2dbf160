/*
 * Deciphers AES-128 in CBC mode with a key and vector read from the key file. The substitution
 * tables are computed at compile time from the field arithmetic below. ENCRYPT_Init loads the key
 * and expands it into w, which ENCRYPT_Decode then uses, so it must run first; ENCRYPT_Ready tells
 * whether it succeeded.
 */
#include "encrypt_aes.h"

#include "platform.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Doubles x in GF(2^8): a top bit shifted out is folded back as 0x1B, so 0x80 becomes 0x1B.
constexpr uint8_t xtime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// Adds (by XOR) the doublings of a that the bits of b select: 3 times 3 is 3 ^ 6 = 5.
constexpr uint8_t gmul(uint8_t a, uint8_t b)
{
    uint8_t p = 0;
    while (b) {
        if (b & 1)
            p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

constexpr uint8_t rotl8(uint8_t x, int s)
{
    return static_cast<uint8_t>((x << s) | (x >> (8 - s)));
}

struct Tables {
    uint8_t sbox[256];
    uint8_t inv[256];
};

// The S-box: multiplicative inverse in GF(2^8) followed by the affine map.
constexpr Tables makeTables()
{
    Tables t{};
    for (int x = 0; x < 256; ++x) {
        // 0 has no inverse and counts as 0, which makes sbox[0] 0x63.
        uint8_t inverse = 0;
        if (x) {
            // x^254 is the inverse of x in GF(2^8).
            uint8_t r = 1, base = static_cast<uint8_t>(x);
            // 254 has every bit but the lowest set, so r takes in x^2, x^4 and so on up to x^128.
            int e = 254;
            while (e) {
                if (e & 1)
                    r = gmul(r, base);
                base = gmul(base, base);
                e >>= 1;
            }
            inverse = r;
        }
        const uint8_t s = static_cast<uint8_t>(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^
                                               rotl8(inverse, 3) ^ rotl8(inverse, 4) ^ 0x63);
        t.sbox[x] = s;
        // The S-box is one-to-one, so this fills every entry of inv.
        t.inv[s] = static_cast<uint8_t>(x);
    }
    return t;
}

constexpr Tables kTables = makeTables();
static_assert(kTables.sbox[0x00] == 0x63 && kTables.sbox[0x53] == 0xED && kTables.sbox[0xFF] == 0x16,
              "AES S-box");
static_assert(kTables.inv[0x63] == 0x00 && kTables.inv[0x16] == 0xFF, "AES inverse S-box");

void addRoundKey(uint8_t s[16], const uint8_t *rk)
{
    for (int i = 0; i < 16; ++i)
        s[i] ^= rk[i];
}

// State bytes are column-major as in FIPS-197: s[r + 4c].
void invShiftRows(uint8_t s[16])
{
    // Row r holds s[r], s[r + 4], s[r + 8] and s[r + 12]; in row 1, byte 1 moves to 5 and byte 13
    // wraps to 1.
    uint8_t t;
    // row 1: shift right by 1
    t = s[13]; s[13] = s[9]; s[9] = s[5]; s[5] = s[1]; s[1] = t;
    // row 2: shift by 2
    t = s[2]; s[2] = s[10]; s[10] = t;
    t = s[6]; s[6] = s[14]; s[14] = t;
    // row 3: shift right by 3 (= left by 1)
    t = s[3]; s[3] = s[7]; s[7] = s[11]; s[11] = s[15]; s[15] = t;
}

void invSubBytes(uint8_t s[16])
{
    for (int i = 0; i < 16; ++i)
        s[i] = kTables.inv[s[i]];
}

void invMixColumns(uint8_t s[16])
{
    for (int c = 0; c < 4; ++c) {
        uint8_t *col = s + 4 * c;
        // Kept aside because each new byte needs all four old ones.
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = gmul(a0, 14) ^ gmul(a1, 11) ^ gmul(a2, 13) ^ gmul(a3, 9);
        col[1] = gmul(a0, 9) ^ gmul(a1, 14) ^ gmul(a2, 11) ^ gmul(a3, 13);
        col[2] = gmul(a0, 13) ^ gmul(a1, 9) ^ gmul(a2, 14) ^ gmul(a3, 11);
        col[3] = gmul(a0, 11) ^ gmul(a1, 13) ^ gmul(a2, 9) ^ gmul(a3, 14);
    }
}

// The update key and vector: loaded from the key file, never compiled in.
uint8_t key[32];
uint8_t gIv[16];
uint8_t w[AES128_ROUND_KEYS];
bool gKeyReady = false;

} // namespace

// Builds 44 words of 4 bytes, each the XOR of the word four back and its predecessor, which is
// first rotated, substituted and mixed with rcon at every fourth word.
void aes128_key_expansion(const uint8_t k[16], uint8_t out[AES128_ROUND_KEYS])
{
    std::memcpy(out, k, 16);
    uint8_t rcon = 1;
    for (int i = 4; i < 44; ++i) {
        uint8_t temp[4];
        std::memcpy(temp, out + 4 * (i - 1), 4);
        if (i % 4 == 0) {
            const uint8_t first = temp[0];
            temp[0] = static_cast<uint8_t>(kTables.sbox[temp[1]] ^ rcon);
            temp[1] = kTables.sbox[temp[2]];
            temp[2] = kTables.sbox[temp[3]];
            temp[3] = kTables.sbox[first];
            // Runs 1, 2, 4 up to 0x80, then 0x1B and 0x36.
            rcon = xtime(rcon);
        }
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<uint8_t>(out[4 * (i - 4) + j] ^ temp[j]);
    }
}

void aes128_decrypt_block(const uint8_t rk[AES128_ROUND_KEYS], const uint8_t in[16], uint8_t out[16])
{
    uint8_t s[16];
    std::memcpy(s, in, 16);
    // Encryption backwards: round keys go from the last to the first, and the closing round has no
    // column step.
    addRoundKey(s, rk + 160);
    for (int round = 9; round >= 1; --round) {
        invShiftRows(s);
        invSubBytes(s);
        addRoundKey(s, rk + 16 * round);
        invMixColumns(s);
    }
    invShiftRows(s);
    invSubBytes(s);
    addRoundKey(s, rk);
    std::memcpy(out, s, 16);
}

void aes128_cbc_decrypt(const uint8_t rk[AES128_ROUND_KEYS], const uint8_t iv[16], const uint8_t *in,
                        uint8_t *out, size_t nblocks)
{
    uint8_t prev[16];
    std::memcpy(prev, iv, 16);
    for (size_t b = 0; b < nblocks; ++b) {
        uint8_t cipher[16];
        std::memcpy(cipher, in + 16 * b, 16); // saved before out may overwrite it
        uint8_t plain[16];
        aes128_decrypt_block(rk, cipher, plain);
        for (int i = 0; i < 16; ++i)
            out[16 * b + i] = static_cast<uint8_t>(plain[i] ^ prev[i]);
        // CBC chains on the ciphertext, not on the deciphered block.
        std::memcpy(prev, cipher, 16);
    }
}

int ENCRYPT_Init()
{
    std::string why;
    gKeyReady = lr_load_update_key(key, gIv, &why);
    if (!gKeyReady) {
        // No round keys from an earlier load survive a failed one.
        std::memset(w, 0, sizeof w);
        printf("update key unavailable (%s): enciphered updates are refused\n", why.c_str());
        return -1;
    }
    aes128_key_expansion(key, w);
    return 0;
}

bool ENCRYPT_Ready()
{
    return gKeyReady;
}

// Each call starts again from gIv, so chunks can be deciphered in any order. It does not look at
// gKeyReady; ask ENCRYPT_Ready first.
void ENCRYPT_Decode(const uint8_t *input, uint8_t *output)
{
    aes128_cbc_decrypt(w, gIv, input, output, ENCRYPT_CHUNK / AES_BLOCK);
}
