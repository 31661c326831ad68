// LZSS coder of the archive's blocks (at most 524288 bytes each). The stream format and the
// compressor's choice of matches are fixed: every implementation must produce and read the same
// bytes. Stream: 32-bit big-endian length, then MSB-first tokens in 16-bit big-endian units
// (literal: 0 + 8 bits; match: 1 + 14 bits offset-3 + length code), 16 zero bits, flush word.
#pragma once

#include <cstdint>
#include <memory>

inline constexpr uint32_t kLzssMaxBlock = 524288;

class LzssCompressor {
  public:
    // Allocates the compressor's chain storage (about 4 MiB, plus 512 KiB that is touched only
    // to prove blocks incompressible) once; Compress reuses it.
    LzssCompressor();
    ~LzssCompressor();
    LzssCompressor(const LzssCompressor&) = delete;
    LzssCompressor& operator=(const LzssCompressor&) = delete;

    // 0..4 choose chain limits 1, 4, 16, 64, 256; any other value (as unsigned) acts as 0.
    void SetCompressionLevel(int32_t level);
    uint32_t ChainLimit() const { return chainLimit_; }

    // Returns 0 with the stream in `output` and its length in `outputLength`; 1 when inputLength
    // is below 32 or above kLzssMaxBlock, or when the stream would not end at least 16 bytes
    // short of the input (output then holds a partial stream to be ignored). `output` must hold
    // inputLength + 64 bytes. Reads no byte outside the input. Allocates nothing per call.
    int Compress(const uint8_t* input, uint8_t* output, uint32_t inputLength,
                 uint32_t& outputLength);

  private:
    struct State;
    std::unique_ptr<State> state_;
    uint32_t chainLimit_ = 1;
};

enum class LzssResult { Ok, Damaged };

class LzssDecompressor {
  public:
    // The length a stream announces; Damaged when fewer than 4 input bytes exist.
    [[nodiscard]] static LzssResult GetUncompressedSize(const uint8_t* input, uint32_t inputLength,
                                                        uint32_t& size);
    // Decodes a stream of `inputLength` bytes into `output` (capacity `outputCapacity`) and
    // stores the produced length (the header's length) in outputLength. Damaged when the input
    // has no 4-byte header, the announced length exceeds the capacity, a match reaches before
    // the output's start or past the announced length, or the input ends before the last token
    // is complete. The 16 zero bits and the flush word after the last token are not needed: a
    // stream cut after its last token still decodes. Never reads or writes outside the two
    // buffers and writes only output[0, announced length); after Damaged the output's content
    // is unspecified and outputLength is 0. Allocates nothing.
    [[nodiscard]] static LzssResult Decompress(const uint8_t* input, uint32_t inputLength,
                                               uint8_t* output, uint32_t outputCapacity,
                                               uint32_t& outputLength);
};
