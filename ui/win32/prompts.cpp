#include "ui/win32/prompts.h"

#include "app/app_values.h"
#include "archive/file_collection.h"
#include "res/resource.h"
#include "ui/win32/dialog_base.h"
#include "ui/win32/kolvex_window.h"
#include "ui/win32/shown_text.h"

char NewFolderName[261];
char OverwriteFileName[260];
HWND hNewFolderDlg;
HWND hOverwriteDlg;

namespace {

class NewFolderPrompt : public DialogBase {
  public:
    NewFolderPrompt() = default;

  private:
    void PublishHandle(HWND window) override { hNewFolderDlg = window; }

    bool OnCommand(WPARAM wParam, LPARAM) override {
        // The whole wParam is compared, so a command matches only with a zero high word. A button
        // click (BN_CLICKED, 0) does; an edit notification such as EN_CHANGE (0x0300) does not.
        switch (wParam) {
            case IDC_OK:
                if (Get_TextEx(Item(IDC_NF_EDIT), NewFolderName, sizeof(NewFolderName) - 1) == 0) {
                    MessageBoxA(Window(), "You must apecify a valid folder name.", AppCaption,
                                MB_OK | MB_ICONINFORMATION);
                    // No EndDialog here, so the dialog stays open for another try.
                    return true;
                }
                EndDialog(Window(), 1);
                return true;
            case IDC_CANCEL:
                EndDialog(Window(), 0);
                return true;
        }
        return false;
    }
};

class OverwritePrompt : public DialogBase {
  public:
    OverwritePrompt() = default;

  private:
    void PublishHandle(HWND window) override { hOverwriteDlg = window; }

    void OnInit() override {
        SetShownText(Item(IDC_OW_NAME), ShortenStatusText(OverwriteFileName));
        Set_Text(Item(IDC_OW_INFO1), "Created / Modified / Size");
        Set_Text(Item(IDC_OW_INFO2), "Created / Modified / Size");
    }

    // The focus starts on the default button, No, so that Enter and Space both keep the file.
    INT_PTR AfterCentre() override {
        SendMessageA(Window(), WM_NEXTDLGCTL, WPARAM(Item(IDC_OW_NO)), TRUE);
        return FALSE;
    }

    bool OnCommand(WPARAM wParam, LPARAM) override {
        switch (wParam) {
            case IDC_OW_YES:
            case IDC_OW_NO:
            case IDC_OW_YES_TO_ALL:
            case IDC_OW_CANCEL:
                // The button id itself becomes the dialog's result, which OverwriteAnswerOfButton
                // can translate: 1033 gives YesToAll.
                EndDialog(Window(), INT_PTR(wParam));
                return true;
        }
        return false;
    }
};

}  // namespace

INT_PTR RunNewFolderPrompt(HWND owner) {
    NewFolderPrompt prompt;
    return prompt.Run(IDD_NEW_FOLDER, owner);
}

OverwriteAnswer OverwriteAnswerOfButton(INT_PTR id) {
    switch (id) {
        case IDC_OW_YES:
            return OverwriteAnswer::Yes;
        case IDC_OW_NO:
            return OverwriteAnswer::No;
        case IDC_OW_YES_TO_ALL:
            return OverwriteAnswer::YesToAll;
        case IDC_OW_CANCEL:
            return OverwriteAnswer::Cancel;
    }
    return OverwriteAnswer::Closed;
}

INT_PTR RunOverwritePrompt(HWND owner) {
    OverwritePrompt prompt;
    return prompt.Run(IDD_OVERWRITE, owner);
}
