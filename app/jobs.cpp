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

inline constexpr const char* kTextCancelled = "Cancelled.";
inline constexpr const char* kTextDone = "Done.";

// A cancel request, or a newer job that replaced this one.
bool Cancelled() {
    return CancelIsRequested();
}

uint32_t Finish(ProgressView& view, int result) {
    ResetRunStateAtJobEnd();
    view.EndDialog(result);
    return 0;
}

enum class PackKind { Folder = 0, File = 2, Add = 3, NewFromItems = 7 };

// The writer leaves nothing behind after a failure or a cancel: a new archive never takes the
// target's name before it is complete, and an add cuts the archive back to its last whole record.
uint32_t PackJob(ProgressView& view, const char* source, PackKind kind) {
    view.WaitForWindow();
    view.SetStatusText("Please wait...");
    JobPause(100);

    MkPkgParam job;
    job.sSource = source;
    job.sTarget = TargetArchivePath;
    job.sPassword = Password;
    job.iPasswordLength = int32_t(strlen(Password));
    job.iPkgAttribs = PkgAttribs;
    job.iMode = int32_t(kind);

    const bool written = MakePackage(job, view);
    const bool keepsArchive = kind == PackKind::Add;
    if (written) {
        memcpy(OpenArchivePath, TargetArchivePath, sizeof(OpenArchivePath));
        // The shared run state is reset before the view ends: its starter may begin the next
        // job as soon as it has.
        if (Cancelled()) {
            view.SetStatusText(kTextCancelled);
            JobPause(1000);
            ResetRunStateAtJobEnd();
            view.EndDialog(0);
        } else {
            view.SetStatusText(kTextDone);
            JobPause(keepsArchive ? 100 : 1000);
            ResetRunStateAtJobEnd();
            view.EndDialog(1);
        }
        return 0;
    }

    if (Cancelled())
        view.SetStatusText(kTextCancelled);
    ResetRunStateAtJobEnd();
    JobPause(1000);
    view.EndDialog(0);
    return 0;
}

// The extract job; the test job runs the same steps without a folder to write to.
uint32_t ExtractOrTest(ProgressView& view, const char* archive, ExtractStatus* status,
                       bool testOnly) {
    view.WaitForWindow();
    view.SetActionText("Starting process...");
    JobPause(100);

    const size_t length = strlen(ExtractFolder);
    if (!testOnly &&
        (length == 0 || (ExtractFolder[length - 1] != '\\' && ExtractFolder[length - 1] != '/'))) {
        if (length + 1 < size_t(kFolderBuffer)) {
            ExtractFolder[length] = '\\';
            ExtractFolder[length + 1] = '\0';
        }
    }

    const int32_t passwordLength = int32_t(strlen(Password));
    const bool ran =
        testOnly ? TestPackage(archive, Password, passwordLength, view, status)
                 : ExtractPackage(archive, ExtractFolder, Password, passwordLength, view, status);
    if (ran) {
        const bool cancelled = Cancelled();
        view.SetActionText(cancelled ? kTextCancelled : kTextDone);
        view.SetStatusText("");
        JobPause(cancelled ? 1000 : 100);
    } else {
        if (Cancelled()) {
            view.SetActionText(kTextCancelled);
            view.SetStatusText("");
        }
        JobPause(1000);
    }
    return Finish(view, 1);
}

}  // namespace

std::string ListedCaption(const char* caption, const char* archive) {
    std::string name = archive;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    std::string text = std::string(caption) + " [" + name + "]";
    if (text.size() > 359)
        text.resize(359);
    return text;
}

uint32_t ListJob(ProgressView& view, const char* archive) {
    view.WaitForWindow();
    view.SetStatusText("Please wait... Decrypting the archive.");
    JobPause(100);
    ArchiveIsOpen = false;
    view.SetMainCaption(AppCaption);

    const bool listed = ListPackage(archive, Password, int32_t(strlen(Password)), view);
    int result = 0;
    if (!listed || Cancelled()) {
        if (Cancelled())
            view.SetStatusText(kTextCancelled);
        JobPause(1000);
    } else {
        view.SetMainCaption(ListedCaption(AppCaption, archive));
        view.SetStatusText(kTextDone);
        JobPause(250);
        ArchiveIsOpen = true;
        result = 1;
    }
    return Finish(view, result);
}

uint32_t ExtractJob(ProgressView& view, const char* archive, ExtractStatus* status) {
    return ExtractOrTest(view, archive, status, false);
}

uint32_t TestJob(ProgressView& view, const char* archive, ExtractStatus* status) {
    return ExtractOrTest(view, archive, status, true);
}

uint32_t EncryptFolderJob(ProgressView& view, const char* source) {
    return PackJob(view, source, PackKind::Folder);
}

uint32_t EncryptFileJob(ProgressView& view, const char* source) {
    return PackJob(view, source, PackKind::File);
}

uint32_t AddFilesJob(ProgressView& view, const char* source) {
    return PackJob(view, source, PackKind::Add);
}

uint32_t CreateFromItemsJob(ProgressView& view, const char* source) {
    return PackJob(view, source, PackKind::NewFromItems);
}
