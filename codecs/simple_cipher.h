// "Simple Cipher": a byte-wise add of a derived key that cycles with period KeyLength + 1 (the
// extra position is the key copy's zero terminator, so those bytes pass unchanged). The key index
// restarts with every call.
#pragma once

#include <cstdint>
#include <memory>

struct SimpleCipher {
    std::unique_ptr<uint8_t[]> KeyCopy;
    int32_t KeyLength = 0;
};

// Builds KeyCopy[i] = key[i] + (key[i] ^ i) (a null key counts as an empty one); true unless the
// key copy cannot be allocated. A second call replaces the key.
bool SimpleCipherInit(SimpleCipher& cipher, const uint8_t* key, int32_t keyLength);
// Transform `length` bytes and store a zero at output[length], so the output must hold
// length + 1 bytes; a negative length writes nothing. Input and output are the same buffer or do
// not overlap. Without a key the bytes pass unchanged. Always true.
bool SimpleCipherEncrypt(SimpleCipher& cipher, const uint8_t* input, uint8_t* output,
                         int32_t length);
bool SimpleCipherDecrypt(SimpleCipher& cipher, const uint8_t* input, uint8_t* output,
                         int32_t length);
// Wipes and releases the key copy; always true.
bool SimpleCipherDestroy(SimpleCipher& cipher);
