// Blowfish as published (16 rounds, standard key schedule). The archive feeds 8-byte pieces as
// two little-endian halves, L from bytes 0..3 and R from bytes 4..7, and stores them the same way.
#pragma once

#include <cstddef>
#include <cstdint>

struct BlowfishContext {
    uint32_t P[18];
    uint32_t S[4][256];
};

// Key bytes are used cyclically; any length of 1 or more (only the first 72 bytes matter).
void BlowfishInit(BlowfishContext& context, const uint8_t* key, int32_t keyLength);
void BlowfishEncrypt(const BlowfishContext& context, uint32_t& L, uint32_t& R);
void BlowfishDecrypt(const BlowfishContext& context, uint32_t& L, uint32_t& R);

// ECB over `pieces` consecutive 8-byte pieces in the archive's byte order; in place allowed.
void BlowfishEncryptPieces(const BlowfishContext& context, const uint8_t* input, uint8_t* output,
                           size_t pieces);
void BlowfishDecryptPieces(const BlowfishContext& context, const uint8_t* input, uint8_t* output,
                           size_t pieces);

// Overwrites the key-dependent state.
void BlowfishWipe(BlowfishContext& context);
