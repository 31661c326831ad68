// Turning a password into key material: the stretched keys of the file ciphers and the 32-bit
// password digest stored in the archive header.
#pragma once

#include <cstdint>

// Writes exactly outputLength bytes (never 0, 10 or 13) and no terminator. Reads
// text[0..textLength], the byte at textLength included (callers pass zero-terminated text).
// False, with nothing written, when a length is outside 6..10240 or a pointer is null.
bool StretchKey(const uint8_t* text, uint8_t* output, int32_t textLength, int32_t outputLength);

// Digest of a zero-terminated text of 6..10240 bytes. A text outside that range yields the
// digest of an all-zero stretch (defined, but never used by the archive).
int32_t PasswordDigest(const char* text);

// The low `count` bits of value reversed, bit positions modulo 32, value shifted arithmetically.
int32_t ReflectBitsSigned(int32_t value, int8_t count);
