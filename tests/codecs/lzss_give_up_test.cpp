#include "codecs/lzss_give_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/cpu_features.h"
#include "codecs/lzss.h"
#include "codecs/lzss_reference.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Random bytes in which a share of the tokens (per mille) copy 3 to `longest` bytes from up to
// 16000 bytes back: from incompressible to compressible through the give-up threshold.
Bytes PartlyRepeated(uint32_t n, uint32_t perMille, uint32_t longest, uint64_t seed) {
    Bytes noise = RandomBytes(n, seed), out;
    out.reserve(n);
    uint64_t state = seed * 7919 + 1;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    };
    size_t i = 0;
    while (out.size() < n) {
        if (out.size() > 16 && next() % 1000 < perMille) {
            const uint32_t length = 3 + next() % (longest - 2);
            const size_t back = 3 + next() % std::min<size_t>(out.size() - 3, 16000);
            for (uint32_t k = 0; k < length && out.size() < n; ++k)
                out.push_back(out[out.size() - back]);
        } else {
            out.push_back(noise[i++ % n]);
        }
    }
    return out;
}

struct Sample {
    std::string name;
    Bytes data;
};

std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    for (uint32_t n : {32u, 33u, 100u, 4096u, 65536u, 100001u, kLzssMaxBlock})
        samples.push_back({"random " + std::to_string(n), RandomBytes(n, n)});
    // Through the threshold: the share of copies decides, short copies save least per repeat.
    for (uint32_t n : {20000u, 200000u})
        for (uint32_t perMille : {5u, 20u, 40u, 60u, 80u, 100u, 120u, 150u, 200u, 300u})
            for (uint32_t longest : {3u, 5u, 12u})
                samples.push_back({"copies " + std::to_string(n) + "/" + std::to_string(perMille) +
                                       "/" + std::to_string(longest),
                                   PartlyRepeated(n, perMille, longest, n + perMille + longest)});
    samples.push_back({"text", TextBytes(100000, 3)});
    samples.push_back({"binary", BinaryBytes(100000, 4)});
    samples.push_back({"zeros", Bytes(50000, 0)});
    return samples;
}

// The proof may only claim what the plain algorithm does, and it should claim it for noise;
// the compressor, which tries it on blocks that look incompressible, still matches the plain
// algorithm.
TEST(LzssGiveUpTest, ClaimsOnlyBlocksThePlainAlgorithmGivesUp) {
    std::vector<uint64_t> scratch(kLzssGiveUpScratchWords, 0);
    LzssCompressor fast;
    int claims = 0, givenUp = 0;
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        const uint32_t n = uint32_t(s.data.size());
        const bool claim = LzssProvesGiveUp(s.data.data(), n, scratch.data());
        for (int32_t level : {0, 1, 4}) {
            lzss_reference::ReferenceCompressor reference(level);
            Bytes expected;
            const int result = reference.Compress(s.data, expected);
            if (claim) {
                EXPECT_EQ(result, 1) << "level " << level;
            }
            givenUp += result == 1 && level == 0;
            fast.SetCompressionLevel(level);
            Bytes out(n + 64);
            uint32_t length = 0;
            ASSERT_EQ(fast.Compress(s.data.data(), out.data(), n, length), result)
                << "level " << level;
            if (result == 0) {
                out.resize(length);
                ASSERT_EQ(out, expected) << "level " << level;
            }
        }
        claims += claim;
        if (s.name.rfind("random ", 0) == 0 && n >= 4096) {
            EXPECT_TRUE(claim);
            if (n >= 4098) {
                EXPECT_TRUE(LzssSampleLooksIncompressible(s.data.data(), n));
            }
        }
        for (uint64_t word : scratch)
            ASSERT_EQ(word, 0u);
    }
    // The threshold cases must include blocks on both sides and some the proof cannot settle.
    EXPECT_GT(claims, 5);
    EXPECT_GT(givenUp, claims);
}

// The count of distinct keys has a path for the popcount instruction; without it the proof must
// claim the same blocks.
TEST(LzssGiveUpTest, ClaimsTheSameWithoutThePopcountInstruction) {
    const CpuFeatures detected = GetCpuFeatures();
    CpuFeatures portable = detected;
    portable.popcnt = false;
    std::vector<uint64_t> scratch(kLzssGiveUpScratchWords, 0);
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        const uint32_t n = uint32_t(s.data.size());
        const bool claim = LzssProvesGiveUp(s.data.data(), n, scratch.data());
        SetCpuFeaturesForTesting(portable);
        const bool portableClaim = LzssProvesGiveUp(s.data.data(), n, scratch.data());
        SetCpuFeaturesForTesting(detected);
        EXPECT_EQ(portableClaim, claim);
        for (uint64_t word : scratch)
            ASSERT_EQ(word, 0u);
    }
}

TEST(LzssGiveUpTest, SampleTellsNoiseFromCompressibleData) {
    EXPECT_TRUE(LzssSampleLooksIncompressible(RandomBytes(100000, 1).data(), 100000));
    EXPECT_FALSE(LzssSampleLooksIncompressible(TextBytes(100000, 2).data(), 100000));
    EXPECT_FALSE(LzssSampleLooksIncompressible(BinaryBytes(100000, 3).data(), 100000));
    EXPECT_FALSE(LzssSampleLooksIncompressible(RandomBytes(4097, 4).data(), 4097));  // too short
}

}  // namespace
