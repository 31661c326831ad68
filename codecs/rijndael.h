// Rijndael with a 256-bit block (not the 128-bit-block AES), 14 rounds for every accepted key
// length, byte order as its designers give it. The archive enciphers 32-byte pieces with no
// chaining. AES-NI is used when the processor has it, with output identical to the table path.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kRijndaelBlock = 32;

struct AesContext {
    alignas(16) uint32_t RoundKeys[128];  // 15 round keys of 8 words are used
    uint32_t Rounds = 0;                  // 14
    // The block length in bytes (32), with bit 0 set by AesSetEncryptKey and bit 1 by
    // AesSetDecryptKey; each set-up clears the other direction's bit.
    uint32_t BlockWord = 0;
};

// Key lengths 16, 20, 24, 28 and 32 bytes; returns 0 on success, nonzero for another length (the
// context is then cleared, so no earlier schedule stays usable).
int AesSetEncryptKey(const uint8_t* key, uint32_t keyLength, AesContext& context);
int AesSetDecryptKey(const uint8_t* key, uint32_t keyLength, AesContext& context);

// One 32-byte block; in place allowed. Returns 0 and writes nothing when the context lacks the
// schedule of this direction, else nonzero. The context is not modified.
int AesEncryptBlock(const uint8_t* input, uint8_t* output, const AesContext& context);
int AesDecryptBlock(const uint8_t* input, uint8_t* output, const AesContext& context);

// ECB over `pieces` consecutive 32-byte pieces, in place or into a separate buffer; same rules as
// the block calls (0 pieces with a suitable context returns nonzero).
int AesEncryptPieces(const uint8_t* input, uint8_t* output, size_t pieces,
                     const AesContext& context);
int AesDecryptPieces(const uint8_t* input, uint8_t* output, size_t pieces,
                     const AesContext& context);

void AesWipe(AesContext& context);
