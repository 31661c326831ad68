// Shared helpers of the tests and benchmarks: seeded data, vector files and hex text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Deterministic pseudo-random bytes.
std::vector<uint8_t> RandomBytes(size_t length, uint64_t seed);
// Binary-like bytes: little-endian integers, small opcodes and zero runs, as in executables.
std::vector<uint8_t> BinaryBytes(size_t length, uint64_t seed);
// Text-like bytes (words and punctuation from a small vocabulary): compressible like real text.
std::vector<uint8_t> TextBytes(size_t length, uint64_t seed);

std::vector<uint8_t> FromHex(const std::string& hex);
std::string ToHex(const uint8_t* data, size_t length);

// Path of a file in the source tree, e.g. SourcePath("tests/vectors/blowfish.txt").
std::string SourcePath(const std::string& relative);

// key=/plain=/cipher= lines of a known-answer vector file.
struct KnownAnswer {
    std::vector<uint8_t> key, plain, cipher;
    int line = 0;
};
std::vector<KnownAnswer> ReadKnownAnswers(const std::string& path);
