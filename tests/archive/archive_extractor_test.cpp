/*
 * Runs the archive writer, the index reader and the extractor against each other on real files in
 * a scratch folder. Most tests write sources below src/, pack them into archive.tlk, extract to
 * out/ and compare bytes, times, messages and counters. The reporter collects what a job says and
 * supplies the prompt answers and the selected rows, while the reading job carries the options,
 * the cancel state and the count of files done. Folder creation and the check of stored names are
 * tested on their own, and the last test drives the entry points that work on process-wide values.
 */
#include "archive/archive_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "archive/archive_reader.h"
#include "archive/file_collection.h"
#include "archive/job_values.h"
#include "archive/messages.h"
#include "archive_fixture.h"
#include "codecs/crc32.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "reading_job.h"
#include "recording_reporter.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

// Has to match the text "old" that the tests write to files already in the way, since an untouched
// file is recognised by these bytes.
const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

constexpr FileTime kOldTime = {0x12345670, 0x01C69000};  // a day in 2006

// Files of a round trip: the block-size edges, empty and tiny files (a 33-byte one pads to a gap
// of 31 or 7) and a multi-megabyte one; text (compressible, so LZSS blocks) and random bytes
// (stored blocks) mixed.
std::vector<std::pair<std::string, std::vector<uint8_t>>> RoundTripFiles() {
    // The text ends 1000 bytes into the third stretch of kBlockSize and random bytes follow, so
    // this one file mixes both kinds of content.
    std::vector<uint8_t> big = TextBytes(2 * kBlockSize + 1000, 7);
    const std::vector<uint8_t> noise = RandomBytes(kBlockSize + 77, 8);
    big.insert(big.end(), noise.begin(), noise.end());
    return {
        {"empty.txt", {}},
        {"one.txt", {'x'}},
        {"sub/short.txt", TextBytes(33, 4)},
        {"edge_below.bin", RandomBytes(kBlockSize - 1, 1)},
        {"edge.txt", TextBytes(kBlockSize, 2)},
        {"sub/edge_above.bin", BinaryBytes(kBlockSize + 1, 3)},
        {"sub/deeper/big.bin", big},
    };
}

// Temporary files of the extractor start with "~tl"; none may be left behind.
bool HasLeftovers(const ScratchDir& dir) {
    for (const std::string& file : dir.ListFiles()) {
        const size_t slash = file.rfind('/');
        // Only the part after the last slash is compared, so a folder with such a name does not
        // count; a name shorter than three characters simply compares unequal.
        if (file.compare(slash == std::string::npos ? 0 : slash + 1, 3, "~tl") == 0)
            return true;
    }
    return false;
}

// EXPECT is used because a fatal ASSERT can stand only in a function that returns void. After a
// failure the returned time means nothing, but the test is already marked as failed.
FileTime LastWriteTime(const std::string& path) {
    File file;
    FileTime creation, lastWrite;
    EXPECT_TRUE(file.Open(path, FileMode::ReadShared)) << path;
    EXPECT_TRUE(file.GetTimes(creation, lastWrite));
    return lastWrite;
}

// A failed ASSERT leaves this helper only; the calling test goes on.
void SetLastWriteTime(const std::string& path, const FileTime& time) {
    File file;
    ASSERT_TRUE(file.Open(path, FileMode::ReadWriteExclusive)) << path;
    ASSERT_TRUE(file.SetTimes(time, time));
}

// Shared ground of the extraction tests: paths, packing, extracting and listing all work on the
// same archive and output folder of the current case.
class ExtractTest : public ::testing::Test {
  protected:
    // Cases of one test work in folders of their own below the scratch folder.
    void StartCase(int index) {
        // Moves on to a new folder and a fresh reporter. read_ and options_ are kept, so a job
        // flag set in one case is still set in the next.
        base_ = "case" + std::to_string(index) + "/";
        reporter_ = RecordingReporter();
    }
    // base_ is empty until StartCase is called, so a test without cases works directly in the
    // scratch folder.
    std::string Path(const std::string& relative) const { return dir_ / (base_ + relative); }
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        dir_.Write(base_ + relative, bytes);
    }
    void Write(const std::string& relative, const std::string& text) const {
        dir_.Write(base_ + relative, text);
    }
    std::vector<uint8_t> Read(const std::string& relative) const {
        return dir_.Read(base_ + relative);
    }
    std::string Archive() const { return Path("archive.tlk"); }
    // Ends in a separator, and stored names begin with one, so joining the two gives a doubled
    // separator.
    std::string Out() const { return Path("out/"); }

    // Packs `files` below src/ (stored as \src\...) with the given options.
    void Pack(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
              const PackOptions& options) {
        for (const auto& [name, bytes] : files)
            Write("src/" + name, bytes);
        // When packing fails, only this helper ends; the test that called it continues and fails
        // at its own checks.
        ASSERT_TRUE(PackFolder(Path("src"), Archive(), options));
    }
    // Packs with the default password, which options_ also holds unless a test changes it;
    // Extract, List and ParseArchive rely on that match. The records follow the names, so b.txt is
    // record 1.
    void PackThree(int32_t attribs = kDefaultPkgAttribs, uint32_t algorithm = ALGO_VELTRA) {
        PackOptions options;
        options.attribs = attribs;
        options.algorithm = algorithm;
        Pack({{"a.txt", TextBytes(3000, 1)},
              {"b.txt", TextBytes(20, 2)},
              {"c.txt", TextBytes(900, 3)}},
             options);
    }

    // True means that the archive was accepted, not that every file arrived: damage and failed
    // files show only in `status`, and a cancelled run returns true as well. Without arguments it
    // takes the case's archive and the password of options_.
    bool Extract(ExtractStatus* status = nullptr, const char* password = nullptr,
                 const std::string& archive = {}) {
        // The conditional makes a temporary string, which the reference keeps alive to the end of
        // the function, so the pointer passed on stays valid during the call.
        const std::string& key = password ? std::string(password) : options_.password;
        return ExtractArchive(read_.job, (archive.empty() ? Archive() : archive).c_str(),
                              Out().c_str(), key.c_str(), int32_t(key.size()), reporter_, status,
                              &seen_);
    }
    // Fills the reporter's rows; a test that selects rows has to list first.
    bool List() {
        return ListArchive(read_.job, Archive().c_str(), options_.password.c_str(),
                           int32_t(options_.password.size()), reporter_);
    }
    std::vector<uint8_t> Source(const std::string& name) const { return Read("src/" + name); }
    std::vector<uint8_t> Restored(const std::string& name) const { return Read("out/src/" + name); }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : reporter_.messages)
            texts.push_back(m.text);
        return texts;
    }

    ScratchDir dir_;
    std::string base_;
    PackOptions options_;
    RecordingReporter reporter_;
    ReadingJob read_;
    // Written by each Extract call; tells whether the header was read and which cipher it named.
    HeaderSeen seen_;
};

// Writer -> index reader -> extractor, over every cipher and option sets that have each option
// bit both on and off.
class RoundTripTest : public ExtractTest,
                      public ::testing::WithParamInterface<std::tuple<uint32_t, int32_t>> {};

TEST_P(RoundTripTest, FolderComesBackByteForByte) {
    const auto [algorithm, attribs] = GetParam();
    options_.algorithm = algorithm;
    options_.attribs = attribs;
    const auto files = RoundTripFiles();
    for (const auto& [name, bytes] : files)
        Write("src/" + name, bytes);
    // The times are set after the contents, since writing a file moves its time, and before
    // packing, which stores them.
    for (const auto& [name, bytes] : files)
        SetLastWriteTime(Path("src/" + name), kOldTime);
    ASSERT_TRUE(PackFolder(Path("src"), Archive(), options_));
    ParsedArchive parsed;
    ASSERT_TRUE(ParseArchive(Archive(), options_.password, parsed)) << parsed.error;
    // One compressed block is enough to show the option at work: random data is stored as it is
    // even when compression is on.
    bool anyCompressed = false;
    for (const ParsedRecord& record : parsed.records) {
        for (const ParsedBlock& block : record.blocks)
            anyCompressed |= block.header.bCompression;
    }
    EXPECT_EQ(anyCompressed, (attribs & PKG_ATTR_COMPRESS) != 0);

    ASSERT_TRUE(List());
    ASSERT_EQ(reporter_.rows.size(), files.size());
    EXPECT_TRUE(reporter_.messages.empty());

    ExtractStatus status;
    ASSERT_TRUE(Extract(&status));
    // The message text is evaluated only when the check fails, so index 0 is not touched while the
    // list is empty.
    EXPECT_TRUE(reporter_.messages.empty()) << reporter_.messages[0].text;
    EXPECT_FALSE(status.damaged);
    EXPECT_EQ(status.restoredFiles, files.size());
    EXPECT_EQ(read_.files, int32_t(files.size()));
    EXPECT_TRUE(seen_.read);
    EXPECT_EQ(seen_.algorithm, algorithm);
    for (const auto& [name, bytes] : files) {
        // Without stored paths every file lands directly in the folder.
        const std::string base = name.substr(name.rfind('/') + 1);
        // "sub/deeper/big.bin" comes back as out/src/sub/deeper/big.bin with paths and as
        // out/big.bin without. New entries in RoundTripFiles therefore need file names that differ
        // even without their folders.
        const std::string restored = (attribs & PKG_ATTR_PATHS) ? "out/src/" + name : "out/" + base;
        EXPECT_EQ(Read(restored), bytes) << restored;
        if (attribs & PKG_ATTR_TIMES)
            EXPECT_EQ(LastWriteTime(Path(restored)).Value(), kOldTime.Value()) << restored;
        else
            EXPECT_NE(LastWriteTime(Path(restored)).Value(), kOldTime.Value()) << restored;
    }
    EXPECT_FALSE(HasLeftovers(dir_));
}

// Four ciphers times four option sets make 16 runs. 0x05 and 0x32 share no bit and together give
// 0x37, so each of the five bits is also tested without some of the others.
INSTANTIATE_TEST_SUITE_P(AllCiphers, RoundTripTest,
                         ::testing::Combine(::testing::Values(ALGO_VELTRA, ALGO_RIJNDAEL,
                                                              ALGO_BLOWFISH, ALGO_SIMPLE),
                                            ::testing::Values(0x37, 0x00, 0x05, 0x32)));

TEST_F(ExtractTest, SingleFileRoundTripsUnderEveryCipher) {
    Write("root/single.bin", BinaryBytes(kBlockSize + 5, 9));
    // Relies on the cipher ids running from 0 to kAlgorithmCount - 1 without gaps.
    for (uint32_t algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
        options_.algorithm = algorithm;
        ASSERT_TRUE(PackFiles(Path("root"), {"single.bin"}, Archive(), options_));
        ASSERT_TRUE(Extract());
        // One file with paths: the folder's name, then the entry.
        EXPECT_EQ(Read("out/root/single.bin"), Read("root/single.bin")) << algorithm;
        // Removed so that the next round has to write the file itself: a leftover would pass the
        // comparison for a cipher that restored nothing, and would bring up the overwrite prompt.
        ASSERT_TRUE(RemoveFile(Path("out/root/single.bin")));
    }
    EXPECT_TRUE(reporter_.messages.empty());
}

TEST_F(ExtractTest, OverwriteAllReplacesWithoutAsking) {
    PackThree();
    // c.txt is left out on purpose, so one run both replaces files and creates one.
    for (const char* name : {"a.txt", "b.txt"})
        Write(std::string("out/src/") + name, "old");
    read_.job.overwriteExisting = true;
    ASSERT_TRUE(Extract());
    EXPECT_TRUE(reporter_.askedFor.empty());
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(Restored(name), Source(name));
    EXPECT_FALSE(HasLeftovers(dir_));
}

// Every file exists already; the prompt's answers decide, one per asked file.
TEST_F(ExtractTest, EachOverwriteAnswerDoesWhatItSays) {
    using A = OverwriteAnswer;
    // One row of the table: the queued answers, how many prompts they should lead to and which
    // files end up with new content.
    struct Case {
        const char* label;
        int32_t attribs;
        std::vector<A> answers;
        // Smaller than the number of files when an answer settles the rest: after "yes to all" or
        // "cancel" at b.txt, c.txt is not asked about.
        size_t asked;
        std::vector<bool> replaced;  // a, b, c
    };
    const Case cases[] = {
        {"yes", 0x37, {A::Yes, A::Yes, A::Yes}, 3, {true, true, true}},
        {"no, with CRCs", 0x37, {A::No, A::Yes, A::No}, 3, {false, true, false}},
        {"no, without CRCs", 0x33, {A::No, A::Yes, A::No}, 3, {false, true, false}},
        {"yes to all", 0x37, {A::No, A::YesToAll}, 2, {false, true, true}},
        {"cancel stops", 0x37, {A::Yes, A::Cancel}, 2, {true, false, false}},
        {"closed skips", 0x37, {A::Closed, A::Yes, A::Closed}, 3, {false, true, false}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The folder of its own keeps files replaced in one case from passing as results of the
        // next.
        StartCase(index++);
        PackThree(c.attribs);
        const char* names[] = {"a.txt", "b.txt", "c.txt"};
        for (const char* name : names)
            Write(std::string("out/src/") + name, "old");
        reporter_.overwriteAnswers.assign(c.answers.begin(), c.answers.end());
        // True for the cancelled case too: stopping at the prompt is not a refusal of the archive.
        ASSERT_TRUE(Extract());
        EXPECT_EQ(reporter_.askedFor.size(), c.asked);
        // The prompt gets the name as stored, with its leading backslash, and not the path on
        // disk.
        EXPECT_EQ(reporter_.askedFor[0], "\\src\\a.txt");
        for (int i = 0; i < 3; ++i) {
            // For "yes to all", No keeps the old a.txt, and YesToAll replaces b.txt as well as
            // c.txt, for which no answer is queued.
            const std::vector<uint8_t> expected = c.replaced[size_t(i)] ? Source(names[i]) : kOld;
            EXPECT_EQ(Restored(names[i]), expected) << names[i];
        }
        EXPECT_TRUE(reporter_.messages.empty());
        EXPECT_FALSE(HasLeftovers(dir_));
    }
}

TEST_F(ExtractTest, SelectedRowsAreRestoredInListOrder) {
    PackOptions options;
    Pack({{"a.txt", TextBytes(10, 1)},
          {"b.txt", TextBytes(10, 2)},
          {"c.txt", TextBytes(10, 3)},
          {"d.txt", TextBytes(10, 4)}},
         options);
    ASSERT_TRUE(List());
    ASSERT_EQ(reporter_.rows.size(), 4u);  // d, c, b, a
    // Rows stand in reverse order of the archive, so 0, 1 and 3 are d, c and a; row 2, b.txt, is
    // left out.
    reporter_.selected = {0, 1, 3};
    // Drops what the listing showed, so that the statuses compared below come from the extraction
    // alone.
    reporter_.statuses.clear();
    read_.job.selectedOnly = true;
    ExtractStatus status;
    ASSERT_TRUE(Extract(&status));
    // The range is the number of selected rows, 3, and not the 4 files in the archive.
    EXPECT_EQ(reporter_.filesRange, 3u);
    EXPECT_EQ(read_.files, 3);
    EXPECT_EQ(status.restoredFiles, 3u);
    // This is the order of the list; in the archive a.txt comes first.
    EXPECT_EQ(reporter_.statuses,
              (std::vector<std::string>{"\\src\\d.txt", "\\src\\c.txt", "\\src\\a.txt"}));
    EXPECT_EQ(dir_.ListFiles().size(), 4u + 1 + 3);  // sources, archive, three restored
    EXPECT_EQ(Restored("a.txt"), Source("a.txt"));
    EXPECT_FALSE(PathExists(Path("out/src/b.txt")));
}

TEST_F(ExtractTest, StoredFoldersAreCreatedAndEmptyFilesRestored) {
    PackOptions options;
    Pack({{"x/y/z/deep.txt", TextBytes(100, 1)}, {"x/empty.bin", {}}, {"top.txt", {}}}, options);
    ASSERT_TRUE(Extract());
    EXPECT_EQ(Restored("x/y/z/deep.txt"), Source("x/y/z/deep.txt"));
    // Existence is checked apart from the content, so that an empty result is not the only
    // evidence of a restored empty file.
    EXPECT_TRUE(PathExists(Path("out/src/x/empty.bin")));
    EXPECT_TRUE(Restored("x/empty.bin").empty());
    EXPECT_TRUE(Restored("top.txt").empty() && PathExists(Path("out/src/top.txt")));
}

// The second of three records has a wrong stored CRC.
TEST_F(ExtractTest, CrcMismatchStopsAndNeverCostsAnExistingFile) {
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing" : "new file");
        // The bool serves as the case number: false works in case0/ and true in case1/.
        StartCase(existed);
        PackThree();
        ParsedArchive parsed;
        ASSERT_TRUE(ParseArchive(Archive(), options_.password, parsed)) << parsed.error;
        std::vector<uint8_t> bytes = ReadWholeFile(Archive());
        // The stored CRC follows directly after the last block of its record. Record 1 is b.txt.
        const uint64_t crcAt = parsed.records[1].blocksEnd;
        const uint32_t good = parsed.records[1].crc;
        // Flips a single bit, which in little-endian order lies in the third byte of the CRC. The
        // file's data stays intact, so the extractor still computes `good` and finds it unequal to
        // the stored value.
        StoreLE32(bytes.data() + crcAt, good ^ 0x00010000u);
        WriteWholeFile(Archive(), bytes);
        if (existed)
            Write("out/src/b.txt", "old");
        read_.job.overwriteExisting = true;

        ExtractStatus status;
        // Damage found on the way does not turn the result to false; it is reported through
        // `status` and the message.
        ASSERT_TRUE(Extract(&status));
        EXPECT_TRUE(status.damaged);
        // The message names the computed CRC first and the stored one second.
        ASSERT_EQ(MessageTexts(), std::vector<std::string>{FormatText(
                                      kMsgBadCrc, good, good ^ 0x00010000u, "\\src\\b.txt")});
        EXPECT_EQ(reporter_.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(Restored("a.txt"), Source("a.txt"));
        // A new file keeps the bytes that were unpacked, which here equal the source, while a file
        // that was there before keeps its old content.
        EXPECT_EQ(Restored("b.txt"), existed ? kOld : Source("b.txt"));
        EXPECT_FALSE(PathExists(Path("out/src/c.txt")));
        // Only a.txt counts as done: b.txt failed its check, and c.txt was not reached.
        EXPECT_EQ(read_.files, 1);
        EXPECT_FALSE(HasLeftovers(dir_));
    }
}

TEST_F(ExtractTest, TimesAreLeftAloneWithoutOption) {
    PackOptions options;
    // Clears the times bit alone, so the other defaults stay in force.
    options.attribs = kDefaultPkgAttribs & ~PKG_ATTR_TIMES;
    Write("src/a.txt", "text");
    SetLastWriteTime(Path("src/a.txt"), kOldTime);
    ASSERT_TRUE(PackFolder(Path("src"), Archive(), options));
    ASSERT_TRUE(Extract());
    // Without stored times the file carries the moment of its extraction, which is later than the
    // 2006 date of its source.
    EXPECT_GT(LastWriteTime(Path("out/src/a.txt")).Value(), kOldTime.Value());
}

TEST_F(ExtractTest, CancelStopsBeforeTheNextFile) {
    PackThree();
    // The request is there before the job starts, so the first check between files already sees
    // it.
    read_.state = CancelRequested;
    ExtractStatus status;
    ASSERT_TRUE(Extract(&status));
    EXPECT_FALSE(status.damaged);
    EXPECT_EQ(read_.files, 0);
    // Not even the output folder is made when no file is begun.
    EXPECT_FALSE(PathExists(Out()));
}

TEST_F(ExtractTest, RefusedArchivesReturnFalse) {
    PackThree();
    const std::string missing = Path("missing.tlk");
    EXPECT_FALSE(Extract(nullptr, "whatever1", missing));
    // Uses the good archive with a wrong key, so this refusal comes from the password and not from
    // the file.
    EXPECT_FALSE(Extract(nullptr, "wrong password"));
    ASSERT_EQ(reporter_.messages.size(), 2u);
    EXPECT_EQ(reporter_.messages[0].text, FormatText(kMsgFailedOpenReadArchive, missing.c_str()));
    EXPECT_EQ(reporter_.messages[1].text, kMsgWrongKey);
    EXPECT_EQ(reporter_.messages[1].icon, MessageIcon::Information);
    // Both refusals come before anything is written, the output folder included.
    EXPECT_FALSE(PathExists(Out()));
}

// A file in the way of a folder, and a folder in the way of a file: both reported, the others
// restored.
TEST_F(ExtractTest, OutputsThatCannotBeWrittenAreReportedAndSkipped) {
    PackOptions options;
    Pack({{"a.txt", TextBytes(10, 1)},
          {"blocked/b.txt", TextBytes(10, 2)},
          {"c.txt", TextBytes(10, 3)},
          {"d.txt", TextBytes(10, 4)}},
         options);
    // b.txt needs a folder named "blocked", which this file prevents. Writing it also creates
    // out/src, where the next line puts its folder.
    Write("out/src/blocked", "a file where a folder should be");
    ASSERT_TRUE(CreateFolder(Path("out/src/c.txt")));
    // Keeps the prompt out of the way, so that c.txt gets as far as the write that fails.
    read_.job.overwriteExisting = true;
    ExtractStatus status;
    ASSERT_TRUE(Extract(&status));
    EXPECT_FALSE(status.damaged);
    // Outputs that cannot be written count as failed files and leave `damaged` false, and unlike a
    // wrong CRC they do not end the run.
    EXPECT_EQ(status.failedFiles, 2u);
    EXPECT_EQ(status.restoredFiles, 2u);
    const std::string out = Out();
    EXPECT_EQ(
        MessageTexts(),
        (std::vector<std::string>{
            FormatText(kMsgFailedOpenWrite, MessagePath(out + "\\src\\blocked\\b.txt").c_str()),
            FormatText(kMsgFailedWrite, MessagePath(out + "\\src\\c.txt").c_str())}));
    EXPECT_EQ(Restored("a.txt"), Source("a.txt"));
    EXPECT_EQ(Restored("d.txt"), Source("d.txt"));
    // Failed files count as done here: two restored and two failed make 4.
    EXPECT_EQ(read_.files, 4);
    EXPECT_FALSE(HasLeftovers(dir_));
}

// Windows without the long-path form holds 260 characters: a longer path is refused for its
// entry alone. POSIX reaches any length folder by folder, so the file lands.
TEST_F(ExtractTest, OverlongPathIsRefusedWhereTheSystemCannotHoldIt) {
    PackOptions options;
    const std::string longName(200, 'n');
    Pack({{longName, {'1'}}, {"short.txt", {'2'}}}, options);
    // 70 letters and a slash, then "src/" and the 200-letter name, make 275 characters before the
    // scratch folder's own path is added, which is more than 260.
    const std::string deep = Path(std::string(70, 'f') + "/");
    ExtractStatus status;
    // Called directly because Extract always writes to Out(), and this test needs the longer
    // folder.
    ASSERT_TRUE(ExtractArchive(read_.job, Archive().c_str(), deep.c_str(),
                               options_.password.c_str(), int32_t(options_.password.size()),
                               reporter_, &status));
    // Holds on each platform: the refused entry does not cost the file packed beside it.
    EXPECT_TRUE(PathExists(deep + "src/short.txt"));
    // Chooses the expectation by the limit of the platform the test runs on, so each system checks
    // one of the two branches.
    if (kMaxNativePath < deep.size() + 5 + longName.size()) {
        EXPECT_EQ(status.failedFiles, 1u);
        ASSERT_EQ(reporter_.messages.size(), 1u);
        EXPECT_EQ(reporter_.messages[0].text,
                  FormatText(kMsgPathTooLong, ("\\src\\" + longName).c_str()));
    } else {
        EXPECT_EQ(status.failedFiles, 0u);
        EXPECT_TRUE(reporter_.messages.empty());
        EXPECT_EQ(ReadWholeFile(deep + "src/" + longName), std::vector<uint8_t>{'1'});
    }
}

TEST(CreateFolderPath, CreatesEveryFolderBeforeTheLastSeparator) {
    ScratchDir dir;
    // Both kinds of separator divide folders, and whatever follows the last one is taken for a
    // file name and not created.
    CreateFolderPath((dir.path() + "a\\b/c\\file.txt").c_str());
    EXPECT_TRUE(IsFolder(dir / "a/b/c"));
    EXPECT_FALSE(PathExists(dir / "a/b/c/file.txt"));
    // A doubled separator counts as one, and since the path ends in a separator, y is created as a
    // folder too.
    CreateFolderPath((dir.path() + "x\\\\y\\").c_str());
    EXPECT_TRUE(IsFolder(dir / "x/y"));
    CreateFolderPath((dir.path() + "x\\y\\").c_str());  // existing folders are no failure
    EXPECT_TRUE(IsFolder(dir / "x/y"));
}

TEST(StoredName, SafeOnlyBelowTheFolder) {
    // The two flags are the expected answers under the POSIX and the Windows rules for the same
    // name.
    struct Case {
        const char* name;
        bool posix, windows;
    };
    // Both rule sets refuse an empty name, an empty part, as in "a\\b" or "dir\", and any part
    // that is exactly "..", even in "a\.." which would not leave the folder. Windows also refuses
    // colons, wildcards, control characters, parts ending in a dot or space, and device names even
    // with an extension, as in nul.txt. COM0 and console.txt only resemble device names and pass.
    const Case cases[] = {
        {"a.txt", true, true},
        {"\\photos\\2006\\a.jpg", true, true},
        {"/photos/a.jpg", true, true},  // one leading separator: below the folder
        {"\\.\\a.txt", true, false},    // "." is harmless here, but Windows strips dots
        {"..", false, false},
        {"..\\evil.txt", false, false},
        {"\\a\\..\\..\\evil.txt", false, false},
        {"a/../../evil", false, false},
        {"a\\..", false, false},
        {"\\\\server\\share\\x", false, false},
        {"//server/share/x", false, false},
        {"\\\\?\\C:\\x", false, false},
        {"\\\\.\\PhysicalDrive0", false, false},
        {"C:\\Windows\\x.dll", true, false},  // a folder named "C:" on POSIX
        {"c:x.txt", true, false},
        {"x:y.txt", true, false},
        {"", false, false},
        {"\\", false, false},
        {"a\\\\b", false, false},
        {"dir\\", false, false},
        {"a.txt:stream", true, false},
        {"\\data\\x:y", true, false},
        {"CON", true, false},
        {"\\dir\\nul.txt", true, false},
        {"com1", true, false},
        {"LPT9.log", true, false},
        {"Con .txt", true, false},
        {"CONOUT$", true, false},
        {"COM0", true, true},
        {"console.txt", true, true},
        {"name.", true, false},
        {"name ", true, false},
        {".. ", true, false},
        {"...", true, false},
        {"a?b", true, false},
        {"a*b", true, false},
        {"a<b>|\"", true, false},
        {"tab\there", true, false},
        {".hidden", true, true},
    };
    for (const Case& c : cases) {
        // The rules are passed in, so both columns are checked on whichever platform runs the
        // test.
        EXPECT_EQ(StoredNameIsSafe(c.name, NameRules::Posix), c.posix) << c.name;
        EXPECT_EQ(StoredNameIsSafe(c.name, NameRules::Windows), c.windows) << c.name;
    }
    // The length 7 is needed because the string would otherwise end at the NUL and hold just "a",
    // which is an accepted name.
    const std::string withNul("a\0/../x", 7);
    EXPECT_FALSE(StoredNameIsSafe(withNul, NameRules::Posix));
    EXPECT_FALSE(StoredNameIsSafe(withNul, NameRules::Windows));
}

// The entry points without a job take it from the process-wide values and leave the
// archive's algorithm and the files done where their callers read them.
TEST_F(ExtractTest, EntryPointsWithoutAJobUseTheProcessValues) {
    // One row sets the process-wide values before the call and gives the count and the files
    // expected after it.
    struct Case {
        const char* label;
        RunStateValue state;
        bool overwrite;
        bool test;
        int32_t progress;            // JobProgress after the call
        std::vector<bool> replaced;  // a, b, c (each there before, "old")
    };
    // Files kept at the prompt still count, so the first case ends at 3 with nothing replaced. The
    // last case runs in the ExtractSelected state and yet reaches 3, so a test covers the whole
    // archive and ignores the selection.
    const Case cases[] = {
        {"asks without OverwriteExisting", ExtractAll, false, false, 3, {false, false, false}},
        {"replaces with OverwriteExisting", ExtractAll, true, false, 3, {true, true, true}},
        {"ExtractSelected takes the selection",
         ExtractSelected,
         true,
         false,
         1,
         {false, true, false}},
        {"a cancel in RunState stops", CancelRequested, true, false, 0, {false, false, false}},
        {"a test writes nothing", ExtractSelected, true, true, 3, {false, false, false}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StartCase(index++);
        PackThree(kDefaultPkgAttribs, ALGO_BLOWFISH);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            Write(std::string("out/src/") + name, "old");
        // Gives the reporter the rows that the selection below refers to.
        ASSERT_TRUE(List());
        reporter_.selected = {1};  // rows come newest first: b
        JobPausesSkipped = true;
        // Set to another cipher than the one packed with, so that finding BlowFish afterwards
        // proves it was taken from the archive.
        EncryptAlgo = ALGO_VELTRA;
        // Not a possible count, so the 0 expected after a cancel has to be written by the call
        // itself.
        JobProgress = -1;
        OverwriteExisting = c.overwrite;
        RunState = c.state;
        const int32_t length = int32_t(options_.password.size());
        ASSERT_TRUE(
            c.test ? TestPackage(Archive().c_str(), options_.password.c_str(), length, reporter_)
                   : ExtractPackage(Archive().c_str(), Out().c_str(), options_.password.c_str(),
                                    length, reporter_));
        EXPECT_EQ(JobProgress, c.progress);
        EXPECT_EQ(EncryptAlgo, int32_t(ALGO_BLOWFISH));
        const char* names[] = {"a.txt", "b.txt", "c.txt"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Restored(names[i]), c.replaced[size_t(i)] ? Source(names[i]) : kOld)
                << names[i];

        // Set back once more, since the extraction already left BlowFish here and the listing has
        // to store it by itself.
        EncryptAlgo = ALGO_VELTRA;
        RunState = Listing;
        ASSERT_TRUE(ListPackage(Archive().c_str(), options_.password.c_str(), length, reporter_));
        EXPECT_EQ(EncryptAlgo, int32_t(ALGO_BLOWFISH));
        EXPECT_EQ(JobProgress, 3);
        // These values outlive the test, so they are put back for whatever runs next in the
        // process.
        RunState = Idle;
        OverwriteExisting = false;
    }
}

}  // namespace
