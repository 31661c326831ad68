// The main window under Wine, driven as a user would: Open through the open-file dialog, dropped
// archives, files and folders (a real HDROP built here), sorting by column, double-click,
// extracting the selection through dialogs 137 and 105, and the toolbar and menu commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_values.h"
#include "app/jobs.h"
#include "app/launch.h"
#include "app/worker_thread.h"
#include "archive/format.h"
#include "archive/job_values.h"
#include "archive_fixture.h"
#include "dialog_driver.h"
#include "platform/file.h"
#include "res/resource.h"
#include "scratch_dir.h"
#include "ui/win32/win32.h"

#include <shlobj.h>
#undef EncryptFile
#include "test_data.h"
#include "ui/win32/job_start.h"
#include "ui/win32/main_window.h"
#include "ui/win32/progress_dialog.h"

namespace {

std::string Windows(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::vector<std::string> Column(HWND list, int column) {
    std::vector<std::string> texts;
    const int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        texts.push_back(DialogDriver::ListText(list, row, column));
    return texts;
}

int RowNamed(HWND list, const std::string& name) {
    const auto names = Column(list, 0);
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : int(found - names.begin());
}

// A header click as the list view reports it.
void ClickColumn(HWND main, int column) {
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = GetDlgItem(main, IDC_MAIN_LIST);
    click.hdr.idFrom = IDC_MAIN_LIST;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageA(main, WM_NOTIFY, IDC_MAIN_LIST, LPARAM(&click));
}

void SelectOnly(HWND list, int row) {
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED;
    state.state = 0;
    SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&state));
    state.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&state));
}

// Any window of the main window's thread on screen other than `known`.
bool AnotherWindowShows(HWND main, std::vector<HWND> known) {
    struct Search {
        std::vector<HWND> known;
        bool found;
    } search = {std::move(known), false};
    search.known.push_back(main);
    EnumThreadWindows(
        GetWindowThreadProcessId(main, nullptr),
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            if (IsWindowVisible(window) &&
                std::find(s.known.begin(), s.known.end(), window) == s.known.end())
                s.found = true;
            return !s.found;
        },
        LPARAM(&search));
    return search.found;
}

// Posted like the shell's drop: the receiver reads and frees the block.
void Drop(HWND main, const std::vector<std::string>& paths) {
    size_t chars = 1;
    for (const auto& path : paths)
        chars += path.size() + 1;
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + chars);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    char* names = reinterpret_cast<char*>(drop + 1);
    for (const auto& path : paths) {
        memcpy(names, path.c_str(), path.size() + 1);
        names += path.size() + 1;
    }
    GlobalUnlock(block);
    PostMessageA(main, WM_DROPFILES, WPARAM(block), 0);
}

// The message box whose text is `text`; answers it with `button`.
bool AnswerBox(DialogDriver& d, const std::string& text, int button = IDOK) {
    HWND box = d.WaitFor([&](HWND w) { return DialogDriver::MessageText(w) == text; });
    if (!box)
        return false;
    EXPECT_EQ(DialogDriver::Text(box), AppCaption);
    DialogDriver::Click(box, button);
    return DialogDriver::Eventually([&] { return !IsWindow(box); });
}

void EnterPassword(DialogDriver& d, const char* password) {
    HWND dialog = d.WaitForDialogWith(IDC_PW_EDIT);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, IDC_PW_EDIT, password);
    d.Click(dialog, IDC_OK);
}

// Extract on the toolbar with a selection: dialog 137 offers the selected files, they go to
// `folder`, and progress dialog 105 comes and goes.
void ExtractSelectionInto(DialogDriver& d, HWND main, const std::string& folder) {
    d.Click(main, IDC_TB_EXTRACT);
    HWND extract = d.WaitForDialogWith(IDC_EX_DECRYPT);
    ASSERT_NE(extract, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(extract, IDC_EX_SELECTED), BST_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(extract, IDC_EX_SELECTED)));
    SetDlgItemTextA(extract, IDC_FOLDER_EDIT, folder.c_str());
    d.Click(extract, IDC_EX_DECRYPT);
    HWND work = d.WaitForDialogWith(IDC_PR_ACTION);
    ASSERT_NE(work, nullptr);
    EXPECT_TRUE(d.Eventually([&] { return !IsWindow(work); }));
}

class Win32MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(InitializeApp());
        snprintf(AppRegKey, sizeof(AppRegKey), "Software\\Orvanta\\Tessellock-main-%lu",
                 GetCurrentProcessId());
        strcpy(Password, "correct horse");
        PkgAttribs = 0x35;  // no time stamps
        EncryptAlgo = 0;
        CompressLevel = 0;
        OverwriteExisting = false;
        ArchiveIsOpen = false;
        AutoClose = false;
        RunState = Idle;
        OpenArchivePath[0] = TargetArchivePath[0] = '\0';
        RegisterTestFileType();
    }
    void TearDown() override {
        WaitForLastJobThread();
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, AppRegKey);
        RunState = Idle;
    }

    // A fresh prefix knows no file classes: ".tltest" gets this executable's first icon.
    static void RegisterTestFileType() {
        char exe[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, exe, sizeof(exe));
        const std::string icon = std::string(exe) + ",0";
        RegSetKeyValueA(HKEY_CLASSES_ROOT, ".tltest", nullptr, REG_SZ, "Tessellock.TestFile", 20);
        RegSetKeyValueA(HKEY_CLASSES_ROOT, "Tessellock.TestFile", nullptr, REG_SZ,
                        "Tessellock test file", 21);
        RegSetKeyValueA(HKEY_CLASSES_ROOT, "Tessellock.TestFile\\DefaultIcon", nullptr, REG_SZ,
                        icon.c_str(), DWORD(icon.size() + 1));
    }

    ScratchDir dir_;
};

}  // namespace

// Open through the open-file dialog and the password dialog; icons of a registered type; sort
// by size (ten thousand after 9,999; descending the exact reverse), by name, by "Modified" on an
// archive without times (order kept); a double-click shows "Not Implemented." and the index.
TEST_F(Win32MainWindow, OpenSortAndDoubleClick) {
    dir_.Write("src/small.tltest", std::string(5, 's'));
    dir_.Write("src/Nine.tltest", std::string(9999, 'n'));
    dir_.Write("src/ten.tltest", std::string(10000, 't'));
    dir_.Write("src/b.txt", std::string(100, 'b'));
    const std::string archive = Windows(dir_ / "packed.tlk");
    strcpy(TargetArchivePath, archive.c_str());
    RunState = EncryptFolder;
    ASSERT_EQ(StartJob(Win32Job::EncryptFolder, Windows(dir_ / "src").c_str(), nullptr), 1);
    TargetArchivePath[0] = OpenArchivePath[0] = '\0';
    RunState = Idle;

    DialogDriver driver([&](DialogDriver& d) {
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
        ASSERT_NE(main, nullptr);
        HWND list = GetDlgItem(main, IDC_MAIN_LIST);
        d.Click(main, IDC_TB_OPEN);
        HWND open =
            d.WaitFor([](HWND w) { return DialogDriver::Text(w) == "Select an archive to open"; });
        ASSERT_NE(open, nullptr);
        SetWindowTextA(GetDlgItem(open, 0x47C), archive.c_str());
        d.Click(open, IDOK);
        EnterPassword(d, "correct horse");
        ASSERT_TRUE(d.Eventually([&] {
            return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 4 && IsWindowVisible(main);
        }));
        EXPECT_EQ(d.Text(main), std::string(AppCaption) + " [packed]");
        // Image 0 is the default file icon, shown by the unregistered .txt; the registered type
        // adds image 1.
        auto imageOf = [&](const char* name) {
            LVITEMA item = {};
            item.mask = LVIF_IMAGE;
            item.iItem = RowNamed(list, name);
            SendMessageA(list, LVM_GETITEMA, 0, LPARAM(&item));
            return item.iImage;
        };
        EXPECT_EQ(imageOf("ten.tltest"), 1);
        EXPECT_EQ(imageOf("small.tltest"), 1);
        EXPECT_EQ(imageOf("b.txt"), 0);
        EXPECT_EQ(DialogDriver::ListText(list, RowNamed(list, "ten.tltest"), 1),
                  "Tessellock test file");
        EXPECT_EQ(DialogDriver::ListText(list, RowNamed(list, "b.txt"), 1), ".TXT File");
        EXPECT_EQ(ImageList_GetImageCount(hMainImages), 2);

        ClickColumn(main, 3);
        EXPECT_EQ(Column(list, 0),
                  (std::vector<std::string>{"small.tltest", "b.txt", "Nine.tltest", "ten.tltest"}));
        EXPECT_EQ(Column(list, 3), (std::vector<std::string>{"5", "100", "9,999", "10,000"}));
        ClickColumn(main, 3);
        EXPECT_EQ(Column(list, 0),
                  (std::vector<std::string>{"ten.tltest", "Nine.tltest", "b.txt", "small.tltest"}));
        ClickColumn(main, 0);
        EXPECT_EQ(Column(list, 0),
                  (std::vector<std::string>{"b.txt", "Nine.tltest", "small.tltest", "ten.tltest"}));
        ClickColumn(main, 2);
        EXPECT_EQ(Column(list, 0),
                  (std::vector<std::string>{"b.txt", "Nine.tltest", "small.tltest", "ten.tltest"}));
        EXPECT_EQ(SortColumn, 2);
        // Every item ties on "Modified": descending is the exact reverse all the same.
        ClickColumn(main, 2);
        EXPECT_EQ(Column(list, 0),
                  (std::vector<std::string>{"ten.tltest", "small.tltest", "Nine.tltest", "b.txt"}));

        SelectOnly(list, 2);
        static NMHDR doubleClick;
        doubleClick = {list, IDC_MAIN_LIST, UINT(NM_DBLCLK)};
        PostMessageA(main, WM_NOTIFY, IDC_MAIN_LIST, LPARAM(&doubleClick));
        EXPECT_TRUE(AnswerBox(d, "Not Implemented."));
        EXPECT_TRUE(AnswerBox(d, "2"));
        d.CloseBox(main);
    });
    RunMainWindow();
    driver.Join();
}

// /View of an archive whose last record is cut off: the message is shown, and the main window
// stays open with the rows that were read.
TEST_F(Win32MainWindow, ViewOfATruncatedArchiveKeepsItsRows) {
    dir_.Write("src/a.bin", RandomBytes(3000, 1));
    dir_.Write("src/b.bin", RandomBytes(4000, 2));
    dir_.Write("src/c.bin", RandomBytes(5000, 3));
    const std::string archive = Windows(dir_ / "cut.tlk");
    ASSERT_TRUE(PackFolder(Windows(dir_ / "src"), archive, PackOptions{}));
    std::vector<uint8_t> bytes = ReadWholeFile(archive);
    bytes.resize(bytes.size() - 100);  // into the last record
    WriteWholeFile(archive, bytes);

    DialogDriver driver([&](DialogDriver& d) {
        HWND box = d.WaitFor([](HWND w) {
            return DialogDriver::MessageText(w).rfind(
                       "Corrupt data file detected. The record at offset", 0) == 0;
        });
        ASSERT_NE(box, nullptr);
        DialogDriver::Click(box, IDOK);
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
        ASSERT_NE(main, nullptr);
        HWND list = GetDlgItem(main, IDC_MAIN_LIST);
        ASSERT_TRUE(d.Eventually([&] {
            return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 2 && IsWindowVisible(main);
        }));
        std::vector<std::string> names = Column(list, 0);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "b.bin"}));
        EXPECT_TRUE(ArchiveIsOpen);
        // The totals count the rows shown and say the rest is missing.
        char totals[128] = {};
        SendMessageA(hMainStatus, SB_GETTEXTA, 1, LPARAM(totals));
        EXPECT_STREQ(totals, "Total 2 of 3 files, 7 KB; the rest is missing");
        d.CloseBox(main);
    });
    // As /View starts it: the listing job, then the main window.
    RunState = Listing;
    ASSERT_TRUE(CreateJobThread(ListJob, NewJobView(), archive));
    RunMainWindow();
    driver.Join();
}

// The wide text of a cell, as the user sees it.
static std::wstring WideCell(HWND list, int row, int column) {
    wchar_t text[261] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 261;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    return text;
}

// /View of an archive made on Linux (tests/vectors/names): every name is shown as it is, the
// ones Windows-1252 holds and the UTF-8 ones, and so are the folders.
TEST_F(Win32MainWindow, ViewOfAnArchiveFromLinuxShowsEveryName) {
    strcpy(Password, "secret123");
    const std::string archive = "Z:" + Windows(SourcePath("tests/vectors/names/linux-names.tlk"));
    DialogDriver driver([&](DialogDriver& d) {
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
        ASSERT_NE(main, nullptr);
        HWND list = GetDlgItem(main, IDC_MAIN_LIST);
        ASSERT_TRUE(d.Eventually([&] {
            return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 8 && IsWindowVisible(main);
        }));
        std::vector<std::wstring> names, folders;
        for (int row = 0; row < 8; ++row) {
            names.push_back(WideCell(list, row, 0));
            folders.push_back(WideCell(list, row, 8));
        }
        std::sort(names.begin(), names.end());
        std::vector<std::wstring> expected = {
            L"plain.txt",        L"caf\x00E9.txt",
            L"\x0151.txt",       L"\x041F\x0440\x0438\x0432\x0435\x0442.txt",
            L"\x65E5\x672C.txt", L"\xD83D\xDE00.txt",
            L"\x00C3\x00A9.txt", L"\x0436.txt"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        EXPECT_EQ(std::count(folders.begin(), folders.end(), L"\\l\\"), 7);
        EXPECT_EQ(std::count(folders.begin(), folders.end(), L"\\l\\sub\\"), 1);
        d.CloseBox(main);
    });
    RunState = Listing;
    ASSERT_TRUE(CreateJobThread(ListJob, NewJobView(), archive));
    RunMainWindow();
    driver.Join();
}

// After sorting, the rows still stand for their own records: "Modified" orders them by their
// times (the month-first texts would give another order), and the rows selected after a sort by
// size are the ones restored, every other record left in the archive.
TEST_F(Win32MainWindow, TheRowsSelectedAfterSortingAreRestored) {
    const struct {
        const char* name;
        size_t size;
        int64_t unixTime;
    } files[] = {
        {"jan2007.txt", 200, 1168000000},  // 2007-01-05
        {"dec2006.txt", 400, 1166000000},  // 2006-12-13
        {"feb2005.txt", 300, 1108000000},  // 2005-02-10
        {"mar2008.txt", 100, 1205000000},  // 2008-03-08
    };
    for (const auto& f : files) {
        dir_.Write(std::string("src/") + f.name, std::string(f.size, f.name[0]));
        const uint64_t time = FileTimeFromUnix(f.unixTime, 0);
        const FileTime stamp = {uint32_t(time), uint32_t(time >> 32)};
        File file;
        ASSERT_TRUE(file.Open(Windows(dir_ / (std::string("src/") + f.name)),
                              FileMode::ReadWriteExclusive));
        ASSERT_TRUE(file.SetTimes(stamp, stamp));
    }
    const std::string archive = Windows(dir_ / "dated.tlk");
    ASSERT_TRUE(PackFolder(Windows(dir_ / "src"), archive, PackOptions{}));
    strcpy(OpenArchivePath, archive.c_str());

    DialogDriver driver([&](DialogDriver& d) {
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
        ASSERT_NE(main, nullptr);
        HWND list = GetDlgItem(main, IDC_MAIN_LIST);
        ASSERT_TRUE(d.Eventually([&] {
            return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 4 && IsWindowVisible(main);
        }));
        ClickColumn(main, 2);
        EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"feb2005.txt", "dec2006.txt",
                                                             "jan2007.txt", "mar2008.txt"}));
        // No row stands where its record was listed: the archive holds dec, feb, jan, mar.
        ClickColumn(main, 3);
        EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"mar2008.txt", "jan2007.txt",
                                                             "feb2005.txt", "dec2006.txt"}));
        SelectOnly(list, 1);
        LVITEMA also = {};
        also.stateMask = also.state = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, 3, LPARAM(&also));
        ExtractSelectionInto(d, main, Windows(dir_ / "out"));
        d.CloseBox(main);
    });
    RunState = Listing;
    ASSERT_TRUE(CreateJobThread(ListJob, NewJobView(), archive));
    RunMainWindow();
    driver.Join();
    std::vector<std::string> restored;
    for (const std::string& path : dir_.ListFiles()) {
        if (path.rfind("out/", 0) == 0)
            restored.push_back(path);
    }
    ASSERT_EQ(restored, (std::vector<std::string>{"out/src/dec2006.txt", "out/src/jan2007.txt"}));
    EXPECT_EQ(ReadWholeFile(dir_ / restored[0]), ReadWholeFile(dir_ / "src/dec2006.txt"));
    EXPECT_EQ(ReadWholeFile(dir_ / restored[1]), ReadWholeFile(dir_ / "src/jan2007.txt"));
}

// Dropped files with no archive open: No changes nothing; Yes runs the options dialog, the add
// job and the listing. A dropped folder then joins the open archive without a question. A
// dropped archive opens after its password. The selection is extracted through 137 and 105.
TEST_F(Win32MainWindow, DropsAndExtractingTheSelection) {
    dir_.Write("src/a.txt", std::string("alpha"));
    dir_.Write("src/b.txt", std::string("bravo"));
    dir_.Write("src/more/c.txt", std::string("charlie"));
    dir_.Write("src/more/sub/d.txt", std::string("delta"));
    const std::string src = Windows(dir_ / "src");
    const std::string archive = Windows(dir_ / "dropped.tlk");
    DialogDriver driver([&](DialogDriver& d) {
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
        ASSERT_NE(main, nullptr);
        HWND list = GetDlgItem(main, IDC_MAIN_LIST);
        const std::vector<std::string> files = {src + "\\a.txt", src + "\\b.txt"};
        Drop(main, files);
        EXPECT_TRUE(AnswerBox(d, "Would you like to create a new archive?", IDNO));
        Sleep(100);
        EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);

        Drop(main, files);
        EXPECT_TRUE(AnswerBox(d, "Would you like to create a new archive?", IDYES));
        HWND options = d.WaitForDialogWith(IDC_EO_ENCRYPT);
        ASSERT_NE(options, nullptr);
        // Owned by the main window, which stays disabled behind it.
        EXPECT_EQ(GetWindow(options, GW_OWNER), main);
        EXPECT_FALSE(IsWindowEnabled(main));
        SetDlgItemTextA(options, IDC_EO_PASSWORD, "dropped password");
        SetDlgItemTextA(options, IDC_EO_CONFIRM, "dropped password");
        SetDlgItemTextA(options, IDC_FOLDER_EDIT, Windows(dir_.path()).c_str());
        SetDlgItemTextA(options, IDC_EO_FILE_NAME, "dropped.tlk");
        CheckDlgButton(options, IDC_EO_PATHS, BST_CHECKED);
        d.Click(options, IDC_EO_ENCRYPT);
        ASSERT_TRUE(d.Eventually([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 2; }));
        ASSERT_TRUE(d.Eventually([&] { return IsWindowEnabled(main) != FALSE; }));
        EXPECT_EQ(d.Text(main), std::string(AppCaption) + " [dropped]");

        Drop(main, {src + "\\more"});
        ASSERT_TRUE(d.Eventually([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 4; }));
        ASSERT_TRUE(d.Eventually([&] { return IsWindowEnabled(main) != FALSE; }));
        EXPECT_EQ(DialogDriver::ListText(list, RowNamed(list, "d.txt"), 8), "\\more\\sub\\");

        d.Click(main, IDC_TB_NEW);
        ASSERT_TRUE(d.Eventually([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 0; }));
        Drop(main, {Windows(dir_ / "DROPPED.TLK")});
        EnterPassword(d, "dropped password");
        ASSERT_TRUE(d.Eventually([&] {
            return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 4 && IsWindowVisible(main);
        }));

        SelectOnly(list, RowNamed(list, "c.txt"));
        ExtractSelectionInto(d, main, Windows(dir_ / "out"));
        d.CloseBox(main);
    });
    RunMainWindow();
    driver.Join();
    EXPECT_EQ(dir_.ListFiles(),
              (std::vector<std::string>{"dropped.tlk", "out/more/c.txt", "src/a.txt", "src/b.txt",
                                        "src/more/c.txt", "src/more/sub/d.txt"}));
}

// The toolbar's thirteen entries and labels, menu 132, the commands that show "Not
// Implemented.", the menu items that do nothing, About, and Exit.
TEST_F(Win32MainWindow, ToolbarAndMenuCommands) {
    DialogDriver driver([&](DialogDriver& d) {
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
        ASSERT_NE(main, nullptr);
        HWND toolbar = GetDlgItem(main, IDC_TOOLBAR);
        ASSERT_EQ(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0), 13);
        std::vector<std::string> labels;
        for (int command = IDC_TB_NEW; command <= IDC_TB_EXIT; ++command) {
            char label[32] = {};
            SendMessageA(toolbar, TB_GETBUTTONTEXTA, command, LPARAM(label));
            labels.push_back(label);
        }
        EXPECT_EQ(labels,
                  (std::vector<std::string>{"New", "Open", "Add", "Delete", "Extract", "View",
                                            "Properties", "Options", "Find", "Exit"}));
        HMENU menu = GetMenu(main);
        ASSERT_NE(menu, nullptr);
        char text[32] = {};
        GetMenuStringA(menu, IDM_FILE_OPEN, text, sizeof(text), MF_BYCOMMAND);
        EXPECT_STREQ(text, "&Open");
        GetMenuStringA(menu, IDM_SECURITY, text, sizeof(text), MF_BYCOMMAND);
        EXPECT_STREQ(text, "&Security");
        RECT client;
        GetClientRect(main, &client);
        RECT box;
        GetWindowRect(GetDlgItem(main, IDC_MAIN_LIST), &box);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&box), 2);
        EXPECT_EQ(box.top, 70);
        EXPECT_EQ(box.bottom - box.top, client.bottom - 91);

        for (int command : {IDC_TB_ADD, IDC_TB_DELETE, IDC_TB_VIEW, IDC_TB_PROPERTIES,
                            IDC_TB_OPTIONS, IDC_TB_FIND, IDM_HELP_CONTENTS}) {
            d.Click(main, command);
            EXPECT_TRUE(AnswerBox(d, "Not Implemented.")) << command;
        }
        for (int command : {IDM_ACTION, IDM_OPTIONS, IDM_SECURITY, IDM_UTILITIES})
            d.Click(main, command);
        Sleep(150);
        EXPECT_EQ(GetWindow(main, GW_ENABLEDPOPUP), nullptr);
        // Each button's tooltip is its label and its key.
        HWND tips = HWND(SendMessageA(toolbar, TB_GETTOOLTIPS, 0, 0));
        ASSERT_NE(tips, nullptr);
        std::vector<std::string> tipTexts;
        for (int command = IDC_TB_NEW; command <= IDC_TB_EXIT; ++command) {
            char tip[80] = {};
            TTTOOLINFOA tool = {};
            tool.cbSize = sizeof(tool);
            tool.hwnd = toolbar;
            tool.uId = UINT_PTR(command);
            tool.lpszText = tip;
            SendMessageA(tips, TTM_GETTEXTA, sizeof(tip), LPARAM(&tool));
            tipTexts.push_back(tip);
        }
        // Each tooltip names its button's key.
        EXPECT_EQ(tipTexts, (std::vector<std::string>{
                                "New (Ctrl+N)", "Open (Ctrl+O)", "Add (Ins)", "Delete (Del)",
                                "Extract (Ctrl+E)", "View (F3)", "Properties (Alt+Enter)",
                                "Options (Ctrl+T)", "Find (Ctrl+F)", "Exit (Alt+F4)"}));
        // A narrow window wraps the toolbar onto more rows, and the list starts below it.
        RECT wide;
        GetWindowRect(main, &wide);
        SetWindowPos(main, nullptr, 0, 0, 300, 400, SWP_NOMOVE | SWP_NOZORDER);
        EXPECT_GT(SendMessageA(toolbar, TB_GETROWS, 0, 0), 1);
        // Every button lies inside the toolbar: none is cut off at its right edge.
        RECT barClient;
        GetClientRect(toolbar, &barClient);
        for (int index = 0; index < 13; ++index) {
            RECT button;
            SendMessageA(toolbar, TB_GETITEMRECT, index, LPARAM(&button));
            EXPECT_LE(button.right, barClient.right) << index;
        }
        RECT bar, listBox;
        GetWindowRect(toolbar, &bar);
        GetWindowRect(GetDlgItem(main, IDC_MAIN_LIST), &listBox);
        EXPECT_GE(listBox.top, bar.bottom);
        SetWindowPos(main, nullptr, 0, 0, wide.right - wide.left, wide.bottom - wide.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        EXPECT_EQ(SendMessageA(toolbar, TB_GETROWS, 0, 0), 1);
        d.Click(main, IDM_HELP_ABOUT);
        HWND about = d.WaitForOwned(main);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(d.ItemText(about, IDC_AB_CAPTION), AppCaption);
        d.Click(about, IDOK);
        ASSERT_TRUE(d.Eventually([&] { return !IsWindow(about); }));
        d.Click(main, IDC_TB_EXIT);
        EXPECT_TRUE(d.Eventually([&] { return !IsWindow(main); }));
    });
    RunMainWindow();
    driver.Join();
}

namespace {

// A listing that the test holds at its first row, as a large archive's listing is still busy
// when the user moves on: its list is cleared, its thread is mid-job, until Release.
struct ListingHold {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, released = false;
    std::atomic<bool> ended{false};
    std::atomic<int> rowsPassedOn{0};

    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool WaitUntilHolding() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding; });
    }
};
ListingHold* hold = nullptr;

class HoldingView final : public ProgressView {
  public:
    explicit HoldingView(ProgressView& inner) : inner_(inner) {}
    bool WaitForWindow() override { return inner_.WaitForWindow(); }
    void EndDialog(const JobOutcome& outcome) override { inner_.EndDialog(outcome); }
    void SetMainCaption(const std::string& caption) override { inner_.SetMainCaption(caption); }
    void ShowOutcome(const JobOutcome& outcome) override { inner_.ShowOutcome(outcome); }
    void SetActionText(const std::string& text) override { inner_.SetActionText(text); }
    void SetStatusText(const std::string& text) override { inner_.SetStatusText(text); }
    void SetFilesRange(uint32_t maximum) override { inner_.SetFilesRange(maximum); }
    void SetFileBar(int percent) override { inner_.SetFileBar(percent); }
    void Report(MessageKind kind, const std::string& text) override { inner_.Report(kind, text); }
    OverwriteAnswer AskOverwrite(const std::string& name) override {
        return inner_.AskOverwrite(name);
    }
    void ClearListing() override { inner_.ClearListing(); }
    int AddTypeImage(const std::string& file, int index) override {
        return inner_.AddTypeImage(file, index);
    }
    void InsertRowAtTop(const ListRow& row) override {
        {
            std::unique_lock<std::mutex> lock(hold->mutex);
            hold->holding = true;
            hold->changed.notify_all();
            hold->changed.wait_for(lock, std::chrono::seconds(20), [] { return hold->released; });
        }
        inner_.InsertRowAtTop(row);
        ++hold->rowsPassedOn;
    }
    void SetListingTotals(const std::string& a, const std::string& b) override {
        inner_.SetListingTotals(a, b);
    }

  private:
    void ShowMessage(const std::string&, MessageIcon) override {}  // Report passes every message on
    ProgressView& inner_;
};

JobOutcome HeldListJob(ProgressView& view, const char* archive) {
    HoldingView held(view);
    const JobOutcome outcome = ListJob(held, archive);
    hold->ended = true;
    return outcome;
}

// Started on the window's thread from inside its modal loop, as Open starts a listing: the held
// listing's dialog 104, owned by the main window. Its result lands in `heldDialogResult`.
std::atomic<bool> startHeld{false};
std::string heldArchive;
std::atomic<int> heldDialogResult{-2};
void CALLBACK StartHeldListing(HWND, UINT, UINT_PTR, DWORD) {
    static bool busy = false;
    if (busy || !startHeld.exchange(false))
        return;
    busy = true;
    strcpy(OpenArchivePath, heldArchive.c_str());
    strcpy(Password, "old password");
    RunState = Listing;
    if (CreateJobThread(HeldListJob, NewJobView(), heldArchive))
        heldDialogResult = int(RunJobProgressDialog(Win32Job::List, hMainWnd));
    busy = false;
}

// What every overlap shares: an older archive whose listing is held, a newer one to open.
class Win32JobOverlap : public Win32MainWindow {
  protected:
    void SetUp() override {
        Win32MainWindow::SetUp();
        hold_ = std::make_unique<ListingHold>();
        hold = hold_.get();
        dir_.Write("old/x.txt", std::string("old x"));
        dir_.Write("old/y.txt", std::string("old y"));
        dir_.Write("new/n1.txt", std::string("new one"));
        dir_.Write("new/n2.txt", std::string("new two"));
        dir_.Write("new/n3.txt", std::string("new three"));
        heldArchive = Windows(dir_ / "old.tlk");
        newArchive_ = Windows(dir_ / "new.tlk");
        PackOptions options;
        options.password = "old password";
        ASSERT_TRUE(PackFolder(dir_ / "old", dir_ / "old.tlk", options));
        options.password = "new password";
        ASSERT_TRUE(PackFolder(dir_ / "new", dir_ / "new.tlk", options));
        JobPausesSkipped = false;  // the program's pauses, as the user sees them
        RunState = Idle;
        heldDialogResult = -2;
        timer_ = SetTimer(nullptr, 0, 20, StartHeldListing);
    }
    void TearDown() override {
        hold->Release();
        KillTimer(nullptr, timer_);
        Win32MainWindow::TearDown();
        hold = nullptr;
    }

    // Opens the older archive: its listing is held before its first row, dialog 104 up.
    HWND StartTheOlderListing(DialogDriver& d, HWND& progress) {
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
        if (!main)
            return nullptr;
        startHeld = true;
        EXPECT_TRUE(hold->WaitUntilHolding());
        progress = d.WaitForOwned(main);
        EXPECT_NE(progress, nullptr);
        EXPECT_NE(GetDlgItem(progress, IDC_PR_FILES_BAR), nullptr);
        return main;
    }

    // The newer archive's three rows, its name in the caption and its totals.
    static void ExpectTheNewerListing(HWND main) {
        HWND list = GetDlgItem(main, IDC_MAIN_LIST);
        EXPECT_TRUE(DialogDriver::Eventually([&] {
            return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 3 && IsWindowVisible(main) &&
                   IsWindowEnabled(main);
        }));
        Sleep(200);  // nothing of the older listing arrives later
        auto names = Column(list, 0);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"n1.txt", "n2.txt", "n3.txt"}));
        EXPECT_EQ(DialogDriver::Text(main), std::string(AppCaption) + " [new]");
        char totals[128] = {};
        SendMessageA(hMainStatus, SB_GETTEXTA, 1, LPARAM(totals));
        EXPECT_EQ(std::string(totals).find("Total 3 files"), 0u) << totals;
    }

    std::unique_ptr<ListingHold> hold_;
    std::string newArchive_;
    UINT_PTR timer_ = 0;
};

}  // namespace

// While a listing runs, nothing starts a second job: Open, Extract and New, an archive and a
// folder dropped, all change nothing. Closing the main window then is the listing's Cancel: it
// stops with "Cancelled.", the window stays, and the next archive dropped opens.
TEST_F(Win32JobOverlap, NothingStartsWhileAListingRunsAndClosingCancelsIt) {
    DialogDriver driver([&](DialogDriver& d) {
        HWND progress = nullptr;
        HWND main = StartTheOlderListing(d, progress);
        ASSERT_NE(main, nullptr);
        ASSERT_NE(progress, nullptr);
        d.Click(main, IDC_TB_OPEN);
        d.Click(main, IDC_TB_EXTRACT);
        d.Click(main, IDM_FILE_NEW);
        Drop(main, {newArchive_});
        Drop(main, {Windows(dir_ / "new")});
        EXPECT_FALSE(d.Eventually([&] { return AnotherWindowShows(main, {progress}); }, 500));
        EXPECT_EQ(RunState.load(), Listing);
        EXPECT_FALSE(hold->ended.load());
        EXPECT_TRUE(IsWindowVisible(progress));

        // A close that reaches the main window (its close box is disabled behind dialog 104).
        PostMessageA(main, WM_CLOSE, 0, 0);
        EXPECT_TRUE(d.Eventually(
            [&] { return d.ItemText(progress, IDC_PR_STATUS) == "Please wait... Cancelling."; }));
        EXPECT_TRUE(IsWindow(progress));
        hold->Release();
        EXPECT_TRUE(
            d.Eventually([&] { return d.ItemText(progress, IDC_PR_STATUS) == "Cancelled."; }));
        EXPECT_TRUE(d.Eventually([] { return heldDialogResult.load() == 0; }));
        EXPECT_TRUE(d.Eventually([] { return hold->ended.load(); }));
        EXPECT_EQ(hold->rowsPassedOn.load(), 1);  // the row read before the cancel was noticed
        EXPECT_TRUE(IsWindow(main));

        Drop(main, {newArchive_});
        EnterPassword(d, "new password");
        ExpectTheNewerListing(main);
        d.CloseBox(main);
    });
    RunMainWindow();
    driver.Join();
    EXPECT_TRUE(ArchiveIsOpen);
}

// The close box of dialog 104 is its Cancel too: the dialog stays until the listing stops.
TEST_F(Win32JobOverlap, TheListingsCloseBoxIsItsCancel) {
    DialogDriver driver([&](DialogDriver& d) {
        HWND progress = nullptr;
        HWND main = StartTheOlderListing(d, progress);
        ASSERT_NE(main, nullptr);
        ASSERT_NE(progress, nullptr);
        d.CloseBox(progress);
        EXPECT_TRUE(d.Eventually(
            [&] { return d.ItemText(progress, IDC_PR_STATUS) == "Please wait... Cancelling."; }));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(progress, IDC_PR_CANCEL)));
        Sleep(200);
        EXPECT_EQ(heldDialogResult.load(), -2);  // still up
        hold->Release();
        EXPECT_TRUE(
            d.Eventually([&] { return d.ItemText(progress, IDC_PR_STATUS) == "Cancelled."; }));
        EXPECT_TRUE(d.Eventually([] { return heldDialogResult.load() == 0; }));
        d.CloseBox(main);
    });
    RunMainWindow();
    driver.Join();
    EXPECT_FALSE(ArchiveIsOpen);
}

// Honest state: after a refused password, and after New, the rows, the caption's archive name
// and the status bar's totals are all gone together.
TEST_F(Win32MainWindow, ARefusedPasswordAndNewClearCaptionAndTotals) {
    dir_.Write("src/a.txt", std::string("alpha"));
    dir_.Write("src/b.txt", std::string("bravo"));
    PackOptions options;
    options.password = "correct horse";
    ASSERT_TRUE(PackFolder(dir_ / "src", dir_ / "kept.tlk", options));
    JobPausesSkipped = false;
    RunState = Idle;
    const std::string archive = Windows(dir_ / "kept.tlk");
    auto totals = [] {
        char text[128] = {};
        SendMessageA(hMainStatus, SB_GETTEXTA, 1, LPARAM(text));
        return std::string(text);
    };
    DialogDriver driver([&](DialogDriver& d) {
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
        ASSERT_NE(main, nullptr);
        HWND list = GetDlgItem(main, IDC_MAIN_LIST);
        auto listed = [&] {
            Drop(main, {archive});
            EnterPassword(d, "correct horse");
            ASSERT_TRUE(d.Eventually([&] {
                return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 2 && IsWindowVisible(main) &&
                       IsWindowEnabled(main);
            }));
            EXPECT_EQ(d.Text(main), std::string(AppCaption) + " [kept]");
            EXPECT_EQ(totals().find("Total 2 files"), 0u) << totals();
        };
        auto cleared = [&] {
            EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
            EXPECT_EQ(d.Text(main), AppCaption);
            EXPECT_EQ(totals(), "");
        };
        listed();
        Drop(main, {archive});
        EnterPassword(d, "not the password");
        EXPECT_TRUE(AnswerBox(d, "Wrong key, Can't decrypt."));
        ASSERT_TRUE(d.Eventually([&] { return IsWindowVisible(main) && IsWindowEnabled(main); }));
        cleared();
        EXPECT_FALSE(ArchiveIsOpen);
        // The refused password is not offered again; the one that opened the archive is.
        Drop(main, {archive});
        HWND again = d.WaitForDialogWith(IDC_PW_EDIT);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(d.ItemText(again, IDC_PW_EDIT), "");
        d.Click(again, IDC_CANCEL);
        ASSERT_TRUE(d.Eventually([&] { return !IsWindow(again) && IsWindowEnabled(main); }));

        listed();
        Drop(main, {archive});
        again = d.WaitForDialogWith(IDC_PW_EDIT);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(d.ItemText(again, IDC_PW_EDIT), "correct horse");
        d.Click(again, IDC_CANCEL);
        ASSERT_TRUE(d.Eventually([&] { return !IsWindow(again) && IsWindowEnabled(main); }));
        d.Click(main, IDC_TB_NEW);
        ASSERT_TRUE(d.Eventually([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 0; }));
        cleared();
        d.CloseBox(main);
    });
    RunMainWindow();
    driver.Join();
}

// The Modified column keeps its month-first date and takes the time of day from the user's
// format, without seconds: a 12-hour format ends in AM or PM, a 24-hour one gives HH:mm.
TEST_F(Win32MainWindow, ModifiedShowsTheUsersTimeFormat) {
    dir_.Write("src/late.txt", std::string("late"));
    const uint64_t time = FileTimeFromUnix(1799160750, 0);  // 2027-01-05 14:52:30 UTC
    const FileTime stamp = {uint32_t(time), uint32_t(time >> 32)};
    {
        File file;
        ASSERT_TRUE(file.Open(Windows(dir_ / "src/late.txt"), FileMode::ReadWriteExclusive));
        ASSERT_TRUE(file.SetTimes(stamp, stamp));
    }
    const std::string archive = Windows(dir_ / "dated.tlk");
    ASSERT_TRUE(PackFolder(Windows(dir_ / "src"), archive, PackOptions{}));
    char saved[80] = {};
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, saved, sizeof(saved)), 0);
    auto modified = [&](const char* format) {
        EXPECT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format));
        std::string text;
        DialogDriver driver([&](DialogDriver& d) {
            HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
            ASSERT_NE(main, nullptr);
            HWND list = GetDlgItem(main, IDC_MAIN_LIST);
            ASSERT_TRUE(d.Eventually([&] {
                return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 1 && IsWindowVisible(main);
            }));
            text = DialogDriver::ListText(list, 0, 2);
            d.CloseBox(main);
        });
        RunState = Listing;
        EXPECT_TRUE(CreateJobThread(ListJob, NewJobView(), archive));
        RunMainWindow();
        driver.Join();
        WaitForLastJobThread();
        return text;
    };
    const std::string twelve = modified("h:mm:ss tt");
    const std::string twentyFour = modified("HH:mm:ss");
    SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, saved);
    ASSERT_GE(twelve.size(), 11u) << twelve;
    EXPECT_EQ(twelve.substr(0, 11), twentyFour.substr(0, 11));
    EXPECT_EQ(twelve.substr(6, 5), "2027 ");
    const std::string suffix = twelve.substr(twelve.size() - 2);
    EXPECT_TRUE(suffix == "AM" || suffix == "PM") << twelve;
    EXPECT_EQ(std::count(twelve.begin(), twelve.end(), ':'), 1) << twelve;  // no seconds
    ASSERT_EQ(twentyFour.size(), 16u) << twentyFour;
    EXPECT_EQ(twentyFour[13], ':');
    EXPECT_EQ(twelve.substr(twelve.size() - 5, 2), twentyFour.substr(14, 2)) << "minutes";
}

namespace {

// Thirteen files extracted with Extract and the extract dialog (dialog 105 owned by the main
// window). With the fifth file already in the output folder, the overwrite question holds the
// extraction mid-way while the test acts; with large files the test acts while it copies.
class Win32ExtractionUnderWay : public Win32MainWindow {
  protected:
    void SetUp() override {
        Win32MainWindow::SetUp();
        dir_.Write("more/m.txt", std::string("dropped"));
        dir_.Write("other/o.txt", std::string("other"));
        ASSERT_TRUE(PackFolder(dir_ / "other", dir_ / "other.tlk", PackOptions{}));
        JobPausesSkipped = false;  // "Cancelled." stays a second, as the user sees it
        strcpy(OpenArchivePath, Windows(dir_ / "a.tlk").c_str());
    }

    void MakeArchive(size_t bytesEach) {
        for (int i = 1; i <= 13; ++i)
            dir_.Write(FormatText("src/f%02d.txt", i), RandomBytes(bytesEach, uint64_t(i)));
        ASSERT_TRUE(PackFolder(dir_ / "src", dir_ / "a.tlk", PackOptions{}));
    }

    // Extract, the output folder, Decrypt: the main window and dialog 105 once it is up.
    bool StartTheExtraction(DialogDriver& d) {
        main_ = d.WaitForDialogWith(IDC_MAIN_LIST);
        if (!main_)
            return false;
        d.Click(main_, IDC_TB_EXTRACT);
        HWND extract = d.WaitForDialogWith(IDC_EX_DECRYPT);
        if (!extract)
            return false;
        SetDlgItemTextA(extract, IDC_FOLDER_EDIT, Windows(dir_ / "out").c_str());
        d.Click(extract, IDC_EX_DECRYPT);
        work_ = d.WaitForDialogWith(IDC_PR_ACTION);
        return work_ != nullptr;
    }

    // The restored files (but f05.txt when it was kept), each checked against its source.
    int Restored(bool keptFive) const {
        int restored = 0;
        for (const std::string& path : dir_.ListFiles()) {
            if (path.rfind("out/src/", 0) == 0 && !(keptFive && path == "out/src/f05.txt")) {
                EXPECT_EQ(dir_.Read(path), dir_.Read("src/" + path.substr(8))) << path;
                ++restored;
            }
        }
        return restored;
    }

    static std::string StatusPart0() {
        char text[128] = {};
        SendMessageA(hMainStatus, SB_GETTEXTA, 0, LPARAM(text));
        return text;
    }

    HWND main_ = nullptr, work_ = nullptr;
};

}  // namespace

// A drop during an extraction changes nothing, an archive or a folder: no password, no
// question, no second job; the extraction goes on and restores every file.
TEST_F(Win32ExtractionUnderWay, ADropChangesNothingAndEveryFileIsRestored) {
    MakeArchive(100);
    dir_.Write("out/src/f05.txt", std::string("kept"));
    DialogDriver driver([&](DialogDriver& d) {
        ASSERT_TRUE(StartTheExtraction(d));
        HWND question = d.WaitForOwned(work_);
        ASSERT_NE(question, nullptr);
        ASSERT_NE(GetDlgItem(question, IDC_OW_YES_TO_ALL), nullptr) << "not the overwrite prompt";
        Drop(main_, {Windows(dir_ / "other.tlk")});
        Drop(main_, {Windows(dir_ / "more")});
        Drop(main_, {Windows(dir_ / "more/m.txt"), Windows(dir_ / "other/o.txt")});
        // The question runs on the job's thread; dialog 105 on the window's.
        EXPECT_FALSE(d.Eventually([&] { return AnotherWindowShows(main_, {work_}); }, 500));
        EXPECT_EQ(RunState.load(), ExtractAll);
        d.Click(question, IDC_OW_NO);
        EXPECT_TRUE(d.Eventually([&] { return d.ItemText(work_, IDC_PR_ACTION) == "Done."; }));
        EXPECT_TRUE(d.Eventually([&] { return !IsWindow(work_); }));
        EXPECT_TRUE(d.Eventually([&] { return StatusPart0() == "12 of 13 files extracted."; }))
            << StatusPart0();
        EXPECT_EQ(DialogDriver::Text(main_), AppCaption);
        EXPECT_EQ(SendMessageA(GetDlgItem(main_, IDC_MAIN_LIST), LVM_GETITEMCOUNT, 0, 0), 0);
        d.CloseBox(main_);
    });
    RunMainWindow();
    driver.Join();
    EXPECT_EQ(Restored(true), 12);
    EXPECT_EQ(dir_.Read("out/src/f05.txt"), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "other/o.tlk"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "other.tlk"));
}

// Closing dialog 105 with its close box while it copies, or a close that reaches the main
// window (disabled behind 105, it gets no close box of its own), is the extraction's Cancel:
// the job stops at its next file, dialog 105 shows "Cancelled." and how many files it
// restored, and the main window stays, its status bar saying the same.
TEST_F(Win32ExtractionUnderWay, ClosingEitherWindowCancelsAndTellsTheCount) {
    MakeArchive(3 << 20);
    for (const bool closeMain : {false, true}) {
        SCOPED_TRACE(closeMain ? "close of the main window" : "close box of dialog 105");
        std::filesystem::remove_all(dir_ / "out");
        std::string cancelledText;
        DialogDriver driver([&](DialogDriver& d) {
            ASSERT_TRUE(StartTheExtraction(d));
            ASSERT_TRUE(d.Eventually([] { return JobProgress.load() >= 2; }));
            if (closeMain)
                PostMessageA(main_, WM_CLOSE, 0, 0);
            else
                d.CloseBox(work_);
            EXPECT_TRUE(
                d.Eventually([&] { return d.ItemText(work_, IDC_PR_ACTION) == "Cancelled."; }));
            EXPECT_TRUE(d.Eventually([&] {
                cancelledText = d.ItemText(work_, IDC_PR_STATUS);
                return cancelledText.find(" of 13 files extracted.") != std::string::npos;
            })) << cancelledText;
            EXPECT_TRUE(d.Eventually([&] { return !IsWindow(work_); }));
            EXPECT_TRUE(IsWindow(main_) && IsWindowVisible(main_));
            EXPECT_TRUE(d.Eventually([&] {
                return StatusPart0() == "Cancelled: " + cancelledText;
            })) << StatusPart0();
            EXPECT_EQ(RunState.load(), Idle);
            d.CloseBox(main_);
        });
        RunMainWindow();
        driver.Join();
        WaitForLastJobThread();
        // Files still being written when the cancel came are not put in place: the count is
        // what is on disk.
        const int restored = Restored(false);
        EXPECT_LT(restored, 13);
        EXPECT_EQ(cancelledText, FormatText("%d of 13 files extracted.", restored));
    }
}

namespace {

// The control with the focus on the main window's thread, the window brought to the front first
// (another test program on the display may hold it: the focus is given on activation).
HWND FocusOf(HWND window) {
    if (GetForegroundWindow() != window && IsWindowEnabled(window))
        SetForegroundWindow(window);
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// The visible window owned by `owner` that has control `id`.
HWND OwnedDialogWith(HWND owner, int id) {
    struct Search {
        HWND owner;
        int id;
        HWND found;
    } search = {owner, id, nullptr};
    EnumThreadWindows(
        GetWindowThreadProcessId(owner, nullptr),
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == s.owner &&
                GetDlgItem(window, s.id))
                s.found = window;
            return s.found == nullptr;
        },
        LPARAM(&search));
    return search.found;
}

// A key pressed with Ctrl held, as the main window's thread sees it: the keyboard state is
// shared with that thread while the key is posted, and let go once `done` holds.
void PressWithControl(HWND target, UINT key, const std::function<bool()>& done) {
    const DWORD ui = GetWindowThreadProcessId(target, nullptr);
    MSG none;
    PeekMessageA(&none, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue, to attach
    EXPECT_TRUE(AttachThreadInput(GetCurrentThreadId(), ui, TRUE));
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    Sleep(100);  // past the window thread's cached key state
    DialogDriver::PressKey(target, key);
    EXPECT_TRUE(DialogDriver::Eventually(done));
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    AttachThreadInput(GetCurrentThreadId(), ui, FALSE);
}

}  // namespace

// With the keyboard alone: Ctrl+E opens the extract dialog; Tab reaches the toolbar, whose
// arrows pick a button and Enter presses it; after each dialog the focus is on the list again.
// The menus have their mnemonics.
TEST_F(Win32MainWindow, TheKeyboardReachesExtractAndTheToolbar) {
    DialogDriver driver([&](DialogDriver& d) {
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
        ASSERT_NE(main, nullptr);
        HWND list = GetDlgItem(main, IDC_MAIN_LIST);
        HWND toolbar = GetDlgItem(main, IDC_TOOLBAR);
        char text[32] = {};
        GetMenuStringA(GetMenu(main), 0, text, sizeof(text), MF_BYPOSITION);
        EXPECT_STREQ(text, "&File");
        ASSERT_TRUE(d.Eventually([&] { return FocusOf(main) == list; }));

        HWND extract = nullptr;
        PressWithControl(list, 'E', [&] {
            extract = OwnedDialogWith(main, IDC_EX_DECRYPT);
            return extract != nullptr;
        });
        ASSERT_NE(extract, nullptr);
        d.Click(extract, IDC_CANCEL);
        EXPECT_TRUE(d.Eventually([&] { return !IsWindow(extract) && FocusOf(main) == list; }));

        d.PressKey(list, VK_TAB);
        ASSERT_TRUE(d.Eventually([&] { return FocusOf(main) == toolbar; }));
        EXPECT_TRUE(d.Eventually([&] { return SendMessageA(toolbar, TB_GETHOTITEM, 0, 0) == 0; }));
        for (int press = 0; press < 4; ++press)  // Open, Add, Delete, Extract (past a separator)
            d.PressKey(toolbar, VK_RIGHT);
        EXPECT_TRUE(d.Eventually([&] { return SendMessageA(toolbar, TB_GETHOTITEM, 0, 0) == 5; }));
        d.PressKey(toolbar, VK_RETURN);
        extract = d.WaitForDialogWith(IDC_EX_DECRYPT);
        ASSERT_NE(extract, nullptr);
        d.Click(extract, IDC_CANCEL);
        EXPECT_TRUE(d.Eventually([&] { return !IsWindow(extract) && FocusOf(main) == list; }));
        d.CloseBox(main);
    });
    RunMainWindow();
    driver.Join();
}
