#include "ui/win32/progress_dialog.h"

#include <cstring>

#include "app/app_values.h"
#include "archive/job_values.h"
#include "res/resource.h"
#include "ui/win32/dialog_base.h"
#include "ui/win32/job_start.h"
#include "ui/win32/kolvex_window.h"
#include "ui/win32/main_window.h"
#include "ui/win32/module.h"
#include "ui/win32/prompts.h"

HWND hListProgressDlg, hListStatusText, hListFilesBar;
HWND hWorkProgressDlg, hWorkStatusText, hWorkActionText, hWorkFilesBar, hWorkFileBar;
int WorkProgressClip;

namespace {

// Posted by the worker: the dialog ends itself on its own thread.
constexpr UINT kEndJobDialog = WM_APP + 1;

// Checks every millisecond until the window is visible, then brings it to the front.
bool WaitForWindow(HWND window) {
    while (IsWindow(window) && !IsWindowVisible(window))
        Sleep(1);
    SetForegroundWindow(window);
    return IsWindow(window) != FALSE;
}

UINT IconStyle(MessageIcon icon) {
    return icon == MessageIcon::Information ? MB_ICONINFORMATION : MB_ICONWARNING;
}

// What both dialogs answer on the worker's behalf; the main window's list supplies the
// selection of a selective extraction.
class Win32View : public ProgressView {
  public:
    uint32_t SelectedRowCount() override {
        return uint32_t(SendMessageA(hMainList, LVM_GETSELECTEDCOUNT, 0, 0));
    }

    bool NextSelectedRow(int afterRow, int& row, std::string& position) override {
        const LRESULT next =
            SendMessageA(hMainList, LVM_GETNEXTITEM, WPARAM(afterRow), LVNI_SELECTED);
        if (next < 0 || !hMainList)
            return false;
        char text[kPathBuffer] = {};
        LVITEMA item = {};
        item.iSubItem = 9;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(hMainList, LVM_GETITEMTEXTA, WPARAM(next), LPARAM(&item));
        row = int(next);
        position = text;
        return true;
    }

    void SetMainCaption(const std::string& caption) override {
        if (hMainWnd)
            Set_Text(hMainWnd, caption.c_str());
    }
};

class ListJobView final : public Win32View {
  public:
    bool WaitForWindow() override { return ::WaitForWindow(hListProgressDlg); }
    void EndDialog(int result) override {
        PostMessageA(hListProgressDlg, kEndJobDialog, result, 0);
    }
    void SetStatusText(const std::string& text) override {
        Set_Text(hListStatusText, text.c_str());
    }
    void SetFilesRange(uint32_t maximum) override {
        SendMessageA(hListFilesBar, PBM_SETRANGE32, 0, LPARAM(maximum));
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        MessageBoxA(hListProgressDlg, text.c_str(), AppCaption, MB_OK | IconStyle(icon));
    }
    OverwriteAnswer AskOverwrite(const std::string&) override { return OverwriteAnswer::No; }

    void ClearListing() override {
        SendMessageA(hMainList, LVM_DELETEALLITEMS, 0, 0);
        if (hMainWnd)
            SendMessageA(hMainWnd, kMainClearImages, 0, 0);
    }

    int AddTypeImage(const std::string& iconFile, int iconIndex) override {
        HICON small = nullptr;
        ExtractIconExA(iconFile.c_str(), iconIndex, nullptr, &small, 1);
        if (!small)
            return -1;
        // The list is changed on the window's thread, never while it paints from it.
        const int index =
            hMainWnd ? int(SendMessageA(hMainWnd, kMainAddTypeImage, 0, LPARAM(small))) : -1;
        DestroyIcon(small);
        return index;
    }

    void InsertRowAtTop(const ListRow& row) override {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = 0;
        item.pszText = const_cast<char*>(row.columns[0].c_str());
        item.iImage = row.image;
        item.lParam = LPARAM(row.itemData);
        const LRESULT index = SendMessageA(hMainList, LVM_INSERTITEMA, 0, LPARAM(&item));
        if (index < 0)
            return;
        for (int column = 1; column < 10; ++column) {
            LVITEMA sub = {};
            sub.iSubItem = column;
            sub.pszText = const_cast<char*>(row.columns[column].c_str());
            SendMessageA(hMainList, LVM_SETITEMTEXTA, WPARAM(index), LPARAM(&sub));
        }
    }

    void SetListingTotals(const std::string& part0, const std::string& part1) override {
        SendMessageA(hMainStatus, SB_SETTEXTA, 0, LPARAM(part0.c_str()));
        SendMessageA(hMainStatus, SB_SETTEXTA, 1, LPARAM(part1.c_str()));
    }
};

class WorkJobView final : public Win32View {
  public:
    bool WaitForWindow() override { return ::WaitForWindow(hWorkProgressDlg); }
    void EndDialog(int result) override {
        PostMessageA(hWorkProgressDlg, kEndJobDialog, result, 0);
    }
    void SetActionText(const std::string& text) override {
        Set_Text(hWorkActionText, text.c_str());
    }
    void SetStatusText(const std::string& text) override {
        Set_Text(hWorkStatusText, text.c_str());
    }
    void SetFilesRange(uint32_t maximum) override {
        SendMessageA(hWorkFilesBar, PBM_SETRANGE32, 0, LPARAM(maximum));
    }
    void SetFileBar(int percent) override {
        SendMessageA(hWorkFileBar, PBM_SETPOS, WPARAM(percent), 0);
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        MessageBoxA(hWorkProgressDlg, text.c_str(), AppCaption, MB_OK | IconStyle(icon));
    }
    // Runs the prompt here, on the worker thread, owned by the dialog, which keeps running.
    OverwriteAnswer AskOverwrite(const std::string& storedName) override {
        strncpy(OverwriteFileName, storedName.c_str(), sizeof(OverwriteFileName) - 1);
        OverwriteFileName[sizeof(OverwriteFileName) - 1] = '\0';
        return OverwriteAnswer(int(RunOverwritePrompt(hWorkProgressDlg)));
    }
};

ListJobView listView;
WorkJobView workView;

// What both dialogs share: the end request, the timer and the yield on every other message.
class ProgressDialog : public DialogBase {
  public:
    using DialogBase::DialogBase;

  protected:
    virtual void OnTimer() = 0;

    INT_PTR AfterCentre() override {
        ResumeJobThread();
        SetTimer(Window(), 0, 100, nullptr);
        return TRUE;
    }

    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message == kEndJobDialog) {
            ::EndDialog(Window(), INT_PTR(wParam));
            return TRUE;
        }
        if (message == WM_TIMER) {
            OnTimer();
            return FALSE;
        }
        Sleep(0);
        return FALSE;
    }

    // The cancel request: the button is disabled and the job stops at its next check.
    void RequestCancel() {
        EnableWindow(Item(IDC_PR_CANCEL), FALSE);
        Set_Text(Item(IDC_PR_STATUS), "Please wait... Cancelling.");
        RunState = CancelRequested;
    }
};

class ListProgressDialog final : public ProgressDialog {
  public:
    ListProgressDialog() : ProgressDialog(__DATE__, __TIME__) {}

  private:
    void PublishHandle(HWND window) override { hListProgressDlg = window; }

    void OnInit() override {
        hListStatusText = Item(IDC_PR_STATUS);
        hListFilesBar = Item(IDC_PR_FILES_BAR);
        SendMessageA(hListFilesBar, PBM_SETPOS, 0, 0);
    }

    void OnTimer() override {
        SendMessageA(hListFilesBar, PBM_SETPOS, WPARAM(JobProgress.load()), 0);
    }

    bool OnCommand(WPARAM wParam, LPARAM) override {
        if (wParam != IDC_PR_CANCEL)
            return false;
        if (RunState.load() == Idle)
            ::EndDialog(Window(), 0);
        else
            RequestCancel();
        return true;
    }
    // The list job runs on to its end.
};

class WorkProgressDialog final : public ProgressDialog {
  public:
    WorkProgressDialog() : ProgressDialog(__DATE__, __TIME__) {}

  private:
    void PublishHandle(HWND window) override {
        hWorkProgressDlg = window;
        FileProgress = 0.0f;
    }

    void OnInit() override {
        HWND area = Item(IDC_PR_ANIMATION_AREA);
        hWorkActionText = Item(IDC_PR_ACTION);
        hWorkFilesBar = Item(IDC_PR_FILES_BAR);
        hWorkFileBar = Item(IDC_PR_FILE_BAR);
        hWorkStatusText = Item(IDC_PR_STATUS);
        // Not centred, so that the control takes the size of the clip's frames.
        HWND animation = CreateWindowExA(
            0, ANIMATE_CLASSA, nullptr, WS_CHILD | ACS_TRANSPARENT | ACS_AUTOPLAY, 0, 0, 0, 0, area,
            HMENU(INT_PTR(IDC_PR_ANIMATION)), AppModule(), nullptr);
        SendMessageA(hWorkFileBar, PBM_SETRANGE32, 0, 100);
        const int32_t state = RunState.load();
        if (state == AddFiles)
            Set_Text(Item(IDC_PR_CANCEL), "Stop");
        const bool writing = state == EncryptFolder || state == EncryptFile || state == AddFiles;
        WorkProgressClip = writing ? IDR_CLIP_WRITE : IDR_CLIP_EXTRACT;
        SendMessageA(animation, ACM_OPENA, WPARAM(AppModule()),
                     LPARAM(MAKEINTRESOURCEA(WorkProgressClip)));
        ShowWindow(animation, SW_SHOW);
        SendMessageA(hWorkFilesBar, PBM_SETPOS, 0, 0);
    }

    void OnTimer() override {
        SendMessageA(hWorkFilesBar, PBM_SETPOS, WPARAM(JobProgress.load()), 0);
        SendMessageA(hWorkFileBar, PBM_SETPOS, WPARAM(int(FileProgress.load())), 0);
    }

    bool OnCommand(WPARAM wParam, LPARAM) override {
        if (wParam != IDC_PR_CANCEL)
            return false;
        RequestCancel();
        return true;
    }

    // The job goes on until it notices the request; its later texts have no visible effect.
    void OnClose() override {
        RunState = CancelRequested;
        ::EndDialog(Window(), 0);
    }
};

}  // namespace

ProgressView& ListProgressView() {
    return listView;
}

ProgressView& WorkProgressView() {
    return workView;
}

INT_PTR RunListProgressDialog(HWND owner) {
    ListProgressDialog dialog;
    return dialog.Run(IDD_LIST_PROGRESS, owner);
}

INT_PTR RunWorkProgressDialog(HWND owner) {
    WorkProgressDialog dialog;
    return dialog.Run(IDD_WORK_PROGRESS, owner);
}
