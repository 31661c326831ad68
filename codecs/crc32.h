// CRC-32 of ISO 3309 / V.42 / zlib (reflected polynomial 0xEDB88320). Crc32Update applies no
// initial value and no final inversion: callers start at 0xFFFFFFFF and invert at the end.
#pragma once

#include <cstddef>
#include <cstdint>

// The standard reflected table; all zero until BuildCrc32Table has run.
extern uint32_t Crc32Table[256];

// Fills Crc32Table. Called once at start-up before any worker thread exists. Crc32Update does not
// depend on it: it has its own compile-time tables.
void BuildCrc32Table();

// Feeds `length` bytes into crc and returns the new value; length 0 returns crc (data may then be
// null). Uses carry-less multiplication where the processor has it, with the same results as the
// table path. Safe on any thread.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length);
// The portable table path (slicing by 8), for processors without the fast path, tests and
// benchmarks.
uint32_t Crc32UpdatePortable(uint32_t crc, const uint8_t* data, size_t length);

// The register after `length` zero bytes: crc times x^(8 * length) modulo the polynomial, in
// about one carry-less product per set bit of length. Equals Crc32Update over that many zeros.
uint32_t Crc32Shift(uint32_t crc, uint64_t length);
// The register after A then B, from the register after A (any start) and the register after B
// fed from 0: blocks checked apart, in any order, give the file's CRC in file order.
inline uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
    return Crc32Shift(crcA, lengthB) ^ crcB;
}

// The low `count` bits of value in reverse order (0 when count <= 0; positions modulo 32, so
// counts above 32 wrap and OR later bits onto earlier ones; zeros enter from the top).
uint32_t ReflectBits(uint32_t value, int8_t count);
