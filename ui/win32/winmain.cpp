// The Windows program's entry: start-up, the command line, and the shared launch with the
// Windows dialogs; then the wait for the last job.
#include "ui/win32/win32.h"

#include "app/app_values.h"
#include "app/cmdline.h"
#include "app/launch.h"
#include "platform/abrupt_removal.h"
#include "ui/win32/encrypt_options_dialog.h"
#include "ui/win32/job_start.h"
#include "ui/win32/kolvex_window.h"
#include "ui/win32/main_window.h"
#include "ui/win32/module.h"
#include "ui/win32/password_dialog.h"
#include "ui/win32/progress_dialog.h"

namespace {

class Win32FrontEnd final : public LaunchFrontEnd {
  public:
    bool RunPasswordDialog() override { return ::RunPasswordDialog(nullptr) == 1; }

    bool RunEncryptOptionsDialog() override { return ::RunEncryptOptionsDialog(nullptr) == 1; }

    ProgressView& ProgressDialog(int dialogId) override {
        (void)dialogId;  // one kind of view serves both dialogs
        return NewJobView();
    }

    void RunMainWindow() override { ::RunMainWindow(); }
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    CmdLine MyCmd;
    SetAppModule(instance);
    if (!InitializeApp()) {
        MyCmd.Destroy();
        return 1;
    }
    if (MyCmd.Parse()) {
        const CommandRequest request = InterpretCommandLine(MyCmd);
        if (!request.Error.empty()) {
            MsgBox(request.Error.c_str());
        } else {
            Win32FrontEnd frontEnd;
            LaunchRequest(request, frontEnd);
        }
    }
    WaitForLastJobThread();
    // A job the program was closed during leaves none of its temporary files behind.
    RemoveRegisteredFiles();
    MyCmd.Destroy();
    return UninitializeApp() ? 0 : 1;
}
