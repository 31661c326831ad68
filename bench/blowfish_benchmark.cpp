// Blowfish ECB as the archive uses it: one key schedule from a 56-byte key, one call over a
// 524288-byte block of 8-byte pieces, in place. Beside it: the same block one piece per call
// (no interleaving), and OpenSSL's bf-ecb (EVP, legacy provider) over the same blocks for scale.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/blowfish.h"
#include "test_data.h"

namespace {

constexpr size_t kBlock = 524288;
// 65536 pieces of 8 bytes, the count the block calls take.
constexpr size_t kPieces = kBlock / 8;

enum class Data { Text, Binary, Random };

std::vector<uint8_t> Block(Data kind) {
    switch (kind) {
        case Data::Text:
            return TextBytes(kBlock, 1);
        case Data::Binary:
            return BinaryBytes(kBlock, 2);
        // Random shares the default branch, so every path returns a block.
        default:
            return RandomBytes(kBlock, 3);
    }
}

const std::vector<uint8_t>& Key() {
    // Made on first use and then shared: the comparison with OpenSSL holds only if both sides are
    // given the same key.
    static const std::vector<uint8_t> key = RandomBytes(56, 4);
    return key;
}

void RunBlowfishPieces(benchmark::State& state, Data kind, bool decrypt) {
    std::vector<uint8_t> block = Block(kind);
    BlowfishContext context;
    // The key schedule is set up before the loop, so its cost is not part of the measured time.
    BlowfishInit(context, Key().data(), int32_t(Key().size()));
    for (auto _ : state) {
        if (decrypt) {
            // Works in place, so each pass takes the output of the one before and only the first
            // sees the data as generated. The block was never encrypted, which does not matter
            // here: ECB decryption accepts any 8-byte pieces.
            BlowfishDecryptPieces(context, block.data(), block.data(), kPieces);
        } else {
            BlowfishEncryptPieces(context, block.data(), block.data(), kPieces);
        }
        // Together these two make the compiler treat the block as read and its memory as changed,
        // so it cannot drop the work as unused.
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    // Passes times 524288 bytes. Every benchmark here reports it the same way, so the throughputs
    // can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
    BlowfishWipe(context);
}

// One block call per piece: the plain algorithm without the interleaving.
void BM_BlowfishEncryptPerPiece(benchmark::State& state, Data kind) {
    std::vector<uint8_t> block = Block(kind);
    BlowfishContext context;
    BlowfishInit(context, Key().data(), int32_t(Key().size()));
    for (auto _ : state) {
        for (size_t i = 0; i < kBlock; i += 8) {
            uint32_t l = 0, r = 0;
            // The halves are copied in the machine's byte order; memcpy avoids reading bytes
            // through a pointer of another type. The results come back in l and r and are stored
            // over the same 8 bytes.
            std::memcpy(&l, &block[i], 4);
            std::memcpy(&r, &block[i + 4], 4);
            BlowfishEncrypt(context, l, r);
            std::memcpy(&block[i], &l, 4);
            std::memcpy(&block[i + 4], &r, 4);
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
    BlowfishWipe(context);
}

// OpenSSL 3 keeps Blowfish in the legacy provider.
EVP_CIPHER* FetchOpenSslBlowfish() {
    // Static, so the providers are loaded once and stay for later benchmarks. Loading one
    // explicitly stops OpenSSL from loading the default provider by itself, hence the second call.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    if (legacy == nullptr || base == nullptr)
        return nullptr;
    // The caller owns the result and frees it; null when the cipher is not available.
    return EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
}

// A cipher context of OpenSSL's bf-ecb with the benchmark's 56-byte key and no padding.
EVP_CIPHER_CTX* OpenSslContext(EVP_CIPHER* cipher, bool decrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const int enc = decrypt ? 0 : 1;
    // The order matters: the cipher is set without a key, then the key length, then the key.
    // OpenSSL's Blowfish takes 16 bytes by default, so a key given earlier would not be used at
    // its full 56. With padding on, decryption would hold back the last 8 bytes.
    if (ctx == nullptr || EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_set_key_length(ctx, int(Key().size())) != 1 ||
        EVP_CipherInit_ex(ctx, nullptr, nullptr, Key().data(), nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        // Also correct when the allocation failed, since freeing a null context does nothing.
        EVP_CIPHER_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

// Same work as ours: OpenSSL reads the halves big-endian, so its output with the halves' bytes
// reversed must equal ours.
bool SameCipherAsOurs(EVP_CIPHER_CTX* ctx, const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> theirs(plain.size()), ours(plain.size());
    int written = 0;
    if (EVP_CipherUpdate(ctx, theirs.data(), &written, plain.data(), int(plain.size())) != 1)
        return false;
    std::vector<uint8_t> swapped = plain;
    for (size_t i = 0; i < swapped.size(); i += 4) {
        // Plain bytes 01 02 03 04 05 06 07 08 become 04 03 02 01 08 07 06 05 for our cipher, and
        // OpenSSL's output is turned round in the same way before the two are compared.
        std::reverse(swapped.begin() + i, swapped.begin() + i + 4);
        std::reverse(theirs.begin() + i, theirs.begin() + i + 4);
    }
    BlowfishContext context;
    BlowfishInit(context, Key().data(), int32_t(Key().size()));
    BlowfishEncryptPieces(context, swapped.data(), ours.data(), swapped.size() / 8);
    BlowfishWipe(context);
    // The length is compared too, so a short output does not count as agreement. ECB carries
    // nothing from piece to piece, so after whole pieces the context can go on to the timed loop
    // as it is.
    return written == int(plain.size()) && ours == theirs;
}

void RunOpenSslBfEcb(benchmark::State& state, Data kind, bool decrypt) {
    EVP_CIPHER* cipher = FetchOpenSslBlowfish();
    EVP_CIPHER_CTX* ctx = cipher ? OpenSslContext(cipher, decrypt) : nullptr;
    if (ctx == nullptr) {
        // The context is null here, so only the cipher may need freeing, and that may be null as
        // well.
        EVP_CIPHER_free(cipher);
        state.SkipWithError("OpenSSL bf-ecb unavailable (legacy provider)");
        return;
    }
    std::vector<uint8_t> block = Block(kind);
    // Only an encrypting context can be held against our encryption, so decryption runs without
    // this test.
    if (!decrypt && !SameCipherAsOurs(ctx, block)) {
        // No return is needed: after an error the timed loop makes no pass, and control goes on to
        // free the context and the cipher.
        state.SkipWithError("OpenSSL bf-ecb disagrees with ours");
    }
    for (auto _ : state) {
        int written = 0;
        // In place and over the whole block in one call, to match how our own cipher is measured.
        EVP_CipherUpdate(ctx, block.data(), &written, block.data(), int(kBlock));
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
}

// These wrappers fix the direction, so each one appears under its own name in the results.
void BM_BlowfishEncrypt(benchmark::State& state, Data kind) {
    RunBlowfishPieces(state, kind, false);
}
void BM_BlowfishDecrypt(benchmark::State& state, Data kind) {
    RunBlowfishPieces(state, kind, true);
}
void BM_OpenSslBfEcbEncrypt(benchmark::State& state, Data kind) {
    RunOpenSslBfEcb(state, kind, false);
}
void BM_OpenSslBfEcbDecrypt(benchmark::State& state, Data kind) {
    RunOpenSslBfEcb(state, kind, true);
}

// The second argument becomes part of the name, as in "BM_BlowfishEncrypt/text"; the third is
// passed on as the kind of data.
BENCHMARK_CAPTURE(BM_BlowfishEncrypt, text, Data::Text);
BENCHMARK_CAPTURE(BM_BlowfishEncrypt, binary, Data::Binary);
BENCHMARK_CAPTURE(BM_BlowfishEncrypt, random, Data::Random);
BENCHMARK_CAPTURE(BM_BlowfishDecrypt, text, Data::Text);
BENCHMARK_CAPTURE(BM_BlowfishDecrypt, binary, Data::Binary);
BENCHMARK_CAPTURE(BM_BlowfishDecrypt, random, Data::Random);
// The per-piece form exists for encryption only; set against BM_BlowfishEncrypt on the same data,
// it shows what the block call gains.
BENCHMARK_CAPTURE(BM_BlowfishEncryptPerPiece, text, Data::Text);
BENCHMARK_CAPTURE(BM_BlowfishEncryptPerPiece, binary, Data::Binary);
BENCHMARK_CAPTURE(BM_BlowfishEncryptPerPiece, random, Data::Random);
BENCHMARK_CAPTURE(BM_OpenSslBfEcbEncrypt, text, Data::Text);
BENCHMARK_CAPTURE(BM_OpenSslBfEcbEncrypt, binary, Data::Binary);
BENCHMARK_CAPTURE(BM_OpenSslBfEcbEncrypt, random, Data::Random);
BENCHMARK_CAPTURE(BM_OpenSslBfEcbDecrypt, text, Data::Text);
BENCHMARK_CAPTURE(BM_OpenSslBfEcbDecrypt, binary, Data::Binary);
BENCHMARK_CAPTURE(BM_OpenSslBfEcbDecrypt, random, Data::Random);

}  // namespace
