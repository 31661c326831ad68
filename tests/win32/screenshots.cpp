// Opens each dialog as a user would see it and saves what the screen shows of it as a BMP in the
// folder given as the argument (scripts/check-windows --screenshots turns them into PNGs).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_values.h"
#include "archive/job_values.h"
#include "dialog_driver.h"
#include "res/resource.h"
#include "scratch_dir.h"
#include "ui/win32/encrypt_options_dialog.h"
#include "ui/win32/extract_dialog.h"
#include "ui/win32/job_start.h"
#include "ui/win32/main_window.h"
#include "ui/win32/module.h"
#include "ui/win32/password_dialog.h"
#include "ui/win32/progress_dialog.h"
#include "ui/win32/prompts.h"

namespace {

// Stages the program's dialogs one after another and photographs them from the screen. Each scene
// first sets the globals its dialog depends on, such as the password, the paths or RunState, then
// starts a DialogDriver and enters the dialog's Run function. While that function runs, the driver
// finds the window by one of its control ids, fills it in, calls Save and dismisses it, which lets
// the scene go on. main must set this folder before the first scene, because Save builds every
// file path from it.
std::string folder;

void Save(HWND window, const char* name) {
    // Save copies from the screen, so the window and its children are painted at once, and the
    // pause gives the result time to arrive there.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(400);
    RECT box;
    GetWindowRect(window, &box);
    const int width = box.right - box.left, height = box.bottom - box.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Reads the screen rather than the window's own DC, so the caption and frame are in the
    // picture, and so is anything that covers the window.
    BitBlt(memory, 0, 0, width, height, screen, box.left, box.top, SRCCOPY);
    // GetDIBits needs a bitmap that is not selected into a DC.
    SelectObject(memory, old);

    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    // A positive height asks for the rows bottom-up, the order a BMP file stores them in.
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    // Rows are padded to a multiple of four bytes: a width of 300 gives 900, a width of 301 gives
    // 903 rounded up to 904.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<char> pixels(size_t(stride) * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file = {};
    // "BM" as a little-endian word.
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, at 14 + 40 = 54, since 24-bit colour needs no
    // palette.
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = DWORD(file.bfOffBits + pixels.size());
    const std::string path = folder + "\\" + name + ".bmp";
    // The path is printed only for a file that could be opened; otherwise the scene carries on
    // without this picture.
    if (FILE* out = fopen(path.c_str(), "wb")) {
        fwrite(&file, sizeof(file), 1, out);
        fwrite(&info, sizeof(info), 1, out);
        fwrite(pixels.data(), 1, pixels.size(), out);
        fclose(out);
        printf("%s\n", path.c_str());
    }
}

void PasswordDialog() {
    ::Password[0] = '\0';
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PW_EDIT);
        if (!dialog)
            return;
        d.Type(GetDlgItem(dialog, IDC_PW_EDIT), "fourteen-chars");
        // Waits until the dialog has caught up with the typing: 14 characters of 8 bits show as
        // 112.
        d.Eventually([&] { return d.ItemText(dialog, IDC_PW_BITS) == " (112 Bits)"; });
        Save(dialog, "password");
        // Posted, not sent: a sent message would hold the driver until the handler returns, and
        // the driver has to be free to photograph and close the box it opens.
        PostMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUT, 0);
        if (HWND about = d.WaitForOwned(dialog)) {
            Save(about, "about");
            d.Click(about, IDOK);
            // The About box must be gone before its owner is asked to cancel.
            d.Eventually([&] { return !IsWindow(about); });
        }
        d.Click(dialog, IDC_CANCEL);
    });
    RunPasswordDialog(nullptr);
}

// Seven characters make OK answer with a message box instead of accepting. The password dialog
// stays open behind it, so the driver still has to cancel it afterwards.
void ShortPassword() {
    strcpy(::Password, "1234567");
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PW_EDIT);
        if (!dialog)
            return;
        d.Click(dialog, IDC_OK);
        if (HWND box = d.WaitForOwned(dialog)) {
            Save(box, "password-length-message");
            d.Click(box, IDOK);
            d.Eventually([&] { return !IsWindow(box); });
        }
        d.Click(dialog, IDC_CANCEL);
    });
    RunPasswordDialog(nullptr);
}

void Prompts() {
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_NF_EDIT);
        if (!dialog)
            return;
        d.Type(GetDlgItem(dialog, IDC_NF_EDIT), "Holiday pictures");
        d.Eventually([&] { return d.ItemText(dialog, IDC_NF_EDIT) == "Holiday pictures"; });
        Save(dialog, "new-folder");
        d.Click(dialog, IDC_CANCEL);
    });
    RunNewFolderPrompt(nullptr);
    // Lets the first driver finish before the next one starts looking for its dialog.
    driver.Join();

    // The prompt takes no file name as an argument, so the global is filled before it opens.
    strcpy(OverwriteFileName, "\\Photos\\2006\\beach.jpg");
    DialogDriver overwrite([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_OW_YES_TO_ALL);
        if (!dialog)
            return;
        Save(dialog, "overwrite");
        d.Click(dialog, IDC_OW_NO);
    });
    RunOverwritePrompt(nullptr);
}

// Shows both progress dialogs without starting a job: RunState picks the kind of work, and the
// driver puts in texts and bar positions by hand.
void Progress() {
    RunState = Listing;
    DialogDriver list([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PR_FILES_BAR);
        if (!dialog)
            return;
        SetDlgItemTextA(dialog, IDC_PR_STATUS, "Please wait... Decrypting the archive.");
        SendDlgItemMessageA(dialog, IDC_PR_FILES_BAR, PBM_SETPOS, 40, 0);
        // Stops the dialog's timer so that no later tick can change the staged values before the
        // picture is taken.
        KillTimer(dialog, 0);
        Save(dialog, "list-progress");
        d.CloseBox(dialog);
    });
    RunListProgressDialog(nullptr);
    list.Join();

    RunState = EncryptFolder;
    DialogDriver work([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PR_ACTION);
        if (!dialog)
            return;
        KillTimer(dialog, 0);
        SetDlgItemTextA(dialog, IDC_PR_ACTION, "Adding:");
        SetDlgItemTextA(dialog, IDC_PR_STATUS, "\\Photos\\2006\\beach.jpg");
        SendDlgItemMessageA(dialog, IDC_PR_FILES_BAR, PBM_SETPOS, 60, 0);
        SendDlgItemMessageA(dialog, IDC_PR_FILE_BAR, PBM_SETPOS, 30, 0);
        Save(dialog, "work-progress");
        d.CloseBox(dialog);
    });
    RunWorkProgressDialog(nullptr);
    // Leaves no job state behind for the scenes that follow.
    RunState = Idle;
}

// The options dialog with "Advanced <<" open and its tree showing the proposal's folder, and
// the extract dialog.
void FolderDialogs() {
    // CreateDirectoryA makes one level per call, so parents come first. On a second run the calls
    // merely fail because the folders exist.
    CreateDirectoryA("C:\\Data", nullptr);
    CreateDirectoryA("C:\\Data\\Photos", nullptr);
    CreateDirectoryA("C:\\Data\\Photos\\2006", nullptr);
    CreateDirectoryA("C:\\Data\\Letters", nullptr);
    RunState = EncryptFolder;
    strcpy(OpenArchivePath, "C:\\Data\\Photos");
    TargetArchivePath[0] = '\0';
    strcpy(::Password, "correct horse battery");
    DialogDriver options([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_EO_ENCRYPT);
        if (!dialog)
            return;
        // Sent, so the click has been handled before the tree is asked for its selection.
        SendMessageA(GetDlgItem(dialog, IDC_EO_ADVANCED), BM_CLICK, 0, 0);
        HWND tree = GetDlgItem(dialog, IDC_FOLDER_TREE);
        HTREEITEM selected = HTREEITEM(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(selected));
        SendMessageA(tree, TVM_ENSUREVISIBLE, 0, LPARAM(selected));
        SetFocus(GetDlgItem(dialog, IDC_EO_PASSWORD));
        Save(dialog, "encrypt-options");
        d.Click(dialog, IDC_CANCEL);
    });
    RunEncryptOptionsDialog(nullptr);
    // The first driver has to be done before the path it was staged with is replaced for the
    // extract dialog.
    options.Join();

    strcpy(OpenArchivePath, "C:\\Data\\Photos.tlk");
    DialogDriver extract([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_EX_DECRYPT);
        if (!dialog)
            return;
        Save(dialog, "extract");
        d.Click(dialog, IDC_CANCEL);
    });
    RunExtractDialog(nullptr);
    RunState = Idle;
}

// File classes for the listing's icons: a fresh prefix registers none.
void RegisterFileTypes() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, sizeof(exe));
    const struct {
        const char *extension, *type, *description, *icon;
    } types[] = {{".jpg", "Tessellock.Picture", "JPEG Image", "shell32.dll,117"},
                 {".txt", "Tessellock.Text", "Text Document", "shell32.dll,70"},
                 {".html", "Tessellock.Page", "HTML Document", "shell32.dll,13"}};
    for (const auto& t : types) {
        // Two steps lead from a file to its looks: ".jpg" names the class "Tessellock.Picture",
        // and that key holds "JPEG Image" and the icon. A null value name sets a key's default
        // value, and the sizes count the terminating zero, as REG_SZ requires.
        RegSetKeyValueA(HKEY_CLASSES_ROOT, t.extension, nullptr, REG_SZ, t.type,
                        DWORD(strlen(t.type) + 1));
        RegSetKeyValueA(HKEY_CLASSES_ROOT, t.type, nullptr, REG_SZ, t.description,
                        DWORD(strlen(t.description) + 1));
        const std::string icon = std::string(t.type) + "\\DefaultIcon";
        RegSetKeyValueA(HKEY_CLASSES_ROOT, icon.c_str(), nullptr, REG_SZ, t.icon,
                        DWORD(strlen(t.icon) + 1));
    }
}

// Packs a small real folder on the job thread, then runs the main window so that its list has true
// contents to show.
void MainWindowWithListing() {
    ScratchDir dir;
    dir.Write("Photos/2006/beach.jpg", std::string(48000, 'b'));
    dir.Write("Photos/2006/harbour.jpg", std::string(61000, 'h'));
    dir.Write("Photos/notes.txt", std::string("Pictures of the summer.\r\n"));
    dir.Write("Photos/index.html", std::string(5000, 'i'));
    // Types no class is registered for: they show the default file icon (112).
    dir.Write("Photos/route.gpx", std::string(12000, 'r'));
    dir.Write("Photos/2006/costs.ods", std::string(9000, 'c'));
    std::string source = dir / "Photos", target = dir / "Photos.tlk";
    // The scratch paths are joined with forward slashes; the job and the globals get backslashes.
    for (std::string* path : {&source, &target})
        for (char& c : *path)
            if (c == '/')
                c = '\\';
    strcpy(::Password, "correct horse battery");
    strcpy(TargetArchivePath, target.c_str());
    EncryptAlgo = 1;
    RunState = EncryptFolder;
    // Without a job thread the scene ends here, before a driver or a window exists.
    if (!CreateJobThread(Win32Job::EncryptFolder, source.c_str()))
        return;
    DialogDriver driver([](DialogDriver& d) {
        // Sets its own time limit, as the job has only just been started.
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST, 30000);
        if (!main)
            return;
        SetWindowPos(main, nullptr, 0, 0, 760, 380, SWP_NOMOVE | SWP_NOZORDER);
        // Sorted by size, as a click on its heading does it.
        NMLISTVIEW click = {};
        click.hdr.hwndFrom = GetDlgItem(main, IDC_MAIN_LIST);
        click.hdr.idFrom = IDC_MAIN_LIST;
        click.hdr.code = LVN_COLUMNCLICK;
        // Columns count from zero, so this is the fourth.
        click.iSubItem = 3;
        // Sent, so `click` stays valid while the window reads it and the sorting is done before
        // the picture.
        SendMessageA(main, WM_NOTIFY, IDC_MAIN_LIST, LPARAM(&click));
        Save(main, "main-window");
        // Narrow: the toolbar wraps onto more rows and the list starts below it.
        SetWindowPos(main, nullptr, 0, 0, 300, 380, SWP_NOMOVE | SWP_NOZORDER);
        Save(main, "main-window-narrow");
        d.CloseBox(main);
    });
    RunMainWindow();
    driver.Join();
    // The job works on files in `dir`, so it must end before `dir` and the path strings go out of
    // scope.
    WaitForLastJobThread();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: win32_screenshots <folder>\n");
        return 2;
    }
    folder = argv[1];
    // Comes before all scenes, which use the program's dialogs and globals.
    InitializeApp();
    PasswordDialog();
    ShortPassword();
    Prompts();
    Progress();
    // The file classes must exist before the listing looks up its icons and type names.
    RegisterFileTypes();
    MainWindowWithListing();
    FolderDialogs();
    return 0;
}
