// Jobs end to end under Wine: the worker thread created suspended, resumed by its progress
// dialog, reporting into the dialog's controls and the main window's list, and ending the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_values.h"
#include "app/jobs.h"
#include "archive/file_collection.h"
#include "archive/job_values.h"
#include "dialog_driver.h"
#include "platform/fs.h"
#include "res/resource.h"
#include "scratch_dir.h"
#include "test_data.h"
#include "ui/win32/job_start.h"
#include "ui/win32/main_window.h"
#include "ui/win32/progress_dialog.h"
#include "ui/win32/prompts.h"

namespace {

// The driver's work for a job that shows `count` message boxes over its progress dialog: each
// box's text is kept in `messages`, then the box is closed with OK.
std::function<void(DialogDriver&)> AnswerMessages(std::vector<std::string>& messages, int count) {
    return [&messages, count](DialogDriver& d) {
        HWND work = d.WaitForDialogWith(IDC_PR_ACTION);
        ASSERT_NE(work, nullptr);
        for (int i = 0; i < count; ++i) {
            HWND box = d.WaitForOwned(work);
            ASSERT_NE(box, nullptr);
            messages.push_back(d.MessageText(box));
            d.Click(box, IDOK);
            ASSERT_TRUE(d.Eventually([&] { return !IsWindow(box); }));
        }
    };
}

std::string Windows(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class Win32Jobs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(InitializeApp());
        strcpy(Password, "correct horse battery");
        PkgAttribs = 0x37;
        EncryptAlgo = 1;
        CompressLevel = 0;
        OverwriteExisting = false;
        RunState = Idle;
        source_ = Windows(dir_ / "src");
        archive_ = Windows(dir_ / "packed.tlk");
        strcpy(TargetArchivePath, archive_.c_str());
    }
    void TearDown() override {
        WaitForLastJobThread();
        RunState = Idle;
    }

    // A folder job that runs to its end in dialog 105 without being touched.
    void Pack() {
        RunState = EncryptFolder;
        ASSERT_EQ(StartJob(Win32Job::EncryptFolder, source_.c_str(), nullptr), 1);
        ASSERT_TRUE(Exists(archive_));
    }

    // The list an add job takes: the one file `name` in the folder `root` (with its separator).
    void PendingFile(const std::string& root, const char* name) {
        FilePack pack;
        ASSERT_TRUE(pack.Initialize(PendingFiles));
        char scratch[261];
        ASSERT_TRUE(pack.AddFile(root.c_str(), int(root.size()), scratch, int(root.size()), name,
                                 PendingFiles));
    }

    INT_PTR Extract(const std::string& folder) {
        strcpy(ExtractFolder, Windows(dir_ / folder).c_str());
        RunState = ExtractAll;
        return StartJob(Win32Job::Extract, OpenArchivePath, nullptr);
    }

    ScratchDir dir_;
    std::string source_, archive_;
};

int BarPosition(HWND dialog, int id) {
    return int(SendDlgItemMessageA(dialog, id, PBM_GETPOS, 0, 0));
}

}  // namespace

// The command-line road: the pack job's thread exists before the main window, whose start-up
// runs dialog 105, then lists the new archive in dialog 104 into its own list.
TEST_F(Win32Jobs, PackListAndExtractAFolder) {
    const auto text = TextBytes(30000, 1);
    const auto binary = RandomBytes(700000, 2);
    dir_.Write("src/a.txt", text);
    dir_.Write("src/sub/b.bin", binary);
    dir_.Write("src/sub/c.txt", std::string("hello"));

    RunState = EncryptFolder;
    ASSERT_TRUE(CreateJobThread(Win32Job::EncryptFolder, source_.c_str()));
    DialogDriver driver([&](DialogDriver& d) {
        HWND work = d.WaitForDialogWith(IDC_PR_ACTION);
        ASSERT_NE(work, nullptr);
        EXPECT_EQ(d.Text(work), AppCaption);
        EXPECT_EQ(d.ItemText(work, IDC_PR_CANCEL), "Cancel");
        EXPECT_EQ(WorkProgressClip, IDR_CLIP_WRITE);
        EXPECT_TRUE(d.Eventually([&] { return d.ItemText(work, IDC_PR_STATUS) == "Done."; }));
        EXPECT_TRUE(d.Eventually([&] { return BarPosition(work, IDC_PR_FILES_BAR) == 3; }));

        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(d.Text(main), std::string(AppCaption) + " [packed]");
        HWND list = GetDlgItem(main, IDC_MAIN_LIST);
        ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
        std::vector<std::string> names;
        for (int row = 0; row < 3; ++row)
            names.push_back(DialogDriver::ListText(list, row, 0));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.bin", "c.txt"}));
        char totals[128] = {};
        SendMessageA(hMainStatus, SB_GETTEXTA, 1, LPARAM(totals));
        EXPECT_NE(std::string(totals).find("Total 3 files"), std::string::npos) << totals;
        d.CloseBox(main);
    });
    RunMainWindow();
    driver.Join();
    EXPECT_TRUE(ArchiveIsOpen);
    EXPECT_EQ(std::string(OpenArchivePath), archive_);

    DialogDriver watcher([&](DialogDriver& d) {
        HWND work = d.WaitForDialogWith(IDC_PR_ACTION);
        ASSERT_NE(work, nullptr);
        EXPECT_TRUE(d.Eventually([&] { return d.ItemText(work, IDC_PR_ACTION) == "Done."; }));
    });
    EXPECT_EQ(Extract("out"), 1);
    watcher.Join();
    EXPECT_EQ(WorkProgressClip, IDR_CLIP_EXTRACT);
    // With stored paths, the names begin with the source folder's own name.
    EXPECT_EQ(dir_.Read("out/src/a.txt"), text);
    EXPECT_EQ(dir_.Read("out/src/sub/b.bin"), binary);
    EXPECT_EQ(dir_.Read("out/src/sub/c.txt"), std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o'}));
}

TEST_F(Win32Jobs, CancelDuringAPackRemovesThePartialArchive) {
    for (int i = 0; i < 16; ++i)
        dir_.Write("src/file" + std::to_string(i) + ".txt", TextBytes(2 << 20, 10 + i));
    CompressLevel = 4;
    RunState = EncryptFolder;
    bool partialSeen = false;
    // The archive is written under a temporary name beside the target until it is complete.
    auto temporaryThere = [&] {
        const std::filesystem::path folder = std::filesystem::path(archive_).parent_path();
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind("~tl", 0) == 0)
                return true;
        }
        return false;
    };
    DialogDriver driver([&](DialogDriver& d) {
        HWND work = d.WaitForDialogWith(IDC_PR_ACTION);
        ASSERT_NE(work, nullptr);
        ASSERT_TRUE(d.Eventually([] { return JobProgress.load() >= 1; }));
        partialSeen = !Exists(archive_) && temporaryThere();
        d.Click(work, IDC_PR_CANCEL);
        EXPECT_TRUE(
            d.Eventually([&] { return !IsWindowEnabled(GetDlgItem(work, IDC_PR_CANCEL)); }));
        EXPECT_TRUE(d.Eventually([&] { return d.ItemText(work, IDC_PR_STATUS) == "Cancelled."; }));
    });
    EXPECT_EQ(StartJob(Win32Job::EncryptFolder, source_.c_str(), nullptr), 0);
    driver.Join();
    EXPECT_TRUE(partialSeen);
    EXPECT_FALSE(Exists(archive_));
    EXPECT_FALSE(temporaryThere());
    EXPECT_EQ(RunState.load(), Idle);
}

TEST_F(Win32Jobs, AddJobShowsStopAndPlaysTheWritingClip) {
    dir_.Write("src/a.txt", std::string("first"));
    dir_.Write("more/d.txt", std::string("added later"));
    Pack();

    const std::string root = Windows(dir_ / "more/");
    PendingFile(root, "d.txt");
    RunState = AddFiles;
    DialogDriver driver([&](DialogDriver& d) {
        HWND work = d.WaitForDialogWith(IDC_PR_ACTION);
        ASSERT_NE(work, nullptr);
        EXPECT_EQ(d.ItemText(work, IDC_PR_CANCEL), "Stop");
        EXPECT_EQ(WorkProgressClip, IDR_CLIP_WRITE);
        HWND animation = GetDlgItem(GetDlgItem(work, IDC_PR_ANIMATION_AREA), IDC_PR_ANIMATION);
        ASSERT_NE(animation, nullptr);
        EXPECT_TRUE(IsWindowVisible(animation));
        RECT frame;
        GetClientRect(animation, &frame);
        EXPECT_EQ(frame.right, 160);  // the clip's frame size: the control is not centred
        EXPECT_EQ(frame.bottom, 40);
    });
    EXPECT_EQ(StartJob(Win32Job::AddFiles, root.c_str(), nullptr), 1);
    driver.Join();

    EXPECT_EQ(Extract("out"), 1);
    EXPECT_EQ(dir_.Read("out/src/a.txt"), std::vector<uint8_t>({'f', 'i', 'r', 's', 't'}));
    EXPECT_EQ(dir_.Read("out/d.txt").size(), 11u);
}

// The archive dropped on itself, its only source: passed by with a note, then refused as a new
// archive would be; the job ends with 0 and the archive is as it was.
TEST_F(Win32Jobs, AnAddWhoseOnlySourceIsTheArchiveItselfIsRefused) {
    dir_.Write("src/a.txt", std::string("first"));
    Pack();
    const std::vector<uint8_t> before = dir_.Read("packed.tlk");

    const std::string root = Windows(dir_.path()) + "\\";
    PendingFile(root, "packed.tlk");
    RunState = AddFiles;
    std::vector<std::string> messages;
    DialogDriver driver(AnswerMessages(messages, 2));
    EXPECT_EQ(StartJob(Win32Job::AddFiles, root.c_str(), nullptr), 0);
    driver.Join();
    ASSERT_EQ(messages.size(), 2u);
    const std::string note =
        "packed.tlk' is the archive being written; it was not added to itself.";
    EXPECT_EQ(messages[0].rfind("'", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(note), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1].rfind("Nothing was packed: the only source is the archive itself", 0), 0u)
        << messages[1];
    EXPECT_EQ(dir_.Read("packed.tlk"), before);
}

// The overwrite prompt runs on the worker thread, owned by dialog 105; messages are owned by it.
TEST_F(Win32Jobs, ExtractionAsksFromTheWorkerThreadAndReportsInTheDialog) {
    dir_.Write("src/a.txt", std::string("original"));
    Pack();
    ASSERT_EQ(Extract("out"), 1);
    dir_.Write("out/src/a.txt", std::string("changed"));

    const DWORD uiThread = GetCurrentThreadId();
    DialogDriver driver([&](DialogDriver& d) {
        HWND work = d.WaitForDialogWith(IDC_PR_ACTION);
        ASSERT_NE(work, nullptr);
        HWND prompt = d.WaitForDialogWith(IDC_OW_YES_TO_ALL);
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(GetWindow(prompt, GW_OWNER), work);
        EXPECT_NE(GetWindowThreadProcessId(prompt, nullptr), uiThread);
        EXPECT_EQ(d.ItemText(prompt, IDC_OW_NAME), "\\src\\a.txt");
        d.Click(prompt, IDC_OW_YES);
    });
    EXPECT_EQ(Extract("out"), 1);
    driver.Join();
    EXPECT_EQ(dir_.Read("out/src/a.txt"),
              std::vector<uint8_t>({'o', 'r', 'i', 'g', 'i', 'n', 'a', 'l'}));

    strcpy(Password, "not the password");
    DialogDriver wrongKey([&](DialogDriver& d) {
        HWND work = d.WaitForDialogWith(IDC_PR_ACTION);
        ASSERT_NE(work, nullptr);
        HWND box = d.WaitForOwned(work);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(d.Text(box), AppCaption);
        EXPECT_EQ(d.MessageText(box), "Wrong key, Can't decrypt.");
        d.Click(box, IDOK);
    });
    EXPECT_EQ(Extract("other"), 1);  // the extract job ends its dialog with 1 in every case
    wrongKey.Join();
}

// The wide text of a cell of the list, as the user sees it.
static std::wstring WideListText(HWND list, int row, int column) {
    wchar_t text[261] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 261;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    return text;
}

// Every name is packed, whatever the ANSI code page spells (the others are stored as UTF-8): the
// list shows each as it is, and the extraction gives each file its real name.
TEST_F(Win32Jobs, EveryNameIsPackedListedAndExtractedAsItIs) {
    const std::vector<std::wstring> names = {
        L"caf\x00E9.txt",           // é: Windows-1252
        L"\x00C3\x00A9.txt",        // Ã©: 1252 bytes that would read as UTF-8
        L"\x0151.txt",              // ő
        L"\x041F\x0440\x0438.txt",  // Cyrillic
        L"\x65E5\x672C.txt",        // CJK
        L"\xD83D\xDE00.txt",        // an emoji (a surrogate pair)
    };
    const std::wstring wideSource(source_.begin(), source_.end());
    CreateDirectoryW((wideSource).c_str(), nullptr);
    CreateDirectoryW((wideSource + L"\\\x0436").c_str(), nullptr);  // a Cyrillic folder
    for (const std::wstring& name : names) {
        for (const std::wstring& folder : {std::wstring(), std::wstring(L"\\\x0436")}) {
            const std::wstring path = wideSource + folder + L"\\" + name;
            HANDLE file =
                CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            DWORD written = 0;
            WriteFile(file, "kept", 4, &written, nullptr);
            CloseHandle(file);
        }
    }
    RunState = EncryptFolder;
    ASSERT_TRUE(CreateJobThread(Win32Job::EncryptFolder, source_.c_str()));
    DialogDriver driver([&](DialogDriver& d) {
        HWND main = d.WaitForDialogWith(IDC_MAIN_LIST);
        ASSERT_NE(main, nullptr);
        HWND list = GetDlgItem(main, IDC_MAIN_LIST);
        ASSERT_TRUE(d.Eventually([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 12; }));
        std::vector<std::wstring> shown, folders;
        for (int row = 0; row < 12; ++row) {
            shown.push_back(WideListText(list, row, 0));
            folders.push_back(WideListText(list, row, 8));
        }
        for (const std::wstring& name : names)
            EXPECT_EQ(std::count(shown.begin(), shown.end(), name), 2);
        EXPECT_EQ(std::count(folders.begin(), folders.end(), L"\\src\\\x0436\\"), 6);
        d.CloseBox(main);
    });
    RunMainWindow();
    driver.Join();

    DialogDriver watcher([&](DialogDriver& d) {
        HWND work = d.WaitForDialogWith(IDC_PR_ACTION);
        ASSERT_NE(work, nullptr);
        EXPECT_TRUE(d.Eventually([&] { return d.ItemText(work, IDC_PR_ACTION) == "Done."; }));
    });
    EXPECT_EQ(Extract("out"), 1);
    watcher.Join();
    // The files as the system names them (ListFiles spells them in UTF-8).
    std::vector<std::string> expected = {"packed.tlk"};
    for (const char* name :
         {"caf\xC3\xA9.txt", "\xC3\x83\xC2\xA9.txt", "\xC5\x91.txt", "\xD0\x9F\xD1\x80\xD0\xB8.txt",
          "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xF0\x9F\x98\x80.txt"}) {
        for (const char* top : {"out/src/", "src/"}) {
            expected.push_back(std::string(top) + name);
            expected.push_back(std::string(top) + "\xD0\xB6/" + name);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir_.ListFiles(), expected);
    const std::wstring restored = std::wstring(dir_.path().begin(), dir_.path().end()) +
                                  L"\\out\\src\\\x0436\\\x041F\x0440\x0438.txt";
    HANDLE file = CreateFileW(restored.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char bytes[8] = {};
    DWORD got = 0;
    ReadFile(file, bytes, sizeof bytes, &got, nullptr);
    CloseHandle(file);
    EXPECT_EQ(std::string(bytes, got), "kept");
}

// A folder job that meets a folder whose path is longer than the system takes fails as a pack
// fails (no archive), with one message naming that folder: a box no wider than the screen, its
// text holding the whole path (broken into lines, every character kept).
TEST_F(Win32Jobs, AFolderPathTooLongFailsThePackWithAMessageThatFitsTheScreen) {
    dir_.Write("src/short.txt", std::string("short"));
    std::wstring deep = L"\\\\?\\" + std::wstring(source_.begin(), source_.end());
    std::string path = source_, shown;  // shown: the first folder too long to be listed
    for (const char part : {'a', 'b', 'c', 'd'}) {
        const std::string name(90, part);
        deep += L"\\" + std::wstring(name.begin(), name.end());
        path += "\\" + name;
        if (shown.empty() && path.size() + 4 > 260)
            shown = path;
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
    }
    ASSERT_FALSE(shown.empty());
    HANDLE file =
        CreateFileW((deep + L"\\x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    std::string text;
    RECT box = {};
    DialogDriver driver([&](DialogDriver& d) {
        HWND work = d.WaitForDialogWith(IDC_PR_ACTION);
        ASSERT_NE(work, nullptr);
        HWND message = d.WaitForOwned(work);
        ASSERT_NE(message, nullptr);
        text = d.MessageText(message);
        GetWindowRect(message, &box);
        d.Click(message, IDOK);
    });
    RunState = EncryptFolder;
    EXPECT_EQ(StartJob(Win32Job::EncryptFolder, source_.c_str(), nullptr), 0);
    driver.Join();
    EXPECT_FALSE(Exists(archive_));
    EXPECT_LE(box.right - box.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_GT(box.right - box.left, 0);
    EXPECT_NE(text.find("longer than the system allows"), std::string::npos) << text;
    std::string joined;  // the text without the line breaks put into the path
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0 && i > 0 && text[i - 1] != ':') {
            ++i;
            continue;
        }
        joined += text[i];
    }
    EXPECT_NE(joined.find("'" + shown + "'"), std::string::npos) << text;
}
