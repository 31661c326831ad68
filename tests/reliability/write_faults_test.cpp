// Faults on the write side: a disk that fills during a pack, an append and an extraction; sources
// that vanish, shrink or fail to read while packed; cancellation at every check point. After each:
// the archive holds whole records only and its count matches them, an append keeps the previous
// records, an extraction never loses a file it was to replace and leaves no temporary file, and
// every failure is reported (no failure returns success).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "archive/archive_extractor.h"
#include "archive/archive_writer.h"
#include "archive/file_collection.h"
#include "archive/job_values.h"
#include "archive/messages.h"
#include "archive_fixture.h"
#include "fault_injection.h"
#include "platform/fs.h"
#include "recording_reporter.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

// A write failure's message ends with the system's reason: here the full disk's.
std::string FullDisk(const std::string& message) {
    return message + FormatText(kMsgReason, std::strerror(ENOSPC));
}

const std::string kPassword = "correct horse";

// Three blocks, one small block, two blocks (the second nearly empty): in byte order of names,
// as the folder walk packs them.
const char* const kNames[] = {"big.txt", "mid.txt", "small.bin"};
std::vector<uint8_t> Source(const std::string& name) {
    if (name == "big.txt")
        return TextBytes(2 * kBlockSize + 50000, 1);
    if (name == "mid.txt")
        return TextBytes(kBlockSize + 3000, 2);
    if (name == "pad.bin")
        return RandomBytes(600000, 5);
    return RandomBytes(300, 3);
}

class WriteFaultsTest : public ::testing::TestWithParam<int32_t> {
  protected:
    void SetUp() override {
        JobPausesSkipped = true;
        OverwriteExisting = true;
        WorkerThreads = GetParam();
        for (const char* name : kNames)
            dir_.Write(std::string("src/") + name, Source(name));
    }
    void TearDown() override {
        ClearFaults();
        RunState = Idle;
        WorkerThreads = 0;
        OverwriteExisting = false;
    }

    std::string Src() const { return dir_ / "src"; }
    std::string Archive() const { return dir_ / "arc.tlk"; }
    std::string Out() const { return dir_ / "out/"; }

    // A new archive that did not complete leaves neither a file under its name nor the temporary
    // file it was written to.
    void ExpectNothingLeft(const std::string& archive) {
        EXPECT_FALSE(PathExists(archive)) << archive;
        const std::filesystem::path folder = std::filesystem::path(archive).parent_path();
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(name.rfind("~tl", 0), 0u) << name;
        }
    }
    // New archives are written beside the target, without a name (Linux) or under a temporary
    // one: the rule takes every file of the folder, where nothing else is written meanwhile.
    FaultRule NewArchiveFaults(int64_t limit) const { return {dir_.path(), limit}; }

    // Whole records only, the count matching them, every record's data its source's.
    void ExpectSound(const std::string& archive, size_t& records) {
        ParsedArchive parsed;
        ASSERT_TRUE(ParseArchive(archive, kPassword, parsed)) << parsed.error;
        EXPECT_EQ(parsed.header.dwFileCount, parsed.records.size());
        for (const ParsedRecord& r : parsed.records) {
            const std::string name = r.info.name.substr(r.info.name.rfind('\\') + 1);
            EXPECT_EQ(r.data, Source(name)) << r.info.name;
        }
        records = parsed.records.size();
    }

    // Files below the output folder other than temporaries must be complete sources (or, for a
    // file that existed, its old content).
    void ExpectOutput(const std::map<std::string, std::vector<uint8_t>>& old, size_t& complete) {
        complete = 0;
        for (const std::string& file : dir_.ListFiles()) {
            if (file.rfind("out/", 0) != 0)
                continue;
            EXPECT_EQ(file.find("~tl"), std::string::npos) << "temporary file left: " << file;
            const std::vector<uint8_t> bytes = dir_.Read(file);
            const std::string name = file.substr(file.rfind('/') + 1);
            const auto it = old.find(file);
            if (bytes == Source(name)) {
                ++complete;
            } else {
                EXPECT_TRUE(it != old.end() && it->second == bytes) << "damaged output: " << file;
            }
        }
        for (const auto& [file, bytes] : old)
            EXPECT_TRUE(std::filesystem::exists(dir_ / file)) << "replaced file lost: " << file;
    }

    static bool Mentions(const RecordingReporter& r, const std::string& text) {
        for (const auto& m : r.messages)
            if (m.text == text)
                return true;
        return false;
    }

    ScratchDir dir_;
};

// Limits from nothing to the whole archive, and around every record boundary.
std::vector<int64_t> Limits(const std::string& archive, int64_t from) {
    ParsedArchive parsed;
    EXPECT_TRUE(ParseArchive(archive, kPassword, parsed)) << parsed.error;
    std::vector<int64_t> limits = {from, from + 1, from + 2};
    for (int i = 1; i < 16; ++i)
        limits.push_back(from + (int64_t(parsed.size) - from) * i / 16);
    for (const ParsedRecord& r : parsed.records) {
        for (int64_t d : {-5, -1, 0, 1}) {
            if (int64_t(r.info.position) + d > from)
                limits.push_back(int64_t(r.info.position) + d);
            if (int64_t(r.info.dwFileEndPos) + d > from)
                limits.push_back(int64_t(r.info.dwFileEndPos) + d);
        }
    }
    limits.push_back(int64_t(parsed.size) - 1);
    // Every limit leaves the archive short of its full size.
    std::erase_if(limits, [&](int64_t l) { return l >= int64_t(parsed.size); });
    return limits;
}

TEST_P(WriteFaultsTest, DiskFullDuringPack) {
    PackOptions options;
    ASSERT_TRUE(PackFolder(Src(), Archive(), options));
    std::vector<int64_t> limits = Limits(Archive(), 1024);
    for (int64_t small : {0, 1, 500, 1023})
        limits.push_back(small);
    for (int64_t limit : limits) {
        SCOPED_TRACE(limit);
        RemoveFile(Archive());
        RecordingReporter reporter;
        PackStatus status;
        bool packed;
        {
            ScopedFaults faults(NewArchiveFaults(limit));
            packed = PackFolder(Src(), Archive(), options, &reporter, &status);
        }
        EXPECT_FALSE(packed);
        EXPECT_EQ(status.target, PackTarget::Untouched);
        EXPECT_EQ(status.recordsWritten, 0u);
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_EQ(reporter.messages[0].text,
                  FullDisk(FormatText(kMsgFailedWrite, Archive().c_str())));
        ExpectNothingLeft(Archive());
    }
    std::printf("disk full during a pack: %zu limits, each reported, nothing left\n",
                limits.size());
}

TEST_P(WriteFaultsTest, DiskFullDuringAppend) {
    PackOptions options;
    ASSERT_TRUE(PackFiles(Src(), {"small.bin"}, Archive(), options));
    const std::vector<uint8_t> base = ReadWholeFile(Archive());
    ASSERT_TRUE(PackFiles(Src(), {"big.txt", "mid.txt"}, Archive(), options, true));
    const std::vector<int64_t> limits = Limits(Archive(), int64_t(base.size()));
    for (int64_t limit : limits) {
        SCOPED_TRACE(limit);
        WriteWholeFile(Archive(), base);
        RecordingReporter reporter;
        PackStatus status;
        bool appended;
        {
            ScopedFaults faults({Archive(), limit});
            appended = PackFiles(Src(), {"big.txt", "mid.txt"}, Archive(), options, true, &reporter,
                                 &status);
        }
        EXPECT_FALSE(appended);
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_EQ(reporter.messages[0].text,
                  FullDisk(FormatText(kMsgFailedWrite, Archive().c_str())));
        size_t records = 0;
        ExpectSound(Archive(), records);
        EXPECT_GE(records, 1u);
        // The status counts the records kept, not those written before the disk filled.
        EXPECT_EQ(status.recordsWritten, records - 1);
        EXPECT_EQ(status.target == PackTarget::Appended, records > 1);
        // The previous record's bytes are untouched; only the count may have changed.
        const std::vector<uint8_t> now = ReadWholeFile(Archive());
        ASSERT_GE(now.size(), base.size());
        EXPECT_TRUE(std::equal(base.begin(), base.begin() + kFileCountOffset, now.begin()));
        EXPECT_TRUE(std::equal(base.begin() + kHeaderSize, base.end(), now.begin() + kHeaderSize));
    }
    std::printf("disk full during an append: %zu limits, each reported, earlier record intact\n",
                limits.size());
}

TEST_P(WriteFaultsTest, DiskFullDuringExtraction) {
    PackOptions options;
    ASSERT_TRUE(PackFolder(Src(), Archive(), options));
    const std::map<std::string, std::vector<uint8_t>> old = {
        {"out/src/mid.txt", TextBytes(5000, 9)}};
    const int64_t block = kBlockSize;
    const int64_t limits[] = {0,         1,     299,          300,          4096,
                              block - 1, block, block + 2999, block + 3000, 2 * block + 100};
    for (int64_t limit : limits) {
        SCOPED_TRACE(limit);
        std::error_code ec;
        std::filesystem::remove_all(Out(), ec);
        for (const auto& [file, bytes] : old)
            dir_.Write(file, bytes);
        RecordingReporter reporter;
        ExtractStatus status;
        RunState = ExtractAll;
        {
            ScopedFaults faults({Out(), limit});
            EXPECT_TRUE(ExtractPackage(Archive().c_str(), Out().c_str(), kPassword.c_str(),
                                       int32_t(kPassword.size()), reporter, &status));
        }
        RunState = Idle;
        size_t tooLarge = 0;
        for (const char* name : kNames)
            tooLarge += int64_t(Source(name).size()) > limit;
        EXPECT_EQ(status.failedFiles, tooLarge);
        EXPECT_EQ(status.restoredFiles, 3 - tooLarge);
        EXPECT_EQ(reporter.messages.size(), tooLarge);
        EXPECT_FALSE(status.damaged);
        size_t complete = 0;
        ExpectOutput(old, complete);
        EXPECT_EQ(complete, 3 - tooLarge);
    }
    std::printf("disk full during an extraction: %zu limits, each file reported or whole\n",
                std::size(limits));
}

// A full disk for one folder of many small files: every file there that does not fit is reported
// in archive order among the files restored before and after it, whole or not at all.
TEST_P(WriteFaultsTest, DiskFullForOneFolderAmongManyFiles) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const char* folder : {"a", "full", "z"}) {
        for (int i = 0; i < 30; ++i) {
            const std::string name =
                std::string(folder) + (i < 10 ? "/f0" : "/f") + std::to_string(i);
            files.emplace_back(name, TextBytes(size_t(i * 97 % 2000), uint64_t(i)));
        }
    }
    for (const auto& [name, bytes] : files)
        dir_.Write("many/" + name, bytes);
    PackOptions options;
    ASSERT_TRUE(PackFolder(dir_ / "many", Archive(), options));
    const int64_t limit = 1000;
    std::vector<std::string> expected;
    uint32_t restored = 0;
    for (const auto& [name, bytes] : files) {
        if (name.rfind("full/", 0) == 0 && int64_t(bytes.size()) > limit) {
            std::string stored = "\\many\\" + name;
            std::replace(stored.begin(), stored.end(), '/', '\\');
            expected.push_back(
                FullDisk(FormatText(kMsgFailedWrite, MessagePath(Out() + stored).c_str())));
        } else {
            ++restored;
        }
    }
    ASSERT_GE(expected.size(), 10u);

    RecordingReporter reporter;
    ExtractStatus status;
    RunState = ExtractAll;
    {
        ScopedFaults faults({Out() + "many/full/", limit});
        EXPECT_TRUE(ExtractPackage(Archive().c_str(), Out().c_str(), kPassword.c_str(),
                                   int32_t(kPassword.size()), reporter, &status));
    }
    RunState = Idle;
    std::vector<std::string> texts;
    for (const auto& m : reporter.messages)
        texts.push_back(m.text);
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(status.failedFiles, expected.size());
    EXPECT_EQ(status.restoredFiles, restored);
    EXPECT_FALSE(status.damaged);
    for (const auto& [name, bytes] : files) {
        const std::string path = Out() + "many/" + name;
        if (std::filesystem::exists(path)) {
            EXPECT_EQ(ReadWholeFile(path), bytes) << name;
        }
    }
    for (const std::string& file : dir_.ListFiles())
        EXPECT_EQ(file.find("~tl"), std::string::npos) << "temporary file left: " << file;
}

// Extraction into a real small file system (tmpfs, when the test may mount one).
TEST_P(WriteFaultsTest, DiskFullOnASmallFileSystem) {
    PackOptions options;
    ASSERT_TRUE(PackFolder(Src(), Archive(), options));
    const std::string mountPoint = dir_ / "small";
    std::filesystem::create_directories(mountPoint);
    if (geteuid() != 0 || mount("tl-test", mountPoint.c_str(), "tmpfs", 0, "size=1200k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    // Extraction: the first file (1.1 MB) fits, the second does not, the third does again.
    const std::string out = mountPoint + "/out/";
    RecordingReporter reporter;
    ExtractStatus status;
    RunState = ExtractAll;
    EXPECT_TRUE(ExtractPackage(Archive().c_str(), out.c_str(), kPassword.c_str(),
                               int32_t(kPassword.size()), reporter, &status));
    RunState = Idle;
    EXPECT_GE(status.failedFiles, 1u);
    EXPECT_EQ(reporter.messages.size(), status.failedFiles);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find("~tl"), std::string::npos) << name;
        EXPECT_EQ(ReadWholeFile(entry.path().string()), Source(name)) << name;
    }
    std::filesystem::remove_all(out);

    // Packing onto it: the archive does not fit.
    RecordingReporter packReporter;
    const std::string archive = mountPoint + "/full.tlk";
    dir_.Write("pad/pad.bin", RandomBytes(600000, 5));
    EXPECT_TRUE(PackFolder(dir_ / "pad", mountPoint + "/pad.tlk", options));
    EXPECT_FALSE(PackFolder(Src(), archive, options, &packReporter));
    ASSERT_EQ(packReporter.messages.size(), 1u);
    EXPECT_EQ(packReporter.messages[0].text,
              FullDisk(FormatText(kMsgFailedWrite, archive.c_str())));
    ExpectNothingLeft(archive);

    // Appending to the archive that fits: the previous record stays.
    size_t records = 0;
    RecordingReporter appendReporter;
    EXPECT_FALSE(PackFiles(Src(), {"big.txt", "mid.txt"}, mountPoint + "/pad.tlk", options, true,
                           &appendReporter));
    EXPECT_EQ(appendReporter.messages.size(), 1u);
    ExpectSound(mountPoint + "/pad.tlk", records);
    EXPECT_GE(records, 1u);
}

// Sources that change or fail while they are packed. The pipeline reads blocks on several
// threads in any order and opens files ahead of the reads, so each change is made at a point
// both paths meet in the same state: an open, or the start of a read past some offset. A job
// that fails on an unreadable source (the Windows program's) leaves no archive and names the
// file; one that goes on past it (the console's) leaves it out with its name and reason and packs
// the rest; a file that changed is stored as read and named either way.
TEST_P(WriteFaultsTest, SourcesThatVanishShrinkGrowOrFail) {
    for (int way = 0; way < 3; ++way) {
        // Failing on unreadable sources, going on past them, and that walking while packing.
        const bool skipUnreadable = way > 0;
        SCOPED_TRACE(skipUnreadable ? "goes on past unreadable sources" : "fails on them");
        SCOPED_TRACE(way == 2 ? "walked while packed" : "walked first");
        PackOptions options;
        options.skipUnreadable = skipUnreadable;
        options.walkWhilePacking = way == 2;
        const std::string big = dir_ / "src/big.txt";
        const std::string mid = dir_ / "src/mid.txt";
        const uint32_t shrunk = kBlockSize + 1000;
        struct Case {
            const char* label;
            FaultRule rule;
            FaultHook onOpen, beforeRead, onRead;
            const char* failing;  // the source whose failure is reported; null: the pack succeeds
            uint32_t bigSize;     // what the record of big.txt must hold
            const char* changed;  // the source reported as changed while read
        };
        std::atomic<bool> done{false};
        // Workers read a file's blocks at once: every read past the first block waits until the
        // file has shrunk, else one could still read the old bytes while another is shrinking it.
        std::mutex shrinking;
        const Case cases[] = {
            {"vanishes before it is opened",
             {big},
             [&](const std::string&, uint64_t) {
                 if (!done.exchange(true))
                     RemoveFile(mid);
             },
             nullptr,
             nullptr,
             "mid.txt",
             uint32_t(Source("big.txt").size()),
             nullptr},
            {"shrinks while it is read",
             {big},
             nullptr,
             [&](const std::string& path, uint64_t offset) {
                 if (offset < kBlockSize)
                     return;
                 std::lock_guard<std::mutex> guard(shrinking);
                 if (!done.exchange(true))
                     std::filesystem::resize_file(path, shrunk);
             },
             nullptr,
             nullptr,
             shrunk,
             "big.txt"},
            {"grows while it is read",
             {mid},
             nullptr,
             nullptr,
             [&](const std::string& path, uint64_t) {
                 if (!done.exchange(true))
                     std::filesystem::resize_file(path, Source("mid.txt").size() + 5000);
             },
             nullptr,
             uint32_t(Source("big.txt").size()),
             "mid.txt"},
            {"read error inside",
             {big, -1, int64_t(kBlockSize) + 100},
             nullptr,
             nullptr,
             nullptr,
             "big.txt",
             0,
             nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            for (const char* name : kNames)
                dir_.Write(std::string("src/") + name, Source(name));
            RemoveFile(Archive());
            done = false;
            RecordingReporter reporter;
            bool packed;
            {
                ScopedFaults faults(c.rule, c.onRead, nullptr, c.beforeRead, c.onOpen);
                packed = PackFolder(Src(), Archive(), options, &reporter);
            }
            if (c.failing && !skipUnreadable) {
                EXPECT_FALSE(packed);
                ASSERT_EQ(reporter.messages.size(), 1u);
                EXPECT_NE(reporter.messages[0].text.find(c.failing), std::string::npos)
                    << reporter.messages[0].text;
                // A source that cannot be opened or read is an input/output failure (exit 5).
                EXPECT_EQ(reporter.kinds, std::vector<MessageKind>{MessageKind::InputOutput});
                ExpectNothingLeft(Archive());
                continue;
            }
            ParsedArchive parsed;
            ASSERT_TRUE(ParseArchive(Archive(), kPassword, parsed)) << parsed.error;
            EXPECT_EQ(parsed.header.dwFileCount, parsed.records.size());
            EXPECT_TRUE(packed);
            const char* named = c.failing ? c.failing : c.changed;
            if (named) {
                ASSERT_EQ(reporter.messages.size(), 1u);
                EXPECT_NE(reporter.messages[0].text.find(named), std::string::npos)
                    << reporter.messages[0].text;
                EXPECT_EQ(reporter.kinds,
                          std::vector<MessageKind>{c.failing ? MessageKind::NotPacked
                                                             : MessageKind::SourceChanged});
            } else {
                EXPECT_TRUE(reporter.messages.empty()) << reporter.messages[0].text;
            }
            // Every source but the one left out, each whole.
            EXPECT_EQ(parsed.records.size(), c.failing ? 2u : 3u);
            for (const ParsedRecord& r : parsed.records) {
                const std::string name = r.info.name.substr(r.info.name.rfind('\\') + 1);
                std::vector<uint8_t> expected = Source(name);
                if (name == "big.txt")
                    expected.resize(c.bigSize);
                EXPECT_EQ(r.info.dwFileSize, expected.size()) << name;
                EXPECT_EQ(r.data, expected) << name;
            }
        }
    }
}

// A folder swapped for a link after the walk, at the worst moments: as the pack opens its first
// source (before any file of that folder), and as it opens a file inside it (the folder entered
// already). Nothing outside the tree is ever read: files opened after the swap are either left
// out with a message (the link is not entered) or read from the folder the walk entered, now
// renamed inside the tree; a job that fails on unreadable sources leaves no archive.
TEST_P(WriteFaultsTest, FolderSwappedForALinkAfterTheWalkReadsNothingOutside) {
    namespace fs = std::filesystem;
    dir_.Write("sec/secret.txt", "secret");
    const std::string z = dir_ / "src/z";
    const std::string moved = dir_ / "src/z.orig";
    const struct {
        const char* label;
        std::string trigger;    // the source whose open swaps the folder
        bool twoFromTheFolder;  // z/two.txt is still read, from the folder as it was entered
    } cases[] = {{"as the first source opens", dir_ / "src/big.txt", false},
                 {"as a file inside it opens", dir_ / "src/z/one.txt", true}};
    for (int way = 0; way < 3; ++way) {
        // Failing on unreadable sources, going on past them, and that walking while packing.
        const bool skipUnreadable = way > 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (skipUnreadable ? ", going on" : ", failing") +
                         (way == 2 ? ", walked while packed" : ""));
            fs::remove(z);  // the link of the case before
            fs::remove_all(moved);
            dir_.Write("src/z/one.txt", "one");
            dir_.Write("src/z/two.txt", "two");
            RemoveFile(Archive());
            std::atomic<bool> swapped{false};
            PackOptions options;
            options.skipUnreadable = skipUnreadable;
            options.walkWhilePacking = way == 2;
            RecordingReporter reporter;
            bool packed;
            {
                ScopedFaults faults({c.trigger}, nullptr, nullptr, nullptr,
                                    [&](const std::string&, uint64_t) {
                                        if (swapped.exchange(true))
                                            return;
                                        fs::rename(z, moved);
                                        fs::create_directory_symlink(dir_ / "sec", z);
                                    });
                packed = PackFolder(Src(), Archive(), options, &reporter);
            }
            ASSERT_TRUE(swapped);
            for (const auto& message : reporter.messages)
                EXPECT_EQ(message.text.find("secret"), std::string::npos) << message.text;
            if (!skipUnreadable && !c.twoFromTheFolder) {
                EXPECT_FALSE(packed);
                ExpectNothingLeft(Archive());
                continue;
            }
            EXPECT_TRUE(packed);
            ParsedArchive parsed;
            ASSERT_TRUE(ParseArchive(Archive(), kPassword, parsed)) << parsed.error;
            EXPECT_EQ(parsed.header.dwFileCount, parsed.records.size());
            std::vector<std::string> names;
            for (const ParsedRecord& r : parsed.records) {
                names.push_back(r.info.name);
                EXPECT_NE(std::string(r.data.begin(), r.data.end()), "secret") << r.info.name;
            }
            std::vector<std::string> expected = {"\\src\\big.txt", "\\src\\mid.txt",
                                                 "\\src\\small.bin"};
            if (c.twoFromTheFolder)
                expected.insert(expected.end(), {"\\src\\z\\one.txt", "\\src\\z\\two.txt"});
            EXPECT_EQ(names, expected);
            // Left out, each with its name: the files the link now stands for; a walk that had not
            // reached the folder yet meets the link itself and leaves it with a note.
            EXPECT_EQ(reporter.messages.size(), c.twoFromTheFolder ? 0u : way == 2 ? 1u : 2u);
        }
    }
}

// A cancel that arrives after any read of a source (pack, append) or of the archive
// (extraction): the operation ends as cancelled, with whole records and whole files only.
TEST_P(WriteFaultsTest, CancelAtEveryCheckPoint) {
    PackOptions options;
    std::atomic<int> reads{0};
    std::atomic<int> cancelAt{0};
    std::atomic<bool> cancelled{false};
    const FaultHook countAndCancel = [&](const std::string&, uint64_t) {
        if (++reads == cancelAt) {
            RunState = CancelRequested;
            cancelled = true;
        }
    };

    ASSERT_TRUE(PackFiles(Src(), {"small.bin"}, Archive(), options));
    const std::vector<uint8_t> base = ReadWholeFile(Archive());
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "pack");
        int total = -1;
        for (int k = 0; k <= total || total < 0; ++k) {
            SCOPED_TRACE(k);
            if (append)
                WriteWholeFile(Archive(), base);
            else
                RemoveFile(Archive());
            reads = 0;
            cancelAt = k;
            cancelled = false;
            RecordingReporter reporter;
            bool ok;
            {
                ScopedFaults faults({Src()}, countAndCancel);
                ok = append ? PackFiles(Src(), {"big.txt", "mid.txt"}, Archive(), options, true,
                                        &reporter)
                            : PackFolder(Src(), Archive(), options, &reporter);
            }
            if (total < 0)
                total = reads;  // the run without a cancel counts the check points
            EXPECT_TRUE(ok);
            EXPECT_TRUE(reporter.messages.empty()) << reporter.messages[0].text;
            // A cancelled new archive is not kept.
            if (!append && cancelled) {
                ExpectNothingLeft(Archive());
                continue;
            }
            size_t records = 0;
            ExpectSound(Archive(), records);
            if (append) {
                EXPECT_GE(records, 1u);
                const std::vector<uint8_t> now = ReadWholeFile(Archive());
                EXPECT_TRUE(
                    std::equal(base.begin() + kHeaderSize, base.end(), now.begin() + kHeaderSize));
            }
        }
        EXPECT_GE(total, 5);
        std::printf("cancel during %s: after each of its %d reads\n",
                    append ? "an append" : "a pack", total);
    }

    ASSERT_TRUE(PackFolder(Src(), Archive(), options));
    int total = -1;
    for (int k = 0; k <= total || total < 0; ++k) {
        SCOPED_TRACE(k);
        std::error_code ec;
        std::filesystem::remove_all(Out(), ec);
        reads = 0;
        cancelAt = k;
        RecordingReporter reporter;
        ExtractStatus status;
        RunState = ExtractAll;
        {
            ScopedFaults faults({Archive()}, countAndCancel);
            EXPECT_TRUE(ExtractPackage(Archive().c_str(), Out().c_str(), kPassword.c_str(),
                                       int32_t(kPassword.size()), reporter, &status));
        }
        RunState = Idle;
        if (total < 0)
            total = reads;
        EXPECT_TRUE(reporter.messages.empty()) << reporter.messages[0].text;
        EXPECT_FALSE(status.damaged);
        size_t complete = 0;
        ExpectOutput({}, complete);
        EXPECT_EQ(complete, status.restoredFiles);
    }
    EXPECT_GE(total, 5);
    std::printf("cancel during an extraction: after each of its %d reads\n", total);
}

INSTANTIATE_TEST_SUITE_P(Threads, WriteFaultsTest, ::testing::Values(1, 0), [](const auto& info) {
    return info.param == 1 ? std::string("Sequential") : std::string("Pipeline");
});

}  // namespace
