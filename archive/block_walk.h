// Walking the blocks of one record: the one place that reads a block header, checks it against
// the record's end and knows when the last block is reached. The index check, the sequential,
// parallel and read-ahead restores all step through a record with it.
#pragma once

#include <atomic>
#include <cstdint>

#include "archive/format.h"

class BufferedInput;

// How much of a file of `fileSize` bytes the `done` bytes restored so far are, in percent.
float FilePercent(uint64_t done, uint32_t fileSize);

// The blocks of a record read by ReadRecordInfo, first to last. The walk keeps its own copy of
// what it needs of the record, so the record may go while it walks.
class BlockWalk {
  public:
    // `bytes`, when given, counts each block's header and stored bytes as its header is read.
    BlockWalk(const RecordInfo& record, uint32_t pieceSize, std::atomic<uint64_t>* bytes = nullptr);

    // Reads the block header where `source` stands (the walk's Position()) and checks that the
    // header and the block it announces end by the record's blocks' end and that the block fits
    // the work buffers; the position moves past the header. False on any damage.
    bool Next(BufferedInput& source, BlockHeader& block, uint32_t& stored);
    bool Next(File& source, BlockHeader& block, uint32_t& stored);
    // The caller has read (or passed by) the `stored` bytes of the block just read.
    void Pass(uint32_t stored) { at_ += stored; }

    // The last block is the first that is not full.
    static bool IsLast(const BlockHeader& block) { return block.dwOrigSize != kBlockSize; }
    // After the last block: it ended where the CRC or the next record begins.
    bool EndsWhereDue() const { return at_ == blocksEnd_; }
    // After the last block: the blocks restore exactly the record's dwFileSize bytes (each
    // block's decoding is checked against its own dwOrigSize).
    bool RestoresFileSize() const { return restored_ == fileSize_; }
    uint64_t Restored() const { return restored_; }
    uint64_t Position() const { return at_; }
    // How much of the file the blocks read so far restore, in percent.
    float Percent() const { return FilePercent(restored_, fileSize_); }

  private:
    template <class Source>
    bool ReadHeader(Source& source, BlockHeader& block, uint32_t& stored);

    uint64_t at_;
    uint64_t blocksEnd_;
    uint64_t restored_ = 0;
    uint32_t fileSize_;
    uint32_t pieceSize_;
    std::atomic<uint64_t>* bytes_;
};

// Walks the block headers of a record read by ReadRecordInfo (the file at record.firstBlock)
// without reading their data: every block's framing must hold, the last block (the first whose
// dwOrigSize is below 524288) must end exactly at E - 4, where the CRC or the next record
// begins, and the blocks must restore dwFileSize bytes. False: the record is damaged. Leaves the
// file position undefined.
[[nodiscard]] bool CheckRecordBlocks(File& file, const RecordInfo& record, uint32_t pieceSize);
[[nodiscard]] bool CheckRecordBlocks(BufferedInput& input, const RecordInfo& record,
                                     uint32_t pieceSize);
// The framing checks alone; `restored` is what the blocks say they restore, for a caller that
// tells a size that disagrees apart from a record it cannot read past.
[[nodiscard]] bool CheckRecordFraming(BufferedInput& input, const RecordInfo& record,
                                      uint32_t pieceSize, uint64_t& restored);
