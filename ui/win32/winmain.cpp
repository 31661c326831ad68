// The Windows program's entry: start-up, the command line, the job's first dialog and thread,
// the main window, and the wait for the last job.
#include "ui/win32/win32.h"

#include <cstring>

#include "app/app_values.h"
#include "app/cmdline.h"
#include "archive/file_collection.h"
#include "archive/job_values.h"
#include "ui/win32/job_start.h"
#include "ui/win32/kolvex_window.h"
#include "ui/win32/main_window.h"
#include "ui/win32/module.h"
#include "ui/win32/password_dialog.h"

namespace {

// Prepares the one pending file of a one-file pack and gives its folder (with its backslash).
bool PrepareOneFile(const char* source, char* root) {
    char drive[_MAX_DRIVE], folder[_MAX_DIR], name[_MAX_FNAME], extension[_MAX_EXT];
    _splitpath(source, drive, folder, name, extension);
    snprintf(root, kPathBuffer, "%s%s", drive, folder);
    char fileName[kPathBuffer];
    snprintf(fileName, sizeof(fileName), "%s%s", name, extension);
    FilePack pack;
    if (!pack.Initialize(PendingFiles))
        return false;
    char scratch[kPathBuffer];
    const int length = int(strlen(root));
    return pack.AddFile(root, length, scratch, length, fileName, PendingFiles);
}

// Until the encrypt-options dialog arrives, a command-line pack needs /Password and /Target.
bool PackValuesGiven() {
    if (strlen(Password) >= 8 && TargetArchivePath[0] != '\0')
        return true;
    MsgBox("Packing from the command line needs /Password and /Target: in this version.");
    return false;
}

void LaunchRequest(const CommandRequest& request) {
    switch (request.Job) {
        case RequestJob::MainWindowOnly:
            RunMainWindow();
            return;
        case RequestJob::ListArchive:
            RunState = Listing;
            if (RunPasswordDialog(nullptr) != 1)
                return;
            if (!CreateJobThread(Win32Job::List, request.Source.c_str()))
                return;
            RunMainWindow();
            return;
        case RequestJob::ExtractArchive:
            RunState = ExtractAll;
            if (RunPasswordDialog(nullptr) != 1)
                return;
            RunMainWindow();
            return;
        case RequestJob::PackFolder:
            RunState = EncryptFolder;
            if (!PackValuesGiven() ||
                !CreateJobThread(Win32Job::EncryptFolder, request.Source.c_str()))
                return;
            RunMainWindow();
            return;
        case RequestJob::PackFile: {
            RunState = EncryptFile;
            char root[kPathBuffer];
            if (!PrepareOneFile(request.Source.c_str(), root) || !PackValuesGiven() ||
                !CreateJobThread(Win32Job::EncryptFile, root))
                return;
            RunMainWindow();
            return;
        }
    }
}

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
        if (!request.Error.empty())
            MsgBox(request.Error.c_str());
        else
            LaunchRequest(request);
    }
    WaitForLastJobThread();
    MyCmd.Destroy();
    return UninitializeApp() ? 0 : 1;
}
