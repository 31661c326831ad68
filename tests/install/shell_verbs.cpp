// Runs the Explorer verbs that the installer registered, as Explorer would: reads each verb's
// command line from the registry, puts the file in for %1 and starts it, then drives the
// program's windows from outside. Run by scripts/check-windows after a silent install.
// Usage: win32_shell_verbs WORK_FOLDER (a Windows path; a folder to pack is made inside it).
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "res/resource.h"
#include "tests/win32/child_process.h"
#include "ui/win32/win32.h"

namespace {

const char kPassword[] = "secret123";
int failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok)
        ++failures;
}

// The default value of HKEY_CLASSES_ROOT\`key`, empty when it is missing.
std::string ClassesValue(const std::string& key) {
    char value[1024] = {};
    DWORD size = sizeof(value) - 1;
    if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return {};
    return value;
}

// The verb's command with `file` for %1.
std::string VerbCommand(const std::string& verbKey, const std::string& file) {
    std::string command = ClassesValue(verbKey + "\\command");
    const size_t at = command.find("%1");
    if (at != std::string::npos)
        command.replace(at, 2, file);
    return command;
}

std::string Text(HWND window) {
    char text[512] = {};
    SendMessageA(window, WM_GETTEXT, sizeof(text), LPARAM(text));
    return text;
}

void Press(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// "Encrypt with Tessellock..." on a folder opens the options dialog; confirmed with a password
// and a target, it packs the folder. On a file it opens the dialog too (cancelled here).
void EncryptVerb(const std::string& work, const std::string& folder, const std::string& archive) {
    const std::string folderVerb = VerbCommand("Directory\\shell\\Tessellock.Encrypt", folder);
    Check(folderVerb.find("/Encrypt") != std::string::npos, "folder verb: " + folderVerb);
    ChildProcess pack(folderVerb + " \"/Target:" + archive + "\" /Password:" + kPassword +
                      " /AutoClose");
    HWND options = WaitForChildWindow(pack, IDC_EO_ENCRYPT);
    Check(options != nullptr, "the folder's Encrypt verb opens the options dialog");
    if (options)
        Press(options, IDC_EO_ENCRYPT);
    Check(pack.Wait() == 0, "the folder is packed and the program ends");
    Check(GetFileAttributesA(archive.c_str()) != INVALID_FILE_ATTRIBUTES, "archive " + archive);

    const std::string fileVerb = VerbCommand("*\\shell\\Tessellock.Encrypt", work + "\\one.txt");
    ChildProcess one(fileVerb);
    options = WaitForChildWindow(one, IDC_EO_ENCRYPT);
    Check(options != nullptr, "the file's Encrypt verb opens the options dialog: " + fileVerb);
    if (options)
        Press(options, IDC_CANCEL);
    Check(one.Wait() == 0, "a cancelled options dialog ends the program");
}

// Double-click (the open verb): the password dialog, then the main window listing the archive.
// Returns the program, its main window still open, or nothing when a step failed.
std::unique_ptr<ChildProcess> OpenArchive(const std::string& archive, int files, HWND& main) {
    const std::string command = VerbCommand("Tessellock.Archive\\shell\\open", archive);
    Check(command.find("/View") != std::string::npos, "open verb: " + command);
    auto open = std::make_unique<ChildProcess>(command);
    HWND password = WaitForChildWindow(*open, IDC_PW_EDIT);
    Check(password != nullptr, "the open verb asks for the password");
    if (!password)
        return nullptr;
    SendMessageA(GetDlgItem(password, IDC_PW_EDIT), WM_SETTEXT, 0, LPARAM(kPassword));
    Press(password, IDC_OK);
    main = WaitForChildWindow(*open, IDC_MAIN_LIST);
    Check(main != nullptr, "the main window opens");
    if (!main)
        return nullptr;
    HWND list = GetDlgItem(main, IDC_MAIN_LIST);
    int count = 0;
    for (int waited = 0; waited < 20000 && count != files; waited += 20) {
        Sleep(20);
        count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    }
    Check(count == files,
          "the main window lists " + std::to_string(count) + " files of " + std::to_string(files));
    Check(Text(main) == "Tessellock (Pre-Release) [packed]", "caption '" + Text(main) + "'");
    return open;
}

// A second double-click while the first window is open opens a second window of its own.
void OpenVerb(const std::string& archive, int files) {
    HWND first = nullptr, second = nullptr;
    std::unique_ptr<ChildProcess> one = OpenArchive(archive, files, first);
    if (!one)
        return;
    std::unique_ptr<ChildProcess> two = OpenArchive(archive, files, second);
    Check(two && second != first && IsWindowVisible(first), "a second window beside the first");
    for (auto [child, main] : {std::pair{one.get(), first}, std::pair{two.get(), second}}) {
        if (!child)
            continue;
        PostMessageA(main, WM_CLOSE, 0, 0);
        Check(child->Wait() == 0, "closing a main window ends its program");
    }
}

// "Extract with Tessellock..." asks for the password first (cancelled here).
void ExtractVerb(const std::string& archive) {
    const std::string command =
        VerbCommand("Tessellock.Archive\\shell\\Tessellock.Extract", archive);
    Check(command.find("/Decrypt") != std::string::npos, "extract verb: " + command);
    ChildProcess extract(command);
    HWND password = WaitForChildWindow(extract, IDC_PW_EDIT);
    Check(password != nullptr, "the Extract verb asks for the password");
    if (password)
        Press(password, IDC_CANCEL);
    Check(extract.Wait() == 0, "a cancelled password dialog ends the program");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: win32_shell_verbs WORK_FOLDER\n");
        return 2;
    }
    const std::string work = argv[1];
    const std::string folder = work + "\\data";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\sub").c_str(), nullptr);
    WriteFile(folder + "\\a.txt", "first file");
    WriteFile(folder + "\\b.bin", std::string(70000, 'b'));
    WriteFile(folder + "\\sub\\c.txt", "third file");
    WriteFile(work + "\\one.txt", "one file");
    const std::string archive = work + "\\packed.tlk";

    Check(ClassesValue(".tlk") == "Tessellock.Archive", ".tlk is Tessellock.Archive");
    EncryptVerb(work, folder, archive);
    OpenVerb(archive, 3);
    ExtractVerb(archive);
    std::printf("%s\n", failures == 0 ? "every verb works" : "some verbs failed");
    return failures == 0 ? 0 : 1;
}
