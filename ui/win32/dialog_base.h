// The behaviour every dialog of the program shares: one static procedure that recovers the
// dialog object at WM_INITDIALOG and hands each message to it; the common start-up (system-menu
// "About" item 1000, program caption, big icon, centring); the About box; empty painting; the
// close box ending the dialog with 0. Each dialog overrides only what is its own.
#pragma once

#include "ui/win32/win32.h"

class DialogBase {
  public:
    DialogBase() = default;
    virtual ~DialogBase() = default;
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;

    // Runs the dialog modally from template `templateId`; its result, or -1 when it could not
    // be created.
    INT_PTR Run(int templateId, HWND owner);
    HWND Window() const { return window_; }
    // The About box of this dialog (also the main window's Help > About).
    void ShowAbout();

  protected:
    // Start-up step 1: publish the dialog's handle in its process-wide variable.
    virtual void PublishHandle(HWND /*window*/) {}
    // Step 5: the dialog's own set-up, before it is centred.
    virtual void OnInit() {}
    // After centring (the progress dialogs resume their job here, the main window starts its
    // first one). Returns the result of WM_INITDIALOG.
    virtual INT_PTR AfterCentre() { return TRUE; }
    // WM_COMMAND with its whole wParam; true when handled.
    virtual bool OnCommand(WPARAM /*wParam*/, LPARAM /*lParam*/) { return false; }
    // The close box: extra steps, then the dialog ends with 0.
    virtual void OnClose() { EndDialog(window_, 0); }
    // Any other message.
    virtual INT_PTR OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
        return FALSE;
    }

    HWND Item(int id) const { return GetDlgItem(window_, id); }

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void CommonStartUp();

    HWND window_ = nullptr;
};
