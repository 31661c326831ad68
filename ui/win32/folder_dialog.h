// What the encrypt-options and extract dialogs share around their folder tree: the tree sees
// every notification first, "Go" selects the typed folder, "New folder" creates one through the
// new-folder prompt and selects it, and every way out clears the tree.
#pragma once

#include "ui/win32/dialog_base.h"
#include "ui/win32/folder_tree.h"

class FolderDialog : public DialogBase {
  public:
    explicit FolderDialog(int confirmId) : confirmId_(confirmId) {}

    CFolderTree& Tree() { return tree_; }

  protected:
    // Binds the tree to the dialog's tree, confirm button and folder box.
    bool InitializeTree();
    // "Go" and "New folder"; true when `wParam` was one of them.
    bool OnFolderCommand(WPARAM wParam);
    // Ends the dialog, then clears the tree.
    void EndWith(INT_PTR result);
    void OnClose() override { EndWith(0); }
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Go();
    void NewFolder();

    int confirmId_;
    CFolderTree tree_;
};
