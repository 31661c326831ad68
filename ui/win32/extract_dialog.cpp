/*
 * Asks where and what to extract and leaves the answer in process-wide values for the job. OnInit
 * bases the choice between all files and selected files on the main list, then points the tree at
 * the archive's folder. Decrypt validates the folder, stores the settings and ends the dialog with
 * 1; cancelling leaves them untouched.
 */
#include "ui/win32/extract_dialog.h"

#include <cstring>
#include <string>

#include "app/app_values.h"
#include "archive/job_values.h"
#include "res/resource.h"
#include "ui/shared/folder_paths.h"
#include "ui/win32/folder_dialog.h"
#include "ui/win32/kolvex_window.h"
#include "ui/win32/main_window.h"

HWND hExtractDlg;

namespace {

class ExtractDialog final : public FolderDialog {
  public:
    ExtractDialog() : FolderDialog(IDC_EX_DECRYPT) {}

  private:
    void PublishHandle(HWND window) override { hExtractDlg = window; }

    void OnInit() override {
        // Without a main list, or with nothing selected in it, the dialog falls back to all files
        // and disables the other choice, so ExtractSelected cannot be picked for an empty
        // selection.
        const bool selection = hMainList && SendMessageA(hMainList, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
        CheckDlgButton(Window(), IDC_EX_SELECTED, selection ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(Window(), IDC_EX_ALL, selection ? BST_UNCHECKED : BST_CHECKED);
        EnableWindow(Item(IDC_EX_SELECTED), selection ? TRUE : FALSE);

        char InitialDirectory[kPathBuffer] = {};
        GetCurrentDirectoryA(kPathBuffer - 1, InitialDirectory);
        Set_Text(Item(IDC_FOLDER_EDIT), InitialDirectory);
        // The tree is given its controls here, so this has to come before SelectPath.
        InitializeTree();
        // The archive's own folder: drive and directory of its path.
        const std::string archive = OpenArchivePath;
        const size_t cut = archive.find_last_of("\\/");
        // Keeps the separator: "C:\Data\a.kvx" gives "C:\Data\". A bare file name gives an empty
        // path.
        const std::string FullPath = cut == std::string::npos ? "" : archive.substr(0, cut + 1);
        Tree().SelectPath(FullPath.c_str());
    }

    void Decrypt() {
        char folder[kFolderBuffer];
        if (Get_TextEx(Item(IDC_FOLDER_EDIT), folder, kFolderBuffer - 1) == 0) {
            MessageBoxA(Window(), "You must specifiy a location to extract the files to.",
                        AppCaption, MB_OK);
            return;
        }
        // "D:\Out" becomes "D:\Out\". The limit leaves one byte of kFolderBuffer for the closing
        // zero that strcpy writes.
        const std::string stored = ExtractFolderFromText(folder, kFolderBuffer - 1);
        strcpy(ExtractFolder, stored.c_str());
        OverwriteExisting = IsDlgButtonChecked(Window(), IDC_EX_OVERWRITE) == BST_CHECKED;
        // RunState carries the choice to the caller, so it is set before the dialog ends.
        RunState = IsDlgButtonChecked(Window(), IDC_EX_SELECTED) == BST_CHECKED ? ExtractSelected
                                                                                : ExtractAll;
        EndWith(1);
    }

    bool OnCommand(WPARAM wParam, LPARAM) override {
        if (OnFolderCommand(wParam))
            return true;
        switch (wParam) {
            case IDC_EX_DECRYPT:
                Decrypt();
                return true;
            case IDC_CANCEL:
                EndWith(0);
                return true;
            case IDC_HELP_BUTTON:
                return true;  // no action
        }
        return false;
    }
};

}  // namespace

INT_PTR RunExtractDialog(HWND owner) {
    ExtractDialog dialog;
    const INT_PTR result = dialog.Run(IDD_EXTRACT, owner);
    // The window is gone by now, so the handle must not stay visible to other code.
    hExtractDlg = nullptr;
    return result;
}
