// The plain LZSS compressor for tests to compare the fast one with; nothing here is optimised.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace lzss_reference {

using Bytes = std::vector<uint8_t>;

// The plain algorithm, step by step: linked chain nodes recycled through a node cache, a 32-bit
// bit buffer emitting 16-bit units, hashes over missing bytes taken as 0. The fast compressor
// must match it byte for byte.
class ReferenceCompressor {
  public:
    // The cast turns negative levels into huge values, so they take the limit 1 like levels above
    // 4.
    explicit ReferenceCompressor(int32_t level) {
        static const uint32_t kLimits[] = {1, 4, 16, 64, 256};
        chainLimit_ = uint32_t(level) < 5 ? kLimits[level] : 1;
    }
    ~ReferenceCompressor() { FreeCache(); }

    // Returns 0 and the stream, or 1.
    int Compress(const Bytes& in, Bytes& out) {
        in_ = &in;
        // The give-up check runs only between tokens. The longest match, 16385 bytes, takes 545
        // bits, so a stream can end up to 59 bytes past the input's length, within the 64 spare
        // ones.
        out_.assign(in.size() + 64, 0);
        compressedLength_ = bitBuffer_ = bitCount_ = 0;
        const uint32_t n = uint32_t(in.size());
        if (n < 32)
            return 1;
        WriteBits(n >> 16, 16);
        WriteBits(n & 0xFFFF, 16);
        heads_.fill(nullptr);
        uint32_t p = 0;
        while (p < n) {
            // n is at least 32 here, so n - 16 cannot wrap.
            if (compressedLength_ >= n - 16) {
                ReleaseChains();
                return 1;
            }
            uint32_t offset, length;
            FindMatch(p, offset, length);
            uint32_t k;
            if (length > 0) {
                WriteBits(1, 1);
                // A match never overlaps its source, so its offset is at least its length, thus 3
                // or more. The largest, 16385, is written as 16382 and fits 14 bits.
                WriteBits(offset - 3, 14);
                WriteMatchLength(length);
                k = length;
            } else {
                WriteBits(0, 1);
                WriteBits(in[p], 8);
                k = 1;
            }
            // Positions inside a match are inserted too, and only after the search, so a position
            // never finds itself.
            for (uint32_t q = p; q < p + k; ++q)
                InsertPosition(HashAt(q), q, Lowest(q));
            p += k;
        }
        // For 32 zeros the tokens end at bit 145; these 16 bits make 161, of which 18 bytes are
        // already out, and the flush adds 4 for 22.
        WriteBits(0, 16);
        FlushBits();
        out_.resize(compressedLength_);
        out = out_;
        ReleaseChains();
        return 0;
    }

  private:
    struct HashNode {
        uint32_t Position;
        HashNode* Next;
    };

    // The reach shrinks at the border: position 16385 still sees 0, while 16386 sees back only to
    // 6.
    static uint32_t Lowest(uint32_t p) { return p < 16386 ? 0 : p - 16380; }

    uint32_t Byte(uint32_t i) const { return i < in_->size() ? (*in_)[i] : 0; }
    // The 12-bit result indexes heads_. Different triples can share a hash, so FindMatch compares
    // the bytes themselves.
    uint32_t HashAt(uint32_t p) const {
        uint32_t x = (((Byte(p) * 16) ^ Byte(p + 1)) * 16) ^ Byte(p + 2);
        return ((x * 40543u) >> 4) & 0xFFF;
    }

    void WriteBits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bitBuffer_ = (bitBuffer_ << 1) | ((value >> i) & 1);
            if (++bitCount_ == 32) {
                out_[compressedLength_++] = uint8_t(bitBuffer_ >> 24);
                out_[compressedLength_++] = uint8_t(bitBuffer_ >> 16);
                // The low 16 bits stay pending. From the header on the count is thus 16 to 31
                // between calls, which keeps the shift in FlushBits below 32.
                bitCount_ -= 16;
            }
        }
    }
    void FlushBits() {
        bitBuffer_ <<= 32 - bitCount_;
        for (int shift = 24; shift >= 0; shift -= 8) {
            out_[compressedLength_++] = uint8_t(bitBuffer_ >> shift);
        }
        bitCount_ = 0;
    }
    // An all-ones field means that a longer field follows. Length 12 gives n = 9, written 11 110;
    // length 13 gives n = 10, written 11 111 00000.
    void WriteMatchLength(uint32_t length) {
        uint32_t n = length - 3;
        if (n < 3) {
            WriteBits(n, 2);
            return;
        }
        WriteBits(3, 2);
        if (n < 10) {
            WriteBits(n - 3, 3);
            return;
        }
        WriteBits(7, 3);
        if (n < 41) {
            WriteBits(n - 10, 5);
            return;
        }
        WriteBits(31, 5);
        if (n < 296) {
            WriteBits(n - 41, 8);
            return;
        }
        WriteBits(255, 8);
        uint32_t q = n - 296;
        for (uint32_t i = 0; i < q / 255; ++i)
            WriteBits(255, 8);
        // The remainder is below 255 and so ends the run, even when it is 0: q = 255 is written as
        // 255, then 0.
        WriteBits(q % 255, 8);
    }

    void FindMatch(uint32_t p, uint32_t& offset, uint32_t& length) const {
        const Bytes& in = *in_;
        const uint32_t n = uint32_t(in.size());
        uint32_t best = 0, bestOffset = 0;
        const uint32_t low = Lowest(p);
        for (HashNode* node = heads_[HashAt(p)]; node; node = node->Next) {
            // Skips instead of stopping: InsertPosition overwrites nodes in place, so a chain is
            // not sorted by position.
            if (node->Position < low)
                continue;
            uint32_t m = 0;
            while (node->Position + m < p && p + m < n && in[node->Position + m] == in[p + m]) {
                ++m;
            }
            // On a tie the node earlier in the chain wins, so the chain's order shows in the
            // stream.
            if (m > best) {
                best = m;
                bestOffset = p - node->Position;
            }
        }
        if (best < 3)
            best = 0;
        offset = bestOffset;
        length = best;
    }

    // Drops nodes out of reach, then appends p or overwrites a node. A chain grows to chainLimit_
    // + 1 nodes, and the last one is not considered for overwriting. With limit 1, inserting 10,
    // 20, 30 and 40 gives 10; 10, 20; 30, 20; 40, 20.
    void InsertPosition(uint32_t h, uint32_t p, uint32_t low) {
        for (HashNode** link = &heads_[h]; *link;) {
            if ((*link)->Position < low) {
                HashNode* gone = *link;
                *link = gone->Next;
                Release(gone);
            } else {
                link = &(*link)->Next;
            }
        }
        if (!heads_[h]) {
            heads_[h] = NewNode(p);
            return;
        }
        HashNode* oldest = nullptr;
        HashNode* node = heads_[h];
        for (uint32_t visited = 0; visited < chainLimit_; ++visited, node = node->Next) {
            if (!oldest || node->Position < oldest->Position)
                oldest = node;
            if (!node->Next) {
                node->Next = NewNode(p);
                return;
            }
        }
        oldest->Position = p;
    }

    HashNode* NewNode(uint32_t p) {
        HashNode* node;
        if (!cache_.empty()) {
            node = cache_.back();
            cache_.pop_back();
        } else {
            node = new HashNode;
        }
        node->Position = p;
        node->Next = nullptr;
        return node;
    }
    void Release(HashNode* node) {
        if (cache_.size() < 4096) {
            cache_.push_back(node);
        } else {
            delete node;
        }
    }
    // Runs on both exits after the heads are in use. It leaves them null and the cache empty, so
    // the next call can refill heads_ without leaking and the destructor need not walk chains.
    void ReleaseChains() {
        for (HashNode*& head : heads_) {
            while (head) {
                HashNode* next = head->Next;
                Release(head);
                head = next;
            }
        }
        FreeCache();
    }
    void FreeCache() {
        for (HashNode* node : cache_)
            delete node;
        cache_.clear();
    }

    const Bytes* in_ = nullptr;
    Bytes out_;
    uint32_t chainLimit_;
    uint32_t compressedLength_ = 0, bitBuffer_ = 0, bitCount_ = 0;
    std::array<HashNode*, 4096> heads_{};
    std::vector<HashNode*> cache_;
};

}  // namespace lzss_reference
