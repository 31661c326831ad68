// The LZSS decoder on any bytes, against its contract: it stays inside both buffers and, when it
// succeeds, produces exactly the length the stream announces. The same input also goes through
// the compressor, whose stream must decode back to the input and, for inputs of up to 64 KiB,
// be the plain reference compressor's byte for byte (same result, same matches).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/lzss.h"
#include "codecs/lzss_reference.h"
#include "fuzz_support.h"

namespace {

// Exactly the extractor's capacity, so that a stream cannot be larger than the real buffer.
constexpr uint32_t kCapacity = 1048576;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<uint8_t[]> output(new uint8_t[kCapacity]);
    static LzssCompressor compressor;
    if (size > kLzssMaxBlock)
        return 0;
    const uint32_t length = uint32_t(size);

    uint32_t announced = 0;
    const bool hasHeader =
        LzssDecompressor::GetUncompressedSize(data, length, announced) == LzssResult::Ok;
    uint32_t produced = 12345;
    const LzssResult result =
        LzssDecompressor::Decompress(data, length, output.get(), kCapacity, produced);
    if (result == LzssResult::Ok) {
        FuzzCheck(hasHeader && produced == announced && produced <= kCapacity,
                  "decoded length differs from the announced one");
    } else {
        FuzzCheck(produced == 0, "a damaged stream left a length");
    }

    // A small capacity: the announced length decides, never an overrun (ASan watches).
    std::unique_ptr<uint8_t[]> small(new uint8_t[64]);
    uint32_t smallProduced = 0;
    const LzssResult smallResult =
        LzssDecompressor::Decompress(data, length, small.get(), 64, smallProduced);
    FuzzCheck(smallResult == LzssResult::Damaged || smallProduced <= 64, "small capacity");

    // Round trip at a level taken from the first byte.
    if (size >= 1) {
        const int32_t level = int32_t(data[0] % 5);
        compressor.SetCompressionLevel(level);
        std::unique_ptr<uint8_t[]> packed(new uint8_t[size + 64]);
        uint32_t packedLength = 0;
        const int packedResult = compressor.Compress(data, packed.get(), length, packedLength);
        // The reference is slow (bit by bit, linked chains): small inputs only.
        if (size <= 65536) {
            lzss_reference::ReferenceCompressor reference(level);
            std::vector<uint8_t> expected;
            const int expectedResult =
                reference.Compress(std::vector<uint8_t>(data, data + size), expected);
            FuzzCheck(packedResult == expectedResult, "result differs from the reference");
            FuzzCheck(packedResult != 0 ||
                          (expected.size() == packedLength &&
                           std::memcmp(expected.data(), packed.get(), packedLength) == 0),
                      "stream differs from the reference");
        }
        if (packedResult == 0) {
            // The give-up test comes before each token, so the last one and the end words may
            // pass n - 16; the caller's n + 64 bytes bound the stream.
            FuzzCheck(packedLength <= length + 64, "compressed stream past its buffer");
            uint32_t back = 0;
            FuzzCheck(LzssDecompressor::Decompress(packed.get(), packedLength, output.get(),
                                                   kCapacity, back) == LzssResult::Ok,
                      "own stream refused");
            FuzzCheck(back == length && std::memcmp(output.get(), data, size) == 0,
                      "round trip differs");
        }
    }
    return 0;
}
