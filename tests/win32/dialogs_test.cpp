// The dialogs run for real and are driven as a user would: typing, keys, buttons, the close box
// and the system menu.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app_values.h"
#include "archive/job_values.h"
#include "dialog_driver.h"
#include "res/resource.h"
#include "ui/win32/kolvex_window.h"
#include "ui/win32/main_window.h"
#include "ui/win32/password_dialog.h"
#include "ui/win32/progress_dialog.h"
#include "ui/win32/prompts.h"

namespace {

// The dialogs work on global variables, so each test starts with an empty Password and an idle
// RunState. TearDown runs after a failed test too and keeps a simulated job from reaching the next
// one.
class Win32Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no dialog is opened
        // without an initialized program.
        ASSERT_TRUE(InitializeApp());
        Password[0] = '\0';
        RunState = Idle;
    }
    void TearDown() override { RunState = Idle; }
};

// Called from the driver thread. The message is handled by the thread that owns the dialog, so the
// call returns only when that thread gets to its messages.
int BarPosition(HWND dialog, int id) {
    return int(SendDlgItemMessageA(dialog, id, PBM_GETPOS, 0, 0));
}

// Staying open is no event to poll for, so this gives the dialog a fixed 150 ms in which it could
// close. A destroyed window also counts as closed, since IsWindowVisible is then false.
bool StaysOpen(HWND dialog) {
    Sleep(150);
    return IsWindowVisible(dialog) != FALSE;
}

// The system menu ends with a separator and "About" (1000); choosing it shows the About box
// owned by the dialog, with every field of the record, and the dialog stays open.
void CheckAboutItem(DialogDriver& d, HWND dialog) {
    // FALSE asks for the window's own copy of the menu, with its added items; TRUE would reset it
    // to the standard one.
    HMENU menu = GetSystemMenu(dialog, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), UINT(IDM_ABOUT));
    char text[32] = {};
    GetMenuStringA(menu, count - 1, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ(text, "About");
    EXPECT_TRUE(GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(DialogDriver::Text(dialog), AppCaption);
    EXPECT_NE(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0), 0);

    // Posted rather than sent: a sent message would return only after a modal About box had
    // closed, and the click that closes it comes later in this same thread.
    PostMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUT, 0);
    HWND about = d.WaitForOwned(dialog);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(DialogDriver::ItemText(about, IDC_AB_CAPTION), AppCaption);
    EXPECT_EQ(DialogDriver::ItemText(about, IDC_AB_VERSION), std::string("Version ") + AppVersion);
    EXPECT_EQ(DialogDriver::ItemText(about, IDC_AB_NOTICE), AppNotice);
    // rfind with start 0 matches only at the beginning. The rest of the line depends on the build,
    // so only its prefix is compared.
    EXPECT_EQ(DialogDriver::ItemText(about, IDC_AB_BUILD).rfind("Built ", 0), 0u);
    EXPECT_NE(SendDlgItemMessageA(about, IDC_AB_ICON, STM_GETICON, 0, 0), 0);
    DialogDriver::Click(about, IDOK);
    // The click is posted, so the box may outlive the call for a moment.
    EXPECT_TRUE(DialogDriver::Eventually([&] { return !IsWindow(about); }));
    EXPECT_TRUE(IsWindowVisible(dialog));
}

}  // namespace

TEST_F(Win32Dialogs, PasswordMeterFollowsTheTypedLength) {
    // The script must be running before RunPasswordDialog is called, as that call keeps the test
    // thread until the dialog ends. The other dialog tests follow the same pattern. An ASSERT that
    // fails inside the lambda leaves only the lambda, not the test.
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PW_EDIT);
        ASSERT_NE(dialog, nullptr);
        HWND edit = GetDlgItem(dialog, IDC_PW_EDIT);
        // The first repaint of the empty edit replaces the template's "(0 Bits)".
        EXPECT_TRUE(d.Eventually([&] { return d.ItemText(dialog, IDC_PW_BITS) == " (0 Bits)"; }));
        EXPECT_EQ(BarPosition(dialog, IDC_PW_METER), 0);

        d.Type(edit, "fourteen-chars");
        // 14 characters give 14 * 8 = 112 bits and 14 * 100 / 56 = 25 on the bar. Only the text is
        // polled; the bar is then read once, which relies on it being set no later than the text.
        EXPECT_TRUE(d.Eventually([&] { return d.ItemText(dialog, IDC_PW_BITS) == " (112 Bits)"; }));
        EXPECT_EQ(BarPosition(dialog, IDC_PW_METER), 25);

        // 14 + 42 = 56 characters, the length at which the bar is exactly full.
        d.Type(edit, std::string(42, 'x'));
        EXPECT_TRUE(d.Eventually([&] { return d.ItemText(dialog, IDC_PW_BITS) == " (448 Bits)"; }));
        EXPECT_EQ(BarPosition(dialog, IDC_PW_METER), 100);

        // Typing past the limit stops at 1024 characters.
        d.Type(edit, std::string(1030 - 56, 'y'));
        // 1030 characters are typed in all and the last 6 are dropped: 1024 * 8 = 8,192 bits.
        EXPECT_TRUE(
            d.Eventually([&] { return d.ItemText(dialog, IDC_PW_BITS) == " (8,192 Bits)"; }));
        EXPECT_EQ(GetWindowTextLengthA(edit), 1024);
        // A progress bar keeps its position within its range, so the meter stays full for longer
        // passwords.
        EXPECT_EQ(BarPosition(dialog, IDC_PW_METER), 100);
        d.Click(dialog, IDC_CANCEL);
    });
    EXPECT_EQ(RunPasswordDialog(nullptr), 0);
    driver.Join();
    EXPECT_STREQ(Password, "");  // Cancel keeps the old value
}

TEST_F(Win32Dialogs, PasswordOfSevenIsRefusedAndEightAccepted) {
    // Five characters, fewer than the dialog accepts: an old value is shown as it is, and the
    // length is judged only on "Ok".
    strcpy(Password, "given");
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PW_EDIT);
        ASSERT_NE(dialog, nullptr);
        HWND edit = GetDlgItem(dialog, IDC_PW_EDIT);
        EXPECT_EQ(d.Text(edit), "given");  // the current Password is shown, selected
        // The shown text is selected, so the first character replaces it; otherwise the edit would
        // hold "given1234567".
        d.Type(edit, "1234567");
        // Enter must not overtake the typing, or a shorter text would be judged.
        ASSERT_TRUE(d.Eventually([&] { return d.Text(edit) == "1234567"; }));
        d.PressKey(edit, VK_RETURN);  // Enter presses "Ok"
        HWND box = d.WaitForOwned(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(d.Text(box), AppCaption);
        EXPECT_EQ(d.MessageText(box), "Please enter a password. Within 8 and 1,024 characters.");
        EXPECT_STREQ(Password, "1234567");  // the refused text stays until the next attempt
        d.Click(box, IDOK);
        ASSERT_TRUE(d.Eventually([&] { return !IsWindow(box); }));
        EXPECT_TRUE(StaysOpen(dialog));

        // Focus comes back to the box with its text selected; type at the end once it has.
        ASSERT_TRUE(d.Eventually([&] { return GetForegroundWindow() == dialog; }));
        // Both ends of the selection are set to the text's length, 7, which leaves only a caret
        // after the last character. With the text still selected, "8" would replace it instead of
        // making "12345678".
        const WPARAM end = WPARAM(d.Text(edit).size());
        PostMessageA(edit, EM_SETSEL, end, LPARAM(end));
        d.Type(edit, "8");
        ASSERT_TRUE(d.Eventually([&] { return d.Text(edit) == "12345678"; }));
        d.Click(dialog, IDC_OK);
    });
    // 1 stands for an accepted password; Cancel and the close box give 0.
    EXPECT_EQ(RunPasswordDialog(nullptr), 1);
    driver.Join();
    EXPECT_STREQ(Password, "12345678");
}

TEST_F(Win32Dialogs, EscDoesNothingAndTheCloseBoxCancels) {
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PW_EDIT);
        ASSERT_NE(dialog, nullptr);
        // The dialog manager turns Esc into an IDCANCEL command, which the dialog has to ignore to
        // stay open.
        d.PressKey(GetDlgItem(dialog, IDC_PW_EDIT), VK_ESCAPE);
        EXPECT_TRUE(StaysOpen(dialog));
        d.CloseBox(dialog);
    });
    EXPECT_EQ(RunPasswordDialog(nullptr), 0);
    driver.Join();
}

TEST_F(Win32Dialogs, OverwritePromptGivesItsFiveResults) {
    // The path has 75 characters, which is what makes the prompt shorten it. It is set before the
    // prompt opens, since the prompt takes the name from this global.
    const std::string longName =
        "\\archive\\2006\\holidays\\pictures of the summer\\day one\\the beach at noon.jpg";
    strcpy(OverwriteFileName, longName.c_str());
    // Cancel and the close box must stay apart: the button gives 1034 and the close box 0, and
    // each maps to its own answer. The two key cases have id -1, so that they are taken neither
    // for a button nor for the close box.
    const struct {
        const char* action;
        int id;  // button, or 0 for the close box, or a key pressed on the focus
        UINT key;
        INT_PTR result;
        OverwriteAnswer answer;  // what the extractor is told
    } cases[] = {{"Yes", IDC_OW_YES, 0, 1032, OverwriteAnswer::Yes},
                 {"Yes to All", IDC_OW_YES_TO_ALL, 0, 1033, OverwriteAnswer::YesToAll},
                 {"No", IDC_OW_NO, 0, 3, OverwriteAnswer::No},
                 {"Cancel", IDC_OW_CANCEL, 0, 1034, OverwriteAnswer::Cancel},
                 {"close box", 0, 0, 0, OverwriteAnswer::Closed},
                 // The focus starts on the default button: both keys keep the existing file.
                 {"Enter", -1, VK_RETURN, 3, OverwriteAnswer::No},
                 {"Space", -1, VK_SPACE, 3, OverwriteAnswer::No}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Made anew for each case, as the prompt runs once per case. The script refers to `c` by
        // reference, which stays valid because Join comes before the loop moves on.
        DialogDriver driver([&](DialogDriver& d) {
            HWND dialog = d.WaitForDialogWith(IDC_OW_YES_TO_ALL);
            ASSERT_NE(dialog, nullptr);
            // Longer than 60 characters: shown from its last backslash.
            EXPECT_EQ(d.ItemText(dialog, IDC_OW_NAME), "\\the beach at noon.jpg");
            EXPECT_EQ(d.ItemText(dialog, IDC_OW_INFO1), "Created / Modified / Size");
            EXPECT_EQ(d.ItemText(dialog, IDC_OW_INFO2), "Created / Modified / Size");
            // In front, as a prompt is for its user: the other tests' windows, running at the same
            // time, may have taken the foreground before it was shown (its first focus is given
            // on activation).
            GUITHREADINFO focus = {};
            focus.cbSize = sizeof(focus);
            EXPECT_TRUE(d.Eventually([&] {
                SetForegroundWindow(dialog);
                // GetFocus sees only the calling thread's windows, so the focus of the dialog's
                // thread is read this way. The successful poll also leaves the focused control in
                // `focus` for the key presses below.
                return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &focus) &&
                       GetDlgCtrlID(focus.hwndFocus) == IDC_OW_NO;
            })) << GetDlgCtrlID(focus.hwndFocus);
            // Esc is tried first in every case and must leave the prompt open, so the result can
            // come only from the action after it.
            d.PressKey(focus.hwndFocus, VK_ESCAPE);
            EXPECT_TRUE(StaysOpen(dialog));
            if (c.id > 0)
                d.Click(dialog, c.id);
            else if (c.id == 0)
                d.CloseBox(dialog);
            else
                d.PressKey(focus.hwndFocus, c.key);
        });
        const INT_PTR result = RunOverwritePrompt(nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(OverwriteAnswerOfButton(result), c.answer);
        driver.Join();
    }
}

TEST_F(Win32Dialogs, NewFolderPromptRefusesAnEmptyName) {
    // The global may hold a name from before; emptied, it lets the first "Ok" meet an empty edit.
    NewFolderName[0] = '\0';
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_NF_EDIT);
        ASSERT_NE(dialog, nullptr);
        HWND edit = GetDlgItem(dialog, IDC_NF_EDIT);
        d.PressKey(edit, VK_ESCAPE);
        EXPECT_TRUE(StaysOpen(dialog));
        d.Click(dialog, IDC_OK);
        HWND box = d.WaitForOwned(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(d.Text(box), AppCaption);
        EXPECT_EQ(d.MessageText(box), "You must apecify a valid folder name.");
        d.Click(box, IDOK);
        // The message box must be gone before typing goes on, as its owner is disabled while it is
        // shown.
        ASSERT_TRUE(d.Eventually([&] { return !IsWindow(box); }));
        EXPECT_TRUE(StaysOpen(dialog));
        d.Type(edit, "new\\nested");
        ASSERT_TRUE(d.Eventually([&] { return d.Text(edit) == "new\\nested"; }));
        d.PressKey(edit, VK_RETURN);
    });
    EXPECT_EQ(RunNewFolderPrompt(nullptr), 1);
    driver.Join();
    // The backslash is kept as typed, so a nested folder can be named in one go.
    EXPECT_STREQ(NewFolderName, "new\\nested");

    // Not joined by hand: its destructor waits for the script when the test ends.
    DialogDriver cancel([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_NF_EDIT);
        ASSERT_NE(dialog, nullptr);
        d.Click(dialog, IDC_CANCEL);
    });
    EXPECT_EQ(RunNewFolderPrompt(nullptr), 0);
}

TEST_F(Win32Dialogs, EveryDialogHasTheAboutItem) {
    // The control id is what tells the dialogs apart, so each must be one that only that dialog
    // has. The lambdas capture nothing and therefore convert to plain function pointers, which
    // lets one loop run all the dialogs.
    const struct {
        const char* name;
        int control;
        INT_PTR (*run)();
    } dialogs[] = {
        {"password 103", IDC_PW_EDIT, [] { return RunPasswordDialog(nullptr); }},
        {"new folder 138", IDC_NF_EDIT, [] { return RunNewFolderPrompt(nullptr); }},
        {"overwrite 160", IDC_OW_YES_TO_ALL, [] { return RunOverwritePrompt(nullptr); }},
        {"list progress 104", IDC_PR_FILES_BAR, [] { return RunListProgressDialog(nullptr); }},
        {"work progress 105", IDC_PR_ACTION, [] { return RunWorkProgressDialog(nullptr); }},
        {"main window 102", IDC_MAIN_LIST, [] { return RunMainWindow(); }},
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        DialogDriver driver([&](DialogDriver& d) {
            HWND window = d.WaitForDialogWith(dialog.control);
            ASSERT_NE(window, nullptr);
            CheckAboutItem(d, window);
            // RunState is Idle here, so the close box ends the progress dialogs at once too,
            // without a job to wait for.
            d.CloseBox(window);
        });
        EXPECT_EQ(dialog.run(), 0);
        driver.Join();
        // The next dialog must start idle whatever this one left behind.
        RunState = Idle;
    }
}

TEST_F(Win32Dialogs, WindowOperations) {
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Set_Text(window, "abcdef");
    char buffer[16];
    // The limit counts characters without the ending null: 3 gives "abc" and needs four bytes. For
    // the same reason 15 is the most that the 16-byte buffer can take.
    EXPECT_EQ(Get_TextEx(window, buffer, 3), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(Get_TextEx(window, buffer, 15), 6);
    EXPECT_STREQ(buffer, "abcdef");

    CenterWindow(window);
    RECT box, area;
    GetWindowRect(window, &box);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    // The sums of opposite edges are twice the centres, so nothing has to be halved. A difference
    // of 1 is half a pixel, which remains when one span is odd and the other even. The work area
    // leaves out the taskbar.
    EXPECT_LE(std::abs((box.left + box.right) - (area.left + area.right)), 1);
    EXPECT_LE(std::abs((box.top + box.bottom) - (area.top + area.bottom)), 1);

    DialogDriver driver([&](DialogDriver& d) {
        HWND box = d.WaitForOwned(window);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(d.Text(box), AppCaption);
        EXPECT_EQ(d.MessageText(box), "Failed to load bitmap");
        d.Click(box, IDOK);
    });
    // Returns only when the driver has clicked the box away, so the driver has to be started
    // before it.
    ErrorMessage(window, "Failed to load bitmap");
    driver.Join();
    // Destroyed after Join, because the script still looks for boxes owned by this window, and on
    // this thread, because only the thread that created a window can destroy it.
    DestroyWindow(window);
}

TEST_F(Win32Dialogs, ListProgressCancel) {
    // While a job runs, Cancel asks it to stop and the dialog waits for the job.
    RunState = Listing;
    // No real job runs: the script plays its part by setting JobProgress and RunState from the
    // driver thread. RunState is set before the dialog opens, so the dialog finds a job under way
    // from the start.
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PR_FILES_BAR);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(d.ItemText(dialog, IDC_PR_STATUS), "Please wait...");
        // Only the variable changes and no message is sent, so the test has to wait until the
        // dialog picks the value up by itself.
        JobProgress = 40;
        EXPECT_TRUE(d.Eventually([&] { return BarPosition(dialog, IDC_PR_FILES_BAR) == 40; }));
        d.Click(dialog, IDC_PR_CANCEL);
        // Cancel does not end the dialog but moves RunState from Listing to CancelRequested, the
        // sign by which a job learns that it should stop.
        EXPECT_TRUE(d.Eventually([&] { return RunState.load() == CancelRequested; }));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_PR_CANCEL)));
        EXPECT_EQ(d.ItemText(dialog, IDC_PR_STATUS), "Please wait... Cancelling.");
        EXPECT_TRUE(StaysOpen(dialog));
        // The close box is a Cancel too: asked once already, it changes nothing.
        d.CloseBox(dialog);
        EXPECT_TRUE(StaysOpen(dialog));
        EXPECT_EQ(RunState.load(), CancelRequested);
        RunState = Idle;  // as the job does at its end
        d.CloseBox(dialog);
    });
    // The result is 0 although a job was cancelled on the way; the calls below give the same.
    EXPECT_EQ(RunListProgressDialog(nullptr), 0);
    driver.Join();
    // The fixture resets only Password and RunState, so the progress is put back here for the
    // dialogs that follow.
    JobProgress = 0;

    // The close box alone asks the job to stop, as Cancel does.
    RunState = Listing;
    // The roles are swapped against the first part: the close box makes the request, and Cancel
    // ends the dialog once RunState is Idle.
    DialogDriver closed([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PR_FILES_BAR);
        ASSERT_NE(dialog, nullptr);
        d.CloseBox(dialog);
        EXPECT_TRUE(d.Eventually([&] { return RunState.load() == CancelRequested; }));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_PR_CANCEL)));
        EXPECT_EQ(d.ItemText(dialog, IDC_PR_STATUS), "Please wait... Cancelling.");
        EXPECT_TRUE(StaysOpen(dialog));
        RunState = Idle;
        d.Click(dialog, IDC_PR_CANCEL);
    });
    EXPECT_EQ(RunListProgressDialog(nullptr), 0);
    closed.Join();

    // Once the job has set the run state back to 0, Cancel ends the dialog at once.
    RunState = Idle;
    DialogDriver idle([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PR_FILES_BAR);
        ASSERT_NE(dialog, nullptr);
        d.Click(dialog, IDC_PR_CANCEL);
    });
    EXPECT_EQ(RunListProgressDialog(nullptr), 0);
}

TEST_F(Win32Dialogs, WorkProgressBarsCancelAndCloseBox) {
    RunState = ExtractAll;
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PR_ACTION);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(d.ItemText(dialog, IDC_PR_CANCEL), "Cancel");
        // The clip has to suit the kind of job, here ExtractAll.
        EXPECT_EQ(WorkProgressClip, IDR_CLIP_EXTRACT);
        // The files bar counts files, not percent: with a range of 0 to 10, JobProgress 3 stands
        // at position 3. The range is sent, so it is in force before the progress changes.
        SendMessageA(hWorkFilesBar, PBM_SETRANGE32, 0, 10);
        JobProgress = 3;
        FileProgress = 99.9f;  // truncated: the bar reaches 100 only when the file is done
        EXPECT_TRUE(d.Eventually([&] { return BarPosition(dialog, IDC_PR_FILE_BAR) == 99; }));
        EXPECT_EQ(BarPosition(dialog, IDC_PR_FILES_BAR), 3);
        d.Click(dialog, IDC_PR_CANCEL);
        EXPECT_TRUE(d.Eventually([&] { return RunState.load() == CancelRequested; }));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_PR_CANCEL)));
        EXPECT_EQ(d.ItemText(dialog, IDC_PR_STATUS), "Please wait... Cancelling.");
        EXPECT_TRUE(StaysOpen(dialog));
        RunState = Idle;  // the job's end; then the close box ends the dialog at once
        d.CloseBox(dialog);
    });
    EXPECT_EQ(RunWorkProgressDialog(nullptr), 0);
    driver.Join();

    // While the job runs, the close box is its Cancel: the dialog waits for the job.
    RunState = ExtractAll;
    // The same rule as in the list dialog: a first close only asks, and a second one ends the
    // dialog after RunState is back to Idle.
    DialogDriver closed([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_PR_ACTION);
        ASSERT_NE(dialog, nullptr);
        d.CloseBox(dialog);
        EXPECT_TRUE(d.Eventually([&] { return RunState.load() == CancelRequested; }));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_PR_CANCEL)));
        EXPECT_EQ(d.ItemText(dialog, IDC_PR_STATUS), "Please wait... Cancelling.");
        EXPECT_TRUE(StaysOpen(dialog));
        RunState = Idle;
        d.CloseBox(dialog);
    });
    EXPECT_EQ(RunWorkProgressDialog(nullptr), 0);
    closed.Join();
    // Both progress values are globals that the fixture does not touch, so they are cleared for
    // later tests.
    JobProgress = 0;
    FileProgress = 0.0f;
}

TEST_F(Win32Dialogs, OpenFileDialogGivesTheChosenPath) {
    char folder[MAX_PATH] = {};
    // The returned path ends with a backslash, so the file name can be appended directly.
    GetTempPathA(sizeof(folder), folder);
    const std::string file = std::string(folder) + "tessellock-open-test.tlk";
    // Opened with share mode 0, which keeps others from opening the file while the handle lives;
    // it is therefore closed before the dialog runs.
    HANDLE created =
        CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);

    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    DialogDriver driver([&](DialogDriver& d) {
        // This dialog is the system's own, so it is found by the title passed to OSFileDialog and
        // not by one of the program's control ids.
        HWND dialog =
            d.WaitFor([](HWND w) { return DialogDriver::Text(w) == "Select an archive to open"; });
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
        // The file name box of the explorer-style dialog.
        HWND name = GetDlgItem(dialog, 0x47C);
        ASSERT_NE(name, nullptr);
        // Typed without an extension, so the full path can come back only if the dialog adds one.
        // It adds ".TLK" while the file was created as ".tlk", hence the comparison without regard
        // to case.
        SetWindowTextA(name, "tessellock-open-test");
        d.Click(dialog, IDOK);
    });
    char path[kPathBuffer] = {};
    // Pairs of label and pattern, each ended by a null, with one more null closing the list. The
    // literal's own ending null supplies that last one.
    static const char kFilter[] = "Tessellock-Files\0*.TLK\0All-Files\0*.*\0";
    EXPECT_TRUE(OSFileDialog(owner, path, ".TLK", "Select an archive to open", kFilter, folder, 1,
                             OFN_EXPLORER | OFN_LONGNAMES | OFN_PATHMUSTEXIST));
    driver.Join();
    // The default extension completes the typed name.
    EXPECT_STRCASEEQ(path, file.c_str());
    // The owner must outlive the script, which compares the dialog's owner with it.
    DestroyWindow(owner);
    DeleteFileA(file.c_str());
}
