#include "archive/archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "archive/archive_job.h"
#include "archive/archive_reader.h"
#include "archive/file_collection.h"
#include "archive/format.h"
#include "archive/job_values.h"
#include "archive/messages.h"
#include "archive_fixture.h"
#include "codecs/crc32.h"
#include "codecs/key_stretch.h"
#include "codecs/veltra.h"
#include "codecs/veltra_tables.h"
#include "platform/system.h"
#include "recording_reporter.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A recording reporter that can act (cancel, change a source) when the writer reaches a file.
struct HookReporter : RecordingReporter {
    std::function<void(const std::string&)> onStatus;
    std::function<void(int)> onFileBar;
    void SetStatusText(const std::string& text) override {
        RecordingReporter::SetStatusText(text);
        if (onStatus)
            onStatus(text);
    }
    void SetFileBar(int percent) override {
        RecordingReporter::SetFileBar(percent);
        if (onFileBar)
            onFileBar(percent);
    }
};

// The archive's records decoded straight from its bytes with the field table, independently of
// the format code: a fresh VELTRA context for every encrypted field.
struct RawBlock {
    uint64_t offset = 0;
    uint8_t compression = 0;
    // orig counts the bytes before compression and s those after it. stored is not a field of the
    // file: Walk works it out from s, rounded up to whole cipher pieces. gap stays 0 where the
    // algorithm has no pieces, since the field is then absent.
    uint32_t orig = 0, s = 0, gap = 0, stored = 0;
};
struct RawRecord {
    // position is where the record's name length stands; offsetOfD is kept because D is measured
    // from its own place in the file.
    uint64_t position = 0, offsetOfD = 0;
    std::string name;
    uint32_t size = 0, d = 0, e = 0;
    uint32_t times[4] = {};
    std::vector<RawBlock> blocks;
    uint64_t blocksEnd = 0;
    uint32_t crc = 0;
};
struct RawArchive {
    uint32_t attribs = 0, algorithm = 0, count = 0;
    std::vector<RawRecord> records;
    uint64_t end = 0;  // where the record walk stopped
};

// The caller makes sure that offset + length lies within the file. The new cipher for each call
// matches the rule that a field is encrypted on its own, so one can be decrypted without those
// before it.
std::string Decrypt(const Bytes& file, uint64_t offset, size_t length, const std::string& pw) {
    VeltraCipher cipher;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return.
    EXPECT_TRUE(cipher.SetKey(reinterpret_cast<const uint8_t*>(pw.data()), int32_t(pw.size()),
                              VELTRA_PRESCRAMBLE_KEY));
    std::string out(length, '\0');
    cipher.Decrypt(file.data() + offset, reinterpret_cast<uint8_t*>(out.data()), int32_t(length));
    return out;
}
uint32_t DecryptWord(const Bytes& file, uint64_t offset, const std::string& pw) {
    const std::string w = Decrypt(file, offset, 4, pw);
    return LoadLE32(reinterpret_cast<const uint8_t*>(w.data()));
}

// Follows the record chain from the end of the header until a name length is zero or a record does
// not fit. The header's count does not steer the loop, so a test can compare count with
// records.size() and find either of them wrong.
RawArchive Walk(const Bytes& f, const std::string& pw) {
    RawArchive a;
    if (f.size() < kHeaderSize) {
        ADD_FAILURE() << "no header";
        return a;
    }
    a.attribs = DecryptWord(f, 12, pw);
    a.algorithm = DecryptWord(f, 16, pw);
    a.count = DecryptWord(f, 1020, pw);
    // Bytes the cipher takes at a time, written out here rather than asked of PieceSize so that a
    // disagreement shows. 0 means a block of any length is stored as it is, without padding and
    // without a gap field.
    const uint32_t piece = a.algorithm == 1 ? 32 : a.algorithm == 2 ? 8 : 0;
    uint64_t at = kHeaderSize;
    while (at + 2 <= f.size()) {
        RawRecord r;
        r.position = at;
        const uint16_t n = LoadLE16(&f[at]);
        if (n == 0 || at + 2 + n + 12 > f.size())
            break;
        r.name = Decrypt(f, at + 2, n, pw);
        at += 2 + n;
        r.size = LoadLE32(&f[at]);
        r.offsetOfD = at + 4;
        r.d = LoadLE32(&f[at + 4]);
        r.e = LoadLE32(&f[at + 8]);
        at += 12;
        if (a.attribs & 0x02) {
            for (int i = 0; i < 4; ++i)
                r.times[i] = LoadLE32(&f[at + 4 * i]);
            at += 16;
        }
        for (;;) {
            RawBlock b;
            b.offset = at;
            // A block header is 1 + 4 + 4 = 9 bytes, and 4 more for the gap when the cipher works
            // in pieces.
            if (at + (piece ? 13 : 9) > f.size())
                break;
            b.compression = f[at];
            b.orig = LoadLE32(&f[at + 1]);
            b.s = LoadLE32(&f[at + 5]);
            at += 9;
            if (piece) {
                b.gap = LoadLE32(&f[at]);
                at += 4;
            }
            // Rounds up to whole pieces: s = 33 gives (33 + 31) / 32 * 32 = 64 with pieces of 32,
            // and 40 with pieces of 8. s = 32 stays 32, and an empty block takes no bytes.
            b.stored = piece ? (b.s + piece - 1) / piece * piece : b.s;
            at += b.stored;
            r.blocks.push_back(b);
            // Only a full block is followed by another, so the first shorter one ends the file.
            // The second condition stops the walk when a block claims more bytes than the archive
            // has.
            if (b.orig != kBlockSize || at > f.size())
                break;
        }
        r.blocksEnd = at;
        if (a.attribs & 0x04) {
            // This leaves the record loop, so a record whose CRC is cut off is not added, while
            // end still shows how far the walk came.
            if (at + 4 > f.size())
                break;
            r.crc = LoadLE32(&f[at]);
            at += 4;
        }
        a.records.push_back(r);
    }
    a.end = at;
    return a;
}

// "prefix" + number, built without the operator that trips g++ 12's -Wrestrict.
std::string Numbered(const char* prefix, uint64_t number, const char* suffix = "") {
    std::string s(prefix);
    s += std::to_string(number);
    s += suffix;
    return s;
}

uint32_t Crc(const Bytes& data) {
    return Crc32Update(0xFFFFFFFFu, data.data(), data.size()) ^ 0xFFFFFFFFu;
}

// The name comes with its leading backslash, ready to be put before an entry such as \sub\a.txt.
// Tests ask for it at run time because it depends on the scratch folder they were given.
std::string LastFolder(const ScratchDir& dir) {
    std::string out;
    EXPECT_TRUE(GetLastFolderName(dir.path().c_str(), out));
    return out;
}

// The small tree of the layout checks; each file shows one framing case.
struct Tree {
    // The names begin with a to f so that the order of the list is also the order of the walk:
    // records are matched with files by index alone, and the subfolder comes after the files
    // beside it. 33 bytes are one more than a multiple of both 32 and 8; kBlockSize bytes fill one
    // block exactly and force an empty one after it.
    Tree() {
        files = {
            {"a_empty", Bytes()},
            {"b_small.txt", Bytes{'h', 'e', 'l', 'l', 'o'}},
            {"c_33.bin", RandomBytes(33, 33)},
            {"d_text.txt", TextBytes(20000, 4)},
            {"e_block.bin", RandomBytes(kBlockSize, 5)},
            {"sub/f_deep.txt", TextBytes(300, 6)},
        };
        for (auto& [name, data] : files)
            dir.Write(name, data);
    }
    ScratchDir dir;
    std::vector<std::pair<std::string, Bytes>> files;  // in walk order
};

class ArchiveWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        // These values outlive a test. Without the reset a cancel left in RunState could end the
        // next job early, and JobProgress would go on counting from the last one.
        JobPausesSkipped = true;
        RunState = Idle;
        JobProgress = 0;
    }
    ScratchDir out;
};

// Both kinds of separator are understood, one at the end is ignored, and a name that is found
// starts with a backslash even when the path has none. A drive alone and a single character have
// no last folder; the output is then emptied, which the stale text in it makes visible.
TEST(ArchiveWriterLastFolder, ExamplesOfTheLastFolderName) {
    struct Case {
        const char* path;
        const char* name;
        bool ok;
    } cases[] = {
        {"C:\\data\\photos", "\\photos", true},
        {"C:\\data\\photos\\", "\\photos", true},
        {"C:\\", "", false},
        {"C:", "", false},
        {"photos", "\\photos", true},
        {"/tmp/work/", "\\work", true},
        {"x", "", false},
        {"", "", false},
        {"\\\\", "", false},
        {"ab\\", "\\ab", true},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(GetLastFolderName(c.path, out), c.ok) << c.path;
        EXPECT_EQ(out, c.name) << c.path;
    }
}

// Every algorithm with each option bit on and off: the bytes follow the field tables.
TEST_F(ArchiveWriter, LayoutFollowsTheFieldTablesForEveryAlgorithmAndOption) {
    Tree tree;
    // Everything on, everything off, each of the five bits alone, and 0x16 as a mix of times, CRC
    // and paths without compression.
    const int32_t optionSets[] = {0x37, 0x00, 0x01, 0x02, 0x04, 0x10, 0x20, 0x16};
    for (uint32_t algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
        for (int32_t attribs : optionSets) {
            SCOPED_TRACE(Numbered("algorithm ", algorithm) +
                         Numbered(" options ", uint64_t(attribs)));
            PackOptions o;
            o.algorithm = algorithm;
            o.attribs = attribs;
            const std::string path =
                out / (Numbered("a", algorithm) + Numbered("_", uint64_t(attribs), ".tlk"));
            ASSERT_TRUE(PackFolder(tree.dir.path(), path, o));
            const Bytes f = ReadWholeFile(path);

            // The first two words are stored in the clear, each a digest of a text. The word at 8
            // is encrypted and is expected to come out as kHeaderCheckValue under the archive's
            // password.
            EXPECT_EQ(int32_t(LoadLE32(&f[0])), PasswordDigest(o.password.c_str()));
            EXPECT_EQ(int32_t(LoadLE32(&f[4])), PasswordDigest(kCompatibilityText));
            EXPECT_EQ(DecryptWord(f, 8, o.password), kHeaderCheckValue);
            const RawArchive a = Walk(f, o.password);
            EXPECT_EQ(a.attribs, uint32_t(attribs));
            EXPECT_EQ(a.algorithm, algorithm);
            EXPECT_EQ(a.count, tree.files.size());
            ASSERT_EQ(a.records.size(), tree.files.size());
            EXPECT_EQ(a.end, f.size());

            const uint32_t piece = PieceSize(algorithm);
            for (size_t i = 0; i < a.records.size(); ++i) {
                const RawRecord& r = a.records[i];
                const auto& [relative, data] = tree.files[i];
                std::string entry = "\\" + relative;
                for (char& c : entry)
                    if (c == '/')
                        c = '\\';
                const std::string bare = entry.substr(entry.rfind('\\') + 1);
                EXPECT_EQ(r.name, (attribs & 0x10) ? LastFolder(tree.dir) + entry : bare);
                EXPECT_EQ(r.size, data.size());
                // D counts from the end of D to the end of the last block; E is that end + 4.
                EXPECT_EQ(uint64_t(r.e), r.blocksEnd + 4) << r.name;
                // With D at 1050 and the last block ending at 1100, d is 1100 - 1050 - 4 = 46 and
                // e is 1104.
                EXPECT_EQ(uint64_t(r.d), r.blocksEnd - r.offsetOfD - 4) << r.name;
                // The next record starts at E with CRCs, at E - 4 without.
                const uint64_t next =
                    i + 1 < a.records.size() ? a.records[i + 1].position : f.size();
                EXPECT_EQ(next, (attribs & 0x04) ? r.e : r.e - 4u) << r.name;
                if (attribs & 0x04) {
                    EXPECT_EQ(r.crc, Crc(data)) << r.name;
                }
                if (attribs & 0x02) {
                    // The source is asked again after packing, so reading a file for the archive
                    // must not have changed either of its times.
                    File source;
                    FileTime creation, lastWrite;
                    ASSERT_TRUE(source.Open(tree.dir / relative, FileMode::ReadShared));
                    ASSERT_TRUE(source.GetTimes(creation, lastWrite));
                    EXPECT_EQ(r.times[0], creation.dwLowDateTime);
                    EXPECT_EQ(r.times[1], creation.dwHighDateTime);
                    EXPECT_EQ(r.times[2], lastWrite.dwLowDateTime);
                    EXPECT_EQ(r.times[3], lastWrite.dwHighDateTime);
                }
                // Blocks: whole blocks continue, the first shorter one is the last.
                const size_t expectedBlocks = data.size() / kBlockSize + 1;
                // An empty file gives 0 + 1 = 1 block and a file of exactly kBlockSize bytes gives
                // 2, since the end of a file is marked by a block that is not full.
                ASSERT_EQ(r.blocks.size(), expectedBlocks) << r.name;
                uint64_t total = 0;
                for (const RawBlock& b : r.blocks) {
                    total += b.orig;
                    if (piece) {
                        // For s = 33 and pieces of 32 the gap is 32 - 1 = 31. When s is a multiple
                        // of the piece the gap is a whole piece, not zero, although no byte is
                        // added; the next block can therefore not be found by adding the gap to s.
                        EXPECT_EQ(b.gap, piece - b.s % piece) << r.name;
                    }
                    if (b.compression == 0) {
                        EXPECT_EQ(b.s, b.orig) << r.name;
                    }
                    // A compressed block is kept only when it got smaller; otherwise the block
                    // goes in as read with compression 0, even with the option on.
                    if (b.compression == 1) {
                        EXPECT_TRUE(attribs & 0x01) << r.name;
                        EXPECT_LT(b.s, b.orig) << r.name;
                    }
                }
                EXPECT_EQ(total, data.size()) << r.name;
                const RawBlock& last = r.blocks.back();
                if (relative == "a_empty" || relative == "e_block.bin") {
                    // The empty file's only block, and the second block of a whole-block file.
                    EXPECT_EQ(last.compression, 0);
                    EXPECT_EQ(last.orig, 0u);
                    EXPECT_EQ(last.s, 0u);
                    EXPECT_EQ(last.stored, 0u);
                    EXPECT_EQ(last.gap, piece) << "gap of an empty block";
                }
                if (relative == "c_33.bin") {
                    // Random bytes do not shrink: stored as read, S = 33.
                    EXPECT_EQ(last.compression, 0);
                    EXPECT_EQ(last.s, 33u);
                    EXPECT_EQ(last.gap, piece ? piece - 1 : 0u);
                    EXPECT_EQ(last.stored, piece == 32 ? 64u : piece == 8 ? 40u : 33u);
                }
                if (relative == "d_text.txt") {
                    EXPECT_EQ(last.compression, (attribs & 0x01) ? 1 : 0);
                }
            }

            // Decrypted and decompressed, the blocks give the sources back.
            ParsedArchive parsed;
            ASSERT_TRUE(ParseArchive(path, o.password, parsed)) << parsed.error;
            ASSERT_EQ(parsed.records.size(), tree.files.size());
            for (size_t i = 0; i < tree.files.size(); ++i)
                EXPECT_EQ(parsed.records[i].data, tree.files[i].second) << tree.files[i].first;
        }
    }
}

TEST_F(ArchiveWriter, SameTreeGivesTheSameBytesApartFromDateTimeAndThumbprint) {
    Tree tree;
    ASSERT_TRUE(PackFolder(tree.dir.path(), out / "1.tlk", PackOptions{}));
    ASSERT_TRUE(PackFolder(tree.dir.path(), out / "2.tlk", PackOptions{}));
    Bytes one = ReadWholeFile(out / "1.tlk"), two = ReadWholeFile(out / "2.tlk");
    ASSERT_EQ(one.size(), two.size());
    EXPECT_NE(Bytes(one.begin() + 28, one.begin() + 156),
              Bytes(two.begin() + 28, two.begin() + 156));
    // Date and time at 20 to 27 go together with the thumbprint at 28 to 155. All bytes outside
    // these 136 must repeat, so the packer may let nothing else depend on the run.
    std::fill(one.begin() + 20, one.begin() + 156, 0);
    std::fill(two.begin() + 20, two.begin() + 156, 0);
    EXPECT_EQ(one, two);
    // The thumbprint is 128 characters of letters and digits.
    const std::string thumb =
        Decrypt(ReadWholeFile(out / "1.tlk"), 28, 128, PackOptions{}.password);
    for (char c : thumb)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << int(c);
}

// An empty folder is a success without a message, unlike a list from which every file was left
// out, which fails with kMsgNothingPacked. Listing such an archive does give a message, as the
// reader tests check.
TEST_F(ArchiveWriter, EmptyFolderGivesAHeaderWithCountZero) {
    ScratchDir empty;
    RecordingReporter reporter;
    ASSERT_TRUE(PackFolder(empty.path(), out / "e.tlk", PackOptions{}, &reporter));
    const Bytes f = ReadWholeFile(out / "e.tlk");
    ASSERT_EQ(f.size(), kHeaderSize);
    EXPECT_EQ(DecryptWord(f, 1020, PackOptions{}.password), 0u);
    EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(ArchiveWriter, ReportsSearchingAddingEachFileAndProgress) {
    Tree tree;
    HookReporter reporter;
    std::vector<float> progressAtBar;
    // FileProgress has to be set before the bar is moved; reading it inside the hook checks that
    // order.
    reporter.onFileBar = [&](int) { progressAtBar.push_back(FileProgress.load()); };
    ASSERT_TRUE(PackFolder(tree.dir.path(), out / "p.tlk", PackOptions{}, &reporter));
    EXPECT_EQ(reporter.actions, (std::vector<std::string>{"Searching:", "Adding:"}));
    EXPECT_EQ(reporter.filesRange, tree.files.size());
    // The walk shows the folder it enters, then each entry is shown as it is added.
    EXPECT_EQ(reporter.statuses,
              (std::vector<std::string>{"sub", "\\a_empty", "\\b_small.txt", "\\c_33.bin",
                                        "\\d_text.txt", "\\e_block.bin", "\\sub\\f_deep.txt"}));
    EXPECT_EQ(reporter.fileBar, 100);
    // Two calls per file, one at the start and one at the end, even for the empty file and for the
    // one whose second block is empty. Six files give 12 values: 0 at even places, 100 at odd
    // ones.
    ASSERT_EQ(progressAtBar.size(), 2 * tree.files.size());
    for (size_t i = 0; i < progressAtBar.size(); ++i)
        EXPECT_EQ(progressAtBar[i], i % 2 ? 100.0f : 0.0f) << i;
    EXPECT_EQ(JobProgress.load(), int32_t(tree.files.size()));
    EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(ArchiveWriter, StoredNameFollowsPathsOptionAndMode) {
    ScratchDir src;
    src.Write("sub/a.txt", "a");
    const std::string last = LastFolder(src);
    struct Case {
        const char* what;
        bool folderJob, append;
        int32_t attribs;
        std::string name;
    } cases[] = {
        {"folder job with paths", true, false, 0x37, last + "\\sub\\a.txt"},
        {"folder job without paths", true, false, 0x27, "a.txt"},
        {"prepared list, new archive, with paths", false, false, 0x37, last + "\\sub\\a.txt"},
        {"prepared list appended, with paths", false, true, 0x37, "\\sub\\a.txt"},
        {"prepared list appended, without paths", false, true, 0x27, "a.txt"},
    };
    int n = 0;
    for (const Case& c : cases) {
        PackOptions o;
        o.attribs = c.attribs;
        const std::string path = out / Numbered("n", n++, ".tlk");
        ASSERT_TRUE(c.folderJob ? PackFolder(src.path(), path, o)
                                : PackFiles(src.path(), {"sub/a.txt"}, path, o, c.append));
        ParsedArchive parsed;
        ASSERT_TRUE(ParseArchive(path, o.password, parsed)) << parsed.error;
        ASSERT_EQ(parsed.records.size(), 1u);
        EXPECT_EQ(parsed.records[0].info.name, c.name) << c.what;
    }
}

// The stored bytes of each name, decoded straight from the archive: Windows-1252 for names it
// spells (the bytes the Windows program writes and always wrote), UTF-8 for the others and for
// "Ã©", whose 1252 bytes C3 A9 would read as "é". The reader gives every name back as it was.
// (Linux: the Windows program's names are checked by the Windows suite, which makes its files
// through the wide API.)
#ifndef _WIN32
TEST_F(ArchiveWriter, NamesAreStoredIn1252WhereTheyFitAndUtf8Otherwise) {
    struct Case {
        std::string name, stored;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9.txt", "caf\xE9.txt"},
        {"\xE2\x82\xAC \xC3\x9C\xC3\x9F.txt", "\x80 \xDC\xDF.txt"},        // € Üß
        {"\xC5\x91.txt", "\xC5\x91.txt"},                                  // ő
        {"\xD0\x9F\xD1\x80\xD0\xB8.txt", "\xD0\x9F\xD1\x80\xD0\xB8.txt"},  // Cyrillic
        {"\xE6\x97\xA5.txt", "\xE6\x97\xA5.txt"},                          // CJK
        {"\xF0\x9F\x98\x80.txt", "\xF0\x9F\x98\x80.txt"},                  // an emoji
        {"\xC3\x83\xC2\xA9.txt", "\xC3\x83\xC2\xA9.txt"},                  // Ã©
    };
    ScratchDir src;
    for (const Case& c : cases)
        src.Write(c.name, c.name);
    PackOptions o;
    o.attribs = 0x27;  // names without folders
    const std::string path = out / "names.tlk";
    ASSERT_TRUE(PackFolder(src.path(), path, o));
    const RawArchive raw = Walk(ReadWholeFile(path), o.password);
    ParsedArchive parsed;
    ASSERT_TRUE(ParseArchive(path, o.password, parsed)) << parsed.error;
    ASSERT_EQ(raw.records.size(), std::size(cases));
    ASSERT_EQ(parsed.records.size(), std::size(cases));
    for (const Case& c : cases) {
        size_t found = 0;
        for (size_t i = 0; i < raw.records.size(); ++i) {
            if (raw.records[i].name != c.stored)
                continue;
            ++found;
            EXPECT_EQ(parsed.records[i].info.name, c.name);
        }
        EXPECT_EQ(found, 1u) << c.name;
    }
}
#endif

// The stored bytes of the archives the Windows program made under Wine (tests/vectors/names):
// names Windows-1252 holds in its bytes, as it always wrote them, and the Cyrillic ones in UTF-8.
TEST(ArchiveWriterNames, TheWindowsProgramStoresNamesByTheSameRule) {
    const struct {
        const char* archive;
        std::vector<std::string> stored;
    } cases[] = {
        {"windows-e.tlk", {"\\e\\caf\xE9.txt", "\\e\\sub\\d\xE9j\xE0.txt"}},
        {"windows-cyrillic.tlk",
         {"\\cyr\\\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt", "\\cyr\\\xD0\xB6.txt"}},
    };
    for (const auto& c : cases) {
        const RawArchive raw =
            Walk(ReadWholeFile(SourcePath(std::string("tests/vectors/names/") + c.archive)),
                 "secret123");
        std::vector<std::string> names;
        for (const RawRecord& r : raw.records)
            names.push_back(r.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.stored) << c.archive;
    }
}

// Starts each test with an archive of five text files, f0 to f4, and three random files, g0 to g2,
// that are not in it yet. before holds the archive's bytes, so a test can put it back between
// cases or show that a refused job changed nothing. The algorithm is set explicitly so that a
// later job can ask for a different one and be seen to follow the archive.
class ArchiveWriterAppend : public ArchiveWriter {
  protected:
    void SetUp() override {
        ArchiveWriter::SetUp();
        for (int i = 0; i < 5; ++i)
            src.Write(Numbered("f", i), TextBytes(3000 + i, i));
        for (int i = 0; i < 3; ++i)
            src.Write(Numbered("g", i), RandomBytes(700 + i, i));
        archive = out / "five.tlk";
        options.algorithm = ALGO_RIJNDAEL;
        ASSERT_TRUE(PackFiles(src.path(), {"f0", "f1", "f2", "f3", "f4"}, archive, options));
        before = ReadWholeFile(archive);
        // The five files packed here have been counted already, and tests look at what their own
        // job adds.
        JobProgress = 0;
    }
    ParsedArchive Parsed() {
        ParsedArchive parsed;
        EXPECT_TRUE(ParseArchive(archive, options.password, parsed)) << parsed.error;
        return parsed;
    }
    uint32_t Count() { return DecryptWord(ReadWholeFile(archive), 1020, options.password); }

    ScratchDir src;
    std::string archive;
    PackOptions options;
    Bytes before;
};

TEST_F(ArchiveWriterAppend, ThreeFilesToFiveGiveEightAndKeepTheOldBytes) {
    // The stored options and algorithm win over the job's.
    PackOptions other = options;
    other.algorithm = ALGO_BLOWFISH;
    other.attribs = 0x01;
    RecordingReporter reporter;
    ASSERT_TRUE(PackFiles(src.path(), {"g0", "g1", "g2"}, archive, other, true, &reporter));
    EXPECT_TRUE(reporter.messages.empty());
    EXPECT_EQ(JobProgress.load(), 3);  // only what this job added
    EXPECT_EQ(reporter.filesRange, 3u);

    const Bytes after = ReadWholeFile(archive);
    ASSERT_GT(after.size(), before.size());
    // The count at 1020 is the only part of the old bytes that an append may rewrite, so it is put
    // back before the comparison.
    Bytes prefix(after.begin(), after.begin() + long(before.size()));
    std::copy(before.begin() + 1020, before.begin() + 1024, prefix.begin() + 1020);
    EXPECT_EQ(prefix, before);
    EXPECT_EQ(Count(), 8u);
    const ParsedArchive parsed = Parsed();
    ASSERT_EQ(parsed.records.size(), 8u);
    // The leading backslash shows that the archive's options were used: the job's own 0x01 has no
    // paths bit and would have stored g2 bare.
    EXPECT_EQ(parsed.records[7].info.name, "\\g2");
    EXPECT_EQ(parsed.records[7].data, src.Read("g2"));
}

// PackStatus says what became of the target, on both paths: a new archive only once it took the
// target's name, an add with the records it kept, nothing for a refusal or a cancel before the
// first whole record.
TEST_F(ArchiveWriterAppend, StatusSaysWhatBecameOfTheTarget) {
    const std::string fresh = out / "fresh.tlk";
    // The return value and the target are independent. A source missing after g0 returns false and
    // still leaves one new record in an add; a cancel returns true whether or not anything was
    // kept. records counts what this call wrote, not what the archive holds.
    struct Case {
        const char* what;
        bool append;
        bool toFresh;  // the target is a name no file has, else the five-record archive
        std::vector<std::string> files;
        const char* cancelAt;  // the status text that cancels, or null
        bool wrongPassword;
        bool result;
        PackTarget target;
        uint32_t records;
    } cases[] = {
        {"new archive",
         false,
         true,
         {"g0", "g1", "g2"},
         nullptr,
         false,
         true,
         PackTarget::Created,
         3},
        {"new archive over an old one",
         false,
         false,
         {"g0", "g1"},
         nullptr,
         false,
         true,
         PackTarget::Replaced,
         2},
        {"add", true, false, {"g0", "g1", "g2"}, nullptr, false, true, PackTarget::Appended, 3},
        {"add to no archive", true, true, {"g0"}, nullptr, false, true, PackTarget::Created, 1},
        {"add with the wrong password",
         true,
         false,
         {"g0"},
         nullptr,
         true,
         false,
         PackTarget::Untouched,
         0},
        {"new archive, a source missing",
         false,
         true,
         {"g0", "missing"},
         nullptr,
         false,
         false,
         PackTarget::Untouched,
         0},
        {"add, a source missing after one",
         true,
         false,
         {"g0", "missing"},
         nullptr,
         false,
         false,
         PackTarget::Appended,
         1},
        {"new archive cancelled",
         false,
         true,
         {"g0", "g1", "g2"},
         "\\g1",
         false,
         true,
         PackTarget::Untouched,
         0},
        // An add finishes the file it is in.
        {"add cancelled",
         true,
         false,
         {"g0", "g1", "g2"},
         "\\g1",
         false,
         true,
         PackTarget::Appended,
         2},
    };
    // The outcome must not depend on the number of threads: a cancel at \g1 has to give the same
    // records with four as with one.
    for (const uint32_t threads : {1u, 4u}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + ", threads " + std::to_string(threads);
            fs::remove(fresh);
            WriteWholeFile(archive, before);
            const std::string& target = c.toFresh ? fresh : archive;
            JobControl control;
            PackOptions o = options;
            o.threads = threads;
            o.control = &control;
            if (c.wrongPassword)
                o.password = "not the password";
            HookReporter reporter;
            // The status text is shown when a file's turn comes, so stopping at \g1 finds g0
            // finished. The add keeps both files, while the new archive is dropped with g0 in it.
            reporter.onStatus = [&](const std::string& text) {
                if (c.cancelAt && text == c.cancelAt)
                    control.stop = true;
            };
            PackStatus status;
            status.recordsWritten = 99;  // every field is set by the call
            EXPECT_EQ(PackFiles(src.path(), c.files, target, o, c.append, &reporter, &status),
                      c.result)
                << what;
            EXPECT_EQ(status.target, c.target) << what;
            EXPECT_EQ(status.recordsWritten, c.records) << what;
            EXPECT_EQ(status.cancelled, c.cancelAt != nullptr) << what;
            EXPECT_FALSE(status.nothingPacked) << what;
            if (c.target == PackTarget::Untouched) {
                if (c.toFresh) {
                    EXPECT_FALSE(fs::exists(fresh)) << what;
                } else {
                    EXPECT_EQ(ReadWholeFile(archive), before) << what;
                }
            } else {
                ParsedArchive parsed;
                ASSERT_TRUE(ParseArchive(target, options.password, parsed)) << what;
                EXPECT_EQ(parsed.records.size(),
                          c.records + (c.target == PackTarget::Appended ? 5 : 0))
                    << what;
            }
        }
    }
}

// MakePackage is PackArchive with the job the process-wide values describe: the algorithm and
// level of a new archive, the prepared list (taken over), the cancel in RunState; after an add
// EncryptAlgo holds the archive's algorithm.
TEST_F(ArchiveWriterAppend, MakePackageTakesItsJobFromTheProcessValues) {
    // Hands over a list of one file, g0. The prepared list travels in the global PendingFiles and
    // not in the parameter; PKG_MODE_FILELIST in the mode says that there is one.
    auto make = [&](const std::string& target, int32_t mode, JobReporter& reporter,
                    PackStatus* status) {
        FilePack pack;
        char scratch[260];
        EXPECT_TRUE(pack.Initialize(PendingFiles));
        EXPECT_TRUE(pack.AddFile(src.path().c_str(), int(src.path().size()), scratch,
                                 int(src.path().size()), "g0", PendingFiles));
        MkPkgParam param;
        param.sSource = src.path().c_str();
        param.sTarget = target.c_str();
        param.sPassword = options.password.c_str();
        param.iPasswordLength = int32_t(options.password.size());
        param.iPkgAttribs = kDefaultPkgAttribs;
        param.iMode = mode | PKG_MODE_FILELIST;
        const bool done = MakePackage(param, reporter, status);
        // This holds for the cancelled call too: the list belongs to the job once MakePackage is
        // called.
        EXPECT_EQ(PendingFiles.Items, nullptr);  // taken over and released
        EXPECT_EQ(PendingFiles.Count, 0u);
        // Clears the cancel that a reporter hook may have set; it would otherwise reach whatever
        // job runs next.
        RunState = Idle;
        return done;
    };
    RecordingReporter reporter;
    EncryptAlgo = int32_t(ALGO_BLOWFISH);
    CompressLevel = 3;
    const std::string fresh = out / "fresh.tlk";
    ASSERT_TRUE(make(fresh, 0, reporter, nullptr));
    PackOptions same;
    same.algorithm = ALGO_BLOWFISH;
    same.level = 3;
    ASSERT_TRUE(PackFiles(src.path(), {"g0"}, out / "same.tlk", same));
    Bytes made = ReadWholeFile(fresh), expected = ReadWholeFile(out / "same.tlk");
    ASSERT_EQ(made.size(), expected.size());
    std::fill(made.begin() + 20, made.begin() + 156, 0);  // date, time, thumbprint
    std::fill(expected.begin() + 20, expected.begin() + 156, 0);
    EXPECT_EQ(made, expected);
    EXPECT_EQ(EncryptAlgo, int32_t(ALGO_BLOWFISH));

    // The stored algorithm wins over EncryptAlgo and is left there.
    ASSERT_TRUE(make(archive, PKG_MODE_APPEND, reporter, nullptr));
    EXPECT_EQ(Count(), 6u);
    EXPECT_EQ(EncryptAlgo, int32_t(ALGO_RIJNDAEL));

    HookReporter cancelling;
    cancelling.onStatus = [](const std::string&) { RunState = CancelRequested; };
    PackStatus status;
    fs::remove(fresh);
    EXPECT_TRUE(make(fresh, 0, cancelling, &status));
    EXPECT_TRUE(status.cancelled);
    EXPECT_FALSE(fs::exists(fresh));
    // SetUp does not reset these two, so the test has to.
    EncryptAlgo = 0;
    CompressLevel = 0;
}

// The stop is set as g1 is announced. An append still completes the file it is in before it ends,
// so the count goes to 5 + 2 = 7 and g2 is not added. JobProgress shows 2 because it counts the
// files of this job alone.
TEST_F(ArchiveWriterAppend, CancelDuringTheSecondFileKeepsItWhole) {
    JobControl control;
    options.control = &control;
    HookReporter reporter;
    reporter.onStatus = [&](const std::string& text) {
        if (text == "\\g1")
            control.stop = true;
    };
    ASSERT_TRUE(PackFiles(src.path(), {"g0", "g1", "g2"}, archive, options, true, &reporter));
    EXPECT_EQ(Count(), 7u);
    EXPECT_EQ(JobProgress.load(), 2);
    const ParsedArchive parsed = Parsed();
    ASSERT_EQ(parsed.records.size(), 7u);
    EXPECT_EQ(parsed.records[6].info.name, "\\g1");
    EXPECT_EQ(parsed.records[6].data, src.Read("g1"));
}

// An add that was killed leaves bytes after the last record its header counts: whole records, a
// part of one, or less. The next add cuts them off with a note and appends as usual.
TEST_F(ArchiveWriterAppend, WhatAnUnfinishedAddLeftIsCutOffWithANote) {
    // A real add supplies a genuine record. Putting the old count back then gives the state of an
    // add that ended before it updated the header.
    ASSERT_TRUE(PackFiles(src.path(), {"g2"}, archive, options, true));
    Bytes wholeRecord = ReadWholeFile(archive);
    std::copy(before.begin() + 1020, before.begin() + 1024, wholeRecord.begin() + 1020);
    const size_t recordSize = wholeRecord.size() - before.size();
    Bytes halfRecord(wholeRecord.begin(), wholeRecord.end() - long(recordSize / 2));
    Bytes strayByte = before;
    strayByte.push_back(0x07);
    struct Case {
        const char* what;
        Bytes content;
    } cases[] = {
        {"a stray byte", strayByte},
        {"a whole record past the count", wholeRecord},
        {"half a record", halfRecord},
    };
    for (const Case& c : cases) {
        WriteWholeFile(archive, c.content);
        RecordingReporter reporter;
        PackStatus status;
        EXPECT_TRUE(PackFiles(src.path(), {"g1"}, archive, options, true, &reporter, &status))
            << c.what;
        // The number of bytes cut off: 1 for the stray byte, recordSize for the whole record. Even
        // a complete record goes, because the header's count decides what belongs to the archive.
        EXPECT_EQ(status.unfinishedAddRemoved, c.content.size() - before.size()) << c.what;
        EXPECT_EQ(status.target, PackTarget::Appended) << c.what;
        ASSERT_EQ(reporter.messages.size(), 1u) << c.what;
        EXPECT_EQ(reporter.messages[0].text,
                  FormatText(kMsgRemovedUnfinishedAdd,
                             GroupedNumber(c.content.size() - before.size()).c_str()))
            << c.what;
        EXPECT_EQ(reporter.messages[0].icon, MessageIcon::Information) << c.what;
        EXPECT_EQ(Count(), 6u) << c.what;
        const Bytes after = ReadWholeFile(archive);
        EXPECT_TRUE(std::equal(before.begin() + 1024, before.end(), after.begin() + 1024))
            << c.what;
        const ParsedArchive parsed = Parsed();
        ASSERT_EQ(parsed.records.size(), 6u) << c.what;
        EXPECT_EQ(parsed.records[5].info.name, "\\g1") << c.what;
        EXPECT_EQ(parsed.records[5].data, src.Read("g1")) << c.what;
    }
}

TEST_F(ArchiveWriterAppend, RefusedArchivesStayByteForByteUnchanged) {
    ScratchDir other;
    other.Write("not_an_archive.tlk", TextBytes(5000, 1));
    Bytes fewerRecords = before;
    {
        // The header announces a sixth record that is not there.
        VeltraCipher cipher;
        // The count is a field encrypted on its own, so a plain 6 is written first and its four
        // bytes are then encrypted in place. The header stays well-formed and only the missing
        // record gives it away.
        ASSERT_TRUE(SetUpMetadataCipher(cipher, options.password.c_str(),
                                        int32_t(options.password.size())));
        StoreLE32(&fewerRecords[1020], 6);
        cipher.Encrypt(&fewerRecords[1020], &fewerRecords[1020], 4);
    }
    // The two length cases use an archive that neither password fits, and still expect
    // kMsgPasswordLength instead of kMsgWrongKey: the length is checked before the key is tried.
    struct Case {
        const char* what;
        Bytes content;
        std::string password;
        std::string message;
        MessageIcon icon;
    } cases[] = {
        {"wrong password", before, "not the password", kMsgWrongKey, MessageIcon::Information},
        {"foreign file", ReadWholeFile(other / "not_an_archive.tlk"), options.password,
         kMsgIncompatibleVersion, MessageIcon::Warning},
        {"fewer records than counted", fewerRecords, options.password,
         FormatText(kMsgCorruptData, 0u), MessageIcon::Warning},
        // The ciphers would take these; the rule of every front end does not.
        {"password of 7 characters", before, "1234567", kMsgPasswordLength, MessageIcon::Warning},
        {"password of 1,025 characters", before, std::string(1025, 'p'), kMsgPasswordLength,
         MessageIcon::Warning},
    };
    for (const Case& c : cases) {
        WriteWholeFile(archive, c.content);
        PackOptions o = options;
        o.password = c.password;
        RecordingReporter reporter;
        EXPECT_FALSE(PackFiles(src.path(), {"g0"}, archive, o, true, &reporter)) << c.what;
        EXPECT_EQ(ReadWholeFile(archive), c.content) << c.what;
        ASSERT_EQ(reporter.messages.size(), 1u) << c.what;
        EXPECT_EQ(reporter.messages[0].text, c.message) << c.what;
        EXPECT_EQ(reporter.messages[0].icon, c.icon) << c.what;
    }
}

TEST_F(ArchiveWriterAppend, SourceThatCannotBeOpenedLeavesAValidArchive) {
    RecordingReporter reporter;
    EXPECT_FALSE(PackFiles(src.path(), {"g0", "missing", "g2"}, archive, options, true, &reporter));
    ASSERT_EQ(reporter.messages.size(), 1u);
    // The message names the file and gives the system's reason.
    EXPECT_EQ(reporter.messages[0].text,
              FormatText(kMsgFailedOpenReadSource, MessagePath(src.path() + "\\missing").c_str()) +
                  ": " + SystemErrorText(ENOENT));
    EXPECT_EQ(Count(), 6u);
    const ParsedArchive parsed = Parsed();
    ASSERT_EQ(parsed.records.size(), 6u);
    EXPECT_EQ(parsed.records[5].info.name, "\\g0");
}

// What the format cannot hold is refused with a message naming the file, before any byte of its
// record is written: the archive keeps exactly its previous records.
TEST_F(ArchiveWriterAppend, RefusesNamesAbove255BytesAndFilesOf4GiB) {
    // The stored name has a backslash in front, so 254 characters make 255 bytes, the most a
    // record takes, and 255 make 256.
    const std::string name254(254, 'n'), name255(255, 'm');
    src.Write(name254, "fits");
    src.Write(name255, "too long");
    RecordingReporter reporter;
    ASSERT_TRUE(PackFiles(src.path(), {name254}, archive, options, true, &reporter));
    const ParsedArchive six = Parsed();
    ASSERT_EQ(six.records.size(), 6u);
    EXPECT_EQ(six.records[5].info.name, "\\" + name254);  // 255 bytes are stored
    const Bytes withSix = ReadWholeFile(archive);

    std::string huge = "huge.bin";
    bool haveHuge = true;
    {
        std::error_code ec;
        // The stream is a temporary and is closed at the end of this line, before the file is
        // resized. 2 to the power of 32 is one more than the 32-bit size field can hold.
        std::ofstream(src / huge).put('x');
        fs::resize_file(src / huge, uint64_t(1) << 32, ec);
        // Some file systems cannot hold such a file; its case is then left out below, and the test
        // is marked as skipped only at its very end, after the name case has run.
        haveHuge = !ec && fs::file_size(src / huge) == (uint64_t(1) << 32);
    }
    // A name too long is left out as the walk leaves it and the job goes on; a file too large
    // ends the job.
    struct Case {
        std::string file;
        const char* message;
        std::string shown;
        bool jobGoesOn;
    } cases[] = {
        {name255, kMsgNameTooLong, ShownPath(src.path() + "\\" + name255), true},
        {huge, kMsgSourceTooLarge, MessagePath(src.path() + "\\" + huge), false},
    };
    for (const Case& c : cases) {
        if (c.file == huge && !haveHuge)
            continue;
        RecordingReporter r;
        EXPECT_EQ(PackFiles(src.path(), {"g0", c.file}, archive, options, true, &r), c.jobGoesOn);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0].text, FormatText(c.message, c.shown.c_str()));
        // g0 was complete before the refusal and stays.
        const ParsedArchive parsed = Parsed();
        ASSERT_EQ(parsed.records.size(), 7u);
        EXPECT_EQ(parsed.records[6].info.name, "\\g0");
        WriteWholeFile(archive, withSix);
    }
    fs::remove(src / huge);
    if (!haveHuge)
        GTEST_SKIP() << "the file system refused a sparse 4 GiB file";
}

// Files given by name whose names the format cannot hold (over 255 bytes as stored) are left out
// with a message each, as the walk leaves them; a name outside the code page is kept; when nothing
// is left to pack, the job fails with its own message and leaves no new archive and an old one as
// it was.
TEST_F(ArchiveWriterAppend, FilesGivenByNameThatTheFormatCannotHoldAreLeftOut) {
    const std::string tooLong(255, 'm');                         // "\\" + 255 bytes
    const std::string outside = "\xD0\x9F\xD1\x80\xD0\xB8.txt";  // Cyrillic: stored as UTF-8
    // 127 times "ő", which 1252 cannot spell, in a folder: 254 bytes of UTF-8, too long as
    // "\\sub\\" and the name (127 times "é" would take 127 bytes of 1252).
    std::string longUtf8 = "sub/";
    for (int i = 0; i < 127; ++i)
        longUtf8 += "\xC5\x91";
    src.Write(tooLong, "x");
    src.Write(outside, "x");
    src.Write(longUtf8, "x");
    const std::string fresh = out / "fresh.tlk";
    struct Case {
        const char* what;
        std::vector<std::string> files;
        bool append;
        bool result;
        size_t leftOut;
        size_t records;  // of the archive afterwards (0: no new archive)
    } cases[] = {
        {"new: one name too long", {tooLong}, false, false, 1, 0},
        {"new: one name too long in UTF-8", {longUtf8}, false, false, 1, 0},
        {"new: one name outside the code page", {outside}, false, true, 0, 1},
        {"new: all and a file that fits", {outside, "g0", tooLong, longUtf8}, false, true, 2, 2},
        {"add: nothing that fits", {tooLong, longUtf8}, true, false, 2, 5},
        {"add: two that fit", {outside, "g1", tooLong}, true, true, 1, 7},
    };
    for (const Case& c : cases) {
        fs::remove(fresh);
        WriteWholeFile(archive, before);
        RecordingReporter r;
        const std::string& target = c.append ? archive : fresh;
        PackStatus status;
        EXPECT_EQ(PackFiles(src.path(), c.files, target, options, c.append, &r, &status), c.result)
            << c.what;
        EXPECT_EQ(status.nothingPacked, !c.result) << c.what;
        EXPECT_EQ(status.target == PackTarget::Untouched, !c.result) << c.what;
        std::vector<MessageKind> kinds(c.leftOut, MessageKind::NotPacked);
        if (!c.result)
            kinds.push_back(MessageKind::Refused);
        EXPECT_EQ(r.kinds, kinds) << c.what;
        EXPECT_EQ(r.messages.size(), kinds.size()) << c.what;
        if (!c.result) {
            EXPECT_EQ(r.messages.back().text, kMsgNothingPacked) << c.what;
        }
        if (c.append && !c.result) {
            EXPECT_EQ(ReadWholeFile(archive), before) << c.what;
        }
        if (!c.append && c.records == 0) {
            // Neither the archive nor its temporary file.
            size_t entries = 0;
            for (const auto& e : fs::directory_iterator(out.path()))
                entries += e.path() != fs::path(archive);
            EXPECT_EQ(entries, 0u) << c.what;
        }
        if (c.records > 0) {
            ParsedArchive parsed;
            ASSERT_TRUE(ParseArchive(target, options.password, parsed)) << c.what;
            EXPECT_EQ(parsed.records.size(), c.records) << c.what;
            if (c.result) {  // the summary counts what was packed
                EXPECT_EQ(r.filesRange, c.records - (c.append ? 5 : 0)) << c.what;
            }
        }
    }
}

// A new archive takes the target's name only when it is complete, so after a cancel or a failure
// the folder has to be empty, although a was packed whole in both cases. The cancel returns true,
// the missing source false.
TEST_F(ArchiveWriter, NewArchiveLeavesNothingBehindOnCancelOrFailure) {
    ScratchDir src;
    src.Write("a", RandomBytes(100, 1));
    src.Write("b", RandomBytes(3 * kBlockSize, 2));
    src.Write("c", RandomBytes(100, 3));
    struct Case {
        const char* what;
        std::vector<std::string> files;
        bool cancelInB;
        bool result;
    } cases[] = {
        {"cancel between blocks of b", {"a", "b", "c"}, true, true},
        {"b cannot be opened", {"a", "missing", "c"}, false, false},
    };
    for (const Case& c : cases) {
        JobControl control;
        PackOptions options;
        options.control = &control;
        HookReporter reporter;
        bool inB = false;
        // The status is set before the bar of the same file moves, so at percent 0 this flag
        // already tells whether the bar belongs to b.
        reporter.onStatus = [&](const std::string& text) { inB = text == "\\b"; };
        reporter.onFileBar = [&](int percent) {
            if (c.cancelInB && inB && percent == 0)
                control.stop = true;
        };
        const std::string path = out / "cut.tlk";
        EXPECT_EQ(PackFiles(src.path(), c.files, path, options, false, &reporter), c.result)
            << c.what;
        // Neither the archive nor the temporary file it was being written to.
        EXPECT_TRUE(std::filesystem::is_empty(out.path())) << c.what;
    }
}

TEST_F(ArchiveWriter, SourceThatShrinksOrGrowsWhileReadGetsATruthfulRecord) {
    ScratchDir src;
    const Bytes original = RandomBytes(kBlockSize + 5000, 8);
    struct Case {
        const char* what;
        uint64_t newSize;
    } cases[] = {{"shrinks", 1000}, {"grows", kBlockSize + 9000}};
    for (const Case& c : cases) {
        src.Write("f", original);
        HookReporter reporter;
        // Runs when the bar goes to 0, after the job has looked at the size and before it has read
        // the data.
        reporter.onFileBar = [&](int percent) {
            if (percent == 0)
                fs::resize_file(src / "f", c.newSize);
        };
        const std::string path = out / "g.tlk";
        ASSERT_TRUE(PackFiles(src.path(), {"f"}, path, PackOptions{}, false, &reporter));
        ParsedArchive parsed;
        ASSERT_TRUE(ParseArchive(path, PackOptions{}.password, parsed)) << c.what << parsed.error;
        ASSERT_EQ(parsed.records.size(), 1u);
        // The record holds no more than the file had when the job looked at it and no more than
        // could be read: shrinking keeps 1000 bytes, growing keeps the original kBlockSize + 5000.
        const size_t kept = size_t(std::min<uint64_t>(c.newSize, original.size()));
        // The size field must be the number of bytes read and not the one first seen, since the
        // record would otherwise promise more data than its blocks hold.
        EXPECT_EQ(parsed.records[0].info.dwFileSize, kept) << c.what;
        EXPECT_EQ(parsed.records[0].data, Bytes(original.begin(), original.begin() + long(kept)))
            << c.what;
    }
}

TEST_F(ArchiveWriter, CancelledWalkAndUnwritableTargetTouchNothing) {
    Tree tree;
    JobControl control;
    PackOptions options;
    options.control = &control;
    HookReporter reporter;
    // The first status is the folder sub shown by the walk, so this stop comes before any file is
    // added. Like other cancels it returns true without a message, and no target appears.
    reporter.onStatus = [&](const std::string&) { control.stop = true; };
    EXPECT_TRUE(PackFolder(tree.dir.path(), out / "never.tlk", options, &reporter));
    EXPECT_FALSE(fs::exists(out / "never.tlk"));
    EXPECT_TRUE(reporter.messages.empty());

    RecordingReporter failed;
    const std::string target = out / "no such folder/x.tlk";
    EXPECT_FALSE(PackFolder(tree.dir.path(), target, PackOptions{}, &failed));
    ASSERT_EQ(failed.messages.size(), 1u);
    EXPECT_EQ(failed.messages[0].text, FormatText(kMsgFailedOpenWrite, target.c_str()));
    EXPECT_EQ(failed.messages[0].icon, MessageIcon::Warning);
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// The memory in use when a file's last block has been written is the same for a file of two
// blocks and one of 48: buffers are allocated once per call, whatever the sizes. Random data
// keeps every block's size the same, so the ciphers' per-length caches match too.
TEST_F(ArchiveWriter, MemoryInUseDoesNotGrowWithFileSize) {
    auto inUseAtEndOfFile = [&](size_t size) {
        ScratchDir src;
        // The bytes are a temporary that is gone after this line, so the measurement does not
        // include the source data.
        src.Write("f", RandomBytes(size, 3));
        HookReporter reporter;
        size_t inUse = 0;
        reporter.onFileBar = [&](int percent) {
            const struct mallinfo2 m = mallinfo2();
            // At 100 the file is done but the packing call has not returned, so its buffers are
            // still allocated. Large buffers may come from mapped chunks, which uordblks does not
            // count.
            if (percent == 100)
                inUse = m.uordblks + m.hblkhd;  // heap and mapped chunks
        };
        EXPECT_TRUE(PackFiles(src.path(), {"f"}, out / "m.tlk", PackOptions{}, false, &reporter));
        return inUse;
    };
    // 100 bytes less than whole blocks gives exactly 2 and 48 blocks, and a last block of the same
    // length in both.
    const size_t small = inUseAtEndOfFile(2 * kBlockSize - 100);
    const size_t large = inUseAtEndOfFile(48 * kBlockSize - 100);
    // Guards the measurement: if the hook were not reached or the buffers were not counted, both
    // numbers could be near zero and the comparison below would prove nothing.
    ASSERT_GT(small, size_t(kWorkBufferSize));
    EXPECT_LT(large, small + 64 * 1024) << "small " << small << " large " << large;
}
#endif

}  // namespace

namespace {

// Whether a message was made from `format` (its text up to the first directive).
bool StartsLike(const std::string& text, const char* format) {
    // Stops at the first %, or takes the whole text if there is none. compare copes with a text
    // shorter than fixed: it is then simply not equal.
    const std::string fixed(format, std::strcspn(format, "%"));
    return text.compare(0, fixed.size(), fixed) == 0;
}

}  // namespace

// The archive's own file (the one being written, the one it replaces, the one appended to) is
// passed by with a note wherever the walk or the list meets it; an archive whose only source is
// itself is refused and stays as it was.
TEST_F(ArchiveWriter, TheArchiveItselfIsNeverOneOfItsSources) {
    ScratchDir src;
    src.Write("a.txt", TextBytes(5000, 1));
    src.Write("b.bin", RandomBytes(3000, 2));
    const std::string inside = src / "own.tlk";
    // Makes an archive of one record. The cases below build on each other and cannot be reordered:
    // replacing it packs a.txt and b.bin, 2 records; adding b.bin makes 3; the two refused jobs
    // leave 3.
    ASSERT_TRUE(PackFiles(src.path(), {"a.txt"}, inside, PackOptions{}));
    struct Case {
        const char* what;
        std::function<bool(JobReporter&)> run;
        bool result;
        size_t records;  // in the archive afterwards
    } cases[] = {
        {"replaced, inside the folder it packs",
         [&](JobReporter& r) { return PackFolder(src.path(), inside, PackOptions{}, &r); }, true,
         2},
        {"appended to, inside the folder it adds",
         [&](JobReporter& r) {
             return PackFiles(src.path(), {"b.bin", "own.tlk"}, inside, PackOptions{}, true, &r);
         },
         true, 3},
        {"replaced, as its only source",
         [&](JobReporter& r) {
             return PackFiles(src.path(), {"own.tlk"}, inside, PackOptions{}, false, &r);
         },
         false, 3},
        {"appended to, as its only source",
         [&](JobReporter& r) {
             return PackFiles(src.path(), {"own.tlk"}, inside, PackOptions{}, true, &r);
         },
         false, 3},
    };
    for (const Case& c : cases) {
        const Bytes before = ReadWholeFile(inside);
        RecordingReporter reporter;
        EXPECT_EQ(c.run(reporter), c.result) << c.what;
        ASSERT_GE(reporter.messages.size(), 1u) << c.what;
        EXPECT_TRUE(StartsLike(reporter.messages[0].text, kMsgOwnArchiveSkipped))
            << c.what << ": " << reporter.messages[0].text;
        EXPECT_NE(reporter.messages[0].text.find("own.tlk"), std::string::npos) << c.what;
        EXPECT_EQ(reporter.messages[0].icon, MessageIcon::Information) << c.what;
        if (!c.result) {
            ASSERT_EQ(reporter.messages.size(), 2u) << c.what;
            EXPECT_TRUE(StartsLike(reporter.messages[1].text, kMsgOnlyOwnArchive)) << c.what;
            EXPECT_EQ(ReadWholeFile(inside), before) << c.what;
        } else {
            EXPECT_EQ(reporter.messages.size(), 1u) << c.what;
        }
        ParsedArchive parsed;
        ASSERT_TRUE(ParseArchive(inside, PackOptions{}.password, parsed)) << c.what << parsed.error;
        EXPECT_EQ(parsed.records.size(), c.records) << c.what;
        for (const ParsedRecord& r : parsed.records)
            EXPECT_EQ(r.info.name.find("own.tlk"), std::string::npos) << c.what;
        // rfind with position 0 tests only the start of a name. After each job, refused or not, no
        // file whose name begins with ~tl may remain beside the sources.
        for (const auto& entry : std::filesystem::directory_iterator(src.path()))
            EXPECT_NE(entry.path().filename().string().rfind("~tl", 0), 0u) << c.what;
    }
}

// An archive another job holds (an add running on it, a listing reading it) is neither replaced
// nor appended to; a new archive replaces an old one only once it is complete.
TEST_F(ArchiveWriter, AnArchiveAnotherJobHoldsIsLeftAsItIs) {
    ScratchDir src;
    src.Write("a.txt", TextBytes(5000, 1));
    const std::string archive = out / "held.tlk";
    ASSERT_TRUE(PackFiles(src.path(), {"a.txt"}, archive, PackOptions{}));
    const Bytes before = ReadWholeFile(archive);
    for (FileMode held : {FileMode::ReadWriteExclusive, FileMode::ReadShared}) {
        // Declared inside the loop so that the hold ends with each round, and with the last one
        // before the archive is replaced below.
        File other;
        ASSERT_TRUE(other.Open(archive, held));
        for (bool append : {false, true}) {
            RecordingReporter reporter;
            EXPECT_FALSE(
                PackFiles(src.path(), {"a.txt"}, archive, PackOptions{}, append, &reporter));
            ASSERT_EQ(reporter.messages.size(), 1u);
            // An append fails on opening the archive for writing; a new archive does not write
            // into the old file and reports it as in use instead.
            EXPECT_EQ(reporter.messages[0].text,
                      FormatText(append ? kMsgFailedOpenWrite : kMsgArchiveInUse, archive.c_str()));
            EXPECT_EQ(ReadWholeFile(archive), before);
        }
    }
    // Let go, it is replaced: a new thumbprint and creation time, the same single record.
    EXPECT_TRUE(PackFiles(src.path(), {"a.txt"}, archive, PackOptions{}));
    ParsedArchive parsed;
    ASSERT_TRUE(ParseArchive(archive, PackOptions{}.password, parsed)) << parsed.error;
    EXPECT_EQ(parsed.records.size(), 1u);
    // One entry, the archive itself: no temporary file may be left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()),
                            std::filesystem::directory_iterator()),
              1);
}
