/*
 * Prepares the list of files to pack and carries out a command request through the front end's
 * dialogs. LaunchRequest sets RunState, shows the first dialog, creates the suspended job thread
 * and then enters the main window, where the thread is resumed. The files to pack travel in
 * PendingFiles, which is shared: the prepare functions empty and fill it, and the writer takes it
 * over once the job runs. Until then, whoever gives up has to destroy the list.
 */
#include "app/launch.h"

#include <cstring>

#include "app/worker_thread.h"
#include "archive/archive_job.h"
#include "archive/file_collection.h"
#include "archive/format.h"
#include "archive/job_values.h"
#include "archive/reporter.h"
#include "base/kolvex.h"
#include "platform/fs.h"

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Index just past the last separator (0 when there is none).
size_t FolderLength(const std::string& path) {
    // For C:\a\b.txt the result is 5, so the first part keeps its separator and the rest is the
    // bare name.
    size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1]))
        --cut;
    return cut;
}

}  // namespace

bool BackslashInOwnName(const std::string& item) {
    // Where the native separator is the backslash itself, a name cannot contain one.
    if (kNativeSeparator == kPathSeparator)
        return false;
    const size_t cut = item.find_last_of(kNativeSeparator);
    const size_t start = cut == std::string::npos ? 0 : cut + 1;
    // The search starts after the last native separator, so a backslash in a folder part does not
    // count. The item must also exist under that exact name; otherwise the backslash is taken as a
    // separator typed by the caller.
    return item.find(kPathSeparator, start) != std::string::npos && NativePathExists(item);
}

bool CreateJobThread(JobProcedure job, ProgressView& view, const std::string& argument) {
    // The argument is captured by value and outlives the caller's string, but the view is captured
    // by reference and must live until the job has ended.
    return JobThread.CreateSuspended([job, &view, argument] { job(view, argument.c_str()); });
}

bool PrepareOneFile(const std::string& source, std::string& root) {
    FilePack pack;
    pack.Destroy(PendingFiles);  // a list no writer took over
    if (!pack.Initialize(PendingFiles))
        return false;
    const size_t cut = FolderLength(source);
    root = source.substr(0, cut);
    const std::string name = source.substr(cut);
    char scratch[260] = {};
    return pack.AddFile(root.c_str(), int(root.size()), scratch, int(root.size()), name.c_str(),
                        PendingFiles);
}

bool PrepareDroppedItems(const std::vector<std::string>& items, std::string& root,
                         JobReporter* notices) {
    const ArchiveJob walk = JobFromProcessValues();  // FollowLinks, and a cancel
    FilePack pack(walk);
    pack.Destroy(PendingFiles);  // a list no writer took over
    if (!pack.Initialize(PendingFiles))
        return false;
    root.clear();
    // Taken by value because the loop rewrites the separators and trims the end.
    for (std::string item : items) {
        // Must come before the separators are unified; afterwards a backslash from the name and
        // one from a converted slash look the same.
        if (BackslashInOwnName(item)) {
            // Left as the walk leaves such a name: read as a separator, it would name another
            // path now and other folders on extraction.
            ++PendingFiles.LeftOut;
            if (notices)
                notices->Report(MessageKind::NotPacked,
                                FormatText(kMsgBackslashName, item.c_str()));
            continue;
        }
        // Stored names use one separator, whichever the caller's paths use.
        for (char& c : item) {
            if (c == '/')
                c = '\\';
        }
        // "photos/" names the folder photos.
        while (item.size() > 1 && IsSeparator(item.back()))
            item.pop_back();
        const size_t cut = FolderLength(item);
        // Drops the separator that FolderLength counts: \photos\a.txt has a cut of 8 and the
        // parent \photos. A bare name has a cut of 0, which must not go below zero.
        const std::string parent = item.substr(0, cut == 0 ? 0 : cut - 1);
        const int parentLength = int(parent.size());
        bool added = false;
        if (IsDirectory(item.c_str())) {
            added = pack.IndexDirectory(item.c_str(), parentLength, true, notices, PendingFiles);
        } else {
            char scratch[260] = {};
            added = pack.AddFile(parent.c_str(), parentLength, scratch, parentLength,
                                 item.substr(cut).c_str(), PendingFiles);
        }
        if (!added) {
            // One failure discards the whole list, including items added before it, so the caller
            // has nothing to free.
            pack.Destroy(PendingFiles);
            return false;
        }
        // Overwritten by each added item, so a single root fits only if all items share one
        // folder. It stays empty when none was added.
        root = parent;
    }
    return true;
}

int LaunchRequest(const CommandRequest& request, LaunchFrontEnd& frontEnd) {
    switch (request.Job) {
        case RequestJob::MainWindowOnly:
            frontEnd.RunMainWindow();
            break;
        case RequestJob::ListArchive:
            // Set before the dialog in each case, since dialogs and the main window read RunState
            // to know which job is meant.
            RunState = Listing;
            if (!frontEnd.RunPasswordDialog())
                break;
            if (CreateJobThread(ListJob, frontEnd.ProgressDialog(104), request.Source))
                frontEnd.RunMainWindow();
            break;
        case RequestJob::ExtractArchive:
            RunState = ExtractAll;
            // No thread is created here: the main window sees ExtractAll and starts the extraction
            // itself.
            if (frontEnd.RunPasswordDialog())
                frontEnd.RunMainWindow();
            break;
        case RequestJob::PackFolder:
            RunState = EncryptFolder;
            if (!frontEnd.RunEncryptOptionsDialog())
                break;
            if (CreateJobThread(EncryptFolderJob, frontEnd.ProgressDialog(105), request.Source))
                frontEnd.RunMainWindow();
            break;
        case RequestJob::PackFile: {
            RunState = EncryptFile;
            std::string root;
            if (!PrepareOneFile(request.Source, root)) {
                // The list lives in PendingFiles and not in the FilePack, so a temporary one can
                // free what PrepareOneFile had gathered.
                FilePack().Destroy(PendingFiles);
                break;
            }
            // The writer takes the list over; nobody else frees it once the job exists.
            if (!frontEnd.RunEncryptOptionsDialog() ||
                !CreateJobThread(EncryptFileJob, frontEnd.ProgressDialog(105), root)) {
                FilePack().Destroy(PendingFiles);
                break;
            }
            frontEnd.RunMainWindow();
            break;
        }
    }
    return 0;
}
