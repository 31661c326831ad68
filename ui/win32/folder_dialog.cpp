/*
 * Keeps a folder edit box and a folder tree working together for the dialogs built on it. A
 * derived dialog calls InitializeTree during its set-up, offers its commands to OnFolderCommand
 * first, and closes through EndWith.
 */
#include "ui/win32/folder_dialog.h"

#include "archive/archive_extractor.h"
#include "res/resource.h"
#include "ui/shared/folder_paths.h"
#include "ui/win32/kolvex_window.h"
#include "ui/win32/prompts.h"

bool FolderDialog::InitializeTree() {
    return tree_.Initialize(Item(IDC_FOLDER_TREE), Item(confirmId_), Item(IDC_FOLDER_EDIT));
}

void FolderDialog::EndWith(INT_PTR result) {
    // EndDialog only marks the dialog for closing, so the window still exists while the tree is
    // cleared.
    EndDialog(Window(), result);
    tree_.Clear();
}

INT_PTR FolderDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return tree_.HandleNotify(Window(), message, wParam, lParam) ? TRUE : FALSE;
}

bool FolderDialog::OnFolderCommand(WPARAM wParam) {
    if (wParam == IDC_GO) {
        Go();
        return true;
    }
    if (wParam == IDC_NEW_FOLDER) {
        NewFolder();
        return true;
    }
    return false;
}

void FolderDialog::Go() {
    char folder[256];
    if (Get_TextEx(Item(IDC_FOLDER_EDIT), folder, 255) > 0)
        tree_.SelectPath(folder);
}

void FolderDialog::NewFolder() {
    char folder[256];
    if (Get_TextEx(Item(IDC_FOLDER_EDIT), folder, 255) == 0)
        return;
    // Any result but 1 leaves disk and tree as they were.
    if (RunNewFolderPrompt(Window()) != 1)
        return;
    const std::string sNewPath = JoinNewFolderPath(folder, NewFolderName);
    CreateFolderPath(sNewPath.c_str());
    // The tree is rebuilt so that it can show the new folder before that folder is selected.
    tree_.Clear();
    InitializeTree();
    tree_.SelectPath(sNewPath.c_str());
}
