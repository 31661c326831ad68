// Blowfish as published (16 rounds, standard key schedule). The archive feeds 8-byte pieces as
// two little-endian halves, L from bytes 0..3 and R from bytes 4..7, and stores them the same way.
#pragma once

#include <cstddef>
#include <cstdint>

struct BlowfishContext {
    uint32_t P[18];
    uint32_t S[4][256];
};

// The published key schedule: key bytes used cyclically, any length of 1 or more (only the first
// 72 bytes matter). A null key or a length of 0 or less leaves the key out of the schedule.
void BlowfishInit(BlowfishContext& context, const uint8_t* key, int32_t keyLength);
// One block (L, R) through the published algorithm; the context is not modified.
void BlowfishEncrypt(const BlowfishContext& context, uint32_t& L, uint32_t& R);
void BlowfishDecrypt(const BlowfishContext& context, uint32_t& L, uint32_t& R);

// ECB over `pieces` consecutive 8-byte pieces in the archive's byte order (each piece as one
// BlowfishEncrypt/BlowfishDecrypt of its two halves). output may equal input (in place); other
// overlaps are not allowed. Allocates nothing.
void BlowfishEncryptPieces(const BlowfishContext& context, const uint8_t* input, uint8_t* output,
                           size_t pieces);
void BlowfishDecryptPieces(const BlowfishContext& context, const uint8_t* input, uint8_t* output,
                           size_t pieces);

// Zeroes the whole context (key-dependent P-array and S-boxes).
void BlowfishWipe(BlowfishContext& context);
