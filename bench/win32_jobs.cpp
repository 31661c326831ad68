// The Windows program's jobs timed under Wine (run by bench/win32_jobs.sh): packing a folder in
// dialog 105, listing the archive into the main window through dialog 104 (hidden window, as at
// start-up), the re-listing after one dropped file is added (window visible), sorting the list,
// and extracting every file. Each figure runs from the job's dialog becoming visible to its
// "Done." text, so it includes the job's 100 ms opening pause and none of the closing ones.
//
// Usage: win32_jobs <corpus folder> <work folder> <one file to drop>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_values.h"
#include "archive/archive_extractor.h"
#include "archive/archive_writer.h"
#include "archive/job_values.h"
#include "dialog_driver.h"
#include "res/resource.h"

#include <shlobj.h>
#undef EncryptFile  // the job's name, not the system's function
#include "ui/win32/job_start.h"
#include "ui/win32/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// From the dialog with control `marker` becoming visible to `textId` reading "Done.".
double TimeDialog(DialogDriver& d, int marker, int textId) {
    HWND dialog = d.WaitForDialogWith(marker, 600000);
    const auto start = Clock::now();
    if (!dialog)
        return -1;
    while (IsWindow(dialog) && DialogDriver::ItemText(dialog, textId) != "Done.")
        Sleep(2);
    return Seconds(start, Clock::now());
}

void Report(const char* what, double seconds) {
    printf("%-28s %8.3f s\n", what, seconds);
    fflush(stdout);
}

void Drop(HWND main, const std::string& path) {
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + path.size() + 2);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    memcpy(reinterpret_cast<char*>(drop + 1), path.c_str(), path.size() + 1);
    GlobalUnlock(block);
    PostMessageA(main, WM_DROPFILES, WPARAM(block), 0);
}

// The archive operations alone, with no dialog: what Wine's file calls cost by themselves.
class Silent final : public JobReporter {
  public:
    void ShowMessage(const std::string& text, MessageIcon) override {
        fprintf(stderr, "%s\n", text.c_str());
    }
    OverwriteAnswer AskOverwrite(const std::string&) override { return OverwriteAnswer::Yes; }
};

void TimeOperations(const std::string& corpus, const std::string& work) {
    const std::string archive = work + "\\core.tlk", out = work + "\\core-out\\";
    Silent silent;
    MkPkgParam job;
    job.sSource = corpus.c_str();
    job.sTarget = archive.c_str();
    job.sPassword = Password;
    job.iPasswordLength = int32_t(strlen(Password));
    job.iPkgAttribs = PkgAttribs;
    RunState = EncryptFolder;
    auto start = Clock::now();
    MakePackage(job, silent);
    Report("pack, no dialog", Seconds(start, Clock::now()));
    RunState = ExtractAll;
    start = Clock::now();
    ExtractPackage(archive.c_str(), out.c_str(), Password, int32_t(strlen(Password)), silent);
    Report("extract, no dialog", Seconds(start, Clock::now()));
    RunState = Idle;
}

double SortBy(HWND main, int column) {
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = GetDlgItem(main, IDC_MAIN_LIST);
    click.hdr.idFrom = IDC_MAIN_LIST;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iSubItem = column;
    const auto start = Clock::now();
    SendMessageA(main, WM_NOTIFY, IDC_MAIN_LIST, LPARAM(&click));
    return Seconds(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: win32_jobs <corpus folder> <work folder> <file to drop>\n");
        return 2;
    }
    const std::string corpus = argv[1], work = argv[2], extra = argv[3];
    const std::string archive = work + "\\w.tlk";
    InitializeApp();
    strcpy(Password, "compare benchmark password");
    PkgAttribs = 0x37;
    EncryptAlgo = 1;  // Rijndael at level 0 with compression, as the console's defaults
    CompressLevel = 0;
    OverwriteExisting = true;

    strcpy(TargetArchivePath, archive.c_str());
    DeleteFileA(archive.c_str());
    RunState = EncryptFolder;
    {
        DialogDriver pack([](DialogDriver& d) {
            Report("pack (dialog 105)", TimeDialog(d, IDC_PR_ACTION, IDC_PR_STATUS));
        });
        StartJob(Win32Job::EncryptFolder, corpus.c_str(), nullptr);
    }
    RunState = Idle;

    // The first listing, as a command-line run starts it; then a dropped file is added and the
    // archive listed again with the window on screen.
    strcpy(OpenArchivePath, archive.c_str());
    RunState = Listing;
    CreateJobThread(Win32Job::List, archive.c_str());
    {
        DialogDriver list([&](DialogDriver& d) {
            Report("list (dialog 104)", TimeDialog(d, IDC_PR_FILES_BAR, IDC_PR_STATUS));
            HWND main = d.WaitForDialogWith(IDC_MAIN_LIST, 600000);
            if (!main)
                return;
            HWND list = GetDlgItem(main, IDC_MAIN_LIST);
            d.Eventually([&] { return IsWindowVisible(main) && IsWindowEnabled(main); }, 600000);
            const LRESULT rows = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
            printf("%-28s %8ld\n", "rows listed", long(rows));
            Report("sort by Size", SortBy(main, 3));
            Report("sort by Size, descending", SortBy(main, 3));
            Report("sort by Name", SortBy(main, 0));
            Drop(main, extra);
            // The add job's dialog 105 comes first, then the listing's 104 (it has no action
            // text).
            HWND add = d.WaitForDialogWith(IDC_PR_ACTION, 600000);
            d.Eventually([&] { return !IsWindow(add); }, 600000);
            Report("re-list after an add", TimeDialog(d, IDC_PR_FILES_BAR, IDC_PR_STATUS));
            d.Eventually([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == rows + 1; },
                         600000);
            d.Eventually([&] { return IsWindowEnabled(main) != FALSE; }, 600000);
            d.CloseBox(main);
        });
        RunMainWindow();
    }
    WaitForLastJobThread();

    const std::string out = work + "\\out";
    strcpy(ExtractFolder, out.c_str());
    RunState = ExtractAll;
    {
        DialogDriver extract([](DialogDriver& d) {
            Report("extract (dialog 105)", TimeDialog(d, IDC_PR_ACTION, IDC_PR_ACTION));
        });
        StartJob(Win32Job::Extract, archive.c_str(), nullptr);
    }
    WaitForLastJobThread();
    TimeOperations(corpus, work);
    return 0;
}
