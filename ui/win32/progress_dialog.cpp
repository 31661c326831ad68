#include "ui/win32/progress_dialog.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "app/app_values.h"
#include "app/worker_thread.h"
#include "archive/archive_reader.h"
#include "archive/block_cipher.h"
#include "archive/job_values.h"
#include "res/resource.h"
#include "ui/shared/dialog_logic.h"
#include "ui/win32/dialog_base.h"
#include "ui/win32/job_start.h"
#include "ui/win32/kolvex_window.h"
#include "ui/win32/main_window.h"
#include "ui/win32/module.h"
#include "ui/win32/prompts.h"
#include "ui/win32/shown_text.h"

HWND hListProgressDlg, hListStatusText, hListFilesBar;
HWND hWorkProgressDlg, hWorkStatusText, hWorkActionText, hWorkFilesBar, hWorkFileBar;
int WorkProgressClip;

namespace {

// Posted by the worker: the dialog ends itself on its own thread.
constexpr UINT kEndJobDialog = WM_APP + 1;
// The dialog shows the job's new texts at this pace: soon enough that a job's last text is read
// during its pause, and with no call from the worker (under Wine every posted message and every
// repaint costs a trip to the server that the worker's file calls wait behind).
constexpr UINT_PTR kTextsTimer = 1;
constexpr UINT kTextsPeriodMs = 25;

// "3 of 13 files extracted."
std::string RestoredCountText(uint32_t restored, uint32_t files) {
    return GroupedNumber(restored) + " of " + GroupedNumber(files) + " files extracted.";
}

UINT IconStyle(MessageIcon icon) {
    return icon == MessageIcon::Information ? MB_ICONINFORMATION : MB_ICONWARNING;
}

// One job's view. The worker writes what the dialog should show; the dialog shows it on its own
// thread at each tick of its texts timer, the last text of each kind. A job that a newer one has
// replaced (ThisJobStopped on its thread) no longer touches the main window.
class JobDialogView final : public ProgressView {
  public:
    // The controls of the dialog bound to this view, set on the dialog's thread.
    struct Controls {
        HWND dialog = nullptr, status = nullptr, action = nullptr, filesBar = nullptr,
             fileBar = nullptr;
        bool extracting = false;  // the job restores files: its end tells how many
    };

    void Bind(const Controls& controls) {
        std::lock_guard<std::mutex> lock(mutex_);
        controls_ = controls;
    }
    // WM_DESTROY: the dialog is gone; what the job still writes has no visible effect.
    void Unbind() {
        std::lock_guard<std::mutex> lock(mutex_);
        controls_ = Controls();
    }
    bool Bound() {
        std::lock_guard<std::mutex> lock(mutex_);
        return controls_.dialog != nullptr;
    }

    // On the dialog's thread: the texts, the range and the file bar written since the last call.
    void ShowPending() {
        Pending pending;
        Controls controls;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending = std::move(pending_);
            pending_ = Pending();
            controls = controls_;
        }
        if (pending.hasStatus)
            SetShownText(controls.status, pending.status);
        if (pending.hasAction && controls.action)
            Set_Text(controls.action, pending.action.c_str());
        if (pending.hasRange)
            SendMessageA(controls.filesBar, PBM_SETRANGE32, 0, LPARAM(pending.range));
        if (pending.fileBar >= 0 && controls.fileBar)
            SendMessageA(controls.fileBar, PBM_SETPOS, WPARAM(pending.fileBar), 0);
    }

    bool WaitForWindow() override {
        const HWND window = Dialog();
        while (IsWindow(window) && !IsWindowVisible(window))
            Sleep(1);
        SetForegroundWindow(window);
        return IsWindow(window) != FALSE;
    }
    void EndDialog(const JobOutcome& outcome) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (controls_.dialog)
            PostMessageA(controls_.dialog, kEndJobDialog, WPARAM(outcome.result), 0);
    }
    void SetStatusText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.status = text;
        pending_.hasStatus = true;
    }
    void SetActionText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.action = text;
        pending_.hasAction = true;
    }
    void SetFilesRange(uint32_t maximum) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.range = maximum;
        pending_.hasRange = true;
        files_ = maximum;
    }
    // An extraction says how many of its files it restored: in the dialog when it was
    // cancelled (under "Cancelled."), and in the main window's status bar once it has ended.
    void ShowOutcome(const JobOutcome& outcome) override {
        uint32_t files = 0;
        std::vector<std::string> leftOut;
        size_t leftOutCount = 0;
        bool extracting = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            extracting = controls_.extracting;
            files = files_;
            leftOut.swap(leftOut_);
            leftOutCount = leftOutCount_;
            leftOutCount_ = 0;
        }
        if (leftOutCount > 0)
            ShowMessage(LeftOutSummary(leftOut, leftOutCount), MessageIcon::Warning);
        if (!extracting)
            return;
        const std::string count = RestoredCountText(outcome.extract.restoredFiles, files);
        if (outcome.cancelled)
            SetStatusText(count);
        if (hMainStatus && !ThisJobStopped()) {
            const std::string text = outcome.cancelled ? "Cancelled: " + count : count;
            SendMessageA(hMainStatus, SB_SETTEXTA, 0, LPARAM(text.c_str()));
        }
    }
    void SetFileBar(int percent) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.fileBar = percent;
    }

    // A password the archive refused is not offered again: the next password dialog starts
    // empty (it shows the password used last only while that one opened its archive).
    void Report(MessageKind kind, const std::string& text) override {
        if (kind == MessageKind::NotPacked) {  // told once, in one summary at the job's end
            std::lock_guard<std::mutex> lock(mutex_);
            if (leftOut_.size() < kLeftOutShown)
                leftOut_.push_back(text);
            ++leftOutCount_;
            return;
        }
        ShowMessage(text, IconOf(kind));
        if (kind == MessageKind::WrongKey && !ThisJobStopped())
            WipeBytes(Password, sizeof(Password));
    }

    void ShowMessage(const std::string& text, MessageIcon icon) override {
        if (ThisJobStopped() && !Bound())
            return;  // replaced or closed: nobody waits for this job's word any more
        HWND owner = Dialog();
        ShownMessageBox(owner ? owner : hMainWnd, text, MB_OK | IconStyle(icon));
    }
    // Runs the prompt here, on the worker thread, owned by the dialog, which keeps running.
    OverwriteAnswer AskOverwrite(const std::string& storedName) override {
        const HWND owner = Dialog();
        if (!owner)
            return OverwriteAnswer::No;  // the dialog is gone and the job is stopping
        strncpy(OverwriteFileName, storedName.c_str(), sizeof(OverwriteFileName) - 1);
        OverwriteFileName[sizeof(OverwriteFileName) - 1] = '\0';
        return OverwriteAnswerOfButton(RunOverwritePrompt(owner));
    }

    // The main window's list: the selection of a selective extraction.
    std::vector<uint64_t> SelectedPositions() override { return ::SelectedPositions(); }

    void SetMainCaption(const std::string& caption) override {
        if (hMainWnd && !ThisJobStopped())
            Set_Text(hMainWnd, caption.c_str());
    }
    void ClearListing() override {
        if (hMainWnd && !ThisJobStopped())
            SendMessageA(hMainWnd, kMainClearListing, 0, 0);
    }
    int AddTypeImage(const std::string& iconFile, int iconIndex) override {
        if (!hMainWnd || ThisJobStopped())
            return -1;
        HICON small = nullptr;
        ExtractIconExA(iconFile.c_str(), iconIndex, nullptr, &small, 1);
        if (!small)
            return -1;
        // The image list is changed on the window's thread, never while the list paints.
        const int index = int(SendMessageA(hMainWnd, kMainAddTypeImage, 0, LPARAM(small)));
        DestroyIcon(small);
        return index;
    }
    void InsertRowAtTop(const ListRow& row) override { QueueListRow(row, ThisJobControl); }
    void SetListingTotals(const std::string& part0, const std::string& part1) override {
        if (!hMainWnd || ThisJobStopped())
            return;
        // Every row is in the list before the totals are.
        SendMessageA(hMainWnd, kMainFlushRows, 0, 0);
        SendMessageA(hMainStatus, SB_SETTEXTA, 0, LPARAM(part0.c_str()));
        SendMessageA(hMainStatus, SB_SETTEXTA, 1, LPARAM(part1.c_str()));
    }

  private:
    struct Pending {
        std::string status, action;
        bool hasStatus = false, hasAction = false, hasRange = false;
        uint32_t range = 0;
        int fileBar = -1;
    };

    HWND Dialog() {
        std::lock_guard<std::mutex> lock(mutex_);
        return controls_.dialog;
    }

    std::mutex mutex_;
    Controls controls_;
    Pending pending_;
    uint32_t files_ = 0;                // the job's files, as its range says
    std::vector<std::string> leftOut_;  // the first files a pack left out, for its summary
    size_t leftOutCount_ = 0;
};

// Views whose job or dialog may still use them, and the one the next dialog binds to.
struct ViewRegistry {
    std::vector<std::shared_ptr<JobDialogView>> views;
    std::shared_ptr<JobDialogView> next;
    std::vector<std::shared_ptr<JobControl>> controls;  // parallel to views; null until bound
};
ViewRegistry& Views() {
    static ViewRegistry registry;
    return registry;
}

// Drops the views no thread and no dialog uses any more.
void PruneViews() {
    ViewRegistry& registry = Views();
    for (size_t i = 0; i < registry.views.size();) {
        const auto& view = registry.views[i];
        const auto& control = registry.controls[i];
        const bool inUse =
            view == registry.next || view.use_count() > 1 || (control && control->running.load());
        if (inUse) {
            ++i;
            continue;
        }
        registry.views.erase(registry.views.begin() + long(i));
        registry.controls.erase(registry.controls.begin() + long(i));
    }
}

// The view the dialog about to run binds to, with the job thread it belongs to.
std::shared_ptr<JobDialogView> TakeNextView() {
    ViewRegistry& registry = Views();
    std::shared_ptr<JobDialogView> view = std::move(registry.next);
    registry.next.reset();
    if (!view)
        return std::make_shared<JobDialogView>();  // a dialog run without a job
    for (size_t i = 0; i < registry.views.size(); ++i) {
        if (registry.views[i] == view && !registry.controls[i])
            registry.controls[i] = JobThread.LatestControl();
    }
    return view;
}

// What both dialogs share: the bound view, the end request, the timer and the yield on every
// other message.
class ProgressDialog : public DialogBase {
  public:
    ProgressDialog() : view_(TakeNextView()) {}

  protected:
    virtual void OnTimer() = 0;

    JobDialogView& View() { return *view_; }

    INT_PTR AfterCentre() override {
        ResumeJobThread();
        SetTimer(Window(), 0, 100, nullptr);
        SetTimer(Window(), kTextsTimer, kTextsPeriodMs, nullptr);
        return TRUE;
    }

    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM) override {
        switch (message) {
            case kEndJobDialog:
                view_->ShowPending();
                ::EndDialog(Window(), INT_PTR(wParam));
                return TRUE;
            case WM_TIMER:
                view_->ShowPending();
                OnTimer();
                return FALSE;
            case WM_DESTROY:
                view_->Unbind();
                return FALSE;
        }
        Sleep(0);
        return FALSE;
    }

    // The cancel request: the button is disabled and the job stops at its next check. A second
    // request changes nothing.
    void RequestCancel() {
        if (!IsWindowEnabled(Item(IDC_PR_CANCEL)))
            return;
        EnableWindow(Item(IDC_PR_CANCEL), FALSE);
        Set_Text(Item(IDC_PR_STATUS), "Please wait... Cancelling.");
        RunState = CancelRequested;
    }

  private:
    std::shared_ptr<JobDialogView> view_;
};

class ListProgressDialog final : public ProgressDialog {
  private:
    void PublishHandle(HWND window) override { hListProgressDlg = window; }

    void OnInit() override {
        hListStatusText = Item(IDC_PR_STATUS);
        hListFilesBar = Item(IDC_PR_FILES_BAR);
        SendMessageA(hListFilesBar, PBM_SETPOS, 0, 0);
        JobDialogView::Controls controls;
        controls.dialog = Window();
        controls.status = hListStatusText;
        controls.filesBar = hListFilesBar;
        View().Bind(controls);
    }

    void OnTimer() override {
        SendMessageA(hListFilesBar, PBM_SETPOS, WPARAM(JobProgress.load()), 0);
    }

    bool OnCommand(WPARAM wParam, LPARAM) override {
        if (wParam != IDC_PR_CANCEL)
            return false;
        CancelOrEnd();
        return true;
    }
    // The close box (and Alt+F4) is a Cancel: the dialog stays until the listing has stopped.
    void OnClose() override { CancelOrEnd(); }

    void CancelOrEnd() {
        if (RunState.load() == Idle)
            ::EndDialog(Window(), 0);
        else
            RequestCancel();
    }
};

class WorkProgressDialog final : public ProgressDialog {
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
        JobDialogView::Controls controls;
        controls.dialog = Window();
        controls.status = hWorkStatusText;
        controls.action = hWorkActionText;
        controls.filesBar = hWorkFilesBar;
        controls.fileBar = hWorkFileBar;
        controls.extracting = state == ExtractAll || state == ExtractSelected;
        View().Bind(controls);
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

    // The close box (and Alt+F4) is a Cancel: the job stops at its next check and shows
    // "Cancelled." and what it did before it ends the dialog. With no job running any more
    // the dialog ends at once.
    void OnClose() override {
        if (RunState.load() == Idle)
            ::EndDialog(Window(), 0);
        else
            RequestCancel();
    }
};

}  // namespace

ProgressView& NewJobView() {
    PruneViews();
    ViewRegistry& registry = Views();
    auto view = std::make_shared<JobDialogView>();
    registry.views.push_back(view);
    registry.controls.push_back(nullptr);
    registry.next = view;
    return *view;
}

INT_PTR RunListProgressDialog(HWND owner) {
    ListProgressDialog dialog;
    return dialog.Run(IDD_LIST_PROGRESS, owner);
}

INT_PTR RunWorkProgressDialog(HWND owner) {
    WorkProgressDialog dialog;
    return dialog.Run(IDD_WORK_PROGRESS, owner);
}
