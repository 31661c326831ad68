/*
 * Checks which dialogs and windows a launch request leads to, and how one file or a set of dropped
 * items becomes the pending file list. LaunchRequest is handed a fake front end, which notes each
 * step as a text holding the process-wide values it reads at that moment; the tests compare those
 * texts. RunState, Password, TargetArchivePath, PendingFiles and JobThread are shared by the whole
 * process, so the fixture sets up what a launch reads and frees the pending list afterwards.
 */
#include "app/launch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/app_values.h"
#include "app/worker_thread.h"
#include "archive/job_values.h"
#include "platform/fs.h"
#include "recording_view.h"
#include "scratch_dir.h"

namespace {

// A front end that records the order of the launch's steps and what it saw at each.
class FakeFrontEnd : public LaunchFrontEnd {
  public:
    // The number noted is RunState at the moment the dialog opens, so "password:1" also proves
    // that the state was set before the dialog.
    bool RunPasswordDialog() override {
        steps.push_back("password:" + std::to_string(RunState.load()));
        return confirm;
    }
    bool RunEncryptOptionsDialog() override {
        // Notes the state and the pending count: "options:3:1" means that the single file was
        // already prepared when the dialog opened.
        steps.push_back("options:" + std::to_string(RunState.load()) + ":" +
                        std::to_string(PendingFiles.Count));
        if (PendingFiles.Count > 0)
            pending = PendingFiles.Items[0];
        return confirm;
    }
    ProgressView& ProgressDialog(int dialogId) override {
        steps.push_back("view:" + std::to_string(dialogId));
        return view;
    }
    void RunMainWindow() override {
        steps.push_back(std::string("main:") + (JobThread.StillActive() ? "thread" : "none"));
        // Suspended until the main window's progress view resumes it.
        if (JobThread.StillActive())
            ranBeforeResume = !view.results.empty() || view.waits > 0;
        // The job reports into `view`, a member of this object, so it has to end before the front
        // end goes out of scope.
        JobThread.Resume();
        WaitForLastJob();
    }

    // The answer of both dialogs; false plays a user who backs out.
    bool confirm = true;
    bool ranBeforeResume = false;
    std::string pending;
    std::vector<std::string> steps;
    RecordingView view;
};

class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitializeApp();
        JobPausesSkipped = true;
        RunState = Idle;
        // The faked password dialog stores nothing, so a password has to be in place before the
        // launch.
        strcpy(Password, "a password");
        TargetArchivePath[0] = '\0';
    }
    void TearDown() override {
        // The tests of PrepareOneFile and PrepareDroppedItems leave a filled list behind, which
        // would otherwise reach the next test.
        FilePack().Destroy(PendingFiles);
        RunState = Idle;
    }
    CommandRequest Request(RequestJob job, const std::string& source) {
        CommandRequest request;
        request.Job = job;
        request.Source = source;
        return request;
    }
    ScratchDir dir_;
};

TEST_F(LaunchTest, EachJobShowsItsFirstDialogThenTheMainWindow) {
    dir_.Write("data/a.txt", "a");
    const struct {
        RequestJob job;
        std::string source;
        std::vector<std::string> steps;
    } cases[] = {
        {RequestJob::MainWindowOnly, "", {"main:none"}},
        {RequestJob::ListArchive, dir_ / "none.tlk", {"password:1", "view:104", "main:thread"}},
        // The main window starts the extraction itself.
        {RequestJob::ExtractArchive, dir_ / "none.tlk", {"password:6", "main:none"}},
        {RequestJob::PackFolder, dir_ / "data", {"options:2:0", "view:105", "main:thread"}},
        {RequestJob::PackFile, dir_ / "data/a.txt", {"options:3:1", "view:105", "main:thread"}},
    };
    for (const auto& c : cases) {
        FakeFrontEnd frontEnd;
        // Set afresh for each case, so that none depends on what the launch before it left there.
        strcpy(TargetArchivePath, (dir_ / "x.tlk").c_str());
        EXPECT_EQ(LaunchRequest(Request(c.job, c.source), frontEnd), 0);
        EXPECT_EQ(frontEnd.steps, c.steps) << c.source;
        EXPECT_FALSE(frontEnd.ranBeforeResume);
    }
}

TEST_F(LaunchTest, RefusedFirstDialogEndsTheLaunch) {
    for (RequestJob job : {RequestJob::ListArchive, RequestJob::ExtractArchive,
                           RequestJob::PackFolder, RequestJob::PackFile}) {
        FakeFrontEnd frontEnd;
        frontEnd.confirm = false;
        LaunchRequest(Request(job, dir_ / "a.txt"), frontEnd);
        ASSERT_EQ(frontEnd.steps.size(), 1u);
        // rfind with position 0 matches only at the start, so this says that the single step was a
        // dialog and not the main window.
        EXPECT_NE(frontEnd.steps[0].rfind("main", 0), 0u);
        EXPECT_FALSE(JobThread.StillActive());
        // The prepared file of a refused one-file run is released.
        EXPECT_EQ(PendingFiles.Items, nullptr);
    }
}

TEST_F(LaunchTest, OneFilePreparesItsEntryAndPassesItsFolder) {
    std::string root;
    ASSERT_TRUE(PrepareOneFile("C:\\data\\report.doc", root));
    EXPECT_EQ(root, "C:\\data\\");
    ASSERT_EQ(PendingFiles.Count, 1u);
    EXPECT_STREQ(PendingFiles.Items[0], "\\report.doc");

    ASSERT_TRUE(PrepareOneFile("/home/u/a.txt", root));
    EXPECT_EQ(root, "/home/u/");
    // Still 1 after a second call: the new entry replaces the earlier one instead of joining it.
    ASSERT_EQ(PendingFiles.Count, 1u);
    EXPECT_STREQ(PendingFiles.Items[0], "\\a.txt");
}

TEST_F(LaunchTest, DroppedItemsBeginWithTheirOwnNames) {
    dir_.Write("photos/2006/a.jpg", "a");
    dir_.Write("photos/b.jpg", "b");
    dir_.Write("notes.txt", "n");
    std::string root;
    ASSERT_TRUE(PrepareDroppedItems({dir_ / "photos/", dir_ / "notes.txt"}, root));
    // The returned root has no separator at its end while the scratch path has one; adding it and
    // turning backslashes round makes the two comparable.
    std::string slashed = root + "\\";
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    EXPECT_EQ(slashed, dir_.path());
    // Copied into strings, since comparing the raw items would compare pointers and not text.
    std::vector<std::string> entries(PendingFiles.Items, PendingFiles.Items + PendingFiles.Count);
    EXPECT_EQ(entries, (std::vector<std::string>{"\\photos\\2006\\a.jpg", "\\photos\\b.jpg",
                                                 "\\notes.txt"}));
}

}  // namespace
