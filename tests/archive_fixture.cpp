#include "archive_fixture.h"

#include <cstring>
#include <fstream>

#include "archive/archive_job.h"
#include "archive/archive_writer.h"
#include "archive/block_cipher.h"
#include "archive/file_collection.h"
#include "archive/job_values.h"
#include "archive/pipeline.h"
#include "archive/reporter.h"
#include "codecs/crc32.h"
#include "codecs/key_stretch.h"
#include "codecs/lzss.h"
#include "codecs/veltra.h"

namespace {

// Stands in when the caller gives no reporter: messages vanish, and an overwrite question is
// answered as Closed, so nothing waits for a user.
class SilentReporter : public JobReporter {
  public:
    void ShowMessage(const std::string&, MessageIcon) override {}
    OverwriteAnswer AskOverwrite(const std::string&) override { return OverwriteAnswer::Closed; }
};

bool RunWriter(const std::string& source, const std::string& archive, const PackOptions& options,
               int32_t mode, FilePackage* files, JobReporter* reporter, PackStatus* status) {
    SilentReporter silent;
    ArchiveJob job;
    job.algorithm = int32_t(options.algorithm);
    job.level = options.level;
    job.threads = options.threads ? options.threads : ResolveWorkerThreads();
    job.files = files;
    job.runState = &RunState;
    job.control = options.control;
    job.skipUnreadable = options.skipUnreadable;
    job.walkWhilePacking = options.walkWhilePacking;
    job.counters = {&JobProgress, &FileProgress, &JobBytes};
    MkPkgParam param;
    param.sSource = source.c_str();
    param.sTarget = archive.c_str();
    param.sPassword = options.password.c_str();
    param.iPasswordLength = int32_t(options.password.size());
    param.iPkgAttribs = options.attribs;
    param.iMode = mode;
    // A cancel left from an earlier call does not reach this one, nor one asked for in it the
    // next.
    RunState = Idle;
    const bool ok = PackArchive(param, job, reporter ? *reporter : silent, status);
    RunState = Idle;
    return ok;
}

}  // namespace

bool PackFolder(const std::string& folder, const std::string& archive, const PackOptions& options,
                JobReporter* reporter, PackStatus* status) {
    return RunWriter(folder, archive, options, 0, nullptr, reporter, status);
}

bool PackFiles(const std::string& root, const std::vector<std::string>& files,
               const std::string& archive, const PackOptions& options, bool append,
               JobReporter* reporter, PackStatus* status) {
    FilePack pack;
    FilePackage list;
    if (!pack.Initialize(list))
        return false;
    char scratch[260];
    // Each name is taken by value because its slashes are rewritten: "sub/b.txt" is added as
    // "sub\b.txt". All names are added before the writer starts, so a refused name ends the call
    // with the archive untouched and the partial list destroyed.
    for (std::string name : files) {
        for (char& c : name)
            if (c == '/')
                c = '\\';
        if (!pack.AddFile(root.c_str(), int(root.size()), scratch, int(root.size()), name.c_str(),
                          list)) {
            pack.Destroy(list);
            return false;
        }
    }
    const bool ok = RunWriter(root, archive, options,
                              append ? PKG_MODE_APPEND | PKG_MODE_FILELIST : PKG_MODE_FILELIST,
                              &list, reporter, status);
    pack.Destroy(list);  // empty unless the writer refused before taking it over
    return ok;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool ParseArchive(const std::string& path, const std::string& password, ParsedArchive& out) {
    // Clears what an earlier call left, since records are appended and an old error would outlive
    // a success.
    out = ParsedArchive{};
    auto failWith = [&](const std::string& what, uint64_t at) {
        out.error = what + " at " + std::to_string(at);
        return false;
    };
    File file;
    if (!file.Open(path, FileMode::ReadShared) || !file.Size(out.size))
        return failWith("cannot open", 0);
    VeltraCipher veltra;
    if (!SetUpMetadataCipher(veltra, password.c_str(), int32_t(password.size())))
        return failWith("password length", 0);
    if (ReadArchiveHeader(file, veltra, PasswordDigest(password.c_str()), out.header) !=
        HeaderStatus::Ok)
        return failWith("header refused", 0);
    const int32_t attribs = out.header.iPkgAttribs;
    BlockCipher cipher;
    if (!cipher.Init(out.header.dwEncryptAlgo, password.c_str(), int32_t(password.size()), false,
                     &veltra))
        return failWith("unknown algorithm", 16);
    const uint32_t piece = cipher.Piece();
    std::vector<uint8_t> stored(kWorkBufferSize), plain(kWorkBufferSize);

    uint64_t next = kHeaderSize;
    for (;;) {
        if (!file.Seek(next))
            return failWith("seek", next);
        ParsedRecord rec;
        uint32_t bad = 0;
        const RecordStatus status = ReadRecordInfo(file, veltra, attribs, out.size, rec.info, bad);
        if (status == RecordStatus::End)
            break;
        if (status != RecordStatus::Ok)
            return failWith("record", next);
        // A record starts with a 2-byte name length and the name, then come 4-byte fields. At
        // position 100 with a name length of 5, offsetOfSize is 107, offsetOfD 111, offsetOfE 115
        // and offsetOfTimes 119.
        rec.offsetOfSize = rec.info.position + 2 + rec.info.usFileNameLen;
        rec.offsetOfD = rec.offsetOfSize + 4;
        rec.offsetOfE = rec.offsetOfD + 4;
        rec.offsetOfTimes = rec.offsetOfE + 4;

        uint32_t crc = 0xFFFFFFFFu;
        uint64_t at = rec.info.firstBlock;
        for (;;) {
            ParsedBlock block;
            block.offset = at;
            uint8_t head[kPieceBlockHeaderSize];
            // A piece size of 0 selects the plain block header, any other the piece one. head is
            // sized for the latter, so that must not become the shorter of the two.
            const size_t headSize = piece ? kPieceBlockHeaderSize : kBlockHeaderSize;
            if (!file.Seek(at) || ReadUpTo(file, head, headSize) != headSize)
                return failWith("block header", at);
            ByteReader r(head, headSize);
            if (!ParseBlockHeader(r, piece, block.header) ||
                !CheckBlockFraming(block.header, piece, block.storedSize))
                return failWith("block framing", at);
            block.dataOffset = at + headSize;
            if (block.dataOffset + block.storedSize > out.size)
                return failWith("block data", at);
            if (ReadUpTo(file, stored.data(), block.storedSize) != block.storedSize)
                return failWith("block data", at);
            cipher.Decrypt(stored.data(), block.storedSize);
            const uint32_t dataSize = block.header.dwDeflSize;
            // The block's own flag counts only if the archive has PKG_ATTR_COMPRESS. Otherwise the
            // data is taken as stored, and then both sizes in the header must agree.
            if (block.header.bCompression == 1 && (attribs & PKG_ATTR_COMPRESS)) {
                uint32_t produced = 0;
                if (LzssDecompressor::Decompress(stored.data(), dataSize, plain.data(),
                                                 uint32_t(plain.size()),
                                                 produced) != LzssResult::Ok ||
                    produced != block.header.dwOrigSize)
                    return failWith("compressed data", at);
                block.data.assign(plain.begin(), plain.begin() + produced);
            } else {
                if (dataSize != block.header.dwOrigSize)
                    return failWith("stored size", at);
                block.data.assign(stored.begin(), stored.begin() + dataSize);
            }
            crc = Crc32Update(crc, block.data.data(), block.data.size());
            rec.data.insert(rec.data.end(), block.data.begin(), block.data.end());
            at = block.dataOffset + block.storedSize;
            // A block that restores to anything but kBlockSize ends the record. A file of 2 *
            // kBlockSize + 10 bytes has two full blocks and one of 10; a file of exactly 2 *
            // kBlockSize needs a third block of 0 bytes, because a full block makes the loop read
            // on. Worked out before block is moved away.
            const bool last = block.header.dwOrigSize != kBlockSize;
            rec.blocks.push_back(std::move(block));
            if (last)
                break;
        }
        rec.blocksEnd = at;
        // The recorded end lies kCrcSize beyond the last block, and this is checked with or
        // without PKG_ATTR_CRC.
        if (at != uint64_t(rec.info.dwFileEndPos) - kCrcSize)
            return failWith("E", rec.offsetOfE);
        if (rec.data.size() != rec.info.dwFileSize)
            return failWith("file size", rec.offsetOfSize);
        if (attribs & PKG_ATTR_CRC) {
            uint8_t crcBytes[4];
            if (!file.Seek(at) || ReadUpTo(file, crcBytes, 4) != 4)
                return failWith("CRC", at);
            rec.crc = LoadLE32(crcBytes);
            // The running value starts at all ones and is inverted once at the end, as usual for
            // CRC-32. It covers the restored bytes, not the stored ones.
            if (rec.crc != (crc ^ 0xFFFFFFFFu))
                return failWith("CRC mismatch", at);
        }
        next = rec.info.NextRecord(attribs);
        // Reached only after the checks above, so a failing record is left out together with the
        // blocks already decoded from it.
        out.records.push_back(std::move(rec));
    }
    return true;
}
