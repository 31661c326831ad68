/*
 * Runs a modal dialog around the shared Password: OnInit fills the edit from it, repaints of the
 * edit refresh the meter and the bits text, and Ok reads the text back and ends with 1 if its
 * length is accepted.
 */
#include "ui/win32/password_dialog.h"

#include "app/app_values.h"
#include "res/resource.h"
#include "ui/shared/dialog_logic.h"
#include "ui/win32/dialog_base.h"
#include "ui/win32/kolvex_window.h"

HWND hPasswordDlg;

namespace {

class PasswordDialog : public DialogBase {
  public:
    PasswordDialog() = default;

  private:
    void PublishHandle(HWND window) override { hPasswordDlg = window; }

    void OnInit() override {
        edit_ = Item(IDC_PW_EDIT);
        meter_ = Item(IDC_PW_METER);
        bits_ = Item(IDC_PW_BITS);
        SendMessageA(edit_, EM_LIMITTEXT, kPasswordMaximum, 0);
        Set_Text(edit_, Password);
    }

    bool OnCommand(WPARAM wParam, LPARAM) override {
        // The whole wParam is compared, so a case matches only when its high word, the
        // notification code, is 0, as it is for a button click (BN_CLICKED).
        switch (wParam) {
            case IDC_OK: {
                const int length = Get_TextEx(edit_, Password, kPasswordMaximum);
                if (!PasswordLengthAccepted(length)) {
                    MessageBoxA(Window(), kMsgPasswordLength, AppCaption, MB_OK);
                    // Returning without EndDialog keeps the dialog open for another try.
                    return true;
                }
                EndDialog(Window(), 1);
                return true;
            }
            case IDC_CANCEL:
                EndDialog(Window(), 0);
                return true;
        }
        return false;
    }

    INT_PTR OnMessage(UINT message, WPARAM, LPARAM) override {
        // The edit asks for its colours whenever it paints, so after every change.
        if (message == WM_CTLCOLOREDIT) {
            const int length = int(SendMessageA(edit_, WM_GETTEXTLENGTH, 0, 0));
            SendMessageA(meter_, PBM_SETPOS, WPARAM(StrengthBarPosition(length)), 0);
            Set_Text(bits_, StrengthBitsText(length).c_str());
        }
        // The message serves only as a repaint signal; FALSE supplies no brush, so the edit keeps
        // its default colours.
        return FALSE;
    }

    HWND edit_ = nullptr;
    HWND meter_ = nullptr;
    HWND bits_ = nullptr;
};

}  // namespace

INT_PTR RunPasswordDialog(HWND owner) {
    PasswordDialog dialog;
    return dialog.Run(IDD_PASSWORD, owner);
}
