// Seeded data of the kinds of files in bench/compare.sh's corpus, for the codec tests and
// benchmarks: prose and source code from a made-up vocabulary, server logs, small files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sentences of 4 to 14 words drawn from 4000 made-up words of 2 to 10 letters.
std::vector<uint8_t> ProseBytes(size_t length, uint64_t seed);
// Log lines: a date, a time, a host name and a sentence.
std::vector<uint8_t> LogBytes(size_t length, uint64_t seed);
// Source-like lines drawn from 3000 distinct ones: indentation, a keyword, names, a call.
std::vector<uint8_t> CodeBytes(size_t length, uint64_t seed);
// `count` files of the corpus's small-file sizes (log-normal, median about 5.4 KiB, at most
// 60000 bytes), two in three source code and one in three prose.
std::vector<std::vector<uint8_t>> SmallFileBytes(size_t count, uint64_t seed);
