// Writes the fuzz targets' seed corpora with the project's own writer and compressor: archives of
// a few small files for every algorithm and option set (and an empty one, a multi-block one and
// an appended one), LZSS streams at every level, and command lines.
// Usage: fuzz_seeds CORPUS_FOLDER (creates archives/, lzss/ and cmdline/ inside it).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "codecs/lzss.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteWholeFile(path, bytes);
    std::printf("%s %zu\n", path.c_str(), bytes.size());
}

// Packs one small source tree once per pair of algorithm and option set, 4 x 6 = 24 archives, then
// adds the special cases. The first pack that fails ends the function with false, and the seeds
// saved until then stay on disk.
bool Archives(const std::string& out) {
    ScratchDir dir;
    dir.Write("src/one.txt", TextBytes(600, 1));
    dir.Write("src/two.bin", RandomBytes(100, 2));
    dir.Write("src/sub/three.txt", TextBytes(60, 3));
    dir.Write("src/empty.txt", std::vector<uint8_t>());
    const int32_t optionSets[] = {0x37, 0x00, 0x01, 0x04, 0x12, 0x35};
    char name[64];
    for (uint32_t algorithm = 0; algorithm < 4; ++algorithm) {
        for (size_t i = 0; i < std::size(optionSets); ++i) {
            PackOptions options;
            options.algorithm = algorithm;
            options.attribs = optionSets[i];
            // The level shifts with both indices, which covers all five without a third loop:
            // algorithm 0 uses 0, 1, 2, 3, 4, 0 and algorithm 3 uses 3, 4, 0, 1, 2, 3.
            options.level = int32_t((algorithm + i) % 5);
            const std::string archive = dir / "a.tlk";
            // Every round packs to the same path, so the previous round's archive has to go first.
            std::remove(archive.c_str());
            if (!PackFolder(dir / "src", archive, options))
                return false;
            std::snprintf(name, sizeof name, "algo%u-opt%02x.tlk", algorithm, optionSets[i]);
            Save(out + name, ReadWholeFile(archive));
        }
    }
    PackOptions options;
    dir.Write("none/.keep", std::vector<uint8_t>());
    // Deleting the only file leaves its folder behind with nothing in it, ready to be packed as
    // the empty case.
    std::remove((dir / "none/.keep").c_str());
    if (!PackFolder(dir / "none", dir / "empty.tlk", options))
        return false;
    Save(out + "empty-folder.tlk", ReadWholeFile(dir / "empty.tlk"));

    // Two blocks with compression: a block of 524288 bytes, then one of 1.
    std::vector<uint8_t> big(kBlockSize + 1, 'z');
    dir.Write("big/z.txt", big);
    for (uint32_t algorithm : {0u, 1u}) {
        options.algorithm = algorithm;
        if (!PackFolder(dir / "big", dir / "big.tlk", options))
            return false;
        Save(out + "multi-block-algo" + std::to_string(algorithm) + ".tlk",
             ReadWholeFile(dir / "big.tlk"));
    }

    // Appended records after a folder's.
    options.algorithm = 2;
    // Both calls name the same archive; the second passes true to add to it and runs only when the
    // first succeeded.
    if (!PackFiles(dir / "src", {"one.txt"}, dir / "app.tlk", options) ||
        !PackFiles(dir / "src", {"two.bin", "sub/three.txt"}, dir / "app.tlk", options, true))
        return false;
    Save(out + "appended-algo2.tlk", ReadWholeFile(dir / "app.tlk"));
    return true;
}

// Saves two sets: compressed streams for the decoder, at most 5 x 4 x 2 = 40, and 20 uncompressed
// blocks for the round trip.
bool Streams(const std::string& out) {
    LzssCompressor compressor;
    std::vector<uint8_t> packed;
    int written = 0;
    for (int level = 0; level < 5; ++level) {
        compressor.SetCompressionLevel(level);
        for (size_t length : {32u, 100u, 1000u, 6000u}) {
            for (int kind = 0; kind < 2; ++kind) {
                const std::vector<uint8_t> input = kind ? BinaryBytes(length, uint64_t(level))
                                                        : TextBytes(length, uint64_t(level));
                // The resize below cut the buffer to the last stream's length, so each round grows
                // it again; the 64 spare bytes match the room the fuzz target gives the
                // compressor.
                packed.resize(length + 64);
                uint32_t packedLength = 0;
                // A nonzero result leaves no stream to save, so the combination is skipped and not
                // treated as a failure.
                if (compressor.Compress(input.data(), packed.data(), uint32_t(length),
                                        packedLength) != 0)
                    continue;
                packed.resize(packedLength);
                Save(out + "level" + std::to_string(level) + (kind ? "-bin-" : "-text-") +
                         std::to_string(length),
                     packed);
                ++written;
            }
        }
    }
    // Raw blocks too, whose first byte picks the level the target compresses them at: its
    // comparison with the reference compressor needs compressible inputs.
    for (int level = 0; level < 5; ++level) {
        for (size_t length : {1000u, 6000u}) {
            for (int kind = 0; kind < 2; ++kind) {
                std::vector<uint8_t> input = kind ? BinaryBytes(length, uint64_t(10 + level))
                                                  : TextBytes(length, uint64_t(10 + level));
                // The target computes data[0] % 5, so the values 0 to 4 select exactly this level;
                // the rest of the block keeps its content.
                input[0] = uint8_t(level);
                Save(out + "raw-level" + std::to_string(level) + (kind ? "-bin-" : "-text-") +
                         std::to_string(length),
                     input);
            }
        }
    }
    // Raw blocks do not count: if no input compressed, the result is false although their files
    // were written.
    return written > 0;
}

void CommandLines(const std::string& out) {
    // The third line has a backslash right before a closing quote, which the usual Windows
    // splitting rules read as an escaped quote.
    const char* const lines[] = {
        "tessellock",
        "\"C:\\Program Files\\Tessellock\\tessellock.exe\" /Encrypt "
        "/Source:\"C:\\My Files\\a b\" /Target:C:\\out.tlk /Password:secret12 /CompressLevel:3 "
        "/AutoClose",
        "tessellock /Decrypt /Source:C:\\a.tlk /Target:\"D:\\restore here\\\" /Passwordabc "
        "/Silent",
        "tessellock /View /Source:archive.tlk",
        " tessellock  /new /Encrypt \"\" /CompressLevel:x",
        "tessellock /Encrypted /Decrypt /Auto /AUTOCLOSE /source:\"a\"b\" c\"",
    };
    int i = 0;
    for (const char* line : lines) {
        const std::string text(line);
        // Only the characters are saved, without a terminating zero: line0 holds the 10 bytes of
        // "tessellock".
        Save(out + "line" + std::to_string(i++), std::vector<uint8_t>(text.begin(), text.end()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/";
    // Folders that already exist are fine; other errors throw, since no error_code is passed.
    for (const char* sub : {"archives", "lzss", "cmdline"})
        std::filesystem::create_directories(root + sub);
    if (!Archives(root + "archives/") || !Streams(root + "lzss/")) {
        std::fprintf(stderr, "writing the seeds failed\n");
        return 1;
    }
    CommandLines(root + "cmdline/");
    return 0;
}
