// The constant tables of VELTRA and the archive header's check value. They are part of the
// archive format: archives can only be read with the values they were written with. Generated
// once by tools/gen_veltra_tables; never change them.
#pragma once

#include <cstdint>

inline constexpr int kVeltraTableRows = 65;

extern const uint8_t VeltraKeyTable[kVeltraTableRows][256];
extern const uint8_t VeltraStreamTable[kVeltraTableRows][256];
extern const uint8_t VeltraScrambleTable[kVeltraTableRows][256];

// What the header's encrypted check field must decrypt to.
extern const uint32_t kHeaderCheckValue;
