// The give-up proof on a block of noise, the case it exists for; compare with
// LzssCompress/random and ZstdCompress/random.
#include <benchmark/benchmark.h>

#include <vector>

#include "codecs/lzss.h"
#include "codecs/lzss_give_up.h"
#include "test_data.h"

namespace {

void LzssGiveUpProof(benchmark::State& state) {
    const std::vector<uint8_t> data = RandomBytes(kLzssMaxBlock, 3);
    std::vector<uint64_t> scratch(kLzssGiveUpScratchWords, 0);
    bool proved = false;
    for (auto _ : state) {
        proved = LzssProvesGiveUp(data.data(), uint32_t(data.size()), scratch.data());
        benchmark::DoNotOptimize(proved);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.SetLabel(proved ? "proved" : "not proved");
}
BENCHMARK(LzssGiveUpProof);

}  // namespace
