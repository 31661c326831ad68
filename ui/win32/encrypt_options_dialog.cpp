/*
 * Collects the settings for a new archive and hands them to the job through process-wide values.
 * OnInit fills the controls from the saved defaults and the current Password, then proposes a
 * folder and name. While the user types, repaints of the edit boxes drive the strength meter.
 * Encrypt checks the input first and only then writes the shared values, saves the choices as
 * defaults and ends the dialog with 1.
 */
#include "ui/win32/encrypt_options_dialog.h"

#include <cstring>
#include <string>

#include "app/app_values.h"
#include "app/new_archive_options.h"
#include "archive/job_values.h"
#include "base/kolvex.h"
#include "res/resource.h"
#include "ui/shared/dialog_logic.h"
#include "ui/win32/folder_dialog.h"
#include "ui/win32/kolvex_window.h"

// Holds the window only while the dialog runs: PublishHandle sets it and RunEncryptOptionsDialog
// clears it.
HWND hEncryptOptionsDlg;

namespace {

constexpr int kAdvancedControls[5] = {IDC_EO_ADVANCED_GROUP, IDC_EO_TIMESTAMPS, IDC_EO_ATTRIBUTES,
                                      IDC_EO_CRCS, IDC_EO_PATHS};

class EncryptOptionsDialog final : public FolderDialog {
  public:
    EncryptOptionsDialog() : FolderDialog(IDC_EO_ENCRYPT) {}

  private:
    // Reads RunState on each call, so it has to keep its value while the dialog is open for the
    // controls, the applied choice and the saved defaults to agree.
    bool OneFile() const { return RunState.load() == EncryptFile; }

    void PublishHandle(HWND window) override { hEncryptOptionsDlg = window; }

    void OnInit() override {
        // Encrypt reads at most the same number of characters, so a password is never cut silently
        // between box and buffer.
        SendMessageA(Item(IDC_EO_PASSWORD), EM_LIMITTEXT, kPasswordMaximum, 0);
        SendMessageA(Item(IDC_EO_CONFIRM), EM_LIMITTEXT, kPasswordMaximum, 0);
        // Matches the scale of StrengthBarPosition, which passes 100 for more than 56 characters;
        // the control then stays at its end.
        SendMessageA(Item(IDC_EO_METER), PBM_SETRANGE32, 0, 100);
        const NewArchiveChoice saved = ReadSavedDefaults(OneFile());
        HWND level = Item(IDC_EO_LEVEL);
        for (const char* text : kLevelTexts)
            SendMessageA(level, CB_ADDSTRING, 0, LPARAM(text));
        // CB_SETCURSEL takes a position, so saved.level must count in the order the texts were
        // added; reordering kLevelTexts would select another level. The algorithm box below
        // depends on its table in the same way.
        SendMessageA(level, CB_SETCURSEL, WPARAM(saved.level), 0);
        HWND algorithm = Item(IDC_EO_ALGORITHM);
        for (const AlgorithmEntry& entry : kAlgorithmEntries)
            SendMessageA(algorithm, CB_ADDSTRING, 0, LPARAM(entry.text));
        SendMessageA(algorithm, CB_SETCURSEL, WPARAM(saved.algorithm), 0);

        CheckDlgButton(Window(), IDC_EO_TIMESTAMPS, saved.timeStamps ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(Window(), IDC_EO_ATTRIBUTES, saved.attributes ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(Window(), IDC_EO_CRCS, saved.crcs ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(Window(), IDC_EO_PATHS, saved.savePaths ? BST_CHECKED : BST_UNCHECKED);
        // For a single file the box keeps its saved state but cannot be changed; Encrypt still
        // reads it.
        if (OneFile())
            EnableWindow(Item(IDC_EO_PATHS), FALSE);

        Set_Text(Item(IDC_EO_PASSWORD), Password);
        Set_Text(Item(IDC_EO_CONFIRM), Password);
        // The tree has to be set up before Propose, which selects a folder in it.
        InitializeTree();
        Propose();
    }

    // The archive's folder and name from the target, the source or the Desktop.
    void Propose() {
        // An archive path chosen earlier takes precedence over OpenArchivePath; the Desktop is
        // looked up only when both are empty.
        if (TargetArchivePath[0] != '\0')
            strcpy(OpenArchivePath, TargetArchivePath);
        std::string desktop;
        if (OpenArchivePath[0] == '\0') {
            char path[kPathBuffer];
            if (CFolderTree::GetDesktopFolder(path)) {
                desktop = path;
                Tree().SelectPath(path);
            }
        }
        const ArchiveProposal proposal = ProposeArchive("", OpenArchivePath, desktop, IsDirectory);
        strncpy(OpenArchivePath, proposal.basis.c_str(), kPathBuffer - 1);
        // strncpy writes no closing zero when the source fills the whole count.
        OpenArchivePath[kPathBuffer - 1] = '\0';
        Tree().SelectPath(proposal.folder.c_str());
        Set_Text(Item(IDC_EO_FILE_NAME), proposal.name.c_str());
    }

    // Works from the box that has the focus and asks only for its text length, so the password
    // itself is not copied. With 14 characters the bar stands at 25 and the text is " (112 Bits)".
    // When the focus is elsewhere, the meter keeps its last reading.
    void UpdateMeter() {
        HWND focus = GetFocus();
        if (focus != Item(IDC_EO_PASSWORD) && focus != Item(IDC_EO_CONFIRM))
            return;
        const int length = int(SendMessageA(focus, WM_GETTEXTLENGTH, 0, 0));
        SendMessageA(Item(IDC_EO_METER), PBM_SETPOS, WPARAM(StrengthBarPosition(length)), 0);
        Set_Text(Item(IDC_EO_BITS), StrengthBitsText(length).c_str());
    }

    void ToggleAdvanced() {
        char sAdvancedCap[26];
        Get_TextEx(Item(IDC_EO_ADVANCED), sAdvancedCap, 25);
        // The button's caption is the only record of whether the group is shown, so these texts
        // must match the caption in the dialog template; any other caption counts as expanded and
        // hides the controls.
        const bool show = _stricmp(sAdvancedCap, "Advanced >>") == 0;
        for (int id : kAdvancedControls)
            ShowWindow(Item(id), show ? SW_SHOW : SW_HIDE);
        Set_Text(Item(IDC_EO_ADVANCED), show ? "Advanced <<" : "Advanced >>");
    }

    void Say(const char* text) { MessageBoxA(Window(), text, AppCaption, MB_OK); }

    bool Checked(int id) const { return IsDlgButtonChecked(Window(), id) == BST_CHECKED; }

    // Each failed check returns with the dialog still open and before any shared value is written,
    // so the user can correct the input or cancel without a half-changed job.
    void Encrypt() {
        // The password copies live only until they are stored.
        char lsPassword1[kPasswordBuffer] = {};
        char lsPassword2[kPasswordBuffer] = {};
        // The destructor clears both buffers on every way out, including the early returns.
        // SecureZeroMemory is used because a plain memset of buffers about to go out of scope may
        // be optimised away.
        struct Wipe {
            char* a;
            char* b;
            ~Wipe() {
                SecureZeroMemory(a, kPasswordBuffer);
                SecureZeroMemory(b, kPasswordBuffer);
            }
        } wipe{lsPassword1, lsPassword2};
        const int length1 = Get_TextEx(Item(IDC_EO_PASSWORD), lsPassword1, kPasswordMaximum);
        const int length2 = Get_TextEx(Item(IDC_EO_CONFIRM), lsPassword2, kPasswordMaximum);
        if (!PasswordLengthAccepted(length1) || !PasswordLengthAccepted(length2)) {
            Say(kMsgPasswordTwice);
            return;
        }
        if (strcmp(lsPassword1, lsPassword2) != 0) {
            Say(kMsgPasswordsDiffer);
            return;
        }
        char sSaveToLocation[kPathBuffer];
        char sSaveToFile[kPathBuffer];
        Get_TextEx(Item(IDC_FOLDER_EDIT), sSaveToLocation, kPathBuffer - 1);
        Get_TextEx(Item(IDC_EO_FILE_NAME), sSaveToFile, kPathBuffer - 1);
        const std::string path = JoinArchivePath(sSaveToLocation, sSaveToFile);
        // Leaves one byte of kPathBuffer for the closing zero that strcpy adds below.
        if (path.size() > kPathBuffer - 1) {
            Say("The archive path is longer than 260 characters.");
            return;
        }
        // "No" is the default button, so pressing Enter does not agree to replace an archive. Any
        // answer but "Yes" returns to the dialog.
        if (FileAccess(path.c_str(), 0) &&
            MessageBoxA(Window(), kMsgArchiveExists, AppCaption,
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;

        // Copies the whole buffer, not just the text, so that the end of a longer earlier password
        // is overwritten too.
        memcpy(Password, lsPassword1, kPasswordBuffer);
        strcpy(TargetArchivePath, path.c_str());
        NewArchiveChoice choice;
        char lsCompressLevel[33];
        char lsEncryptionMethod[33];
        // The two choices are read back as texts and looked up by name, so the shown texts have to
        // stay the ones the lookups know.
        Get_TextEx(Item(IDC_EO_LEVEL), lsCompressLevel, 32);
        Get_TextEx(Item(IDC_EO_ALGORITHM), lsEncryptionMethod, 32);
        choice.level = LevelEntryNamed(lsCompressLevel);
        choice.algorithm = AlgorithmEntryNamed(lsEncryptionMethod);
        choice.timeStamps = Checked(IDC_EO_TIMESTAMPS);
        choice.attributes = Checked(IDC_EO_ATTRIBUTES);
        choice.crcs = Checked(IDC_EO_CRCS);
        choice.savePaths = Checked(IDC_EO_PATHS);
        ApplyNewArchiveChoice(choice, OneFile());
        WriteSavedDefaults(choice, OneFile());
        EndWith(1);
    }

    bool OnCommand(WPARAM wParam, LPARAM) override {
        // The shared folder buttons get the command first; what they do not handle falls through
        // to this dialog's own.
        if (OnFolderCommand(wParam))
            return true;
        // Compares all of wParam, not just its low word. A button click has notification code 0 in
        // the high word, so a click matches the bare id while other notifications do not.
        switch (wParam) {
            case IDC_EO_ADVANCED:
                ToggleAdvanced();
                return true;
            case IDC_HELP_BUTTON:
                MsgBox("Not Implemented.");
                return true;
            case IDC_EO_ENCRYPT:
                Encrypt();
                return true;
            case IDC_CANCEL:
                EndWith(0);
                return true;
        }
        return false;
    }

    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (FolderDialog::OnMessage(message, wParam, lParam))
            return TRUE;
        // An edit box sends this message whenever it is about to draw, which includes redrawing
        // after typing. The FALSE below leaves the colours to the default handling.
        if (message == WM_CTLCOLOREDIT)
            UpdateMeter();
        return FALSE;
    }
};

}  // namespace

INT_PTR RunEncryptOptionsDialog(HWND owner) {
    EncryptOptionsDialog dialog;
    // Run returns only once the dialog has ended, so the object can live on the stack.
    const INT_PTR result = dialog.Run(IDD_ENCRYPT_OPTIONS, owner);
    hEncryptOptionsDlg = nullptr;
    return result;
}
