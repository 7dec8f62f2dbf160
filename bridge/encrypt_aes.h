// AES-128 (FIPS-197) decryption in CBC mode (SP 800-38A) for enciphered update
// images. Each 256-byte chunk is deciphered on its own, chaining from the
// update's initialisation vector.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t AES_BLOCK = 16;
constexpr size_t AES128_ROUND_KEYS = 176;
constexpr size_t ENCRYPT_CHUNK = 256;

// Expands a 16-byte key into the eleven round keys w.
void aes128_key_expansion(const uint8_t key[16], uint8_t w[AES128_ROUND_KEYS]);
// Deciphers one block with the expanded key (in and out may be the same).
void aes128_decrypt_block(const uint8_t w[AES128_ROUND_KEYS], const uint8_t in[16], uint8_t out[16]);
// CBC decryption of nblocks blocks from iv; in and out may be the same buffer.
void aes128_cbc_decrypt(const uint8_t w[AES128_ROUND_KEYS], const uint8_t iv[16], const uint8_t *in,
                        uint8_t *out, size_t nblocks);

// Loads the update key and initialisation vector from the key file and expands
// the key. 0, or -1 when no usable key file exists (enciphered updates are then
// refused). The key is never printed.
int ENCRYPT_Init();
// True once ENCRYPT_Init found a key.
bool ENCRYPT_Ready();
// Deciphers exactly 256 bytes from input to output (may be the same buffer).
void ENCRYPT_Decode(const uint8_t *input, uint8_t *output);
