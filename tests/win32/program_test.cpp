// The program itself, started as the shell or a script would start it: its entry, the
// command-line launch, the first dialog and the job in its progress dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "res/resource.h"
#include "scratch_dir.h"
#include "test_data.h"
#include "tests/win32/child_process.h"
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

// The program started with `arguments`, as the shell would start it.
struct Child : ChildProcess {
    explicit Child(const std::string& arguments)
        : ChildProcess(std::string("\"").append(Program()).append("\" ").append(arguments)) {}
};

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
    HWND options = WaitForChildWindow(pack, IDC_EO_ENCRYPT);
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
    HWND password = WaitForChildWindow(list, IDC_PW_EDIT);
    ASSERT_NE(password, nullptr);
    SendMessageA(GetDlgItem(password, IDC_PW_EDIT), WM_GETTEXT, sizeof(text), LPARAM(text));
    EXPECT_STREQ(text, "secret123");
    PostMessageA(password, WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED), 0);
    EXPECT_NE(WaitForChildWindow(list, IDC_PR_FILES_BAR), nullptr);
    EXPECT_EQ(list.Wait(), 0);
}

TEST(Win32Program, ARefusedPasswordDialogEndsTheProgramQuietly) {
    Child list("/View /Source:nothing.tlk");
    ASSERT_TRUE(list.started);
    HWND password = WaitForChildWindow(list, IDC_PW_EDIT);
    ASSERT_NE(password, nullptr);
    PostMessageA(password, WM_COMMAND, MAKEWPARAM(IDC_CANCEL, BN_CLICKED), 0);
    EXPECT_EQ(list.Wait(), 0);
}

namespace {

// The caption of a top-level window of the child.
std::string Caption(HWND window) {
    char text[128] = {};
    SendMessageA(window, WM_GETTEXT, sizeof(text), LPARAM(text));
    return text;
}

void Press(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// Packs `dir`/src into `dir`/packed.tlk through the options dialog, with /AutoClose.
std::string PackSource(ScratchDir& dir) {
    const std::string archive = Windows(dir / "packed.tlk");
    Child pack("/Encrypt \"/Source:" + Windows(dir / "src") + "\" \"/Target:" + archive +
               "\" /Password:secret123 /AutoClose");
    HWND options = WaitForChildWindow(pack, IDC_EO_ENCRYPT);
    if (options)
        Press(options, IDC_EO_ENCRYPT);
    EXPECT_EQ(pack.Wait(), 0);
    return archive;
}

bool Extracted(const ScratchDir& dir, const std::string& folder) {
    for (const std::string& file : dir.ListFiles()) {
        if (file == folder + "/a.txt" || file == folder + "/src/a.txt")
            return true;
    }
    return false;
}

}  // namespace

// No argument, and /New after other switches: the main window with the program caption, no
// dialog before it.
TEST(Win32Program, WithoutAJobTheMainWindowOpensAtOnce) {
    for (const char* arguments : {"", "/View /Source:x.tlk /New /Decrypt"}) {
        Child program(arguments);
        ASSERT_TRUE(program.started);
        HWND main = WaitForChildWindow(program, IDC_MAIN_LIST);
        ASSERT_NE(main, nullptr) << arguments;
        EXPECT_EQ(Caption(main), "Tessellock (Pre-Release)");
        PostMessageA(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.Wait(), 0) << arguments;
    }
}

// /Decrypt with a target extracts after the password; without one the extract dialog asks.
TEST(Win32Program, DecryptsWithAndWithoutATarget) {
    ScratchDir dir;
    dir.Write("src/a.txt", std::string("first file"));
    const std::string archive = PackSource(dir);

    Child given("/Decrypt \"/Source:" + archive + "\" \"/Target:" + Windows(dir / "out1") +
                "\" /Password:secret123 /AutoClose");
    HWND password = WaitForChildWindow(given, IDC_PW_EDIT);
    ASSERT_NE(password, nullptr);
    Press(password, IDC_OK);
    EXPECT_EQ(given.Wait(), 0);
    // With or without stored paths, as the saved defaults of this prefix have it.
    EXPECT_TRUE(Extracted(dir, "out1"));

    Child asked("/Decrypt \"/Source:" + archive + "\" /Password:secret123 /AutoClose");
    password = WaitForChildWindow(asked, IDC_PW_EDIT);
    ASSERT_NE(password, nullptr);
    Press(password, IDC_OK);
    HWND extract = WaitForChildWindow(asked, IDC_EX_DECRYPT);
    ASSERT_NE(extract, nullptr);
    SendMessageA(GetDlgItem(extract, IDC_FOLDER_EDIT), WM_SETTEXT, 0,
                 LPARAM(Windows(dir / "out2").c_str()));
    Press(extract, IDC_EX_DECRYPT);
    EXPECT_EQ(asked.Wait(), 0);
    EXPECT_TRUE(Extracted(dir, "out2"));
}

// One file: "Save file paths." disabled in dialog 100; the archive holds the file.
TEST(Win32Program, EncryptsOneFile) {
    ScratchDir dir;
    dir.Write("report.doc", std::string(3000, 'r'));
    Child pack("/Encrypt \"/Source:" + Windows(dir / "report.doc") + "\" /Password:secret123 " +
               "/AutoClose");
    HWND options = WaitForChildWindow(pack, IDC_EO_ENCRYPT);
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(options, IDC_EO_PATHS)));
    char name[64] = {};
    SendMessageA(GetDlgItem(options, IDC_EO_FILE_NAME), WM_GETTEXT, sizeof(name), LPARAM(name));
    EXPECT_STREQ(name, "report.tlk");
    Press(options, IDC_EO_ENCRYPT);
    EXPECT_EQ(pack.Wait(), 0);
    EXPECT_NE(GetFileAttributesA(Windows(dir / "report.tlk").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Closing dialog 105 ends the main window while the job still runs; the process waits for the
// job, which removes its partial archive before the process ends.
TEST(Win32Program, ExitWaitsForTheRunningJob) {
    ScratchDir dir;
    for (int i = 0; i < 6; ++i)
        dir.Write("src/big" + std::to_string(i) + ".bin", RandomBytes(4 << 20, uint32_t(i)));
    const std::string archive = Windows(dir / "big.tlk");
    Child pack("/Encrypt \"/Source:" + Windows(dir / "src") + "\" \"/Target:" + archive +
               "\" /Password:secret123");
    HWND options = WaitForChildWindow(pack, IDC_EO_ENCRYPT);
    ASSERT_NE(options, nullptr);
    Press(options, IDC_EO_ENCRYPT);
    HWND work = WaitForChildWindow(pack, IDC_PR_ACTION);
    ASSERT_NE(work, nullptr);
    PostMessageA(work, WM_CLOSE, 0, 0);
    EXPECT_EQ(pack.Wait(), 0);
    EXPECT_EQ(GetFileAttributesA(archive.c_str()), INVALID_FILE_ATTRIBUTES);
}

// An archive made on Linux (tests/vectors/names): the Windows program extracts every file under
// its real name, Windows-1252 and UTF-8 names alike; and what it packs of those names, Linux
// reads back (the archives it made so are the vectors the Linux suite reads).
TEST(Win32Program, ExtractsAnArchiveOfNamesMadeOnLinux) {
    ScratchDir dir;
    const std::string archive = "Z:" + Windows(SourcePath("tests/vectors/names/linux-names.tlk"));
    Child extract("/Decrypt \"/Source:" + archive + "\" \"/Target:" + Windows(dir / "out") +
                  "\" /Password:secret123 /AutoClose");
    HWND password = WaitForChildWindow(extract, IDC_PW_EDIT);
    ASSERT_NE(password, nullptr);
    Press(password, IDC_OK);
    EXPECT_EQ(extract.Wait(), 0);
    // ListFiles spells the system's names in UTF-8.
    std::vector<std::string> expected;
    for (const char* name :
         {"plain.txt", "caf\xC3\xA9.txt", "\xC5\x91.txt",
          "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt",
          "\xF0\x9F\x98\x80.txt", "\xC3\x83\xC2\xA9.txt", "sub/\xD0\xB6.txt"})
        expected.push_back(std::string("out/l/") + name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.ListFiles(), expected);
    // Each file holds its own name.
    const std::wstring cyrillic = std::wstring(dir.path().begin(), dir.path().end()) +
                                  L"\\out\\l\\\x041F\x0440\x0438\x0432\x0435\x0442.txt";
    HANDLE file = CreateFileW(cyrillic.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char bytes[32] = {};
    DWORD got = 0;
    ReadFile(file, bytes, sizeof bytes, &got, nullptr);
    CloseHandle(file);
    EXPECT_EQ(std::string(bytes, got), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt\n");
}
