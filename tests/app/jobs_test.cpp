/*
 * Runs the list, extract, test, pack and add jobs against real archives in a scratch folder and
 * checks what each leaves behind. A job takes its password, algorithm and paths from global
 * variables, reports through a ProgressView and returns a JobOutcome. The tests therefore set the
 * globals and RunState first, run the job with a RecordingView, then compare the recorded texts,
 * results and message kinds with the outcome and the files on disk. Writer jobs for single files
 * also take names queued in PendingFiles.
 */
#include "app/jobs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "app/app_values.h"
#include "archive/archive_extractor.h"
#include "archive/format.h"
#include "archive/job_values.h"
#include "archive/messages.h"
#include "archive_fixture.h"
#include "base/kolvex.h"
#include "platform/fs.h"
#include "recording_view.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

const std::string kPassword = "correct horse";

// Fills one of the fixed global buffers, terminator included. The strict comparison keeps room for
// that terminator: a buffer of 260 takes at most 259 characters. A failed assertion returns from
// this helper before the copy, not from the calling test.
void SetText(char* buffer, size_t size, const std::string& text) {
    ASSERT_LT(text.size(), size);
    memcpy(buffer, text.c_str(), text.size() + 1);
}

class JobTest : public ::testing::Test {
  protected:
    // InitializeApp comes first so that the values set after it are the ones the test runs with.
    // Every test gets the same two source files, one of 5 bytes and one of 3000 in a subfolder,
    // which is why the counts expected below are 2.
    void SetUp() override {
        InitializeApp();
        JobPausesSkipped = true;
        JobProgress = 0;
        EncryptAlgo = ALGO_VELTRA;
        CompressLevel = 0;
        PkgAttribs = kDefaultPkgAttribs;
        OverwriteExisting = false;
        ArchiveIsOpen = false;
        SetText(Password, sizeof Password, kPassword);
        OpenArchivePath[0] = TargetArchivePath[0] = ExtractFolder[0] = '\0';
        dir_.Write("data/a.txt", "alpha");
        dir_.Write("data/sub/b.txt", TextBytes(3000, 1));
    }
    // RunState outlives the fixture, so it is put back even when a test stops halfway.
    void TearDown() override { RunState = Idle; }

    std::string Archive() const { return dir_ / "x.tlk"; }
    // Makes the archive directly with PackFolder and not through a job, so view_ records nothing
    // and the globals stay as they were set.
    void Pack() { ASSERT_TRUE(PackFolder(dir_ / "data", Archive(), PackOptions{kPassword})); }
    // Runs a writer job on `state` and checks that it left the run state and counter reset.
    // The outcome it returns is the one it ended its view with.
    JobOutcome RunWriterJob(JobOutcome (*job)(ProgressView&, const char*), RunStateValue state,
                            const std::string& source) {
        RunState = state;
        SetText(TargetArchivePath, sizeof TargetArchivePath, Archive());
        const JobOutcome outcome = job(view_, source.c_str());
        EXPECT_EQ(RunState.load(), Idle);
        EXPECT_EQ(JobProgress.load(), 0);
        // Exactly one result is allowed, so a test can use this helper once at most and needs its
        // own RecordingView for further jobs.
        EXPECT_EQ(view_.results.size(), 1u);
        EXPECT_EQ(view_.results.back(), outcome.result);
        EXPECT_EQ(view_.outcomes.back().cancelled, outcome.cancelled);
        return outcome;
    }
    // Queues one name for the next file job. The name is relative to the folder passed to that
    // job: a.txt with the data folder means data/a.txt.
    void PendingFile(const std::string& name) {
        FilePack pack;
        ASSERT_TRUE(pack.Initialize(PendingFiles));
        char scratch[260];
        ASSERT_TRUE(pack.AddFile("", 0, scratch, 0, name.c_str(), PendingFiles));
    }

    ScratchDir dir_;
    RecordingView view_;
};

TEST_F(JobTest, ListSucceedsOpensTheArchiveAndCaptionsIt) {
    Pack();
    RunState = Listing;
    EXPECT_FALSE(ListJob(view_, Archive().c_str()).cancelled);
    EXPECT_EQ(view_.waits, 1);
    EXPECT_EQ(view_.statuses,
              (std::vector<std::string>{"Please wait... Decrypting the archive.", "Done."}));
    // The plain caption is set first and the archive's name is added only once the listing has
    // succeeded.
    EXPECT_EQ(view_.captions,
              (std::vector<std::string>{AppCaption, std::string(AppCaption) + " [x]"}));
    EXPECT_EQ(view_.results, std::vector<int>{1});
    EXPECT_EQ(view_.rows.size(), 2u);
    EXPECT_TRUE(ArchiveIsOpen);
    EXPECT_EQ(RunState.load(), Idle);
}

TEST_F(JobTest, ListFailureAndCancelEndWithZero) {
    Pack();
    SetText(Password, sizeof Password, "another password");
    RunState = Listing;
    // Set to true beforehand so that the check below proves the failed listing cleared it.
    ArchiveIsOpen = true;
    EXPECT_FALSE(ListJob(view_, Archive().c_str()).cancelled);
    EXPECT_EQ(view_.results, std::vector<int>{0});
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].text, kMsgWrongKey);
    // A failure adds no closing status: the waiting text stays the last one, and the message
    // carries the reason.
    EXPECT_EQ(view_.statuses.back(), "Please wait... Decrypting the archive.");
    EXPECT_EQ(view_.captions, std::vector<std::string>{AppCaption});
    EXPECT_FALSE(ArchiveIsOpen);

    RecordingView cancelled;
    SetText(Password, sizeof Password, kPassword);
    // The cancel is already requested when the job starts, so it must be honoured without any help
    // from the view.
    RunState = CancelRequested;
    EXPECT_TRUE(ListJob(cancelled, Archive().c_str()).cancelled);
    EXPECT_EQ(cancelled.results, std::vector<int>{0});
    EXPECT_EQ(cancelled.statuses.back(), "Cancelled.");
    EXPECT_FALSE(ArchiveIsOpen);
    EXPECT_EQ(RunState.load(), Idle);
}

TEST(ListedCaption, NamesTheArchiveWithoutFolderAndExtension) {
    // The dot in the folder b.c must not be taken for the start of the extension; only the last
    // path part counts.
    EXPECT_EQ(ListedCaption("T", "C:\\a\\b.c\\photos.tlk"), "T [photos]");
    EXPECT_EQ(ListedCaption("T", "/home/u/x"), "T [x]");
}

TEST_F(JobTest, ExtractFolderGainsExactlyOneSeparator) {
    Pack();
    // A folder without a separator gains a backslash, and one that already ends in either kind is
    // left alone.
    const struct {
        std::string folder, expected;
    } cases[] = {
        {dir_ / "out1", dir_ / "out1\\"},
        {dir_ / "out2\\", dir_ / "out2\\"},
        {dir_ / "out3/", dir_ / "out3/"},
    };
    for (const auto& c : cases) {
        RecordingView view;
        SetText(ExtractFolder, sizeof ExtractFolder, c.folder);
        // The paths may hold backslashes, so NativePath converts them before the folder is made.
        CreateFolder(NativePath(c.folder));
        RunState = ExtractAll;
        const ExtractStatus status = ExtractJob(view, Archive().c_str()).extract;
        EXPECT_EQ(std::string(ExtractFolder), c.expected);
        EXPECT_EQ(view.actions.front(), "Starting process...");
        EXPECT_EQ(view.actions.back(), "Done.");
        EXPECT_EQ(view.statuses.back(), "");
        EXPECT_EQ(view.results, std::vector<int>{1});
        EXPECT_EQ(status.restoredFiles, 2u);
        EXPECT_EQ(RunState.load(), Idle);
    }
    EXPECT_EQ(dir_.Read("out1/data/a.txt"), std::vector<uint8_t>({'a', 'l', 'p', 'h', 'a'}));
}

// Unlike listing and packing, extraction ends its view with 1 even after a failure or a cancel.
// Whether it succeeded has to be read from the outcome and the messages.
TEST_F(JobTest, ExtractEndsWithOneAfterFailureAndCancel) {
    Pack();
    SetText(ExtractFolder, sizeof ExtractFolder, dir_ / "out");
    SetText(Password, sizeof Password, "another password");
    RunState = ExtractAll;
    EXPECT_FALSE(ExtractJob(view_, Archive().c_str()).cancelled);
    EXPECT_EQ(view_.results, std::vector<int>{1});
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].icon, MessageIcon::Information);

    RecordingView cancelled;
    // The view requests the cancel when this action text appears, which is before the first file
    // is complete, so a.txt must not exist afterwards.
    cancelled.cancelOnAction = "Extracting:";
    SetText(Password, sizeof Password, kPassword);
    RunState = ExtractAll;
    EXPECT_TRUE(ExtractJob(cancelled, Archive().c_str()).cancelled);
    EXPECT_EQ(cancelled.actions.back(), "Cancelled.");
    EXPECT_EQ(cancelled.results, std::vector<int>{1});
    EXPECT_FALSE(PathExists(dir_ / "out/data/a.txt"));
}

TEST_F(JobTest, TestJobChecksEverythingAndWritesNothing) {
    Pack();
    // The file list taken before the job is the proof that testing creates nothing, both for the
    // sound archive and for the damaged one.
    const std::vector<std::string> before = dir_.ListFiles();
    RunState = ExtractAll;
    ExtractStatus status = TestJob(view_, Archive().c_str()).extract;
    EXPECT_EQ(view_.actions,
              (std::vector<std::string>{"Starting process...", "Testing:", "Done."}));
    EXPECT_EQ(view_.results, std::vector<int>{1});
    EXPECT_EQ(status.restoredFiles, 2u);
    EXPECT_FALSE(status.damaged);
    EXPECT_EQ(dir_.ListFiles(), before);
    EXPECT_STREQ(ExtractFolder, "");

    // A flipped data byte of the last file: its CRC differs, and still nothing is written.
    std::vector<uint8_t> bytes = ReadWholeFile(Archive());
    // A single bit changes ten bytes before the end, far from the header, so the password is still
    // accepted and only the checksum of the last file fails.
    bytes[bytes.size() - 10] ^= 1;
    WriteWholeFile(Archive(), bytes);
    RecordingView damaged;
    status = TestJob(damaged, Archive().c_str()).extract;
    EXPECT_TRUE(status.damaged);
    // The mismatch, then the closing summary that names the file.
    ASSERT_EQ(damaged.messages.size(), 2u);
    // A search backwards from position 0 finds the text only at the very start, so this is a test
    // for a prefix.
    EXPECT_EQ(damaged.messages[0].text.rfind("Bad CRC", 0), 0u);
    EXPECT_EQ(damaged.messages[1].text.rfind(FormatText(kMsgBadFiles, 1u), 0), 0u);
    EXPECT_EQ(dir_.ListFiles(), before);
}

TEST_F(JobTest, FolderJobWritesTheArchiveAndOpensIt) {
    const JobOutcome outcome = RunWriterJob(EncryptFolderJob, EncryptFolder, dir_ / "data");
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.pack.target, PackTarget::Created);
    EXPECT_EQ(outcome.pack.recordsWritten, 2u);
    EXPECT_EQ(view_.statuses.front(), "Please wait...");
    EXPECT_EQ(view_.statuses.back(), "Done.");
    EXPECT_EQ(view_.results, std::vector<int>{1});
    // After a successful pack the new archive becomes the open one.
    EXPECT_EQ(std::string(OpenArchivePath), Archive());
    ParsedArchive parsed;
    ASSERT_TRUE(ParseArchive(Archive(), kPassword, parsed)) << parsed.error;
    EXPECT_EQ(parsed.records.size(), 2u);
}

TEST_F(JobTest, CancelledFolderJobRemovesItsArchiveOnly) {
    // Cancelled while adding: the partly written archive goes.
    view_.cancelOnAction = kTextAdding;
    const JobOutcome outcome = RunWriterJob(EncryptFolderJob, EncryptFolder, dir_ / "data");
    EXPECT_TRUE(outcome.cancelled);
    // No archive existed before, and none remains, so the target counts as untouched although the
    // writer had begun.
    EXPECT_EQ(outcome.pack.target, PackTarget::Untouched);
    EXPECT_EQ(view_.statuses.back(), "Cancelled.");
    EXPECT_EQ(view_.results, std::vector<int>{0});
    EXPECT_FALSE(PathExists(Archive()));

    // Cancelled before the writer opened the target: someone's file of that name stays.
    dir_.Write("x.tlk", "not ours");
    RecordingView early;
    early.cancelOnAction = kTextSearching;
    // TargetArchivePath still names x.tlk from the run above, so this job aims at the file just
    // written there.
    RunState = EncryptFolder;
    EXPECT_TRUE(EncryptFolderJob(early, (dir_ / "data").c_str()).cancelled);
    EXPECT_EQ(early.statuses.back(), "Cancelled.");
    EXPECT_EQ(dir_.Read("x.tlk"), std::vector<uint8_t>({'n', 'o', 't', ' ', 'o', 'u', 'r', 's'}));
}

TEST_F(JobTest, FailedWriterJobLeavesTheTargetAsItWas) {
    // Refused before the archive is opened (an unknown algorithm): the existing file stays.
    dir_.Write("x.tlk", "not ours");
    EncryptAlgo = 9;
    EXPECT_FALSE(RunWriterJob(EncryptFolderJob, EncryptFolder, dir_ / "data").cancelled);
    EXPECT_EQ(view_.results, std::vector<int>{0});
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(dir_.Read("x.tlk").size(), 8u);

    // Failed while the new archive was written (a source that cannot be read): the file it was
    // to replace is still there, and the temporary file is gone.
    RecordingView view;
    // The algorithm must be valid again, or the job would be refused before it reached the missing
    // source. The target path is still the one set by the first half.
    EncryptAlgo = ALGO_RIJNDAEL;
    PendingFile("missing.txt");
    RunState = EncryptFile;
    EncryptFileJob(view, dir_.path().c_str());
    EXPECT_EQ(view.results, std::vector<int>{0});
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text.rfind("Failed to open read file:", 0), 0u);
    EXPECT_EQ(dir_.Read("x.tlk").size(), 8u);
    // Temporary archives have names starting with ~tl and lie beside the target, so looking
    // through this one folder is enough.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_NE(entry.path().filename().string().rfind("~tl", 0), 0u) << entry.path();
}

TEST_F(JobTest, AddJobKeepsAnArchiveThatWasThere) {
    Pack();
    // The whole content is kept, since an add that failed could leave the size right and the bytes
    // changed.
    const std::vector<uint8_t> before = ReadWholeFile(Archive());
    // A wrong password: the open archive stays as it was.
    SetText(Password, sizeof Password, "another password");
    PendingFile("a.txt");
    RunWriterJob(AddFilesJob, AddFiles, dir_ / "data");
    EXPECT_EQ(view_.results, std::vector<int>{0});
    EXPECT_EQ(ReadWholeFile(Archive()), before);

    // A cancel keeps what was added before it.
    RecordingView cancelled;
    // The cancel comes with the first file, before anything was added, so keeping earlier
    // additions here means the archive is byte for byte the same.
    cancelled.cancelOnAction = kTextAdding;
    SetText(Password, sizeof Password, kPassword);
    PendingFile("a.txt");
    RunState = AddFiles;
    EXPECT_TRUE(AddFilesJob(cancelled, (dir_ / "data").c_str()).cancelled);
    EXPECT_EQ(cancelled.statuses.back(), "Cancelled.");
    EXPECT_EQ(cancelled.results, std::vector<int>{0});
    EXPECT_EQ(ReadWholeFile(Archive()), before);

    // The archive dropped on itself, its only source: refused as a new archive would be.
    RecordingView itself;
    // The queued name and the target are the same file. The job first notes that it skips its own
    // archive, then refuses because no source is left, hence two messages in that order.
    PendingFile("x.tlk");
    RunState = AddFiles;
    const JobOutcome refused = AddFilesJob(itself, dir_.path().c_str());
    EXPECT_TRUE(refused.pack.nothingPacked);
    EXPECT_EQ(itself.results, std::vector<int>{0});
    EXPECT_EQ(itself.kinds, (std::vector<MessageKind>{MessageKind::Note, MessageKind::Refused}));
    EXPECT_EQ(ReadWholeFile(Archive()), before);
}

TEST_F(JobTest, AddJobRemovesANewArchiveAfterAFailure) {
    PendingFile("missing.txt");
    // No archive is packed first in this test, so after the failure there must be no file at all,
    // not an empty archive.
    RunWriterJob(AddFilesJob, AddFiles, dir_ / "data");
    EXPECT_EQ(view_.results, std::vector<int>{0});
    EXPECT_FALSE(PathExists(Archive()));

    RecordingView view;
    PendingFile("a.txt");
    RunState = AddFiles;
    const JobOutcome added = AddFilesJob(view, (dir_ / "data").c_str());
    EXPECT_EQ(added.pack.target, PackTarget::Created);  // an add to no archive makes one
    EXPECT_EQ(added.pack.recordsWritten, 1u);
    EXPECT_EQ(view.statuses.back(), "Done.");
    EXPECT_EQ(view.results, std::vector<int>{1});
    ParsedArchive parsed;
    ASSERT_TRUE(ParseArchive(Archive(), kPassword, parsed)) << parsed.error;
    ASSERT_EQ(parsed.records.size(), 1u);
    // A file added on its own is stored with a leading backslash and without the name of its
    // source folder.
    EXPECT_EQ(parsed.records[0].info.name, "\\a.txt");
}

// Each failure a job meets is reported with its kind, the value its exit status comes from, and
// shown with that kind's icon.
TEST_F(JobTest, FailuresAreReportedWithTheirKinds) {
    Pack();
    std::vector<uint8_t> flipped = ReadWholeFile(Archive());
    flipped[flipped.size() - 10] ^= 1;  // the last file's data: its CRC differs
    dir_.Write("flipped.tlk", flipped);
    dir_.Write("other.tlk", TextBytes(600, 7));  // not an archive of this program
    // Each row's function runs after the common setup in the loop and changes only what its
    // failure needs. Two kinds are expected for the flipped byte, the mismatch itself and the
    // closing summary.
    const struct {
        const char* what;
        std::function<void(RecordingView&)> run;
        std::vector<MessageKind> kinds;
    } cases[] = {
        {"list, wrong password",
         [&](RecordingView& v) {
             SetText(Password, sizeof Password, "another password");
             ListJob(v, Archive().c_str());
         },
         {MessageKind::WrongKey}},
        {"list, no such archive",
         [&](RecordingView& v) { ListJob(v, (dir_ / "none.tlk").c_str()); },
         {MessageKind::InputOutput}},
        {"list, another kind of file",
         [&](RecordingView& v) { ListJob(v, (dir_ / "other.tlk").c_str()); },
         {MessageKind::IncompatibleVersion}},
        {"test, a flipped data byte",
         [&](RecordingView& v) { TestJob(v, (dir_ / "flipped.tlk").c_str()); },
         {MessageKind::Damaged, MessageKind::DamageSummary}},
        {"pack, an unknown algorithm",
         [&](RecordingView& v) {
             EncryptAlgo = 9;
             RunState = EncryptFolder;
             EncryptFolderJob(v, (dir_ / "data").c_str());
         },
         {MessageKind::UnknownAlgorithm}},
        {"pack, a source that is not there",
         [&](RecordingView& v) {
             PendingFile("missing.txt");
             RunState = EncryptFile;
             EncryptFileJob(v, dir_.path().c_str());
         },
         {MessageKind::InputOutput}},
        {"pack, a password the rule refuses",
         [&](RecordingView& v) {
             SetText(Password, sizeof Password, "short");
             RunState = EncryptFolder;
             EncryptFolderJob(v, (dir_ / "data").c_str());
         },
         {MessageKind::PasswordRule}},
    };
    for (const auto& c : cases) {
        // Rows overwrite the password, the algorithm and RunState, so all are set again each time;
        // otherwise the short password or algorithm 9 would leak into a later row. The separate
        // target keeps x.tlk intact for the rows that read it.
        SetText(Password, sizeof Password, kPassword);
        SetText(TargetArchivePath, sizeof TargetArchivePath, dir_ / "new.tlk");
        EncryptAlgo = ALGO_VELTRA;
        RunState = ExtractAll;
        RecordingView view;
        c.run(view);
        EXPECT_EQ(view.kinds, c.kinds) << c.what;
        // The loop below indexes messages by the expected kinds, so a missing message has to stop
        // the test here.
        ASSERT_EQ(view.messages.size(), c.kinds.size()) << c.what;
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(view.messages[i].icon, IconOf(c.kinds[i])) << c.what;
    }
}

}  // namespace
