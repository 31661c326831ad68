#include "archive/block_walk.h"

#include <algorithm>

#include "archive/buffered_input.h"

float FilePercent(uint64_t done, uint32_t fileSize) {
    return fileSize == 0 ? 100.0f : float(std::min(100.0, double(done) / fileSize * 100));
}

// dwFileEndPos lies 4 bytes past the last block, hence the subtraction; ReadRecordInfo has refused
// values small enough to wrap.
BlockWalk::BlockWalk(const RecordInfo& record, uint32_t pieceSize, std::atomic<uint64_t>* bytes)
    : at_(record.firstBlock),
      blocksEnd_(uint64_t(record.dwFileEndPos) - kCrcSize),
      fileSize_(record.dwFileSize),
      pieceSize_(pieceSize),
      bytes_(bytes) {}

template <class Source>
bool BlockWalk::ReadHeader(Source& source, BlockHeader& block, uint32_t& stored) {
    const uint32_t headerSize = pieceSize_ ? kPieceBlockHeaderSize : kBlockHeaderSize;
    uint8_t raw[kPieceBlockHeaderSize];
    // The bound is tested before reading, so a header is never taken from the CRC or the next
    // record.
    if (blocksEnd_ < at_ + headerSize || ReadUpTo(source, raw, headerSize) != headerSize)
        return false;
    ByteReader reader(raw, headerSize);
    if (!ParseBlockHeader(reader, pieceSize_, block) ||
        !CheckBlockFraming(block, pieceSize_, stored))
        return false;
    at_ += headerSize;
    if (bytes_)
        bytes_->fetch_add(headerSize + uint64_t(stored), std::memory_order_relaxed);
    restored_ += block.dwOrigSize;
    // at_ stands behind the header here; the stored bytes are added by Pass.
    return at_ + stored <= blocksEnd_ && stored < kWorkBufferSize;
}

bool BlockWalk::Next(BufferedInput& source, BlockHeader& block, uint32_t& stored) {
    return ReadHeader(source, block, stored);
}

bool BlockWalk::Next(File& source, BlockHeader& block, uint32_t& stored) {
    return ReadHeader(source, block, stored);
}

namespace {

template <class Source>
bool CheckFramingOf(Source& file, const RecordInfo& record, uint32_t pieceSize,
                    uint64_t& restored) {
    BlockWalk walk(record, pieceSize);
    for (;;) {
        // Only the headers are read: each is sought past the data of the one before.
        BlockHeader block;
        uint32_t stored = 0;
        if (!file.Seek(walk.Position()) || !walk.Next(file, block, stored))
            return false;
        walk.Pass(stored);
        if (BlockWalk::IsLast(block)) {
            restored = walk.Restored();
            return walk.EndsWhereDue();
        }
    }
}

}  // namespace

bool CheckRecordBlocks(File& file, const RecordInfo& record, uint32_t pieceSize) {
    uint64_t restored = 0;
    return CheckFramingOf(file, record, pieceSize, restored) && restored == record.dwFileSize;
}

bool CheckRecordBlocks(BufferedInput& input, const RecordInfo& record, uint32_t pieceSize) {
    uint64_t restored = 0;
    return CheckFramingOf(input, record, pieceSize, restored) && restored == record.dwFileSize;
}

bool CheckRecordFraming(BufferedInput& input, const RecordInfo& record, uint32_t pieceSize,
                        uint64_t& restored) {
    return CheckFramingOf(input, record, pieceSize, restored);
}
