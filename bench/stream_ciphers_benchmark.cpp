// VELTRA and Simple Cipher as the archive uses them: one context per archive operation, one
// call per 524288-byte block, in place; memcpy of the same block in the same run for scale.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "codecs/key_stretch.h"
#include "codecs/simple_cipher.h"
#include "codecs/veltra.h"
#include "test_data.h"

namespace {

// Compares the encryption speed of two password-keyed ciphers with a plain memory copy of the same
// size. Each cipher benchmark makes its own block, sets up its key once outside the timing, then
// encrypts that block over and over with the same context. Key set-up is therefore absent from the
// figures, and the input after the first pass is the previous pass's output.
constexpr size_t kBlock = 524288;
constexpr char kPassword[] = "correct horse battery staple";
// Leaves out the terminating zero: sizeof gives 29, the password has 28 characters.
constexpr int32_t kPasswordLength = int32_t(sizeof(kPassword) - 1);

enum class Data { Text, Binary, Random };

std::vector<uint8_t> Block(Data kind) {
    switch (kind) {
        case Data::Text:
            return TextBytes(kBlock, 1);
        case Data::Binary:
            return BinaryBytes(kBlock, 2);
        default:
            return RandomBytes(kBlock, 3);
    }
}

void BM_MemcpyBlock(benchmark::State& state, Data kind) {
    // Source and target are separate buffers, so unlike the ciphers this copies the same bytes on
    // every pass.
    const std::vector<uint8_t> source = Block(kind);
    std::vector<uint8_t> target(kBlock);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kBlock);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

void BM_VeltraEncrypt(benchmark::State& state, Data kind) {
    std::vector<uint8_t> block = Block(kind);
    VeltraCipher cipher;
    // Keyed once; the loop never resets the cipher between blocks.
    cipher.SetKey(reinterpret_cast<const uint8_t*>(kPassword), kPasswordLength,
                  VELTRA_PRESCRAMBLE_KEY);
    for (auto _ : state) {
        cipher.Encrypt(block.data(), block.data(), int32_t(kBlock));
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

void BM_SimpleCipherEncrypt(benchmark::State& state, Data kind) {
    std::vector<uint8_t> block = Block(kind);
    // Makes the vector 524289 bytes long, while the length passed to the cipher stays 524288, so
    // that zero lands inside the buffer.
    block.push_back(0);  // the cipher stores a zero after the data
    uint8_t key[1025] = {};
    // Stretches the 28 password bytes to 1024, the key length given to SimpleCipherInit.
    StretchKey(reinterpret_cast<const uint8_t*>(kPassword), key, kPasswordLength, 1024);
    SimpleCipher cipher;
    SimpleCipherInit(cipher, key, 1024);
    for (auto _ : state) {
        SimpleCipherEncrypt(cipher, block.data(), block.data(), int32_t(kBlock));
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
    // Pairs with SimpleCipherInit, and comes after the last use of the context.
    SimpleCipherDestroy(cipher);
}

BENCHMARK_CAPTURE(BM_MemcpyBlock, text, Data::Text);
BENCHMARK_CAPTURE(BM_MemcpyBlock, binary, Data::Binary);
BENCHMARK_CAPTURE(BM_MemcpyBlock, random, Data::Random);
BENCHMARK_CAPTURE(BM_VeltraEncrypt, text, Data::Text);
BENCHMARK_CAPTURE(BM_VeltraEncrypt, binary, Data::Binary);
BENCHMARK_CAPTURE(BM_VeltraEncrypt, random, Data::Random);
BENCHMARK_CAPTURE(BM_SimpleCipherEncrypt, text, Data::Text);
BENCHMARK_CAPTURE(BM_SimpleCipherEncrypt, binary, Data::Binary);
BENCHMARK_CAPTURE(BM_SimpleCipherEncrypt, random, Data::Random);

}  // namespace
