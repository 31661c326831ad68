// The program itself, started as the shell or a script would start it: its entry, the
// command-line launch, the first dialog and the job in its progress dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "res/resource.h"
#include "scratch_dir.h"
#include "ui/win32/win32.h"

namespace {

std::string Windows(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The program as Wine names it (the build gives its Unix path).
std::string Program() {
    std::string path = "Z:";
    path.append(Windows(TL_PROGRAM_PATH));
    return path;
}

struct Child {
    PROCESS_INFORMATION process = {};
    bool started = false;

    explicit Child(const std::string& arguments) {
        std::string line = "\"";
        line.append(Program()).append("\" ").append(arguments);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process) != FALSE;
    }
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
    ~Child() {
        if (!started)
            return;
        if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
};

struct Search {
    DWORD process;
    int control;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.process && IsWindowVisible(window) && GetDlgItem(window, search.control)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible dialog of the child that has control `control`.
HWND WaitForChildDialog(const Child& child, int control) {
    for (int waited = 0; waited < 20000; waited += 10) {
        Search search{child.process.dwProcessId, control, nullptr};
        EnumWindows(Visit, LPARAM(&search));
        if (search.found)
            return search.found;
        Sleep(10);
    }
    return nullptr;
}

}  // namespace

TEST(Win32Program, PacksThenListsAnArchiveFromTheCommandLine) {
    ScratchDir dir;
    dir.Write("src/a.txt", std::string("first file"));
    dir.Write("src/sub/b.txt", std::string(5000, 'b'));
    const std::string archive = Windows(dir / "packed.tlk");

    Child pack("/Encrypt \"/Source:" + Windows(dir / "src") + "\" \"/Target:" + archive +
               "\" /Password:secret123 /AutoClose");
    ASSERT_TRUE(pack.started);
    // The options dialog proposes the target's folder and name, with the password prefilled.
    HWND options = WaitForChildDialog(pack, IDC_EO_ENCRYPT);
    ASSERT_NE(options, nullptr);
    char text[300] = {};
    SendMessageA(GetDlgItem(options, IDC_EO_FILE_NAME), WM_GETTEXT, sizeof(text), LPARAM(text));
    EXPECT_STREQ(text, "packed.tlk");
    SendMessageA(GetDlgItem(options, IDC_FOLDER_EDIT), WM_GETTEXT, sizeof(text), LPARAM(text));
    EXPECT_EQ(_stricmp(text, Windows(dir.path()).c_str()), 0) << text;
    SendMessageA(GetDlgItem(options, IDC_EO_CONFIRM), WM_GETTEXT, sizeof(text), LPARAM(text));
    EXPECT_STREQ(text, "secret123");
    PostMessageA(options, WM_COMMAND, MAKEWPARAM(IDC_EO_ENCRYPT, BN_CLICKED), 0);
    EXPECT_EQ(pack.Wait(), 0);
    ASSERT_NE(GetFileAttributesA(archive.c_str()), INVALID_FILE_ATTRIBUTES);

    // Listing asks for the password first (shown prefilled), then runs dialog 104.
    Child list("/View \"/Source:" + archive + "\" /Password:secret123 /AutoClose");
    ASSERT_TRUE(list.started);
    HWND password = WaitForChildDialog(list, IDC_PW_EDIT);
    ASSERT_NE(password, nullptr);
    SendMessageA(GetDlgItem(password, IDC_PW_EDIT), WM_GETTEXT, sizeof(text), LPARAM(text));
    EXPECT_STREQ(text, "secret123");
    PostMessageA(password, WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED), 0);
    EXPECT_NE(WaitForChildDialog(list, IDC_PR_FILES_BAR), nullptr);
    EXPECT_EQ(list.Wait(), 0);
}

TEST(Win32Program, ARefusedPasswordDialogEndsTheProgramQuietly) {
    Child list("/View /Source:nothing.tlk");
    ASSERT_TRUE(list.started);
    HWND password = WaitForChildDialog(list, IDC_PW_EDIT);
    ASSERT_NE(password, nullptr);
    PostMessageA(password, WM_COMMAND, MAKEWPARAM(IDC_CANCEL, BN_CLICKED), 0);
    EXPECT_EQ(list.Wait(), 0);
}
