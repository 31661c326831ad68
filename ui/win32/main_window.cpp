#include "ui/win32/main_window.h"

#include <commdlg.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_values.h"
#include "app/launch.h"
#include "app/worker_thread.h"
#include "archive/file_collection.h"
#include "archive/job_values.h"
#include "base/kolvex.h"
#include "platform/wide_name.h"
#include "res/resource.h"
#include "ui/shared/dialog_logic.h"
#include "ui/shared/listing_columns.h"
#include "ui/shared/shown_rows.h"
#include "ui/shared/sort_keys.h"
#include "ui/win32/dialog_base.h"
#include "ui/win32/encrypt_options_dialog.h"
#include "ui/win32/extract_dialog.h"
#include "ui/win32/job_start.h"
#include "ui/win32/kolvex_window.h"
#include "ui/win32/module.h"
#include "ui/win32/password_dialog.h"
#include "ui/win32/shown_text.h"

// Null while no main window runs; QueueListRow and SelectedPositions test hMainWnd for that.
// RunMainWindow resets the four window handles at its end.
HWND hMainWnd, hMainList, hMainStatus, hMainToolbar;
HIMAGELIST hMainImages;
int SortColumn = -1;
int SortDirection = -1;

namespace {

// Widths and alignments of the columns headed kListingHeadings; the position's is 0 wide.
struct Column {
    int width;
    int format;
};
// OnInit pairs entry i with kListingHeadings[i], and InsertQueuedRows puts texts[i] there, so a
// column has to move in all three.
constexpr Column kColumns[kListingColumnCount] = {
    {200, LVCFMT_LEFT}, {150, LVCFMT_LEFT}, {125, LVCFMT_LEFT}, {65, LVCFMT_RIGHT},
    {50, LVCFMT_LEFT},  {65, LVCFMT_RIGHT}, {75, LVCFMT_LEFT},  {75, LVCFMT_LEFT},
    {300, LVCFMT_LEFT}, {0, LVCFMT_LEFT},
};

struct ToolbarEntry {
    int image;  // -1: separator
    int command;
};
constexpr ToolbarEntry kToolbar[13] = {
    {0, IDC_TB_NEW},  {1, IDC_TB_OPEN},    {-1, 0},
    {2, IDC_TB_ADD},  {3, IDC_TB_DELETE},  {4, IDC_TB_EXTRACT},
    {-1, 0},          {5, IDC_TB_VIEW},    {6, IDC_TB_PROPERTIES},
    {-1, 0},          {7, IDC_TB_OPTIONS}, {8, IDC_TB_FIND},
    {9, IDC_TB_EXIT},
};
// The ten labels as one list of NUL-ended strings, ended by an empty one.
constexpr char kToolbarLabels[] =
    "New\0Open\0Add\0Delete\0Extract\0View\0Properties\0Options\0Find\0Exit\0";
// The tooltips: each label with its key (the accelerators IDR_MAIN_KEYS; Exit is the window's
// close).
constexpr const char* kToolbarTips[10] = {
    "New (Ctrl+N)",           "Open (Ctrl+O)",    "Add (Ins)",
    "Delete (Del)",           "Extract (Ctrl+E)", "View (F3)",
    "Properties (Alt+Enter)", "Options (Ctrl+T)", "Find (Ctrl+F)",
    "Exit (Alt+F4)"};

// The keyboard of the main window, which runs as a modal dialog: its accelerators, and the
// arrows, Enter and Space on the toolbar once Tab has reached it. The dialog's message loop
// hands each message to this filter first.
HACCEL mainKeys;
HHOOK keyFilter;

// The toolbar's next button from `from` in direction `step` (separators skipped); `from` when
// there is none.
int NextToolbarButton(int from, int step) {
    const int count = int(SendMessageA(hMainToolbar, TB_BUTTONCOUNT, 0, 0));
    for (int index = from + step; index >= 0 && index < count; index += step) {
        TBBUTTON button = {};
        SendMessageA(hMainToolbar, TB_GETBUTTON, WPARAM(index), LPARAM(&button));
        if (!(button.fsStyle & BTNS_SEP))
            return index;
    }
    return from;
}

bool ToolbarKey(const MSG& message) {
    if (message.hwnd != hMainToolbar || !hMainToolbar)
        return false;
    const int hot = int(SendMessageA(hMainToolbar, TB_GETHOTITEM, 0, 0));
    // Tab has just brought the focus here: the first button is the one the keys act on.
    if (message.message == WM_KEYUP && message.wParam == VK_TAB && hot < 0) {
        SendMessageA(hMainToolbar, TB_SETHOTITEM, 0, 0);
        return false;
    }
    if (message.message != WM_KEYDOWN)
        return false;
    switch (message.wParam) {
        case VK_LEFT:
        case VK_RIGHT:
            SendMessageA(
                hMainToolbar, TB_SETHOTITEM,
                WPARAM(hot < 0 ? 0 : NextToolbarButton(hot, message.wParam == VK_LEFT ? -1 : 1)),
                0);
            return true;
        case VK_RETURN:
        case VK_SPACE: {
            if (hot < 0)
                return true;
            TBBUTTON button = {};
            SendMessageA(hMainToolbar, TB_GETBUTTON, WPARAM(hot), LPARAM(&button));
            PostMessageA(hMainWnd, WM_COMMAND, WPARAM(button.idCommand), 0);
            return true;
        }
    }
    return false;
}

LRESULT CALLBACK FilterMainKeys(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && message && hMainWnd && IsWindowEnabled(hMainWnd) &&
        (message->hwnd == hMainWnd || IsChild(hMainWnd, message->hwnd))) {
        if (mainKeys && TranslateAcceleratorA(hMainWnd, mainKeys, message))
            return TRUE;
        if (ToolbarKey(*message))
            return TRUE;
    }
    return CallNextHookEx(keyFilter, code, wParam, lParam);
}

// Created once, before any window exists, and kept for the whole run.
HBRUSH BackgroundBrush() {
    static HBRUSH brush = CreateSolidBrush(RGB(214, 211, 206));
    return brush;
}

void PlayCommandSound() {
    PlaySoundA(MAKEINTRESOURCEA(IDR_SOUND), AppModule(), SND_RESOURCE | SND_ASYNC);
}

// The rows a listing has queued and the window has not taken in yet.
struct RowFeed {
    std::mutex mutex;
    std::vector<ShownRow> rows;
};
RowFeed& Feed() {
    static RowFeed feed;
    return feed;
}

// What the list shows: it holds no items of its own (a virtual list) and asks for each cell it
// paints. Used on the window's thread only.
ShownRows& Rows() {
    static ShownRows rows;
    return rows;
}

constexpr UINT_PTR kRowsTimer = 1;
constexpr UINT kRowsPeriodMs = 50;

// The list's count follows the rows; the rows that were on screen are painted again.
void ShowRowCount() {
    SendMessageA(hMainList, LVM_SETITEMCOUNT, WPARAM(Rows().Count()), LVSICF_NOSCROLL);
    InvalidateRect(hMainList, nullptr, FALSE);
}

// Each queued row at the top, in the order the listing read them, so that the newest is first.
void InsertQueuedRows() {
    std::vector<ShownRow> rows;
    {
        std::lock_guard<std::mutex> lock(Feed().mutex);
        rows.swap(Feed().rows);
    }
    if (rows.empty() || !hMainList)
        return;
    Rows().AddAtTop(std::move(rows));
    ShowRowCount();
}

void DropQueuedRows() {
    std::lock_guard<std::mutex> lock(Feed().mutex);
    Feed().rows.clear();
}

// A cell the list is about to paint (or that a caller asked it for).
// Texts are the program's names (platform/wide_name.h): an 8-bit caller gets a name the ANSI
// code page cannot spell with '?' for what it cannot spell.
void FillCell(NMLVDISPINFOA& cell) {
    LVITEMA& item = cell.item;
    if (item.iItem < 0 || size_t(item.iItem) >= Rows().Count())
        return;
    const ShownRow& row = Rows().At(size_t(item.iItem));
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        const char* text = row.Text(item.iSubItem);
        if (!HoldsUtf8Sequence(text)) {
            lstrcpynA(item.pszText, text, item.cchTextMax);
        } else {
            const std::wstring wide = WideFromName(text);
            if (!WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, item.pszText,
                                     item.cchTextMax, nullptr, nullptr))
                item.pszText[0] = '\0';
            item.pszText[item.cchTextMax - 1] = '\0';
        }
    }
    if (item.mask & LVIF_IMAGE)
        item.iImage = row.Image();
}

void FillCell(NMLVDISPINFOW& cell) {
    LVITEMW& item = cell.item;
    if (item.iItem < 0 || size_t(item.iItem) >= Rows().Count())
        return;
    const ShownRow& row = Rows().At(size_t(item.iItem));
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
        lstrcpynW(item.pszText, WideFromName(row.Text(item.iSubItem)).c_str(), item.cchTextMax);
    if (item.mask & LVIF_IMAGE)
        item.iImage = row.Image();
}

// The shown indices of the selected items, from the top.
std::vector<size_t> SelectedIndices() {
    std::vector<size_t> indices;
    for (LRESULT row = -1;;) {
        row = SendMessageA(hMainList, LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED);
        if (row < 0 || size_t(row) >= Rows().Count())
            return indices;
        indices.push_back(size_t(row));
    }
}

void SetSelected(WPARAM index, bool selected) {
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED;
    state.state = selected ? LVIS_SELECTED : 0;
    SendMessageA(hMainList, LVM_SETITEMSTATE, index, LPARAM(&state));
}

// Every image gone but image 0, the default file icon (112), which unregistered types show.
void ResetImages() {
    if (!hMainImages)
        return;
    // The default icon goes in right after the removal and so gets index 0 again. The image list
    // keeps a copy, hence DestroyIcon.
    ImageList_RemoveAll(hMainImages);
    HICON icon = HICON(LoadImageA(AppModule(), MAKEINTRESOURCEA(IDI_ARCHIVE), IMAGE_ICON,
                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    if (icon) {
        ImageList_AddIcon(hMainImages, icon);
        DestroyIcon(icon);
    }
}

// The rows, queued and shown, with their images.
void ClearListing() {
    DropQueuedRows();
    SendMessageA(hMainList, LVM_DELETEALLITEMS, 0, 0);
    Rows().Clear();
    ShowRowCount();
    ResetImages();
}

// The positions of the selected items, from the top.
std::vector<uint64_t> SelectedItemPositions() {
    std::vector<uint64_t> positions;
    for (size_t index : SelectedIndices())
        positions.push_back(Rows().At(index).Position());
    return positions;
}

// The rows with their images, and what the caption and status bar said of them.
void ClearShownArchive() {
    ClearListing();
    Set_Text(hMainWnd, AppCaption);
    SendMessageA(hMainStatus, SB_SETTEXTA, 0, LPARAM("Ready"));
    SendMessageA(hMainStatus, SB_SETTEXTA, 1, LPARAM(""));
}

// The messages of the walk of dropped folders, which runs on the window's thread; the files it
// leaves out by rule are told in one summary once it has ended.
class DropNotices final : public JobReporter {
  public:
    explicit DropNotices(HWND owner) : owner_(owner) {}
    ~DropNotices() override {
        if (leftOutCount_ > 0)
            ShowMessage(LeftOutSummary(leftOut_, leftOutCount_), MessageIcon::Warning);
    }
    DropNotices(const DropNotices&) = delete;
    DropNotices& operator=(const DropNotices&) = delete;
    void Report(MessageKind kind, const std::string& text) override {
        if (kind != MessageKind::NotPacked) {
            ShowMessage(text, IconOf(kind));
            return;
        }
        if (leftOut_.size() < kLeftOutShown)
            leftOut_.push_back(text);
        ++leftOutCount_;
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        ShownMessageBox(
            owner_, text,
            MB_OK | (icon == MessageIcon::Information ? MB_ICONINFORMATION : MB_ICONWARNING));
    }
    OverwriteAnswer AskOverwrite(const std::string&) override { return OverwriteAnswer::No; }

  private:
    HWND owner_;
    std::vector<std::string> leftOut_;
    size_t leftOutCount_ = 0;
};

bool HasArchiveExtension(const char* path) {
    const size_t length = strlen(path);
    // The length test keeps the pointer from starting before a path shorter than four characters.
    // The comparison ignores case, so "a.tlk" counts too.
    return length >= 4 && _stricmp(path + length - 4, ".TLK") == 0;
}

class MainWindow final : public DialogBase {
  public:
    MainWindow() = default;

  private:
    void PublishHandle(HWND window) override { hMainWnd = window; }

    // While a command runs its dialogs and its job, the window starts nothing else: it takes no
    // drops, and a close asks the running job to stop. At the end the focus is on the list.
    class Busy {
      public:
        explicit Busy(MainWindow& window) : window_(window) {
            if (window_.busy_++ == 0)
                DragAcceptFiles(window_.Window(), FALSE);
        }
        ~Busy() {
            if (--window_.busy_ > 0)
                return;
            DragAcceptFiles(window_.Window(), TRUE);
            SendMessageA(window_.Window(), WM_NEXTDLGCTL, WPARAM(hMainList), TRUE);
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

      private:
        MainWindow& window_;
    };
    int busy_ = 0;

    bool IsBusy() const { return busy_ > 0 || JobDialogIsUp(); }

    // Closing the window or Exit while a job runs is the job's Cancel; the window stays, to
    // show what the job did. Behind another dialog (it is in front) a close does nothing.
    void CloseOrCancel() {
        if (IsBusy()) {
            CancelJobOfDialog();
            return;
        }
        Close();
    }

    int toolbarWidths_[13] = {};  // of each entry, in one row

    void OnInit() override {
        hMainList = Item(IDC_MAIN_LIST);
        // The list asks for its cells in wide text (WM_NOTIFYFORMAT below), so that every name
        // is shown as it is.
        SendMessageA(hMainList, WM_NOTIFYFORMAT, WPARAM(Window()), NF_REQUERY);
        CreateToolbar();
        ListView_SetExtendedListViewStyle(hMainList, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        ListView_SetTextColor(hMainList, RGB(0, 0, 100));
        for (int i = 0; i < kListingColumnCount; ++i) {
            LVCOLUMNA column = {};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            column.fmt = kColumns[i].format;
            column.cx = kColumns[i].width;
            column.pszText = const_cast<char*>(kListingHeadings[i]);
            SendMessageA(hMainList, LVM_INSERTCOLUMNA, WPARAM(i), LPARAM(&column));
        }
        HDC screen = GetDC(nullptr);
        const int depth = GetDeviceCaps(screen, BITSPIXEL);
        ReleaseDC(nullptr, screen);
        const UINT colour = depth >= 32 ? ILC_COLOR32 : depth >= 24 ? ILC_COLOR24 : ILC_COLOR16;
        hMainImages = ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                       colour | ILC_MASK, 1, 100);
        ResetImages();
        ListView_SetImageList(hMainList, hMainImages, LVSIL_SMALL);
        SetTimer(Window(), kRowsTimer, kRowsPeriodMs, nullptr);
        mainKeys = LoadAcceleratorsA(AppModule(), MAKEINTRESOURCEA(IDR_MAIN_KEYS));
        keyFilter = SetWindowsHookExA(WH_MSGFILTER, FilterMainKeys, nullptr, GetCurrentThreadId());
        hMainStatus = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "Ready", Window(), IDC_STATUSBAR);
        SetStatusParts();
        SendMessageA(hMainStatus, SB_SETTEXTA, 0, LPARAM("Ready"));
    }

    void CreateToolbar() {
        InitCommonControlsOnce();
        HBITMAP bitmap = LoadBitmapA(AppModule(), MAKEINTRESOURCEA(IDB_TOOLBAR));
        if (!bitmap)
            ErrorMessage(Window(), "Failed to load bitmap");
        hMainToolbar =
            CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr,
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, 0,
                            0, 0, 0, Window(), HMENU(INT_PTR(IDC_TOOLBAR)), AppModule(), nullptr);
        SendMessageA(hMainToolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        SendMessageA(hMainToolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(32, 32));
        if (bitmap) {
            TBADDBITMAP images = {nullptr, UINT_PTR(bitmap)};
            SendMessageA(hMainToolbar, TB_ADDBITMAP, 10, LPARAM(&images));
        }
        const LRESULT firstLabel =
            SendMessageA(hMainToolbar, TB_ADDSTRINGA, 0, LPARAM(kToolbarLabels));
        TBBUTTON buttons[13] = {};
        int label = 0;
        for (int i = 0; i < 13; ++i) {
            if (kToolbar[i].image < 0) {
                buttons[i].fsStyle = BTNS_SEP;
                continue;
            }
            buttons[i].iBitmap = kToolbar[i].image;
            buttons[i].idCommand = kToolbar[i].command;
            buttons[i].fsState = TBSTATE_ENABLED;
            buttons[i].fsStyle = BTNS_BUTTON;
            buttons[i].iString = INT_PTR(firstLabel + label++);
        }
        SendMessageA(hMainToolbar, TB_ADDBUTTONSA, 13, LPARAM(buttons));
        SendMessageA(hMainToolbar, TB_AUTOSIZE, 0, 0);
        for (int i = 0; i < 13; ++i) {
            RECT item = {};
            SendMessageA(hMainToolbar, TB_GETITEMRECT, WPARAM(i), LPARAM(&item));
            toolbarWidths_[i] = int(item.right - item.left);
        }
    }

    // The entries that do not fit the window's width go on to further rows: each row ends
    // with the last entry that fits (its wrap flag), and the toolbar then sizes itself to
    // its rows.
    void WrapToolbar(int width) {
        // With entries 40 wide and a window of 100, the third would reach 120, so entry 1 gets the
        // wrap flag and entry 2 starts the next row at 0. The test x > 0 keeps an entry wider than
        // the window in a row of its own and i - 1 from falling below 0.
        int x = 0;
        bool wrapAfter[13] = {};
        for (int i = 0; i < 13; ++i) {
            if (x > 0 && x + toolbarWidths_[i] > width) {
                wrapAfter[i - 1] = true;
                x = 0;
            }
            x += toolbarWidths_[i];
        }
        for (int i = 0; i < 13; ++i) {
            TBBUTTONINFOA info = {};
            info.cbSize = sizeof(info);
            // Addressed by index because the separators share command 0.
            info.dwMask = TBIF_BYINDEX | TBIF_STATE;
            SendMessageA(hMainToolbar, TB_GETBUTTONINFOA, WPARAM(i), LPARAM(&info));
            const BYTE state = wrapAfter[i] ? BYTE(info.fsState | TBSTATE_WRAP)
                                            : BYTE(info.fsState & ~TBSTATE_WRAP);
            if (state == info.fsState)
                continue;
            info.fsState = state;
            SendMessageA(hMainToolbar, TB_SETBUTTONINFOA, WPARAM(i), LPARAM(&info));
        }
    }

    void SetStatusParts() {
        RECT client;
        GetClientRect(Window(), &client);
        // Right edges, not widths: the second part ends at the client edge, so this is repeated
        // after each resize.
        int edges[2] = {200, client.right};
        SendMessageA(hMainStatus, SB_SETPARTS, 2, LPARAM(edges));
    }

    // The list starts 70 pixels down, or below the toolbar when a narrow window wraps it.
    void Layout(int width, int height) {
        if (hMainToolbar)
            WrapToolbar(width);
        SendMessageA(hMainToolbar, TB_AUTOSIZE, 0, 0);
        RECT bar = {};
        int top = 70;
        if (hMainToolbar && GetWindowRect(hMainToolbar, &bar))
            top = std::max(top, int(bar.bottom - bar.top));
        // In a client height of 400 with the top at 70 the list gets 309; the remaining 21 are at
        // the bottom, where the status bar places itself on WM_SIZE.
        MoveWindow(hMainList, 0, top, width, height - top - 21, TRUE);
        SendMessageA(hMainStatus, WM_SIZE, 0, 0);
        SetStatusParts();
    }

    void Close() {
        KillTimer(Window(), kRowsTimer);
        if (keyFilter) {
            UnhookWindowsHookEx(keyFilter);
            keyFilter = nullptr;
        }
        DropQueuedRows();
        if (hMainImages) {
            ImageList_Destroy(hMainImages);
            hMainImages = nullptr;
        }
        EndDialog(Window(), 0);
    }

    INT_PTR AfterCentre() override {
        RECT client;
        GetClientRect(Window(), &client);
        Layout(client.right, client.bottom);
        {
            Busy busy(*this);
            RunFirstJob();
        }
        if (AutoClose)
            Close();
        return TRUE;
    }

    // The job a command-line run prepared (its thread exists already, except for extraction).
    void RunFirstJob() {
        switch (RunState.load()) {
            case ExtractAll:
                // Without a target the extract dialog asks for the folder.
                if (TargetArchivePath[0] == '\0' && RunExtractDialog(Window()) != 1)
                    break;
                StartJob(Win32Job::Extract, OpenArchivePath, Window());
                break;
            case Listing:
                // The listing's thread already waits, suspended, and the progress dialog resumes
                // it; StartJob here would create a second one.
                if (RunListProgressDialogFor(nullptr) != 1)
                    Close();
                break;
            case EncryptFolder:
            case EncryptFile:
                // EncryptFolder stands for both cases: RunJobProgressDialog merely tells List from
                // the rest, and the thread with its real procedure exists already.
                if (RunJobProgressDialog(Win32Job::EncryptFolder, nullptr) != 1) {
                    Close();
                    break;
                }
                if (!AutoClose) {
                    // Without AutoClose the window stays, so the archive just written is listed in
                    // it; a listing that does not finish closes the window before ArchiveIsOpen is
                    // set.
                    RunState = Listing;
                    if (StartJob(Win32Job::List, TargetArchivePath, Window()) != 1) {
                        Close();
                        break;
                    }
                }
                ArchiveIsOpen = true;
                break;
            default:
                break;
        }
    }

    static INT_PTR RunListProgressDialogFor(HWND owner) {
        return RunJobProgressDialog(Win32Job::List, owner);
    }

    bool ChooseArchive() {
        char folder[kPathBuffer] = {};
        GetCurrentDirectoryA(sizeof(folder) - 1, folder);
        static const char kFilter[] = "Tessellock-Files\0*.TLK\0All-Files\0*.*\0";
        return OSFileDialog(Window(), OpenArchivePath, ".TLK", "Select an archive to open", kFilter,
                            folder, 1, OFN_EXPLORER | OFN_LONGNAMES | OFN_PATHMUSTEXIST);
    }

    // Lists the archive named in OpenArchivePath after asking for its password.
    void OpenArchive() {
        RunState = Listing;
        if (RunPasswordDialog(Window()) != 1)
            return;
        // Hidden while the progress dialog runs. A result other than 1 means the listing was
        // cancelled or failed, so the rows it brought so far are cleared before the window shows
        // again.
        ShowWindow(Window(), SW_HIDE);
        ClearShownArchive();
        if (StartJob(Win32Job::List, OpenArchivePath, Window()) != 1)
            ClearShownArchive();
        ShowWindow(Window(), SW_SHOW);
    }

    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        // An accelerator's command carries 1 in its high word; it stands for its button.
        if (HIWORD(wParam) == 1 && lParam == 0)
            wParam = LOWORD(wParam);
        switch (wParam) {
            case IDC_TB_NEW:
            case IDM_FILE_NEW:
            case IDC_TB_OPEN:
            case IDM_FILE_OPEN:
            case IDC_TB_EXTRACT:
                if (IsBusy())
                    return true;  // one job at a time
                {
                    Busy busy(*this);
                    RunCommand(wParam, lParam);
                }
                return true;
            case IDC_TB_EXIT:
            case IDM_FILE_EXIT:
                PlayCommandSound();
                CloseOrCancel();
                return true;
        }
        return RunCommand(wParam, lParam);
    }

    bool RunCommand(WPARAM wParam, LPARAM) {
        switch (wParam) {
            case IDC_TB_NEW:
            case IDM_FILE_NEW:
                PlayCommandSound();
                // A listing still running after its dialog was closed stops filling the list.
                JobThread.Detach(true);
                ArchiveIsOpen = false;
                RunState = Idle;
                OpenArchivePath[0] = '\0';
                TargetArchivePath[0] = '\0';
                ClearShownArchive();
                return true;
            case IDM_HELP_ABOUT:
                ShowAbout();
                return true;
            case IDC_TB_OPEN:
            case IDM_FILE_OPEN:
                PlayCommandSound();
                if (ChooseArchive())
                    OpenArchive();
                return true;
            case IDC_TB_EXTRACT:
                PlayCommandSound();
                if (RunExtractDialog(Window()) == 1)
                    StartJob(Win32Job::Extract, OpenArchivePath, Window());
                return true;
            case IDM_ACTION:
            case IDM_OPTIONS:
            case IDM_SECURITY:
            case IDM_UTILITIES:
                return true;
            case IDC_TB_ADD:
            case IDC_TB_DELETE:
            case IDC_TB_VIEW:
            case IDC_TB_PROPERTIES:
            case IDC_TB_OPTIONS:
            case IDC_TB_FIND:
            case IDM_HELP_CONTENTS:
                MsgBox("Not Implemented.");
                return true;
        }
        return false;
    }

    void OnClose() override { CloseOrCancel(); }

    // A dropped item's path as the program spells it: the wide one, so that a name the ANSI
    // code page cannot spell is found (cut to the program's buffers, as the 8-bit call cut it).
    static std::string DroppedPath(HDROP drop, UINT i) {
        wchar_t wide[kPathBuffer] = {};
        DragQueryFileW(drop, i, wide, kPathBuffer - 1);
        std::string path = NameFromWide(wide);
        if (path.size() > kPathBuffer - 1)
            path.resize(kPathBuffer - 1);
        return path;
    }

    // A drop while a job runs (or another dialog is up) changes nothing.
    void DropFiles(HDROP drop) {
        if (IsBusy()) {
            DragFinish(drop);
            MessageBeep(MB_ICONWARNING);
            return;
        }
        Busy busy(*this);
        DropFilesNow(drop);
    }

    void DropFilesNow(HDROP drop) {
        char path[kPathBuffer] = {};
        const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        strcpy(path, DroppedPath(drop, 0).c_str());
        if (count == 1 && HasArchiveExtension(path)) {
            strcpy(OpenArchivePath, path);
            OpenArchive();
            DragFinish(drop);
            return;
        }
        if (ArchiveIsOpen) {
            memcpy(TargetArchivePath, OpenArchivePath, sizeof(TargetArchivePath));
        } else if (MessageBoxA(Window(), "Would you like to create a new archive?", AppCaption,
                               MB_YESNO | MB_ICONQUESTION) != IDYES ||
                   RunEncryptOptionsDialog(Window()) != 1) {
            DragFinish(drop);
            return;
        }
        std::vector<std::string> items;
        for (UINT i = 0; i < count; ++i)
            items.push_back(DroppedPath(drop, i));
        DragFinish(drop);
        // The walk stops on a cancel request: one left by an older job is not this one's.
        RunState = AddFiles;
        std::string root;
        bool prepared = false;
        {
            DropNotices notices(Window());
            prepared = PrepareDroppedItems(items, root, &notices);
        }
        if (!prepared || PendingFiles.Count == 0) {
            FilePack().Destroy(PendingFiles);  // no writer takes it over
            return;
        }
        RunState = AddFiles;
        StartJob(Win32Job::AddFiles, root.c_str(), Window());
        RunState = Listing;
        if (StartJob(Win32Job::List, TargetArchivePath, Window()) != 1)
            Close();
    }

    void DoubleClick() {
        MsgBox("Not Implemented.");
        const int selected =
            int(SendMessageA(hMainList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
        MessageBoxA(Window(), IntChar(selected).c_str(), AppCaption, MB_OK);
    }

    void SortByColumn(int column) {
        ClickSortColumn(column, SortColumn, SortDirection);
        char heading[65] = {};
        LVCOLUMNA info = {};
        info.mask = LVCF_TEXT;
        info.pszText = heading;
        info.cchTextMax = sizeof(heading) - 1;
        if (!SendMessageA(hMainList, LVM_GETCOLUMNA, WPARAM(column), LPARAM(&info)))
            return;
        const SortKind kind = SortKindOfHeading(heading);
        if (kind == kSortNone)
            return;
        InsertQueuedRows();
        // The selection stays with its rows.
        std::vector<uint32_t> selected;
        for (size_t index : SelectedIndices()) {
            selected.push_back(Rows().IdAt(index));
            SetSelected(index, false);
        }
        Rows().Sort(column, kind, SortDirection == kSortDescending);
        for (size_t index : Rows().IndicesOf(selected))
            SetSelected(WPARAM(index), true);
        InvalidateRect(hMainList, nullptr, FALSE);
    }

    // The toolbar's tooltips show the buttons' labels and their keys.
    static bool ShowToolTip(const NMHDR& header) {
        if (header.code != TTN_GETDISPINFOA)
            return false;
        auto& info = const_cast<NMTTDISPINFOA&>(reinterpret_cast<const NMTTDISPINFOA&>(header));
        if (header.idFrom < UINT_PTR(IDC_TB_NEW) || header.idFrom > UINT_PTR(IDC_TB_EXIT))
            return false;
        info.lpszText = const_cast<char*>(kToolbarTips[header.idFrom - IDC_TB_NEW]);
        info.hinst = nullptr;
        return true;
    }

    INT_PTR OnNotify(const NMHDR& header) {
        if (ShowToolTip(header))
            return TRUE;
        if (header.idFrom != IDC_MAIN_LIST)
            return FALSE;
        if (header.code == LVN_GETDISPINFOA)
            FillCell(*reinterpret_cast<NMLVDISPINFOA*>(const_cast<NMHDR*>(&header)));
        else if (header.code == LVN_GETDISPINFOW)
            FillCell(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header)));
        else if (header.code == NM_DBLCLK)
            DoubleClick();
        else if (header.code == LVN_COLUMNCLICK)
            SortByColumn(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
        return TRUE;
    }

    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_DROPFILES:
                DropFiles(HDROP(wParam));
                return TRUE;
            case WM_NOTIFY:
                return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
            case WM_NOTIFYFORMAT:
                if (HWND(wParam) != hMainList || lParam != NF_QUERY)
                    return FALSE;
                SetWindowLongPtrA(Window(), DWLP_MSGRESULT, NFR_UNICODE);
                return TRUE;
            // The listing's image list changes, sent by the worker, made here between paints.
            case kMainAddTypeImage: {
                const int index = hMainImages ? ImageList_AddIcon(hMainImages, HICON(lParam)) : -1;
                SetWindowLongPtrA(Window(), DWLP_MSGRESULT, index);
                return TRUE;
            }
            case kMainClearListing:
                ClearListing();
                return TRUE;
            case kMainFlushRows:
                InsertQueuedRows();
                return TRUE;
            case kMainSelectedPositions:
                *reinterpret_cast<std::vector<uint64_t>*>(lParam) = SelectedItemPositions();
                return TRUE;
            case WM_TIMER:
                if (wParam == kRowsTimer)
                    InsertQueuedRows();
                return TRUE;
            case WM_SIZE:
                Layout(LOWORD(lParam), HIWORD(lParam));
                return TRUE;
            case WM_CTLCOLORDLG:
                return INT_PTR(BackgroundBrush());
        }
        return FALSE;
    }
};

}  // namespace

bool QueueListRow(const ListRow& row, const JobControl* job) {
    if (!hMainWnd)
        return false;
    ShownRow queued(ListingColumns(row), row.image, row.position, ModifiedSortKey(row));
    std::lock_guard<std::mutex> lock(Feed().mutex);
    if (job && job->stop.load())
        return false;
    Feed().rows.push_back(std::move(queued));
    return true;
}

// Callable from another thread, which waits while the window's thread fills the vector; without a
// window it returns none.
std::vector<uint64_t> SelectedPositions() {
    std::vector<uint64_t> positions;
    if (hMainWnd)
        SendMessageA(hMainWnd, kMainSelectedPositions, 0, LPARAM(&positions));
    return positions;
}

INT_PTR RunMainWindow() {
    BackgroundBrush();
    MainWindow window;
    const INT_PTR result = window.Run(IDD_MAIN, nullptr);
    // Run returns after the window has closed; the cleared handles make QueueListRow refuse rows
    // and SelectedPositions return none.
    hMainWnd = hMainList = hMainStatus = hMainToolbar = nullptr;
    return result;
}
