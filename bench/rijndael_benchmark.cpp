// Rijndael-256 ECB as the archive uses it: one schedule, one call over a 524288-byte block of
// 32-byte pieces, in place; each path forced in turn. OpenSSL's AES-256-ECB (EVP) runs over the
// same blocks in the same run for scale.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "codecs/cpu_features.h"
#include "codecs/rijndael.h"
#include "test_data.h"

namespace {

// Times encryption and decryption of one block under each of three processor paths, with OpenSSL's
// EVP interface as the yardstick. ScopedPath edits the process-wide processor feature set before
// the key is set up and puts it back on return, so benchmarks must run one after another. Both
// ciphers share Key and draw equal blocks from Block. The work sits in two templates on direction,
// and thin named wrappers make them available for registration.
constexpr size_t kBlock = 524288;
// 524288 / 32 = 16384 pieces handed over in one call.
constexpr size_t kPieces = kBlock / kRijndaelBlock;

enum class Data { Text, Binary, Random };
// Vaes: the 256-bit rounds.
enum class Path { Portable, AesNi, Vaes };

// Returns a new vector on each call, because the ciphers overwrite their input; the fixed seeds
// still give every benchmark the same starting bytes.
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

const std::vector<uint8_t>& Key() {
    static const std::vector<uint8_t> key = RandomBytes(32, 4);
    return key;
}

// Forces one path for the benchmark's duration; false when the processor lacks it.
class ScopedPath {
  public:
    // Only ever switches features off, starting from those found: Portable clears aesni, AesNi
    // clears vaes, and Vaes leaves the set as it was. The caller must check available() before
    // timing, since an unsupported path does not stop construction.
    explicit ScopedPath(Path path) : saved_(GetCpuFeatures()) {
        CpuFeatures f = saved_;
        if (path == Path::Portable)
            f.aesni = false;
        // The 256-bit path needs the AES-NI, SSSE3 and SSE4.1 features as well as vaes. On a
        // processor with those three but no vaes, Portable and AesNi are available and Vaes is
        // not.
        available_ = path == Path::Portable ||
                     (f.aesni && f.ssse3 && f.sse41 && (path == Path::AesNi || f.vaes));
        if (path != Path::Vaes)
            f.vaes = false;
        SetCpuFeaturesForTesting(f);
    }
    // Without this, one Portable run would leave aesni off, and later AesNi and Vaes benchmarks
    // would be skipped as unsupported.
    ~ScopedPath() { SetCpuFeaturesForTesting(saved_); }
    bool available() const { return available_; }

  private:
    CpuFeatures saved_;
    bool available_ = false;
};

// Decrypt is a compile-time constant, so testing it inside the timed loop costs nothing.
template <bool Decrypt>
void BM_Rijndael(benchmark::State& state, Path path, Data kind) {
    // Made before the key schedule, so that key set-up and the timed loop both see the forced
    // features.
    ScopedPath scoped(path);
    if (!scoped.available()) {
        state.SkipWithError("this processor lacks the path's instructions");
        return;
    }
    std::vector<uint8_t> block = Block(kind);
    AesContext context;
    // Each direction has its own schedule set-up, which must match the call made in the loop.
    if (Decrypt) {
        AesSetDecryptKey(Key().data(), 32, context);
    } else {
        AesSetEncryptKey(Key().data(), 32, context);
    }
    for (auto _ : state) {
        if (Decrypt) {
            // Source and target are the same, so each iteration works on the previous one's
            // output; the data kind describes only the first pass.
            AesDecryptPieces(block.data(), block.data(), kPieces, context);
        } else {
            AesEncryptPieces(block.data(), block.data(), kPieces, context);
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
    AesWipe(context);
}

template <bool Decrypt>
void BM_OpenSslAes256Ecb(benchmark::State& state, Data kind) {
    std::vector<uint8_t> block = Block(kind);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The IV is null because ECB uses none.
    const int ok = Decrypt
                       ? EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, Key().data(), nullptr)
                       : EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, Key().data(), nullptr);
    if (ok != 1) {
        EVP_CIPHER_CTX_free(ctx);
        state.SkipWithError("EVP set-up failed");
        return;
    }
    // With padding on, decryption would hold back the last 16 bytes of each call. Off, and with
    // the block a multiple of 16, each update returns all 524288 bytes and no final call is
    // needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : state) {
        int written = 0;
        if (Decrypt) {
            EVP_DecryptUpdate(ctx, block.data(), &written, block.data(), int(kBlock));
        } else {
            EVP_EncryptUpdate(ctx, block.data(), &written, block.data(), int(kBlock));
        }
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
    EVP_CIPHER_CTX_free(ctx);
}

// Plain functions give the reports readable names, such as BM_RijndaelEncrypt/aesni_text, in place
// of template arguments.
void BM_RijndaelEncrypt(benchmark::State& state, Path path, Data kind) {
    BM_Rijndael<false>(state, path, kind);
}
void BM_RijndaelDecrypt(benchmark::State& state, Path path, Data kind) {
    BM_Rijndael<true>(state, path, kind);
}
void BM_OpenSslAes256EcbEncrypt(benchmark::State& state, Data kind) {
    BM_OpenSslAes256Ecb<false>(state, kind);
}
void BM_OpenSslAes256EcbDecrypt(benchmark::State& state, Data kind) {
    BM_OpenSslAes256Ecb<true>(state, kind);
}

BENCHMARK_CAPTURE(BM_RijndaelEncrypt, aesni_text, Path::AesNi, Data::Text);
BENCHMARK_CAPTURE(BM_RijndaelEncrypt, aesni_binary, Path::AesNi, Data::Binary);
BENCHMARK_CAPTURE(BM_RijndaelEncrypt, aesni_random, Path::AesNi, Data::Random);
BENCHMARK_CAPTURE(BM_RijndaelEncrypt, vaes_text, Path::Vaes, Data::Text);
BENCHMARK_CAPTURE(BM_RijndaelEncrypt, vaes_binary, Path::Vaes, Data::Binary);
BENCHMARK_CAPTURE(BM_RijndaelEncrypt, vaes_random, Path::Vaes, Data::Random);
BENCHMARK_CAPTURE(BM_RijndaelDecrypt, aesni_text, Path::AesNi, Data::Text);
BENCHMARK_CAPTURE(BM_RijndaelDecrypt, aesni_binary, Path::AesNi, Data::Binary);
BENCHMARK_CAPTURE(BM_RijndaelDecrypt, aesni_random, Path::AesNi, Data::Random);
BENCHMARK_CAPTURE(BM_RijndaelDecrypt, vaes_text, Path::Vaes, Data::Text);
BENCHMARK_CAPTURE(BM_RijndaelDecrypt, vaes_binary, Path::Vaes, Data::Binary);
BENCHMARK_CAPTURE(BM_RijndaelDecrypt, vaes_random, Path::Vaes, Data::Random);
BENCHMARK_CAPTURE(BM_RijndaelEncrypt, portable_text, Path::Portable, Data::Text);
BENCHMARK_CAPTURE(BM_RijndaelEncrypt, portable_binary, Path::Portable, Data::Binary);
BENCHMARK_CAPTURE(BM_RijndaelEncrypt, portable_random, Path::Portable, Data::Random);
BENCHMARK_CAPTURE(BM_RijndaelDecrypt, portable_text, Path::Portable, Data::Text);
BENCHMARK_CAPTURE(BM_RijndaelDecrypt, portable_binary, Path::Portable, Data::Binary);
BENCHMARK_CAPTURE(BM_RijndaelDecrypt, portable_random, Path::Portable, Data::Random);
// OpenSSL chooses its own implementation here; ScopedPath is not involved.
BENCHMARK_CAPTURE(BM_OpenSslAes256EcbEncrypt, text, Data::Text);
BENCHMARK_CAPTURE(BM_OpenSslAes256EcbEncrypt, binary, Data::Binary);
BENCHMARK_CAPTURE(BM_OpenSslAes256EcbEncrypt, random, Data::Random);
BENCHMARK_CAPTURE(BM_OpenSslAes256EcbDecrypt, text, Data::Text);
BENCHMARK_CAPTURE(BM_OpenSslAes256EcbDecrypt, binary, Data::Binary);
BENCHMARK_CAPTURE(BM_OpenSslAes256EcbDecrypt, random, Data::Random);

}  // namespace
