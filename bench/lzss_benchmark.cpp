// LZSS at every level against zstd level 1 on the same 524288-byte blocks, and level 0 on the
// kinds of files of bench/compare.sh's corpus (a server log, source code, many small files).
// Bytes per second count uncompressed bytes both ways; "ratio" is compressed / uncompressed (1
// when stored).
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "codecs/lzss.h"
#include "corpus_data.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One named input; the name becomes part of the benchmark names, and the data is shared by
// reference between the benchmarks that use it.
struct Sample {
    const char* name;
    Bytes data;
};

// The vector is static because the registered benchmarks keep references to its elements and run
// long after registration has finished.
const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = {
        {"text", TextBytes(kLzssMaxBlock, 1)},
        {"binary", BinaryBytes(kLzssMaxBlock, 2)},
        {"random", RandomBytes(kLzssMaxBlock, 3)},
    };
    return samples;
}

// Level 0 on the corpus's kinds of data: each sample is compressed as blocks of the given
// sizes, one Compress call per block.
struct BlockSample {
    const char* name;
    std::vector<Bytes> blocks;
};

std::vector<Bytes> Blocks(const Bytes& data) {
    std::vector<Bytes> blocks;
    for (size_t at = 0; at < data.size(); at += kLzssMaxBlock) {
        const size_t end = std::min(data.size(), at + kLzssMaxBlock);
        blocks.emplace_back(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(end));
    }
    return blocks;
}

const std::vector<BlockSample>& CorpusSamples() {
    static const std::vector<BlockSample> samples = {
        {"log", Blocks(LogBytes(4 * kLzssMaxBlock, 4))},
        {"code", Blocks(CodeBytes(2 * kLzssMaxBlock, 5))},
        {"small_files", SmallFileBytes(200, 6)},
    };
    return samples;
}

// Random data never compresses (Compress gives up and the block is stored), so its decoding
// figure uses the stream every literal would make: the decoder's worst case.
Bytes LiteralStream(const Bytes& data) {
    Bytes out;
    uint64_t acc = 0;
    int bits = 0;
    // Appends the low count bits of value, most significant bit first, and emits a byte whenever
    // eight are pending. Fewer than eight bits stay behind in acc between calls. Bits already
    // emitted are not cleared: the cast to uint8_t drops them. With nothing pending, put(b, 9)
    // emits b >> 1 and keeps the lowest bit of b. The value must fit in count bits, or it would
    // corrupt bits already queued.
    auto put = [&](uint32_t value, int count) {
        acc = acc << count | value;
        for (bits += count; bits >= 8; bits -= 8)
            out.push_back(uint8_t(acc >> (bits - 8)));
    };
    const uint32_t n = uint32_t(data.size());
    // The length goes first as 32 bits, high half before low: 524288 is 0x80000, so the halves are
    // 8 and 0.
    put(n >> 16, 16);
    put(n & 0xFFFF, 16);
    // Nine bits per byte: a leading 0 bit, since b is below 256, then the byte itself. 524288
    // input bytes become 589824, so this stream is larger than its data and the ratio comes out
    // near 1.125.
    for (uint8_t b : data)
        put(b, 9);
    // These 48 zero bits also push out whatever is left of the last literal, because put never
    // emits a partial byte.
    put(0, 16);
    put(0, 32);
    return out;
}

void LzssCompress(benchmark::State& state, const Sample& sample, int level) {
    // One compressor and one output buffer serve all iterations, so their construction is not
    // timed; result and length keep the last iteration's values for the ratio below.
    LzssCompressor compressor;
    compressor.SetCompressionLevel(level);
    Bytes out(sample.data.size() + 64);
    uint32_t length = 0;
    int result = 0;
    for (auto _ : state) {
        result = compressor.Compress(sample.data.data(), out.data(), uint32_t(sample.data.size()),
                                     length);
        benchmark::DoNotOptimize(result);
        // Makes the compiler assume the output buffer is read, so the writes to it cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.data.size()));
    state.counters["ratio"] = result == 0 ? double(length) / double(sample.data.size()) : 1.0;
    if (result != 0)
        state.SetLabel("gives up: stored");
}

void LzssCompressBlocks(benchmark::State& state, const BlockSample& sample) {
    LzssCompressor compressor;
    compressor.SetCompressionLevel(0);
    Bytes out(kLzssMaxBlock + 64);
    size_t bytes = 0, stored = 0;
    for (const Bytes& block : sample.blocks)
        bytes += block.size();
    for (auto _ : state) {
        stored = 0;
        for (const Bytes& block : sample.blocks) {
            uint32_t length = 0;
            const int result =
                compressor.Compress(block.data(), out.data(), uint32_t(block.size()), length);
            stored += result == 0 ? length : block.size();
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(stored);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["ratio"] = double(stored) / double(bytes);
    state.SetLabel(std::to_string(sample.blocks.size()) + " blocks");
}

void LzssDecompress(benchmark::State& state, const Sample& sample) {
    LzssCompressor compressor;
    Bytes stream(sample.data.size() + 64);
    uint32_t length = 0;
    // The stream is prepared once, outside the timing. A non-zero result means no compressed
    // stream is available, and the literal-only one takes its place.
    if (compressor.Compress(sample.data.data(), stream.data(), uint32_t(sample.data.size()),
                            length) == 0) {
        // Cut to the bytes really written, since stream.size() is both the decoder's input length
        // and the ratio's numerator.
        stream.resize(length);
    } else {
        stream = LiteralStream(sample.data);
        state.SetLabel("literal-only stream");
    }
    Bytes out(sample.data.size());
    for (auto _ : state) {
        uint32_t produced = 0;
        LzssResult r = LzssDecompressor::Decompress(stream.data(), uint32_t(stream.size()),
                                                    out.data(), uint32_t(out.size()), produced);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    // Checked after the loop so that the comparison is not timed; it covers the output left by the
    // last iteration.
    if (out != sample.data)
        state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.data.size()));
    state.counters["ratio"] = double(stream.size()) / double(sample.data.size());
}

void ZstdCompress(benchmark::State& state, const Sample& sample) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // Room for zstd's worst case, so even the random block fits in a single call.
    Bytes out(ZSTD_compressBound(sample.data.size()));
    size_t length = 0;
    for (auto _ : state) {
        length = ZSTD_compressCCtx(context, out.data(), out.size(), sample.data.data(),
                                   sample.data.size(), 1);
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
    }
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(length))
        state.SkipWithError("zstd failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.data.size()));
    state.counters["ratio"] = double(length) / double(sample.data.size());
}

void ZstdDecompress(benchmark::State& state, const Sample& sample) {
    Bytes stream(ZSTD_compressBound(sample.data.size()));
    // The compression runs first, into the full-sized buffer, and its return value then becomes
    // the new size.
    stream.resize(
        ZSTD_compress(stream.data(), stream.size(), sample.data.data(), sample.data.size(), 1));
    ZSTD_DCtx* context = ZSTD_createDCtx();
    Bytes out(sample.data.size());
    for (auto _ : state) {
        size_t produced =
            ZSTD_decompressDCtx(context, out.data(), out.size(), stream.data(), stream.size());
        benchmark::DoNotOptimize(produced);
        benchmark::ClobberMemory();
    }
    ZSTD_freeDCtx(context);
    if (out != sample.data)
        state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.data.size()));
    state.counters["ratio"] = double(stream.size()) / double(sample.data.size());
}

const bool kRegistered = [] {
    for (const Sample& s : Samples()) {
        const std::string name = s.name;
        benchmark::RegisterBenchmark(("ZstdCompress/" + name + "/level:1").c_str(), ZstdCompress,
                                     std::cref(s));
        for (int level = 0; level <= 4; ++level) {
            benchmark::RegisterBenchmark(
                ("LzssCompress/" + name + "/level:" + std::to_string(level)).c_str(), LzssCompress,
                std::cref(s), level);
        }
        benchmark::RegisterBenchmark(("ZstdDecompress/" + name + "/level:1").c_str(),
                                     ZstdDecompress, std::cref(s));
        benchmark::RegisterBenchmark(("LzssDecompress/" + name + "/level:0").c_str(),
                                     LzssDecompress, std::cref(s));
    }
    for (const BlockSample& s : CorpusSamples()) {
        benchmark::RegisterBenchmark(("LzssCompress/" + std::string(s.name) + "/level:0").c_str(),
                                     LzssCompressBlocks, std::cref(s));
    }
    return true;
}();

}  // namespace
