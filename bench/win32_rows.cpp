// How soon the main window's list holds every row of a large archive (run by
// bench/win32_rows.sh): the archive is dropped on the window, its password typed into dialog
// 103, and the clock starts at Ok. Figures: Ok to the last row in the list, Ok to the window
// back on screen (the listing's closing pause included), one sort by Name and one by Size, and
// the process's peak memory.
//
// Usage: win32_rows <archive> <password> <rows expected>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_values.h"
#include "archive/job_values.h"
#include "dialog_driver.h"
#include "res/resource.h"

#include <psapi.h>
#include <shlobj.h>
#undef EncryptFile  // the job's name, not the system's function
#include "ui/win32/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void Drop(HWND main, const std::string& path) {
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + path.size() + 2);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    memcpy(reinterpret_cast<char*>(drop + 1), path.c_str(), path.size() + 1);
    GlobalUnlock(block);
    PostMessageA(main, WM_DROPFILES, WPARAM(block), 0);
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
        fprintf(stderr, "usage: win32_rows <archive> <password> <rows expected>\n");
        return 2;
    }
    const std::string archive = argv[1], password = argv[2];
    const long expected = atol(argv[3]);
    InitializeApp();
    int failures = 0;
    DialogDriver driver([&](DialogDriver& d) {
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST, 60000);
        if (!main) {
            ++failures;
            return;
        }
        HWND list = GetDlgItem(main, IDC_MAIN_LIST);
        Drop(main, archive);
        HWND dialog = d.WaitForDialogWith(IDC_PW_EDIT, 60000);
        if (!dialog) {
            ++failures;
            return;
        }
        SetDlgItemTextA(dialog, IDC_PW_EDIT, password.c_str());
        const auto ok = Clock::now();
        DialogDriver::Click(dialog, IDC_OK);
        HWND progress = d.WaitForDialogWith(IDC_PR_FILES_BAR, 60000);
        const auto dialogShown = Clock::now();
        DialogDriver::Eventually([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0; },
                                 600000);
        const auto firstRow = Clock::now();
        auto lastRow = ok;
        bool all = DialogDriver::Eventually(
            [&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) >= expected; }, 600000);
        lastRow = Clock::now();
        DialogDriver::Eventually([&] { return IsWindowVisible(main) && IsWindowEnabled(main); },
                                 600000);
        const auto shown = Clock::now();
        const long rows = long(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        printf("%-34s %8ld\n", "rows listed", rows);
        if (!all || rows != expected)
            ++failures;
        printf("%-34s %8.3f s\n", "Ok to dialog 104 shown",
               progress ? Seconds(ok, dialogShown) : -1.0);
        printf("%-34s %8.3f s\n", "Ok to the first row in the list", Seconds(ok, firstRow));
        printf("%-34s %8.3f s\n", "Ok to the last row in the list", Seconds(ok, lastRow));
        printf("%-34s %8.3f s\n", "Ok to the window shown again", Seconds(ok, shown));
        printf("%-34s %8.3f s\n", "sort by Name", SortBy(main, 0));
        printf("%-34s %8.3f s\n", "sort by Size", SortBy(main, 3));
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof(memory);
        GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
        printf("%-34s %8.1f MiB\n", "peak working set",
               double(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
        printf("%-34s %8.1f MiB\n", "peak private bytes",
               double(memory.PeakPagefileUsage) / (1024.0 * 1024.0));
        fflush(stdout);
        d.CloseBox(main);
    });
    RunMainWindow();
    driver.Join();
    return failures == 0 ? 0 : 1;
}
