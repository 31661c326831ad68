// CRC-32 of ISO 3309 / V.42 / zlib (reflected polynomial 0xEDB88320). Crc32Update applies no
// initial value and no final inversion: callers start at 0xFFFFFFFF and invert at the end.
#pragma once

#include <cstddef>
#include <cstdint>

extern uint32_t Crc32Table[256];

// Fills Crc32Table (and prepares the folding path). Called once at start-up before any worker
// thread exists; Crc32Update also works before it, through its own copy of the table.
void BuildCrc32Table();

// Feeds `length` bytes into crc. Uses carry-less multiplication where the processor has it,
// with the same results as the table path.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length);
// The portable table path, for tests and benchmarks.
uint32_t Crc32UpdatePortable(uint32_t crc, const uint8_t* data, size_t length);

// The low `count` bits of value in reverse order (0 when count <= 0; positions modulo 32).
uint32_t ReflectBits(uint32_t value, int8_t count);
