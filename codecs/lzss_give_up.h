// A quick proof that LzssCompressor::Compress gives up on a block, without compressing it.
// Incompressible blocks (media, archives, encrypted data) would otherwise be encoded almost to
// their end before the give-up rule stops them; the rule decides the archive's bytes, so no
// guess may replace it, but a proof may.
#pragma once

#include <cstdint>

// Words of scratch memory LzssProvesGiveUp needs (a bit per 22-bit key of three input bytes).
inline constexpr uint32_t kLzssGiveUpScratchWords = (1u << 22) / 64;

// True only when Compress at any level would return 1 for this block: every match needs its
// first three bytes to occur earlier, so counting the positions whose three bytes are new
// bounds what all matches together can save against literals. False means nothing (the block
// may still be given up). `scratch` holds kLzssGiveUpScratchWords words, all zero on entry; they
// are zero again on return. Reads no byte outside in[0, n).
bool LzssProvesGiveUp(const uint8_t* in, uint32_t n, uint64_t* scratch);

// Whether the block's first 4096 positions repeat so few of their three-byte groups that the
// proof is worth trying; a few microseconds.
bool LzssSampleLooksIncompressible(const uint8_t* in, uint32_t n);
