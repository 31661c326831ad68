// The data cipher of an archive's blocks, chosen by its algorithm id: VELTRA (the metadata
// context itself), Rijndael-256 and Blowfish in independent padded pieces, or Simple Cipher.
// Keys are stretched from the password once per archive operation and wiped with the object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/blowfish.h"
#include "codecs/rijndael.h"
#include "codecs/simple_cipher.h"
#include "codecs/veltra.h"

// Overwrites key material in a way the compiler may not drop.
void WipeBytes(void* data, size_t length);

class BlockCipher {
  public:
    BlockCipher() = default;
    ~BlockCipher() { Wipe(); }
    BlockCipher(const BlockCipher&) = delete;
    BlockCipher& operator=(const BlockCipher&) = delete;

    // `veltra` serves algorithm 0 and must outlive this object. `password` is zero-terminated
    // (the stretch reads its terminator). False for an unknown algorithm or a password length
    // outside 6..10240; the object is then not ready.
    bool Init(uint32_t algorithm, const char* password, int32_t passwordLength, bool encrypting,
              VeltraCipher* veltra);

    uint32_t Algorithm() const { return algorithm_; }
    uint32_t Piece() const { return piece_; }  // 0 for whole-block ciphers
    // dwBlockGap of S data bytes (written only for piece ciphers): B - (S mod B).
    uint32_t Gap(uint32_t dataSize) const;
    // Bytes stored for S data bytes: S, or S rounded up to whole pieces.
    uint32_t StoredSize(uint32_t dataSize) const;

    // Pads (piece ciphers) and encrypts S bytes in place; `buffer` must hold StoredSize(S) + 1.
    void Encrypt(uint8_t* buffer, uint32_t dataSize);
    // Decrypts `storedSize` bytes in place (a whole number of pieces for piece ciphers);
    // `buffer` must hold storedSize + 1.
    void Decrypt(uint8_t* buffer, uint32_t storedSize);

    void Wipe();

  private:
    uint32_t algorithm_ = 0;
    uint32_t piece_ = 0;
    VeltraCipher* veltra_ = nullptr;
    SimpleCipher simple_;
    BlowfishContext blowfish_{};
    AesContext aes_{};
    bool ready_ = false;
};
