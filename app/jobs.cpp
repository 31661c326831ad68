#include "app/jobs.h"

#include <atomic>
#include <cstring>

#include "app/app_values.h"
#include "archive/archive_extractor.h"
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "archive/job_values.h"
#include "archive/messages.h"
#include "base/kolvex.h"
#include "platform/fs.h"

namespace {

// A cancel request, or a newer job that replaced this one.
bool Cancelled() {
    return CancelIsRequested();
}

// The shared run state is reset before the view ends: its starter may begin the next job as
// soon as it has.
JobOutcome Finish(ProgressView& view, const JobOutcome& outcome) {
    ResetRunStateAtJobEnd();
    view.EndDialog(outcome);
    return outcome;
}

// The numbers are passed to the writer as iMode, so they must not be renumbered.
enum class PackKind { Folder = 0, File = 2, Add = 3, NewFromItems = 7 };

// The writer leaves nothing behind after a failure or a cancel: a new archive never takes the
// target's name before it is complete, and an add cuts the archive back to its last whole record.
JobOutcome PackJob(ProgressView& view, const char* source, PackKind kind) {
    view.WaitForWindow();
    view.SetStatusText(kTextPleaseWait);
    JobPause(100);

    MkPkgParam job;
    job.sSource = source;
    job.sTarget = TargetArchivePath;
    job.sPassword = Password;
    job.iPasswordLength = int32_t(strlen(Password));
    job.iPkgAttribs = PkgAttribs;
    job.iMode = int32_t(kind);

    JobOutcome outcome;
    const bool written = MakePackage(job, view, &outcome.pack);
    outcome.cancelled = Cancelled();
    view.ShowOutcome(outcome);
    if (written) {
        memcpy(OpenArchivePath, TargetArchivePath, sizeof(OpenArchivePath));
        outcome.result = outcome.cancelled ? 0 : 1;
        view.SetStatusText(outcome.cancelled ? kTextCancelled : kTextDone);
        JobPause(outcome.cancelled || kind != PackKind::Add ? 1000 : 100);
        return Finish(view, outcome);
    }

    if (outcome.cancelled)
        view.SetStatusText(kTextCancelled);
    ResetRunStateAtJobEnd();
    JobPause(1000);
    view.EndDialog(outcome);
    return outcome;
}

// The extract job; the test job runs the same steps without a folder to write to.
JobOutcome ExtractOrTest(ProgressView& view, const char* archive, bool testOnly) {
    view.WaitForWindow();
    view.SetActionText(kTextStarting);
    JobPause(100);

    const size_t length = strlen(ExtractFolder);
    if (!testOnly &&
        (length == 0 || (ExtractFolder[length - 1] != '\\' && ExtractFolder[length - 1] != '/'))) {
        if (length + 1 < size_t(kFolderBuffer)) {
            ExtractFolder[length] = '\\';
            ExtractFolder[length + 1] = '\0';
        }
    }

    JobOutcome outcome;
    outcome.result = 1;
    const int32_t passwordLength = int32_t(strlen(Password));
    const bool ran = testOnly
                         ? TestPackage(archive, Password, passwordLength, view, &outcome.extract)
                         : ExtractPackage(archive, ExtractFolder, Password, passwordLength, view,
                                          &outcome.extract);
    outcome.cancelled = Cancelled();
    if (ran) {
        view.SetActionText(outcome.cancelled ? kTextCancelled : kTextDone);
        view.SetStatusText("");
        view.ShowOutcome(outcome);
        JobPause(outcome.cancelled ? 1000 : 100);
    } else {
        if (outcome.cancelled) {
            view.SetActionText(kTextCancelled);
            view.SetStatusText("");
        }
        view.ShowOutcome(outcome);
        JobPause(1000);
    }
    return Finish(view, outcome);
}

}  // namespace

std::string ListedCaption(const char* caption, const char* archive) {
    std::string name = archive;
    const size_t slash = name.find_last_of("\\/");
    // The folder is removed before the extension, so a dot in a folder name cannot be taken for
    // the extension: a.b/c gives c. Only the last extension goes, so x.tar.gz gives x.tar.
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    std::string text = std::string(caption) + " [" + name + "]";
    // Caps the whole caption at 359 characters; a very long name loses its end and the closing
    // bracket.
    if (text.size() > 359)
        text.resize(359);
    return text;
}

JobOutcome ListJob(ProgressView& view, const char* archive) {
    view.WaitForWindow();
    view.SetStatusText(kTextDecrypting);
    JobPause(100);
    // Cleared before the listing starts and set again only after a complete one, so a failed or
    // cancelled listing leaves no archive marked as open, and the caption goes back to the plain
    // one.
    ArchiveIsOpen = false;
    view.SetMainCaption(AppCaption);

    const bool listed = ListPackage(archive, Password, int32_t(strlen(Password)), view);
    JobOutcome outcome;
    outcome.cancelled = Cancelled();
    // A listing that returned true still counts as not done when a cancel arrived, so result stays
    // 0.
    if (!listed || outcome.cancelled) {
        if (outcome.cancelled)
            view.SetStatusText(kTextCancelled);
        JobPause(1000);
    } else {
        view.SetMainCaption(ListedCaption(AppCaption, archive));
        view.SetStatusText(kTextDone);
        JobPause(250);
        ArchiveIsOpen = true;
        outcome.result = 1;
    }
    return Finish(view, outcome);
}

JobOutcome ExtractJob(ProgressView& view, const char* archive) {
    return ExtractOrTest(view, archive, false);
}

JobOutcome TestJob(ProgressView& view, const char* archive) {
    return ExtractOrTest(view, archive, true);
}

JobOutcome EncryptFolderJob(ProgressView& view, const char* source) {
    return PackJob(view, source, PackKind::Folder);
}

JobOutcome EncryptFileJob(ProgressView& view, const char* source) {
    return PackJob(view, source, PackKind::File);
}

JobOutcome AddFilesJob(ProgressView& view, const char* source) {
    return PackJob(view, source, PackKind::Add);
}

JobOutcome CreateFromItemsJob(ProgressView& view, const char* source) {
    return PackJob(view, source, PackKind::NewFromItems);
}
