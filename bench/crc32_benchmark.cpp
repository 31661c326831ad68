// CRC-32 over 524288-byte blocks, as the archive feeds a file: the dispatching update (folding
// where the processor has carry-less multiplication), the portable table path, and zlib's crc32()
// on the same blocks in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "codecs/crc32.h"
#include "test_data.h"

namespace {

// Measures how fast two CRC-32 update functions and zlib's crc32() run over identical text, binary
// and random blocks. Block owns the three inputs for the whole process, and the benchmarks borrow
// them by reference and only read them. BM_Crc32 takes the function to time as a parameter and
// compares its result with zlib's once before timing, so a wrong implementation reports an error
// instead of a speed.
constexpr size_t kBlock = 524288;

enum class Data { Text, Binary, Random };

const std::vector<uint8_t>& Block(Data kind) {
    // All three blocks are built on the first call, whichever kind is asked for; the fixed seeds
    // give the same bytes in each process.
    static const std::vector<uint8_t> text = TextBytes(kBlock, 1);
    static const std::vector<uint8_t> binary = BinaryBytes(kBlock, 2);
    static const std::vector<uint8_t> random = RandomBytes(kBlock, 3);
    switch (kind) {
        case Data::Text:
            return text;
        case Data::Binary:
            return binary;
        default:
            return random;
    }
}

using UpdateFunction = uint32_t (*)(uint32_t, const uint8_t*, size_t);

void BM_Crc32(benchmark::State& state, UpdateFunction update, Data kind) {
    const std::vector<uint8_t>& block = Block(kind);
    const uint32_t expected = uint32_t(crc32(0, block.data(), uInt(block.size())));
    // The update function works on the raw CRC register, so the caller supplies the 0xFFFFFFFF
    // start value and the final inversion; zlib's crc32() does both internally and starts from 0.
    // Leaving out either step here would make the comparison fail.
    if ((update(0xFFFFFFFF, block.data(), block.size()) ^ 0xFFFFFFFF) != expected) {
        state.SkipWithError("CRC differs from zlib's");
    }
    for (auto _ : state) {
        uint32_t crc = update(0xFFFFFFFF, block.data(), block.size()) ^ 0xFFFFFFFF;
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

void BM_ZlibCrc32(benchmark::State& state, Data kind) {
    const std::vector<uint8_t>& block = Block(kind);
    for (auto _ : state) {
        uLong crc = crc32(0, block.data(), uInt(block.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

BENCHMARK_CAPTURE(BM_Crc32, Update_text, Crc32Update, Data::Text);
BENCHMARK_CAPTURE(BM_Crc32, Update_binary, Crc32Update, Data::Binary);
BENCHMARK_CAPTURE(BM_Crc32, Update_random, Crc32Update, Data::Random);
BENCHMARK_CAPTURE(BM_Crc32, UpdatePortable_text, Crc32UpdatePortable, Data::Text);
BENCHMARK_CAPTURE(BM_Crc32, UpdatePortable_binary, Crc32UpdatePortable, Data::Binary);
BENCHMARK_CAPTURE(BM_Crc32, UpdatePortable_random, Crc32UpdatePortable, Data::Random);
BENCHMARK_CAPTURE(BM_ZlibCrc32, text, Data::Text);
BENCHMARK_CAPTURE(BM_ZlibCrc32, binary, Data::Binary);
BENCHMARK_CAPTURE(BM_ZlibCrc32, random, Data::Random);

}  // namespace
