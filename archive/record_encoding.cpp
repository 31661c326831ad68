#include "archive/record_encoding.h"

#include <cstring>

#include "archive/block_cipher.h"
#include "archive/pipeline.h"
#include "codecs/lzss.h"
#include "codecs/veltra.h"
#include "platform/code_page.h"
#include "platform/file.h"

std::string StoredName(const char* entry, const std::string& lastFolder, int32_t attribs,
                       bool append) {
    std::string native;
    if (attribs & PKG_ATTR_PATHS) {
        native = append ? std::string(entry) : lastFolder + entry;
    } else {
        const char* name = std::strrchr(entry, '\\');
        native = name ? std::string(name + 1) : std::string(entry);
    }
    return NameToStored(native);
}

void EncodeRecordHead(VeltraCipher& veltra, const std::string& stored, const FileStatus& status,
                      int32_t attribs, RecordHead& head) {
    ByteWriter w(head.bytes);
    w.PutU16(uint16_t(stored.size()));
    uint8_t* name = head.bytes + w.Offset();
    w.PutBytes(stored.data(), stored.size());
    veltra.Encrypt(name, name, int32_t(stored.size()));
    head.sizeAt = uint32_t(w.Offset());
    w.PutU32(uint32_t(status.size));
    w.PutU32(0);
    w.PutU32(0);
    if (attribs & PKG_ATTR_TIMES) {
        w.PutU32(status.creation.dwLowDateTime);
        w.PutU32(status.creation.dwHighDateTime);
        w.PutU32(status.lastWrite.dwLowDateTime);
        w.PutU32(status.lastWrite.dwHighDateTime);
    }
    head.size = uint32_t(w.Offset());
}

// D counts the bytes after its own field: with D at 100 and blocks ending at 1000, D is 896 and E
// 1004.
void EncodeRecordPatch(uint32_t total, uint64_t offsetOfD, uint64_t end, uint8_t (&patch)[12]) {
    StoreLE32(patch, total);
    StoreLE32(patch + 4, uint32_t(end - offsetOfD - 4));
    StoreLE32(patch + 8, uint32_t(end + 4));
}

uint8_t* EncodeBlock(LzssCompressor* compressor, BlockCipher& cipher,
                     const VeltraKeystream* keystream, uint8_t* input, uint8_t* output,
                     uint32_t got, BlockHeader& block, uint32_t& storedSize) {
    block = BlockHeader{};
    block.dwOrigSize = got;
    uint8_t* data = input;  // a stored block is encrypted where it was read
    uint32_t packed = 0;
    // Compression comes before encryption, so falling back to `input` still finds plain bytes
    // there.
    if (compressor && compressor->Compress(input, output, got, packed) == 0) {
        block.bCompression = 1;
        block.dwDeflSize = packed;
        data = output;
    } else {
        block.dwDeflSize = got;
    }
    // Gap and stored size follow the packed length, not `got`.
    block.dwBlockGap = cipher.Gap(block.dwDeflSize);
    storedSize = cipher.StoredSize(block.dwDeflSize);
    if (keystream)
        keystream->Encrypt(data, block.dwDeflSize);
    else
        cipher.Encrypt(data, block.dwDeflSize);
    return data;
}
