#include "platform/file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "platform/folder_handle.h"
#include "platform/fs.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

// Makes a single Read of at most 65536 bytes; the callers here write 60000 at most. The path must
// not be held exclusively by another File: a refused open gives an empty result, as an empty file
// or a failed read does.
std::vector<uint8_t> ReadAll(const std::string& path) {
    File f;
    std::vector<uint8_t> data(1 << 16);
    if (!f.Open(path, FileMode::ReadShared))
        return {};
    int64_t n = f.Read(data.data(), data.size());
    data.resize(n < 0 ? 0 : size_t(n));
    return data;
}

TEST(FileModes, ExclusiveOpenShutsOutEveryOtherOpen) {
    ScratchDir dir;
    dir.Write("a.tlk", "archive bytes");
    const std::string path = dir / "a.tlk";

    File owner;
    ASSERT_TRUE(owner.Open(path, FileMode::ReadWriteExclusive));
    File other;
    // Both handles belong to one process, so the lock has to hold between File objects and not
    // just between programs.
    EXPECT_FALSE(other.Open(path, FileMode::ReadWriteExclusive));
    EXPECT_FALSE(other.Open(path, FileMode::ReadShared));
    EXPECT_FALSE(other.Open(path, FileMode::CreateExclusive));
    // The refused create must not have emptied the file under its owner.
    uint64_t size = 0;
    ASSERT_TRUE(owner.Size(size));
    EXPECT_EQ(size, 13u);

    owner.Close();
    EXPECT_TRUE(other.Open(path, FileMode::ReadWriteExclusive));
}

TEST(FileModes, SharedReadersExcludeWritersOnly) {
    ScratchDir dir;
    dir.Write("a.tlk", "x");
    const std::string path = dir / "a.tlk";

    File first, second, writer;
    ASSERT_TRUE(first.Open(path, FileMode::ReadShared));
    EXPECT_TRUE(second.Open(path, FileMode::ReadShared));
    EXPECT_FALSE(writer.Open(path, FileMode::ReadWriteExclusive));
    first.Close();
    second.Close();
    EXPECT_TRUE(writer.Open(path, FileMode::ReadWriteExclusive));
}

TEST(FileModes, WhichModesCreate) {
    ScratchDir dir;
    dir.Write("old", "old content");
    File f;
    EXPECT_FALSE(f.Open(dir / "missing", FileMode::ReadShared));
    EXPECT_FALSE(f.Open(dir / "missing", FileMode::ReadWriteExclusive));
    EXPECT_FALSE(PathExists(dir / "missing"));
    EXPECT_FALSE(f.Open(dir / "old", FileMode::CreateNewExclusive));
    EXPECT_EQ(dir.Read("old").size(), 11u);
    // On POSIX systems a plain read-only open of a folder succeeds, so File has to turn folders
    // away itself.
    EXPECT_FALSE(f.Open(dir.path(), FileMode::ReadShared)) << "a folder is no file";

    ASSERT_TRUE(f.Open(dir / "new", FileMode::CreateNewExclusive));
    f.Close();
    EXPECT_TRUE(dir.Read("new").empty());
    ASSERT_TRUE(f.Open(dir / "old", FileMode::CreateExclusive));
    f.Close();
    EXPECT_TRUE(dir.Read("old").empty()) << "create empties an existing file";
}

#ifndef _WIN32
// A new file is made only where no name is taken: no kind of existing entry is opened, followed
// or changed, nothing blocks, and the file made is a locked, writable regular file.
TEST(FileModes, CreateNewRefusesEveryTakenNameAndLocksWhatItMakes) {
    ScratchDir dir;
    dir.Write("real", "real content");
    // A plain open for writing waits on a FIFO that has no reader, so a create that did not stop
    // at the taken name could hang the test.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "real", dir / "file-link");
    // A create that followed this link would make "nowhere", which is looked for below.
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    std::filesystem::create_directory(dir / "folder");
    File f;
    for (const char* name : {"real", "fifo", "file-link", "dangling", "folder"})
        EXPECT_FALSE(f.Open(dir / name, FileMode::CreateNewExclusive)) << name;
    const std::vector<uint8_t> kept = dir.Read("real");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "real content");
    EXPECT_FALSE(PathExists(dir / "nowhere")) << "a dangling link is not followed";

    ASSERT_TRUE(f.Open(dir / "new", FileMode::CreateNewExclusive));
    File other;
    EXPECT_FALSE(other.Open(dir / "new", FileMode::ReadShared)) << "locked while open";
    const std::vector<uint8_t> data = RandomBytes(60000, 4);
    ASSERT_TRUE(f.Write(data.data(), data.size()));
    f.Close();
    EXPECT_EQ(ReadAll(dir / "new"), data);
}
#endif

// An unnamed file is seen by nobody until it is named, takes no name that exists, and leaves
// nothing when closed unnamed.
TEST(FileModes, UnnamedFilesAppearOnlyWhenNamed) {
    ScratchDir dir;
    dir.Write("old", "old content");
    FolderHandle folder;
    ASSERT_TRUE(folder.OpenRoot(dir.path()));
    File f;
    if (!f.OpenUnnamedIn(folder))
        GTEST_SKIP() << "no unnamed files on this system or file system";
    const std::vector<uint8_t> data = RandomBytes(60000, 5);
    ASSERT_TRUE(f.Write(data.data(), data.size()));
    EXPECT_EQ(dir.ListFiles(), std::vector<std::string>{"old"});
    // The refusal leaves the file open, complete and still unnamed, so the next LinkIn can give it
    // another name.
    EXPECT_FALSE(f.LinkIn(folder, "old")) << "a taken name is not replaced";
    const std::vector<uint8_t> kept = dir.Read("old");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old content");
    ASSERT_TRUE(f.LinkIn(folder, "new"));
    f.Close();
    EXPECT_EQ(ReadAll(dir / "new"), data);

    ASSERT_TRUE(f.OpenUnnamedIn(folder));
    ASSERT_TRUE(f.Write(data.data(), 10));
    f.Close();
    EXPECT_EQ(dir.ListFiles(), (std::vector<std::string>{"new", "old"}));
    FolderHandle missing, file;
    // Either step may be the one that refuses: the check fails only if the folder opens and an
    // unnamed file is also made in it.
    EXPECT_FALSE(missing.OpenRoot(dir / "missing") && f.OpenUnnamedIn(missing));
    EXPECT_FALSE(file.OpenRoot(dir / "old") && f.OpenUnnamedIn(file)) << "a file is no folder";
}

TEST(FileData, WriteSeekReadSizeTruncate) {
    ScratchDir dir;
    const std::vector<uint8_t> data = RandomBytes(100000, 7);
    File f;
    ASSERT_TRUE(f.Open(dir / "f", FileMode::CreateExclusive));
    ASSERT_TRUE(f.Write(data.data(), 60000));
    ASSERT_TRUE(f.Write(data.data() + 60000, data.size() - 60000));
    EXPECT_EQ(f.Position(), data.size());
    uint64_t size = 0;
    ASSERT_TRUE(f.Size(size));
    EXPECT_EQ(size, data.size());

    // Patch in the middle, as the writer back-patches record sizes.
    const uint8_t patch[4] = {1, 2, 3, 4};
    ASSERT_TRUE(f.Seek(5000));
    ASSERT_TRUE(f.Write(patch, 4));
    // Starts two bytes before the patch: back[0] and back[1] are the old bytes 4998 and 4999,
    // back[2] to back[5] the patch, back[6] and back[7] the old bytes 5004 and 5005. Both edges
    // are checked, so a write that shifted or overran its neighbours would show. The position ends
    // at 4998 + 8 = 5006.
    ASSERT_TRUE(f.Seek(4998));
    uint8_t back[8];
    ASSERT_EQ(f.Read(back, 8), 8);
    EXPECT_EQ(back[0], data[4998]);
    EXPECT_EQ(back[2], 1);
    EXPECT_EQ(back[5], 4);
    EXPECT_EQ(back[6], data[5004]);
    EXPECT_EQ(f.Position(), 5006u);

    std::vector<uint8_t> tail(500);
    ASSERT_TRUE(f.Seek(data.size() - 100));
    EXPECT_EQ(f.Read(tail.data(), tail.size()), 100) << "short only at the end";
    EXPECT_EQ(f.Read(tail.data(), tail.size()), 0);

    // Truncate takes no length: it cuts at the current position, so this Seek chooses the new
    // size.
    ASSERT_TRUE(f.Seek(70000));
    ASSERT_TRUE(f.Truncate());
    ASSERT_TRUE(f.Size(size));
    EXPECT_EQ(size, 70000u);
    EXPECT_TRUE(f.Flush());
    f.Close();

    std::vector<uint8_t> expected(data.begin(), data.begin() + 70000);
    std::copy(patch, patch + 4, expected.begin() + 5000);
    EXPECT_EQ(dir.Read("f"), expected);
}

// A gathered write puts its pieces one after another, empty ones and more pieces than one system
// call takes included, and goes on from where the file was.
TEST(FileData, GatheredWritesKeepThePiecesInOrder) {
    ScratchDir dir;
    const std::vector<uint8_t> data = RandomBytes(300000, 8);
    std::vector<WritePiece> pieces;
    size_t used = 0;
    for (size_t i = 0; used < data.size(); ++i) {
        const size_t size = std::min(data.size() - used, i % 5 == 0 ? 0 : i * 97 % 3000);
        pieces.push_back({data.data() + used, size});
        used += size;
    }
    ASSERT_GT(pieces.size(), 200u);
    File f;
    ASSERT_TRUE(f.Open(dir / "g", FileMode::CreateExclusive));
    ASSERT_TRUE(f.Write(data.data(), 10));
    ASSERT_TRUE(f.WriteGather(pieces.data(), pieces.size()));
    EXPECT_TRUE(f.WriteGather(nullptr, 0));
    EXPECT_EQ(f.Position(), data.size() + 10);
    f.Close();
    std::vector<uint8_t> expected(data.begin(), data.begin() + 10);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(dir.Read("g"), expected);
}

// Positional reads: inside, across and past the end, from several threads at once, and with Read
// going on where it was.
TEST(FileData, ReadAtReadsWhereAskedFromAnyThread) {
    ScratchDir dir;
    const std::vector<uint8_t> data = RandomBytes(300000, 9);
    dir.Write("f", data);
    File f;
    ASSERT_TRUE(f.Open(dir / "f", FileMode::ReadShared));
    struct Case {
        uint64_t offset;
        size_t length;
        int64_t expected;
    } cases[] = {
        {0, 1000, 1000},     {123457, 65536, 65536}, {299990, 100, 10},
        {300000, 100, 0},    {1u << 30, 100, 0},     {5, 0, 0},
        {0, 400000, 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // One byte longer than the request, so got[expected] exists even when the read fills the
        // whole length, and a write beyond the returned count shows. At offset 299990 with length
        // 100, ten bytes come back and got[10] must still be 0xEE.
        std::vector<uint8_t> got(c.length + 1, 0xEE);
        ASSERT_EQ(f.ReadAt(c.offset, got.data(), c.length), c.expected);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + c.expected, data.begin() + c.offset));
        EXPECT_EQ(got[size_t(c.expected)], 0xEE) << "nothing past what was read";
    }

    // Six parts of 50000 bytes cover the 300000-byte file exactly. Both vectors have their full
    // size before the first thread starts and each thread writes only its own entries, so the File
    // is all they contend for. The rounds give the reads more chance to overlap.
    std::vector<std::vector<uint8_t>> parts(6, std::vector<uint8_t>(50000));
    std::vector<int64_t> counts(parts.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < parts.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                counts[t] = f.ReadAt(t * 50000, parts[t].data(), parts[t].size());
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < parts.size(); ++t) {
        EXPECT_EQ(counts[t], 50000);
        EXPECT_TRUE(std::equal(parts[t].begin(), parts[t].end(), data.begin() + t * 50000)) << t;
    }

#ifndef _WIN32
    // Read has not been called on f until now, so it must begin at byte 0 wherever the ReadAt
    // calls went.
    uint8_t next[4];
    ASSERT_EQ(f.Read(next, 4), 4) << "the position is untouched";
    EXPECT_TRUE(std::equal(next, next + 4, data.begin()));
#endif
    f.Close();
    // The -1 keeps a failed read apart from the 0 returned at the end of the file.
    uint8_t byte;
    EXPECT_EQ(f.ReadAt(0, &byte, 1), -1) << "closed";
}

TEST(FileData, MovedFileKeepsItsHandle) {
    ScratchDir dir;
    File a;
    ASSERT_TRUE(a.Open(dir / "f", FileMode::CreateExclusive));
    ASSERT_TRUE(a.Write("abc", 3));
    // The position travels with the handle, so "de" written through c lands right behind "abc".
    File b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(b.Position(), 3u);
    File c;
    c = std::move(b);
    ASSERT_TRUE(c.Write("de", 2));
    c.Close();
    EXPECT_EQ(ReadAll(dir / "f"), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));
}

TEST(FileTimes, KnownDatesConvert) {
    EXPECT_EQ(FileTimeFromUnix(-kUnixEpochInFileTimeSeconds, 0), 0u);  // 1601-01-01
    EXPECT_EQ(FileTimeFromUnix(0, 0), 116444736000000000u);            // 1970-01-01
    // 2006-07-15 12:34:56.1234567 UTC; the last 2 nanosecond digits are below FILETIME's step.
    EXPECT_EQ(FileTimeFromUnix(1152966896, 123456789), 127974404961234567u);
    // A second before 1601 has no unsigned count and is held at 0. At the other end, INT64_MAX
    // seconds times 10000000 would overflow 64 bits, so the result stops at UINT64_MAX.
    EXPECT_EQ(FileTimeFromUnix(-kUnixEpochInFileTimeSeconds - 1, 0), 0u);
    EXPECT_EQ(FileTimeFromUnix(INT64_MAX, 0), UINT64_MAX);

    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    // The 1234567 steps of 100 ns come back as 123456700 ns; the 89 ns dropped on the way in stay
    // lost.
    FileTimeToUnix(127974404961234567u, seconds, nanoseconds);
    EXPECT_EQ(seconds, 1152966896);
    EXPECT_EQ(nanoseconds, 123456700u);
    FileTimeToUnix(0, seconds, nanoseconds);
    EXPECT_EQ(seconds, -kUnixEpochInFileTimeSeconds);
}

TEST(FileTimes, LastWriteSetAndReadBackTo100ns) {
    ScratchDir dir;
    const FileTime written = FileTime::FromValue(127974404961234567u);
    const FileTime creation = FileTime::FromValue(127974404000000000u);
    {
        File f;
        ASSERT_TRUE(f.Open(dir / "f", FileMode::CreateExclusive));
        ASSERT_TRUE(f.Write("data", 4));
        // Comes after the Write, since writing data updates the last write time and would replace
        // the one set here.
        ASSERT_TRUE(f.SetTimes(creation, written));
    }
    // The first File was closed by the end of its block; its exclusive hold would have refused
    // this open.
    File f;
    ASSERT_TRUE(f.Open(dir / "f", FileMode::ReadShared));
    FileTime c, w;
    ASSERT_TRUE(f.GetTimes(c, w));
    EXPECT_EQ(w.Value(), written.Value());
    // A creation time the system could not set is still a real time of this file.
    EXPECT_GT(c.Value(), FileTimeFromUnix(0, 0));
}

}  // namespace
