// A program started as the shell starts it, and its windows found from outside: for the tests
// that drive the Windows program as a separate process.
#pragma once

#include <string>

#include "ui/win32/win32.h"

struct ChildProcess {
    PROCESS_INFORMATION process = {};
    bool started = false;

    // `line` is the whole command line, the program's quoted path first.
    explicit ChildProcess(std::string line) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process) != FALSE;
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // The exit code, or -1 when it did not end in time (it is then ended).
    long Wait(DWORD milliseconds = 60000) {
        if (!started)
            return -1;
        if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return long(code);
    }
    ~ChildProcess() {
        if (!started)
            return;
        if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
};

// A visible window of the child that has control `control`; null after 20 s without one.
inline HWND WaitForChildWindow(const ChildProcess& child, int control) {
    struct Search {
        DWORD process;
        int control;
        HWND found;
    };
    const WNDENUMPROC visit = [](HWND window, LPARAM parameter) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == search.process && IsWindowVisible(window) &&
            GetDlgItem(window, search.control)) {
            search.found = window;
            return FALSE;
        }
        return TRUE;
    };
    for (int waited = 0; waited < 20000; waited += 10) {
        Search search{child.process.dwProcessId, control, nullptr};
        EnumWindows(visit, LPARAM(&search));
        if (search.found)
            return search.found;
        Sleep(10);
    }
    return nullptr;
}
